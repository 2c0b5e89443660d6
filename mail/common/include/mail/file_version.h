// The FileVersion text of a module's version resource (Win32).
#pragma once
#include <string>

#include <windows.h>

namespace mail {

// FileVersion under the resource's first translation, of module (nullptr:
// the program itself); "" without one.
std::string FileVersionString(HMODULE module);

} // namespace mail
