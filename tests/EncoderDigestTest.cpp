// The compressed bytes are defined by the parsing algorithm, so any change
// to them is a change of behaviour. This records the CRC-32 and size of the
// output for a fixed set of inputs and settings; speed work on the encoder
// or the match finders must leave every entry unchanged.
#include <cstdio>
#include <cstdlib>

#include <gtest/gtest.h>

#include "common/CRC.h"
#include "compress/lz/MatchFinders.h"
#include "tests/EncoderTestData.h"
#include "tests/EncoderTestSupport.h"

using namespace NEncoderTest;
using NCompress::NLZMA::CEncoder;

namespace {

std::vector<Byte> DigestInput(int which)
{
  switch (which)
  {
    case 0: return LzLikeBytes(50000, 101);
    case 1: return TextBytes(40000, 102);
    default:
    {
      // Text, a run, noise and structured data in one stream.
      std::vector<Byte> in = TextBytes(20000, 103);
      in.insert(in.end(), 5000, 0x20);
      std::vector<Byte> r = RandomBytes(5000, 104);
      in.insert(in.end(), r.begin(), r.end());
      for (UInt32 i = 0; i < 12000; i++)
        in.push_back((Byte)((i * 7) ^ (i >> 5)));
      return in;
    }
  }
}

struct CDigestCase
{
  const wchar_t *mf;
  UInt32 mode, fb, dict, lc, lp, pb;
  int input;
  UInt32 crc;
  UInt32 size;
};

const CDigestCase kCases[] = {
#include "tests/EncoderDigests.inc"
};

TEST(EncoderDigest, OutputsAreUnchanged)
{
  bool print = std::getenv("BREVAR_PRINT_ENCODER_DIGESTS") != nullptr;
  std::vector<Byte> inputs[3];
  for (int i = 0; i < 3; i++)
    inputs[i] = DigestInput(i);
  for (const auto &c : kCases)
  {
    CSettings s;
    s.mf = c.mf;
    s.mode = c.mode;
    s.fb = c.fb;
    s.dict = c.dict;
    s.lc = c.lc;
    s.lp = c.lp;
    s.pb = c.pb;
    int index = FindMatchFinder(c.mf);
    ASSERT_GE(index, 0);
    // A finder this build lacks cannot be checked.
    CMyComPtr<IMatchFinder> probe(CreateMatchFinder(index));
    if (!probe)
      continue;
    // One encoder per finder, reused as a caller would.
    static std::vector<CMyComPtr<CEncoder>> encoders(kNumMatchFinders);
    if (!encoders[index])
      encoders[index] = new CEncoder;
    ASSERT_EQ(SetProps(encoders[index], s), S_OK);
    std::vector<Byte> file;
    ASSERT_EQ(EncodeWith(encoders[index], inputs[c.input], file), S_OK);
    CCRC crc;
    crc.Update(file.data(), (UInt32)file.size());
    if (print)
      std::printf("  { L\"%ls\", %u, %u, 0x%X, %u, %u, %u, %d, 0x%08X, %u },\n", c.mf, c.mode, c.fb,
          c.dict, c.lc, c.lp, c.pb, c.input, crc.GetDigest(), (UInt32)file.size());
    EXPECT_TRUE(crc.GetDigest() == c.crc && file.size() == c.size)
        << "mf " << index << " mode " << c.mode << " fb " << c.fb << " dict " << c.dict
        << " lc " << c.lc << " lp " << c.lp << " pb " << c.pb << " input " << c.input;
  }
}

}
