// The allocators behind every buffer. None raises; callers test for null.
#ifndef BREVAR_COMMON_ALLOC_H
#define BREVAR_COMMON_ALLOC_H

#include <cstddef>

void *MyAlloc(size_t size) noexcept;
void MyFree(void *address) noexcept;
// For the large blocks: windows, match-finder tables, byte-buffer storage.
void *BigAlloc(size_t size) noexcept;
void BigFree(void *address) noexcept;
// A large block that reads as zero, freed with the size it was allocated
// with. Its pages are taken from the system when first written, or, with
// populate (for a block about to be written from end to end), all at once
// instead of one fault at a time.
void *ZeroedBigAlloc(size_t size, bool populate = false) noexcept;
void ZeroedBigFree(void *address, size_t size) noexcept;

// Sizes an owned BigAlloc block for `size` bytes (0 is taken as 1): a block
// of that size already there is kept, any other is replaced. `capacity`
// takes the new size even when the allocation fails. Returns whether a
// block exists afterwards.
bool ResizeBigBlock(unsigned char *&block, unsigned int &capacity, unsigned int size) noexcept;

#endif
