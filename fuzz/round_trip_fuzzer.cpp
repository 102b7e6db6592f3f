// Fuzzes the encoder by round trips. The first eight bytes pick the
// literal context and position bits, the position bits, the dictionary
// size, the match finder, the parser mode, the number of fast bytes, the
// end marker and how the input is handed over; the rest is the data. The
// file the encoder writes must decode, through Code and through the
// single-call decoder, to exactly the data, and a second stream from the
// same encoder object must come out identical to the first.
#include <vector>

#include "buffer/LzmaDecode.h"
#include "compress/lz/MatchFinders.h"
#include "fuzz/FuzzDecoding.h"
#include "fuzz/FuzzInput.h"
#include "tests/EncoderTestSupport.h"

namespace {

const wchar_t *const kFinderNames[kNumMatchFinders] =
{
  L"BT2", L"BT3", L"BT4", L"BT4B", L"PAT2", L"PAT2H", L"PAT3H", L"PAT4H", L"PAT2R", L"HC3", L"HC4"
};

// A finder that this build does not have yet is replaced by BT4.
int AvailableFinder(int index)
{
  IMatchFinder *finder = CreateMatchFinder(index);
  if (finder == nullptr)
    return 2;
  finder->AddRef();
  finder->Release();
  return index;
}

}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
  CFuzzReader in = { data, size };
  NEncoderTest::CSettings s;
  s.lc = in.Byte() % 9;
  uint8_t b = in.Byte();
  s.lp = b % 5;
  s.pb = b / 5 % 5;
  b = in.Byte();
  // Dictionaries from 1 byte to 256 KiB, powers of two and in between.
  s.dict = (UInt32)1 << (b % 19);
  if (b & 0x80)
    s.dict += in.Byte();
  else
    in.Byte();
  s.mf = kFinderNames[AvailableFinder(in.Byte() % kNumMatchFinders)];
  b = in.Byte();
  s.mode = b % 3;
  s.eos = (b >> 2) & 1;
  const bool reuse = (b >> 3) & 1;
  s.fb = 2 + in.Byte() % 272;
  b = in.Byte();
  const UInt32 inChunk = b < 0x40 ? 1 + b : 0xFFFFFFFF;
  const std::vector<Byte> input(in.p, in.p + in.left);

  CMyComPtr<NCompress::NLZMA::CEncoder> encoder(new NCompress::NLZMA::CEncoder);
  FUZZ_CHECK(NEncoderTest::SetProps(encoder, s) == S_OK);
  std::vector<Byte> packed;
  FUZZ_CHECK(NEncoderTest::EncodeWith(encoder, input, packed, inChunk) == S_OK);
  FUZZ_CHECK(packed.size() >= 5);
  if (reuse)
  {
    std::vector<Byte> again;
    FUZZ_CHECK(NEncoderTest::EncodeWith(encoder, input, again) == S_OK);
    FUZZ_CHECK(again == packed);
  }

  // The file as the tool lays it out.
  CFuzzFile f;
  std::copy(packed.begin(), packed.begin() + 5, f.props);
  f.size = s.eos ? kFuzzNoSize : input.size();
  f.stream.assign(packed.begin() + 5, packed.end());
  std::vector<Byte> out;
  FUZZ_CHECK(DecodeWithCode(f, 0xFFFFFFFF, out) == S_OK);
  FUZZ_CHECK(out == input);

  const int lc = f.props[0] % 9, lp = f.props[0] / 9 % 5, pb = f.props[0] / 45;
  FUZZ_CHECK(lc == (int)s.lc && lp == (int)s.lp && pb == (int)s.pb);
  std::vector<uint16_t> models(LzmaDecodeModelBytes(lc, lp) / 2);
  std::vector<Byte> direct(input.size());
  unsigned int processed = 0;
  FUZZ_CHECK(LzmaDecode(models.data(), (unsigned int)(models.size() * 2), lc, lp, pb,
      f.stream.data(), (unsigned int)f.stream.size(), direct.data(), (unsigned int)direct.size(),
      &processed) == kLzmaDecodeOk);
  FUZZ_CHECK(processed == input.size() && direct == input);
  return 0;
}
