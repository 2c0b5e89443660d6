// Text comparison and formatting.
//
// Comparisons that ignore case fold A-Z and the Latin-1 capitals 0xC0-0xDE
// except 0xD7 to their small letters (Windows-1252 texts). A NULL text
// compares like the empty text.
#pragma once
#include <cstdarg>
#include <cstddef>

#if defined(__GNUC__)
#define TBX_PRINTF(fmt, args) __attribute__((format(printf, fmt, args)))
#else
#define TBX_PRINTF(fmt, args)
#endif

// The folded form of one character.
unsigned char FoldLatin1(unsigned char c);

// -1, 0 or 1 by the first differing (folded when ignoreCase) byte, taken
// unsigned; a shorter text that is a prefix of the other sorts first.
int StrCompare(const char* a, const char* b, int ignoreCase);
// As StrCompare over at most n characters; n == 0 gives 0.
int StrNCompare(const char* a, const char* b, size_t n, int ignoreCase);

// Size of the StrFormat buffer: results hold at most 515 characters, a
// longer result is cut there.
constexpr size_t kStrFormatSize = 516;

// Formats into the library's formatting buffer (per thread) and returns it;
// the next call overwrites it. The format must be a literal of the program,
// never a text from a file or a caller.
char* StrFormat(const char* format, ...) TBX_PRINTF(1, 2);
char* StrFormatV(const char* format, va_list args);
