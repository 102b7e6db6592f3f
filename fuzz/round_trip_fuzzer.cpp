// Fuzzes the encoder by round trips. The first seven bytes pick the
// literal context and position bits, the position bits, the dictionary
// size, the match finder, the parser mode, the number of fast bytes, the
// end marker and how the input is handed over; the rest is the data. The
// file the encoder writes must decode, through Code and through the
// single-call decoder, to exactly the data, and a second stream from the
// same encoder object must come out identical to the first.
//
// What a run costs is mostly memory, not coding: a finder allocates its
// tables anew whenever the dictionary size changes (the Patricia finders
// whenever the number of fast bytes does), and fresh pages fault in one by
// one, while the data is only a few KiB. So the dictionary comes from a
// short list and every finder keeps one encoder per size in it; lc + lp
// stays at most 8, as in the decoder targets; and the finders with tens of
// MiB of tables, one input in eight, take one of two fixed settings.
#include <algorithm>
#include <vector>

#include "compress/lz/MatchFinders.h"
#include "fuzz/FuzzDecoding.h"
#include "fuzz/FuzzInput.h"
#include "tests/EncoderTestSupport.h"

namespace {

// The indexes of the finders with tens of MiB of tables (big), or of the
// others.
const std::vector<int> &Finders(bool big)
{
  static const std::vector<int> small = [] {
    std::vector<int> v;
    for (int i = 0; i < kNumMatchFinders; i++)
      if (!kMatchFinders[i].bigTables)
        v.push_back(i);
    return v;
  }();
  static const std::vector<int> large = [] {
    std::vector<int> v;
    for (int i = 0; i < kNumMatchFinders; i++)
      if (kMatchFinders[i].bigTables)
        v.push_back(i);
    return v;
  }();
  return big ? large : small;
}

// With data of a few KiB, the window matters by how it compares with the
// data: a byte or two, odd sizes, sizes either side of a power of two, and
// more than the data.
const UInt32 kDictionaries[] = { 1, 2, 3, 4, 5, 7, 16, 31, 64, 255, 256, 1000, 1024, 1537, 2048, 4096 };
const int kNumDictionaries = sizeof(kDictionaries) / sizeof(kDictionaries[0]);

// The encoders kept between runs, one per finder and dictionary size, so
// that a run finds its finder's tables allocated and only clears them. That
// a reused encoder forgets the last stream is checked within a run below.
NCompress::NLZMA::CEncoder &FuzzEncoder(int finder, int dictionary)
{
  static std::vector<CMyComPtr<NCompress::NLZMA::CEncoder>> encoders(
      (size_t)kNumMatchFinders * kNumDictionaries);
  CMyComPtr<NCompress::NLZMA::CEncoder> &encoder = encoders[(size_t)finder * kNumDictionaries
      + dictionary];
  if (!encoder)
    encoder = new NCompress::NLZMA::CEncoder;
  return *encoder;
}

}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
  CFuzzReader in = { data, size };
  NEncoderTest::CSettings s;
  const UInt32 lcAsked = in.Byte() % 9;
  uint8_t b = in.Byte();
  s.lp = b % 5;
  s.pb = b / 5 % 5;
  s.lc = std::min(lcAsked, kFuzzLiteralBitsCap - s.lp);
  // The finders with tens of MiB of tables (BT3, BT4B and the Patricia
  // ones with pair heads) take one of two fixed settings, so that each
  // keeps two encoders and never reallocates.
  b = in.Byte();
  int dictionary = b % kNumDictionaries;
  const bool bigSecond = b & 1;
  b = in.Byte();
  const bool big = b < 0x20;
  const std::vector<int> &finders = Finders(big);
  const int finder = finders[b % finders.size()];
  if (big)
    dictionary = bigSecond ? kNumDictionaries - 1 : 6;
  s.dict = kDictionaries[dictionary];
  s.mf = kMatchFinders[finder].name;
  b = in.Byte();
  s.mode = b % 3;
  s.eos = (b >> 2) & 1;
  const bool reuse = (b >> 3) & 1;
  // Mostly few fast bytes, which keeps the parser's work per byte small;
  // now and then the most.
  b = in.Byte();
  s.fb = b < 0xF0 ? 2 + b % 48 : 273 - (b & 15);
  if (big)
    s.fb = bigSecond ? 5 : 273;
  b = in.Byte();
  const UInt32 inChunk = b < 0x40 ? 1 + b : 0xFFFFFFFF;
  const std::vector<Byte> input(in.p, in.p + in.left);

  NCompress::NLZMA::CEncoder *encoder = &FuzzEncoder(finder, dictionary);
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

  int lc, lp, pb;
  FUZZ_CHECK(NCompress::NLZMA::SplitPropertyByte(f.props[0], lc, lp, pb));
  FUZZ_CHECK(lc == (int)s.lc && lp == (int)s.lp && pb == (int)s.pb);
  std::vector<Byte> direct(input.size());
  unsigned int processed = 0;
  FUZZ_CHECK(LzmaDecode(FuzzModelBuffer(lc, lp).data(), LzmaDecodeModelBytes(lc, lp), lc, lp, pb,
      f.stream.data(), (unsigned int)f.stream.size(), direct.data(), (unsigned int)direct.size(),
      &processed) == kLzmaDecodeOk);
  FUZZ_CHECK(processed == input.size() && direct == input);
  return 0;
}
