// Fuzzes the streaming decoder used as an input stream: Read is called with
// sizes drawn from the input (mostly small, so that matches are cut at
// every point and resumed), and what it hands out must be exactly what Code
// produces for the same file in one go: the same bytes on success, a prefix
// of them on failure, and the same verdict.
#include <vector>

#include "fuzz/FuzzDecoding.h"
#include "fuzz/FuzzInput.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
  CFuzzFile f;
  if (!SplitFuzzFile(data, size, f))
    return 0;
  CFuzzRandom random(data, size);

  std::vector<Byte> whole;
  HRESULT codeRes = DecodeWithCode(f, 0xFFFFFFFF, whole);

  NCompress::NLZMA::CDecoder *decoder = &FuzzDecoder(1);
  HRESULT res = decoder->SetDecoderProperties2(f.props, 5);
  if (res != S_OK)
  {
    FUZZ_CHECK(res == codeRes);
    return 0;
  }
  CMyComPtr<CTestInStream> in(new CTestInStream(f.stream, 1 + random.Next() % 4096));
  decoder->SetInStream(in);
  decoder->SetOutStreamSize(&f.size);

  std::vector<Byte> got, piece;
  for (;;)
  {
    UInt32 want;
    switch (random.Next() % 4)
    {
      case 0: want = 0; break;
      case 1: want = 1 + random.Next() % 4; break;
      case 2: want = 1 + random.Next() % 300; break;
      default: want = 1 + random.Next() % (2 * kFuzzOutputCap); break;
    }
    // Code's output stream refuses to grow past the cap, and may do so
    // before a data error that lies beyond it; reads stop at the cap too.
    if (want > kFuzzOutputCap - got.size())
      want = (UInt32)(kFuzzOutputCap - got.size());
    piece.assign(want + 1, 0xA5);
    UInt32 processed = 0xFFFFFFFF;
    res = decoder->Read(piece.data(), want, &processed);
    if (res != S_OK)
      break;
    FUZZ_CHECK(processed <= want);
    FUZZ_CHECK(piece[want] == 0xA5);  // nothing written beyond the size asked for
    got.insert(got.end(), piece.begin(), piece.begin() + processed);
    if (got.size() >= kFuzzOutputCap)
    {
      res = E_FAIL;  // where Code's output stream refuses to grow
      break;
    }
    if (want != 0 && processed == 0)
      break;
  }

  if (f.size != kFuzzNoSize)
    FUZZ_CHECK(got.size() <= f.size);
  if (res == S_OK)
  {
    FUZZ_CHECK(codeRes == S_OK);
    FUZZ_CHECK(got == whole);
    // After the end further reads give nothing and no error.
    UInt32 processed = 1;
    Byte b;
    FUZZ_CHECK(decoder->Read(&b, 1, &processed) == S_OK && processed == 0);
  }
  else if (res == S_FALSE)
  {
    FUZZ_CHECK(codeRes == S_FALSE);
    FUZZ_CHECK(got.size() <= whole.size());
    FUZZ_CHECK(std::equal(got.begin(), got.end(), whole.begin()));
  }
  else
    FUZZ_CHECK(res == E_FAIL);
  return 0;
}
