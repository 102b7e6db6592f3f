#include "common/Alloc.h"

#include <cstdlib>

#include <sys/mman.h>

void *MyAlloc(size_t size) noexcept { return std::malloc(size); }

void MyFree(void *address) noexcept { std::free(address); }

// The match-finder tables and windows are read at random over tens of
// megabytes; with 4 KiB pages nearly every probe also misses the TLB. Large
// blocks are therefore aligned to the 2 MiB huge-page size and offered to
// the kernel for huge pages (a hint: where it is refused, nothing changes).
static const size_t kHugePageSize = (size_t)1 << 21;
static const size_t kHugeThreshold = (size_t)1 << 22;

void *BigAlloc(size_t size) noexcept
{
  if (size < kHugeThreshold)
    return std::malloc(size);
  void *p = nullptr;
  if (posix_memalign(&p, kHugePageSize, size) != 0)
    return nullptr;
#ifdef MADV_HUGEPAGE
  madvise(p, size & ~(kHugePageSize - 1), MADV_HUGEPAGE);
#endif
  return p;
}

void BigFree(void *address) noexcept { std::free(address); }

bool ResizeBigBlock(unsigned char *&block, unsigned int &capacity, unsigned int size) noexcept
{
  if (size == 0)
    size = 1;
  if (block != nullptr && capacity == size)
    return true;
  BigFree(block);
  capacity = size;
  block = (unsigned char *)BigAlloc(size);
  return block != nullptr;
}
