#include "common/Alloc.h"

#include <cstdlib>

void *MyAlloc(size_t size) noexcept { return std::malloc(size); }

void MyFree(void *address) noexcept { std::free(address); }

void *BigAlloc(size_t size) noexcept { return std::malloc(size); }

void BigFree(void *address) noexcept
{
  if (address)
    std::free(address);
}
