// Heap blocks: zero-filled when allocated, at most 65535 bytes. A failed
// allocation returns NULL and leaves ENOMEM in LibErrno().
#pragma once
#include <cstdint>

void* MemAlloc(uint16_t size);
// Frees a block of MemAlloc or MemStrDup; NULL is ignored. Always 0.
int MemFree(void* block);
// A heap copy of text with its NUL; NULL for a NULL text (EINVAL) or a text
// that does not fit a block (ENOMEM).
char* MemStrDup(const char* text);
