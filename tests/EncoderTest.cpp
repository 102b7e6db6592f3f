// The encoder: exact bytes of small streams, property handling, reuse, and
// round trips over every match finder the build has, all parser modes and
// the property extremes.
#include <gtest/gtest.h>

#include "buffer/LzmaDecode.h"
#include "compress/LZMADecoder.h"
#include "compress/lz/MatchFinders.h"
#include "tests/EncoderTestData.h"
#include "tests/EncoderTestSupport.h"

using namespace NEncoderTest;
using NCompress::NLZMA::CEncoder;

namespace {

const UInt64 kNoSize = (UInt64)(Int64)-1;

// Encodes with the exhaustive finder installed, so the parsers are checked
// against the best matches that exist.
HRESULT EncodeExact(const std::vector<Byte> &in, const CSettings &s, std::vector<Byte> &out)
{
  CMyComPtr<CEncoder> enc(new CEncoder);
  RINOK(SetProps(enc, s));
  CMyComPtr<CExactMatchFinder> mf(new CExactMatchFinder);
  RINOK(enc->InitMatchFinder(mf));
  return EncodeWith(enc, in, out);
}

// Restores the stream with the trace decoder, the streaming decoder and the
// single-call decoder; all three must give back the input.
void ExpectRestores(const std::vector<Byte> &in, const std::vector<Byte> &file, bool eos)
{
  CTrace t = TraceDecode(file, eos ? kNoSize : in.size());
  ASSERT_TRUE(t.ok);
  EXPECT_EQ(t.endMarker, eos);
  ASSERT_EQ(t.out.size(), in.size());
  EXPECT_TRUE(t.out == in);

  CMyComPtr<NCompress::NLZMA::CDecoder> dec(new NCompress::NLZMA::CDecoder);
  ASSERT_EQ(dec->SetDecoderProperties2(file.data(), 5), S_OK);
  CMyComPtr<CTestInStream> inStream(new CTestInStream(
      std::vector<Byte>(file.begin() + 5, file.end())));
  CMyComPtr<CTestOutStream> outStream(new CTestOutStream);
  UInt64 size = eos ? kNoSize : in.size();
  ASSERT_EQ(dec->Code(inStream, outStream, nullptr, &size, nullptr), S_OK);
  EXPECT_TRUE(outStream->data == in);

  // With room for one byte more, an end marker must be what stops it.
  int lc = 0, lp = 0, pb = 0;
  ASSERT_TRUE(NCompress::NLZMA::SplitPropertyByte(file[0], lc, lp, pb));
  std::vector<Byte> models(LzmaDecodeModelBytes(lc, lp));
  std::vector<Byte> out(in.size() + 1);
  unsigned int produced = 0;
  ASSERT_EQ(LzmaDecode(models.data(), (unsigned)models.size(), lc, lp, pb, file.data() + 5, (unsigned)(file.size() - 5), out.data(),
      (unsigned)in.size() + (eos ? 1 : 0), &produced), (unsigned)kLzmaDecodeOk);
  ASSERT_EQ(produced, in.size());
  EXPECT_TRUE(std::equal(in.begin(), in.end(), out.begin()));
}

TEST(EncoderExactFinder, RoundTripsAllModes)
{
  std::vector<Byte> inputs[] = { LzLikeBytes(20000, 1), TextBytes(9000, 2), RandomBytes(3000, 3),
      std::vector<Byte>(5000, 'x') };
  for (UInt32 mode = 0; mode < 3; mode++)
    for (const auto &in : inputs)
    {
      CSettings s;
      s.mode = mode;
      s.eos = mode == 1;
      s.dict = 1 << 12;
      std::vector<Byte> file;
      ASSERT_EQ(EncodeExact(in, s, file), S_OK);
      SCOPED_TRACE(mode);
      ExpectRestores(in, file, s.eos);
    }
}

}

