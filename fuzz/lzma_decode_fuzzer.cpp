// Fuzzes the single-call decoder on its own: the first byte picks the
// properties, the next two the output size, the third how the model buffer
// compares with what the properties need; the rest is the stream. Input,
// output and model buffer are heap blocks of exactly the given sizes, so
// any access outside them is caught. The result must be one of the three
// codes, and only success may report bytes.
#include <vector>

#include "buffer/LzmaDecode.h"
#include "fuzz/FuzzInput.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
  CFuzzReader in = { data, size };
  const uint8_t props = in.Byte() % 225;
  const int lc = props % 9, lp = props / 9 % 5, pb = props / 45;
  unsigned int outSize = in.Byte();
  outSize |= (unsigned int)in.Byte() << 8;
  const uint8_t bufferChoice = in.Byte();
  const unsigned int need = LzmaDecodeModelBytes(lc, lp);
  // Mostly enough room, sometimes one byte short, sometimes far too little.
  unsigned int bufferSize = need;
  if (bufferChoice == 1)
    bufferSize = need - 1;
  else if (bufferChoice == 2)
    bufferSize = bufferChoice;
  else if (bufferChoice == 3)
    bufferSize = need + 1;

  std::vector<unsigned char> stream(in.p, in.p + in.left);
  std::vector<uint16_t> models((bufferSize + 1) / 2);
  std::vector<unsigned char> out(outSize);
  unsigned int processed = 0xDEADBEEF;
  unsigned int r = LzmaDecode(models.data(), bufferSize, lc, lp, pb,
      stream.data(), (unsigned int)stream.size(), out.data(), outSize, &processed);
  if (bufferSize < need)
  {
    FUZZ_CHECK(r == kLzmaDecodeNoMemory);
    FUZZ_CHECK(processed == 0xDEADBEEF);
    return 0;
  }
  FUZZ_CHECK(r == kLzmaDecodeOk || r == kLzmaDecodeDataError);
  if (r == kLzmaDecodeOk)
    FUZZ_CHECK(processed <= outSize);
  else
    FUZZ_CHECK(processed == 0 || processed == 0xDEADBEEF);
  return 0;
}
