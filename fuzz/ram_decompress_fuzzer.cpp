// Fuzzes the in-memory container's decoding side the way the tool's F86
// mode drives it: the size field gives the output size (capped so that a
// run stays small), the output block has exactly that size, and the model
// buffer comes from an allocator that hands out one block kept between
// runs, poisoned beyond the size asked for (a new block of up to 6 MiB per
// run cost more than the decoding). Results must be those of the
// container's table, only a well-formed header may succeed, and the
// reported size must fit the output.
#include <sanitizer/asan_interface.h>

#include <cstdlib>
#include <vector>

#include "buffer/LzmaRamDecode.h"
#include "fuzz/FuzzDecoding.h"
#include "fuzz/FuzzInput.h"

namespace {

std::vector<Byte> g_block;
bool g_blockLent = false;

void *LendBlock(size_t size)
{
  FUZZ_CHECK(!g_blockLent);
  if (g_block.size() < size + 1)
    g_block.resize(size + 1);
  g_blockLent = true;
  ASAN_POISON_MEMORY_REGION(g_block.data() + size, g_block.size() - size);
  return g_block.data();
}

void ReturnBlock(void *p)
{
  FUZZ_CHECK(g_blockLent && p == g_block.data());
  ASAN_UNPOISON_MEMORY_REGION(g_block.data(), g_block.size());
  g_blockLent = false;
}

}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
  std::vector<Byte> container(data, data + size);
  if (size > 1)
    container[1] = TameProperties(container[1]);
  UInt32 outSize = 0;
  int r = LzmaRamGetUncompressedSize(container.data(), (UInt32)container.size(), &outSize);
  if (r != kRamOk)
  {
    FUZZ_CHECK(r == kRamFail);
    return 0;
  }
  FUZZ_CHECK(size >= kRamHeaderSize);
  if (outSize > kFuzzOutputCap)
    outSize = kFuzzOutputCap;

  std::vector<Byte> out(outSize);
  UInt32 processed = 0xDEADBEEF;
  r = LzmaRamDecompress(container.data(), (UInt32)container.size(), out.data(), outSize,
      &processed, LendBlock, ReturnBlock);
  FUZZ_CHECK(r == kRamOk || r == kRamFail);
  FUZZ_CHECK(!g_blockLent);  // the model buffer went back on every path
  if (r == kRamOk)
  {
    FUZZ_CHECK(data[0] <= 1 && data[1] < 225);
    FUZZ_CHECK(processed <= outSize);
  }
  else
    FUZZ_CHECK(processed == 0);
  return 0;
}
