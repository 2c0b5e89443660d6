// Calling convention and linkage of the library's exported functions.
//
// An export named "_PARGET" in the export table is the C++ function ParGet:
// the family prefix in mixed case, then the rest of the name in mixed case
// (_LMSOPEN -> LmsOpen, _QVCURTIME -> QvCurTime, _MSGETMESSAGE ->
// MsGetMessage). The Windows .def file binds the upper-case names and the
// ordinals to these symbols.
#pragma once

#ifdef _WIN32
#define TBXAPI __stdcall
#else
#define TBXAPI
#endif

#define TBX_EXPORT extern "C"
