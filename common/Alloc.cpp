#include "common/Alloc.h"

#include <cstdint>
#include <cstdlib>

#include <sys/mman.h>
#include <unistd.h>

void *MyAlloc(size_t size) noexcept { return std::malloc(size); }

void MyFree(void *address) noexcept { std::free(address); }

// The match-finder tables and windows are read at random over tens of
// megabytes; with 4 KiB pages nearly every probe also misses the TLB. Large
// blocks are therefore aligned to the 2 MiB huge-page size and offered to
// the kernel for huge pages (a hint: where it is refused, nothing changes).
static const size_t kHugePageSize = (size_t)1 << 21;
static const size_t kHugeThreshold = kHugePageSize;

// Offers the whole huge pages of a block that starts on a huge-page bound.
static void OfferHugePages(void *aligned, size_t size)
{
#ifdef MADV_HUGEPAGE
  if (size >= kHugePageSize)
    madvise(aligned, size & ~(kHugePageSize - 1), MADV_HUGEPAGE);
#else
  (void)aligned;
  (void)size;
#endif
}

void *BigAlloc(size_t size) noexcept
{
  if (size < kHugeThreshold)
    return std::malloc(size);
  void *p = nullptr;
  if (posix_memalign(&p, kHugePageSize, size) != 0)
    return nullptr;
  OfferHugePages(p, size);
  return p;
}

void BigFree(void *address) noexcept { std::free(address); }

// Fresh anonymous pages read as zero and cost nothing until touched, where
// calloc may clear a recycled block eagerly. The mapping is over-sized by a
// huge page and trimmed to an aligned start; blocks of a huge page or more
// are offered huge pages. Below kMapThreshold a block's few pages are not
// worth a mapping of their own and come from calloc.
static const size_t kMapThreshold = (size_t)1 << 16;

static size_t MappedLength(size_t size)
{
  const size_t page = (size_t)sysconf(_SC_PAGESIZE);
  return (size + page - 1) & ~(page - 1);
}

void *ZeroedBigAlloc(size_t size, bool populate) noexcept
{
  if (size < kMapThreshold)
    return std::calloc(size == 0 ? 1 : size, 1);
  const size_t length = MappedLength(size);
  const size_t mapped = length + kHugePageSize;
  void *raw = mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (raw == MAP_FAILED)
    return nullptr;
  const uintptr_t start = (uintptr_t)raw;
  const uintptr_t aligned = (start + kHugePageSize - 1) & ~(uintptr_t)(kHugePageSize - 1);
  if (aligned != start)
    munmap(raw, aligned - start);
  const uintptr_t end = aligned + length;
  if (start + mapped != end)
    munmap((void *)end, start + mapped - end);
  OfferHugePages((void *)aligned, length);
#ifdef MADV_POPULATE_WRITE
  // One call takes every page instead of a fault per page; older kernels
  // refuse it and the pages come on first touch as usual.
  if (populate)
    madvise((void *)aligned, length, MADV_POPULATE_WRITE);
#else
  (void)populate;
#endif
  return (void *)aligned;
}

void ZeroedBigFree(void *address, size_t size) noexcept
{
  if (address == nullptr)
    return;
  if (size < kMapThreshold)
    std::free(address);
  else
    munmap(address, MappedLength(size));
}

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
