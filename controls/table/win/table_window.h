// Internal to qvtable.dll: the module handle, the [intl] settings and
// the resource ids shared by its files.
#pragma once
#include <windows.h>

#include "table_sort.h"

namespace qvtable {

extern HINSTANCE g_instance;

// The [intl] section of WIN.INI, read at the first use in the process.
const IntlSettings& Intl();

bool RegisterTableClass(HINSTANCE instance);

} // namespace qvtable

#include "table_resource.h"
