// What the stream layer needs of the handle layer beyond its interface.
#pragma once
#include <cstdint>

// FileDeleteRange, except that a file that cannot be shortened gets its
// tail overwritten with blank lines (80 blanks and a line feed each, the
// last byte a line feed); that counts as success.
int FileDeleteRangeOrBlank(int handle, int32_t offset, int32_t count);
