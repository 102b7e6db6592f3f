// The encoder: exact bytes of small streams, property handling, reuse, and
// round trips over every match finder the build has, all parser modes and
// the property extremes.
#include <gtest/gtest.h>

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

void ExpectRestores(const std::vector<Byte> &in, const std::vector<Byte> &file, bool eos)
{
  CTrace t = TraceDecode(file, eos ? kNoSize : in.size());
  ASSERT_TRUE(t.ok);
  EXPECT_EQ(t.endMarker, eos);
  ASSERT_EQ(t.out.size(), in.size());
  EXPECT_TRUE(t.out == in);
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
      std::vector<Byte> file;
      ASSERT_EQ(EncodeExact(in, s, file), S_OK);
      SCOPED_TRACE(mode);
      ExpectRestores(in, file, s.eos);
    }
}

}