namespace {

// The defaults of the command-line tool.
CSettings ToolDefaults()
{
  CSettings s;
  s.dict = 1 << 23;
  s.fb = 128;
  s.mode = 2;
  return s;
}

TEST(EncoderExactFinder, LengthsAboveTheLimitAreNotTrusted)
{
  // A finder reports 3-byte matches under a limit of 2; the encoder must
  // measure the match at the distance recorded for its limit instead of
  // coding 3 bytes there.
  std::vector<Byte> in = TextBytes(6000, 4);
  for (UInt32 mode = 0; mode < 3; mode++)
  {
    CSettings s;
    s.mode = mode;
    s.fb = 2;
    CMyComPtr<CEncoder> enc(new CEncoder);
    ASSERT_EQ(SetProps(enc, s), S_OK);
    CMyComPtr<CExactMatchFinder> mf(new CExactMatchFinder);
    mf->minSearchLen = 3;
    ASSERT_EQ(enc->InitMatchFinder(mf), S_OK);
    std::vector<Byte> file;
    ASSERT_EQ(EncodeWith(enc, in, file), S_OK);
    SCOPED_TRACE(mode);
    ExpectRestores(in, file, false);
  }
}

TEST(EncoderBytes, KnownStreams)
{
  struct
  {
    std::vector<Byte> in;
    bool eos;
    std::vector<Byte> stream;
  } cases[] = {
    { { 'a' }, false, { 0x00, 0x30, 0x7F, 0xFC, 0x00, 0x00 } },
    { {}, true, { 0x00, 0x83, 0xFF, 0xFB, 0xFF, 0xFF, 0xC0, 0x00, 0x00, 0x00 } },
    { {}, false, { 0x00, 0x00, 0x00, 0x00, 0x00 } },
  };
  for (const auto &c : cases)
  {
    CSettings s = ToolDefaults();
    s.eos = c.eos;
    std::vector<Byte> file;
    ASSERT_EQ(Encode(c.in, s, file), S_OK);
    std::vector<Byte> expected = { 0x5D, 0x00, 0x00, 0x80, 0x00 };
    expected.insert(expected.end(), c.stream.begin(), c.stream.end());
    EXPECT_EQ(file, expected);
  }
}

TEST(EncoderBytes, UnsetPropertiesWriteTheDefaults)
{
  CMyComPtr<CEncoder> enc(new CEncoder);
  CMyComPtr<CTestOutStream> out(new CTestOutStream);
  ASSERT_EQ(enc->WriteCoderProperties(out), S_OK);
  EXPECT_EQ(out->calls, 1u);
  EXPECT_EQ(out->data, (std::vector<Byte>{ 0x5D, 0x00, 0x00, 0x10, 0x00 }));
}

}

