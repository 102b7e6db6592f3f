// Fuzzes the single-call decoder on its own: the first byte picks the
// properties, the next two the output size (up to the shared output cap),
// the third how the model buffer compares with what the properties need;
// the rest is the stream. Input and output are heap blocks of exactly the
// given sizes, and the model buffer is a block kept between runs whose
// bytes beyond the given size are poisoned, so any access outside them is
// caught; its contents stay as the last run left them, since the decoder
// must set every model it reads. The result must be one of the three
// codes, and only success may report bytes.
#include <sanitizer/asan_interface.h>

#include <vector>

#include "buffer/LzmaDecode.h"
#include "fuzz/FuzzDecoding.h"
#include "fuzz/FuzzInput.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
  CFuzzReader in = { data, size };
  int lc, lp, pb;
  NCompress::NLZMA::SplitPropertyByte((Byte)(in.Byte() % NCompress::NLZMA::kPropertyByteLimit), lc,
      lp, pb);
  unsigned int outSize = in.Byte();
  outSize |= (unsigned int)in.Byte() << 8;
  outSize %= kFuzzOutputCap + 1;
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
  // A new block of up to 6 MiB per run would cost more in page faults
  // than the decoding does.
  static std::vector<uint16_t> block(LzmaDecodeModelBytes(8, 4) / 2 + 1);
  unsigned char *const models = (unsigned char *)block.data();
  const size_t blockBytes = block.size() * 2;
  ASAN_POISON_MEMORY_REGION(models + bufferSize, blockBytes - bufferSize);
  std::vector<unsigned char> out(outSize);
  unsigned int processed = 0xDEADBEEF;
  unsigned int r = LzmaDecode(models, bufferSize, lc, lp, pb,
      stream.data(), (unsigned int)stream.size(), out.data(), outSize, &processed);
  ASAN_UNPOISON_MEMORY_REGION(models, blockBytes);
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
