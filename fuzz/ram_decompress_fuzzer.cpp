// Fuzzes the in-memory container's decoding side the way the tool's F86
// mode drives it: the size field gives the output size (capped so that a
// run stays small), the output block has exactly that size, and the model
// buffer comes from the system allocator. Results must be those of the
// container's table, only a well-formed header may succeed, and the
// reported size must fit the output.
#include <cstdlib>
#include <vector>

#include "buffer/LzmaRamDecode.h"
#include "fuzz/FuzzDecoding.h"
#include "fuzz/FuzzInput.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
  std::vector<Byte> container(data, data + size);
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
      &processed, std::malloc, std::free);
  FUZZ_CHECK(r == kRamOk || r == kRamFail);
  if (r == kRamOk)
  {
    FUZZ_CHECK(data[0] <= 1 && data[1] < 225);
    FUZZ_CHECK(processed <= outSize);
  }
  else
    FUZZ_CHECK(processed == 0);
  return 0;
}