namespace {

// Indexes of the match finders this build can create, so that new members
// join the round trips as they arrive.
std::vector<int> AvailableFinders()
{
  std::vector<int> list;
  for (int i = 0; i < kNumMatchFinders; i++)
  {
    CMyComPtr<IMatchFinder> mf(CreateMatchFinder(i));
    if (mf)
      list.push_back(i);
  }
  return list;
}

// One encoder per finder, reused across cases as a caller would reuse it.
CEncoder *EncoderFor(int finderIndex)
{
  static std::vector<CMyComPtr<CEncoder>> encoders(kNumMatchFinders);
  if (!encoders[finderIndex])
    encoders[finderIndex] = new CEncoder;
  return encoders[finderIndex];
}

void RoundTrip(const std::vector<Byte> &in, CSettings s, int finderIndex, UInt32 inChunk = 0xFFFFFFFF)
{
  s.mf = kMatchFinders[finderIndex].name;
  SCOPED_TRACE(::testing::Message() << "mf " << finderIndex << " mode " << s.mode << " fb " << s.fb
      << " dict " << s.dict << " lc " << s.lc << " lp " << s.lp << " pb " << s.pb << " eos " << s.eos
      << " size " << in.size());
  CEncoder *enc = EncoderFor(finderIndex);
  ASSERT_EQ(SetProps(enc, s), S_OK);
  std::vector<Byte> file;
  ASSERT_EQ(EncodeWith(enc, in, file, inChunk), S_OK);
  EXPECT_EQ(enc->GetProcessedInSize(), in.size());
  ExpectRestores(in, file, s.eos);
}

std::vector<Byte> MixedInput()
{
  std::vector<Byte> in = LzLikeBytes(40000, 11);
  std::vector<Byte> text = TextBytes(20000, 12);
  in.insert(in.end(), text.begin(), text.end());
  in.insert(in.end(), 3000, 0);
  std::vector<Byte> noise = RandomBytes(5000, 13);
  in.insert(in.end(), noise.begin(), noise.end());
  return in;
}

TEST(EncoderRoundTrip, EveryFinderAndParserMode)
{
  std::vector<Byte> in = MixedInput();
  for (int mf : AvailableFinders())
    for (UInt32 mode = 0; mode < 3; mode++)
    {
      CSettings s;
      s.mode = mode;
      RoundTrip(in, s, mf);
    }
}

TEST(EncoderRoundTrip, FastBytes)
{
  // 2 and 3 fast bytes lie below what the short-match heads of most finders
  // cover; no finder may then report a length above the limit.
  std::vector<Byte> in = TextBytes(15000, 21);
  std::vector<Byte> lz = LzLikeBytes(10000, 22);
  in.insert(in.end(), lz.begin(), lz.end());
  for (int mf : AvailableFinders())
    for (UInt32 fb : { 2u, 3u, 5u, 64u, 128u, 273u })
      for (UInt32 mode = 0; mode < 3; mode++)
      {
        CSettings s;
        s.fb = fb;
        s.mode = mode;
        RoundTrip(in, s, mf);
      }
}

TEST(EncoderRoundTrip, LiteralAndPositionBits)
{
  std::vector<Byte> in = MixedInput();
  const UInt32 combos[][3] = { { 0, 0, 0 }, { 8, 4, 4 }, { 8, 0, 0 }, { 0, 4, 0 }, { 0, 0, 4 },
      { 3, 0, 2 }, { 1, 3, 1 } };
  for (const auto &c : combos)
    for (UInt32 mode : { 0u, 2u })
    {
      CSettings s;
      s.lc = c[0];
      s.lp = c[1];
      s.pb = c[2];
      s.mode = mode;
      RoundTrip(in, s, 2);
    }
}

TEST(EncoderRoundTrip, Dictionaries)
{
  std::vector<Byte> small = LzLikeBytes(12000, 31);
  for (UInt32 mode = 0; mode < 3; mode++)
  {
    CSettings s;
    s.mode = mode;
    s.dict = 1;
    RoundTrip(small, s, 2);
    for (UInt32 log = 12; log <= 25; log++)
    {
      s.dict = (UInt32)1 << log;
      RoundTrip(small, s, 2);
    }
  }
}

TEST(EncoderRoundTrip, InputsLongerThanTheDictionary)
{
  // The window moves many times and old links go stale.
  std::vector<Byte> in = LzLikeBytes(150000, 41);
  std::vector<Byte> text = TextBytes(60000, 42);
  in.insert(in.end(), text.begin(), text.end());
  for (int mf : AvailableFinders())
    for (UInt32 mode = 0; mode < 3; mode++)
    {
      CSettings s;
      s.dict = 1 << 12;
      s.mode = mode;
      RoundTrip(in, s, mf);
    }
}

TEST(EncoderRoundTrip, SmallSizesRunsAndTrickledInput)
{
  std::vector<Byte> base = TextBytes(5000, 51);
  for (size_t n : { 0, 1, 2, 3, 4, 4095, 4096, 4097 })
  {
    std::vector<Byte> in(base.begin(), base.begin() + (std::ptrdiff_t)n);
    for (UInt32 mode = 0; mode < 3; mode++)
      for (bool eos : { false, true })
      {
        CSettings s;
        s.mode = mode;
        s.eos = eos;
        RoundTrip(in, s, 2);
        RoundTrip(std::vector<Byte>(n, 0x55), s, 0);
      }
  }
  // A long run of one byte, and a stream that hands out a byte at a time.
  CSettings s;
  RoundTrip(std::vector<Byte>(300000, 0xAA), s, 2);
  RoundTrip(LzLikeBytes(20000, 52), s, 2, 1);
}

}

namespace {

TEST(EncoderSymbols, EveryKindIsEmitted)
{
  // Far copies in this input reach slots 36 and above (2^18 bytes back).
  std::vector<Byte> in = LzLikeBytes(600000, 91);
  for (UInt32 mode = 0; mode < 3; mode++)
  {
    CSettings s;
    s.mode = mode;
    s.dict = 1 << 20;
    std::vector<Byte> file;
    ASSERT_EQ(Encode(in, s, file), S_OK);
    CTrace t = TraceDecode(file, in.size());
    ASSERT_TRUE(t.ok);
    ASSERT_TRUE(t.out == in);
    SCOPED_TRACE(mode);
    EXPECT_GT(t.literals, 0u);
    EXPECT_GT(t.matchedLiterals, 0u);
    EXPECT_GT(t.matches, 0u);
    for (int i = 0; i < 4; i++)
      EXPECT_GT(t.longReps[i], 0u) << i;
    for (int kind = 0; kind < 2; kind++)
      for (int coder = 0; coder < 3; coder++)
        EXPECT_GT(t.lenCoders[kind][coder], 0u) << kind << " " << coder;
    UInt64 highSlots = 0;
    for (int slot = 36; slot < 64; slot++)
      highSlots += t.slots[slot];
    EXPECT_GT(highSlots, 0u);
    // The fast parser never codes a single byte as a rep.
    if (mode == 0)
      EXPECT_EQ(t.shortReps, 0u);
    else
      EXPECT_GT(t.shortReps, 0u);
  }
}

}
