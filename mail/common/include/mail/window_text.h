// Texts of a module's string table and of a window (Win32).
#pragma once
#include <string>

#include <windows.h>

namespace mail {

// String id of instance's string table; "" when there is none.
std::string ResourceString(HINSTANCE instance, UINT id);
// A window's whole text; "" for no window.
std::string WindowText(HWND window);

} // namespace mail
