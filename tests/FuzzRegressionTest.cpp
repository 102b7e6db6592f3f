// Inputs that the fuzz targets once found wrong, kept small and run as
// ordinary tests so that the faults stay mended.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "compress/LZMADecoder.h"
#include "tests/EncoderTestSupport.h"

namespace {

std::vector<Byte> Decode(const std::vector<Byte> &file, UInt64 size, HRESULT &res)
{
  CMyComPtr<NCompress::NLZMA::CDecoder> decoder(new NCompress::NLZMA::CDecoder);
  res = decoder->SetDecoderProperties2(file.data(), 5);
  CMyComPtr<CTestInStream> in(new CTestInStream(std::vector<Byte>(file.begin() + 5, file.end())));
  CMyComPtr<CTestOutStream> out(new CTestOutStream);
  if (res == S_OK)
    res = decoder->Code(in, out, nullptr, &size, nullptr);
  return out->data;
}

// The optimal parser read length prices through a pointer formed two
// entries before the start of a price row (caught by the bounds check of
// the undefined-behaviour sanitizer on the first match it priced). The
// rows are now indexed by the length itself; these settings are the ones
// of the finding, on a text with matches of every length class.
TEST(FuzzRegressionTest, LengthPricesStayInsideTheirRow)
{
  const std::string sentence = "the quick brown fox jumps over the lazy dog; the quick brown fox!\n";
  std::string text;
  for (int i = 0; i < 20; i++)
    text += sentence.substr(i % 7) + sentence;
  const std::vector<Byte> input(text.begin(), text.end());

  for (UInt32 mode : { 1u, 2u })
  {
    NEncoderTest::CSettings s;
    s.dict = 1 << 16;
    s.mode = mode;
    s.fb = 32;
    std::vector<Byte> packed;
    ASSERT_EQ(S_OK, NEncoderTest::Encode(input, s, packed));
    HRESULT res;
    EXPECT_EQ(input, Decode(packed, input.size(), res)) << mode;
    EXPECT_EQ(S_OK, res);
  }
}

}
