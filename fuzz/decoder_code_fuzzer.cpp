// Fuzzes the streaming decoder through Code over a whole compressed file
// (property bytes, size field, stream), reading the input in pieces of a
// size chosen by the input. Every result must be a clean one, the output
// must respect the stored size, and wherever the streaming decoder succeeds
// the single-call decoder, reading the same bits, must produce the same
// bytes.
#include <vector>

#include "fuzz/FuzzDecoding.h"
#include "fuzz/FuzzInput.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
  CFuzzFile f;
  if (!SplitFuzzFile(data, size, f))
    return 0;
  CFuzzRandom random(data, size);
  UInt32 inChunk = random.Next() % 4 == 0 ? 1 + random.Next() % 64 : 0xFFFFFFFF;

  std::vector<Byte> out;
  HRESULT res = DecodeWithCode(f, inChunk, out);
  FUZZ_CHECK(res == S_OK || res == S_FALSE || res == E_INVALIDARG || res == E_FAIL);
  int lc, lp, pb;
  FUZZ_CHECK((res == E_INVALIDARG) == !NCompress::NLZMA::SplitPropertyByte(f.props[0], lc, lp, pb));
  FUZZ_CHECK(res != E_FAIL || f.size == kFuzzNoSize);  // only the output cap fails a write
  if (f.size != kFuzzNoSize)
    FUZZ_CHECK(out.size() <= f.size);
  if (res != S_OK || out.empty())
    return 0;

  std::vector<Byte> again(out.size());
  unsigned int processed = 0;
  unsigned int r = LzmaDecode(FuzzModelBuffer(lc, lp).data(), LzmaDecodeModelBytes(lc, lp), lc, lp, pb,
      f.stream.data(), (unsigned int)f.stream.size(), again.data(), (unsigned int)again.size(), &processed);
  FUZZ_CHECK(r == kLzmaDecodeOk);
  FUZZ_CHECK(processed == out.size());
  FUZZ_CHECK(again == out);
  return 0;
}
