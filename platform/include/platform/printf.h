// printf-style checking of a function's format (argument fmt) and its
// arguments (from first), as the C library of the target formats: MinGW's
// formats as GNU's does.
#pragma once

#ifdef __MINGW32__
#define PLAT_PRINTF(fmt, first) __attribute__((format(gnu_printf, fmt, first)))
#else
#define PLAT_PRINTF(fmt, first) __attribute__((format(printf, fmt, first)))
#endif
