// Fuzzes the encoder by round trips. The first eight bytes pick the
// literal context and position bits, the position bits, the dictionary
// size, the match finder, the parser mode, the number of fast bytes, the
// end marker and how the input is handed over; the rest is the data. The
// file the encoder writes must decode, through Code and through the
// single-call decoder, to exactly the data, and a second stream from the
// same encoder object must come out identical to the first.
#include <vector>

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
  static int available[kNumMatchFinders];
  if (available[index] == 0)
  {
    IMatchFinder *finder = CreateMatchFinder(index);
    available[index] = finder != nullptr ? 1 : -1;
    if (finder != nullptr)
    {
      finder->AddRef();
      finder->Release();
    }
  }
  return available[index] > 0 ? index : 2;
}

// One encoder per finder, kept between runs: a new one would allocate and
// clear its finder's tables (up to tens of MiB) every time. That a reused
// encoder forgets the last stream is checked within a run below.
NCompress::NLZMA::CEncoder &FuzzEncoder(int finder)
{
  static CMyComPtr<NCompress::NLZMA::CEncoder> encoders[kNumMatchFinders];
  if (!encoders[finder])
    encoders[finder] = new NCompress::NLZMA::CEncoder;
  return *encoders[finder];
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
  // Dictionaries from 1 byte to 64 KiB, powers of two and in between: the
  // data is a few KiB, so larger ones only cost time.
  s.dict = (UInt32)1 << (b % 17);
  if (b & 0x80)
    s.dict += in.Byte();
  else
    in.Byte();
  const int finder = AvailableFinder(in.Byte() % kNumMatchFinders);
  s.mf = kFinderNames[finder];
  b = in.Byte();
  s.mode = b % 3;
  s.eos = (b >> 2) & 1;
  const bool reuse = (b >> 3) & 1;
  // Mostly few fast bytes, which keeps the parser's work per byte small;
  // now and then the most.
  b = in.Byte();
  s.fb = b < 0xF0 ? 2 + b % 48 : 273 - (b & 15);
  b = in.Byte();
  const UInt32 inChunk = b < 0x40 ? 1 + b : 0xFFFFFFFF;
  const std::vector<Byte> input(in.p, in.p + in.left);

  NCompress::NLZMA::CEncoder *encoder = &FuzzEncoder(finder);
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
  FUZZ_CHECK(DecodeWithCode(f, 0xFFFFFFFF, out, input.size()) == S_OK);
  FUZZ_CHECK(out == input);

  const int lc = f.props[0] % 9, lp = f.props[0] / 9 % 5, pb = f.props[0] / 45;
  FUZZ_CHECK(lc == (int)s.lc && lp == (int)s.lp && pb == (int)s.pb);
  std::vector<Byte> direct(input.size());
  unsigned int processed = 0;
  FUZZ_CHECK(LzmaDecode(FuzzModelBuffer(lc, lp).data(), LzmaDecodeModelBytes(lc, lp), lc, lp, pb,
      f.stream.data(), (unsigned int)f.stream.size(), direct.data(), (unsigned int)direct.size(),
      &processed) == kLzmaDecodeOk);
  FUZZ_CHECK(processed == input.size() && direct == input);
  return 0;
}
