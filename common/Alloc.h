// The allocators behind every buffer. None raises; callers test for null.
#ifndef BREVAR_COMMON_ALLOC_H
#define BREVAR_COMMON_ALLOC_H

#include <cstddef>

void *MyAlloc(size_t size) noexcept;
void MyFree(void *address) noexcept;
// For the large blocks: windows, match-finder tables, byte-buffer storage.
void *BigAlloc(size_t size) noexcept;
void BigFree(void *address) noexcept;

#endif
