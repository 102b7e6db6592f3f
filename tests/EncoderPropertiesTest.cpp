// The encoder's properties and object behaviour: validation, the property
// bytes, interfaces, reuse across streams, progress reports and failures.
#include <gtest/gtest.h>

#include "tests/EncoderTestData.h"
#include "tests/EncoderTestSupport.h"
#include "compress/LZMAEncoderSettings.h"

using namespace NEncoderTest;
using NCompress::NLZMA::CEncoder;

namespace {

// Returns what the encoder would write as its header, which lets a test see the settings in force
// without access to the encoder's fields.
std::vector<Byte> PropertyBytes(CEncoder *enc)
{
  CMyComPtr<CTestOutStream> out(new CTestOutStream);
  EXPECT_EQ(enc->WriteCoderProperties(out), S_OK);
  return out->data;
}

PROPVARIANT UI4(UInt32 v)
{
  PROPVARIANT p = {};
  p.vt = VT_UI4;
  p.ulVal = v;
  return p;
}

// Checks each numeric range from both sides of its limits, and that a value of the wrong type is
// refused even when its number would fit. Finder names match without regard to case, but a
// trailing blank or an empty name is an error.
TEST(EncoderProperties, Validation)
{
  // Writable arrays, because bstrVal is not a pointer to const. They have no length prefix as a
  // real BSTR does, so SysStringLen must not be used on them.
  static wchar_t bt4[] = L"bt4", pat2h[] = L"pAt2H", bt5[] = L"BT5", blank[] = L"BT4 ",
      empty[] = L"";
  auto str = [](wchar_t *s) { PROPVARIANT p = {}; p.vt = VT_BSTR; p.bstrVal = s; return p; };
  auto boolean = [](Int16 v) { PROPVARIANT p = {}; p.vt = VT_BOOL; p.boolVal = v; return p; };
  PROPVARIANT ui8 = {};
  // The number 1 << 20 lies inside the allowed range of 1 to 1 << 28, so it is the type tag alone
  // that gets this value refused.
  ui8.vt = 21;
  ui8.uhVal = 1 << 20;
  struct
  {
    UInt32 id;
    PROPVARIANT value;
    HRESULT result;
  } cases[] = {
    { kPropDictSize, UI4(0), E_INVALIDARG },
    { kPropDictSize, UI4(1), S_OK },
    { kPropDictSize, UI4(1u << 28), S_OK },
    { kPropDictSize, UI4((1u << 28) + 1), E_INVALIDARG },
    { kPropDictSize, ui8, E_INVALIDARG },
    { kPropPosBits, UI4(4), S_OK },
    { kPropPosBits, UI4(5), E_INVALIDARG },
    { kPropLitContextBits, UI4(8), S_OK },
    { kPropLitContextBits, UI4(9), E_INVALIDARG },
    { kPropLitPosBits, UI4(4), S_OK },
    { kPropLitPosBits, UI4(5), E_INVALIDARG },
    { kPropFastBytes, UI4(1), E_INVALIDARG },
    { kPropFastBytes, UI4(2), S_OK },
    { kPropFastBytes, UI4(273), S_OK },
    { kPropFastBytes, UI4(274), E_INVALIDARG },
    { kPropFastBytes, boolean(-1), E_INVALIDARG },
    { kPropParseMode, UI4(0), S_OK },
    { kPropParseMode, UI4(1000), S_OK },
    { kPropMatchFinder, str(bt4), S_OK },
    { kPropMatchFinder, str(pat2h), S_OK },
    { kPropMatchFinder, str(bt5), E_INVALIDARG },
    { kPropMatchFinder, str(blank), E_INVALIDARG },
    { kPropMatchFinder, str(empty), E_INVALIDARG },
    { kPropMatchFinder, UI4(2), E_INVALIDARG },
    { kPropEndMarker, boolean(1), S_OK },
    { kPropEndMarker, UI4(1), E_INVALIDARG },
    { 0x401, UI4(1), E_INVALIDARG },
  };
  // A new encoder for each case, so a setting accepted in one row cannot influence the next.
  for (const auto &c : cases)
  {
    CMyComPtr<CEncoder> enc(new CEncoder);
    EXPECT_EQ(enc->SetCoderProperties(&c.id, &c.value, 1), c.result)
        << std::hex << c.id << " " << c.value.ulVal;
  }
}

// The one check the command line, the in-memory mode and the benchmark use
// must reject exactly what the encoder rejects, and its defaults must be a
// new encoder's.
TEST(EncoderProperties, SettingsCheckAgreesWithTheEncoder)
{
  using NCompress::NLZMA::CEncoderSettings;
  // Each row changes the default settings, so in an invalid row only the changed field can be the
  // cause. The first row leaves them alone and shows that the defaults themselves pass.
  struct
  {
    void (*change)(CEncoderSettings &);
    bool valid;
  } cases[] = {
    { [](CEncoderSettings &) {}, true },
    { [](CEncoderSettings &s) { s.dictSize = 0; }, false },
    { [](CEncoderSettings &s) { s.dictSize = 1u << 28; }, true },
    { [](CEncoderSettings &s) { s.dictSize = (1u << 28) + 1; }, false },
    { [](CEncoderSettings &s) { s.posBits = 5; }, false },
    { [](CEncoderSettings &s) { s.litContextBits = 8; s.litPosBits = 4; s.posBits = 4; }, true },
    { [](CEncoderSettings &s) { s.litContextBits = 9; }, false },
    { [](CEncoderSettings &s) { s.litPosBits = 5; }, false },
    { [](CEncoderSettings &s) { s.fastBytes = 1; }, false },
    { [](CEncoderSettings &s) { s.fastBytes = 273; s.parseMode = 0; }, true },
    { [](CEncoderSettings &s) { s.fastBytes = 274; }, false },
    { [](CEncoderSettings &s) { s.matchFinder = L"pat2h"; s.endMarker = true; }, true },
    { [](CEncoderSettings &s) { s.matchFinder = L"BT5"; }, false },
    { [](CEncoderSettings &s) { s.numThreads = 0; }, false },
    { [](CEncoderSettings &s) { s.numThreads = 2; }, true },
  };
  for (size_t i = 0; i < sizeof(cases) / sizeof(cases[0]); i++)
  {
    CEncoderSettings s;
    cases[i].change(s);
    CMyComPtr<CEncoder> enc(new CEncoder);
    EXPECT_EQ(NCompress::NLZMA::CheckEncoderSettings(s), cases[i].valid) << "case " << i;
    EXPECT_EQ(NCompress::NLZMA::SetEncoderSettings(enc, s) == S_OK, cases[i].valid)
        << "case " << i;
  }
  // Compares the defaults by their effect: an untouched encoder and one given a default
  // CEncoderSettings must produce the same bytes. A default changed on one side only would show
  // here if it alters the output for this input.
  CMyComPtr<CEncoder> fresh(new CEncoder), set(new CEncoder);
  ASSERT_EQ(NCompress::NLZMA::SetEncoderSettings(set, CEncoderSettings()), S_OK);
  const std::vector<Byte> in = LzLikeBytes(20000, 7);
  std::vector<Byte> fromFresh, fromSet;
  ASSERT_EQ(EncodeWith(fresh, in, fromFresh), S_OK);
  ASSERT_EQ(EncodeWith(set, in, fromSet), S_OK);
  EXPECT_EQ(fromFresh, fromSet);
}

TEST(EncoderProperties, PropertyBytesAndPartialApplication)
{
  CMyComPtr<CEncoder> enc(new CEncoder);
  const UInt32 ids[4] = { kPropPosBits, kPropLitPosBits, kPropLitContextBits, kPropDictSize };
  // The dictionary size 0x12345678 is above the limit of 1 << 28, so the call fails on its last
  // entry with the first three already applied. The header then shows (4 * 5 + 4) * 9 + 8 = 224 =
  // 0xE0 and the unchanged default dictionary 0x00100000, lowest byte first.
  PROPVARIANT v[4] = { UI4(4), UI4(4), UI4(8), UI4(0x12345678) };
  ASSERT_EQ(enc->SetCoderProperties(ids, v, 4), E_INVALIDARG);
  EXPECT_EQ(PropertyBytes(enc), (std::vector<Byte>{ 0xE0, 0x00, 0x00, 0x10, 0x00 }));

  // The third entry is refused; the first two stay applied.
  const UInt32 ids2[3] = { kPropDictSize, kPropPosBits, 0x999 };
  PROPVARIANT v2[3] = { UI4(0x01020304), UI4(0), UI4(0) };
  ASSERT_EQ(enc->SetCoderProperties(ids2, v2, 3), E_INVALIDARG);
  // lp 4 and lc 8 are still in force from the first call, and pb is now 0, so the property byte is
  // (0 * 5 + 4) * 9 + 8 = 44.
  EXPECT_EQ(PropertyBytes(enc), (std::vector<Byte>{ 4 * 9 + 8, 0x04, 0x03, 0x02, 0x01 }));
  EXPECT_EQ(enc->SetCoderProperties(nullptr, nullptr, 0), S_OK);
}

// Only -1, the COM value for true, turns the marker on; 1 is accepted as a property but counts as
// false. For empty input the sizes are five header bytes plus five bytes of range coder flush, or
// plus ten when the marker is coded too.
TEST(EncoderProperties, EndMarkerOnlyForTrue)
{
  for (Int16 flag : { (Int16)0, (Int16)1, (Int16)-1 })
  {
    CSettings s;
    std::vector<Byte> file;
    CMyComPtr<CEncoder> enc(new CEncoder);
    ASSERT_EQ(SetProps(enc, s), S_OK);
    UInt32 id = kPropEndMarker;
    PROPVARIANT v = {};
    v.vt = VT_BOOL;
    v.boolVal = flag;
    ASSERT_EQ(enc->SetCoderProperties(&id, &v, 1), S_OK);
    ASSERT_EQ(EncodeWith(enc, {}, file), S_OK);
    EXPECT_EQ(file.size(), flag == -1 ? 15u : 10u) << flag;
  }
}

TEST(EncoderObject, Interfaces)
{
  CMyComPtr<CEncoder> enc(new CEncoder);
  void *p = nullptr;
  EXPECT_EQ(enc->QueryInterface(IID_IUnknown, &p), E_NOINTERFACE);
  EXPECT_EQ(enc->QueryInterface(IID_ICompressCoder, &p), E_NOINTERFACE);
  for (const GUID *iid : { &IID_ICompressSetOutStream, &IID_ICompressSetCoderProperties,
      &IID_ICompressWriteCoderProperties })
  {
    p = nullptr;
    ASSERT_EQ(enc->QueryInterface(*iid, &p), S_OK);
    ASSERT_NE(p, nullptr);
    // The query raised the count from 1 to 2, so a result of 1 shows that it added exactly one
    // reference and that only `enc` still holds the object.
    EXPECT_EQ(static_cast<IUnknown *>(p)->Release(), 1u);
  }
}

// Codes a, then b, then a again with one encoder. The third result has to equal the first, or
// something learned from b was left in the probabilities, the match finder or the repeated
// distances.
TEST(EncoderObject, ReuseGivesTheSameBytesAsAFreshEncoder)
{
  std::vector<Byte> a = LzLikeBytes(30000, 61), b = TextBytes(20000, 62);
  CSettings s;
  std::vector<Byte> freshA, freshB, first, second, third;
  ASSERT_EQ(Encode(a, s, freshA), S_OK);
  CMyComPtr<CEncoder> enc(new CEncoder);
  ASSERT_EQ(SetProps(enc, s), S_OK);
  ASSERT_EQ(EncodeWith(enc, a, first), S_OK);
  ASSERT_EQ(EncodeWith(enc, b, second), S_OK);
  ASSERT_EQ(EncodeWith(enc, a, third), S_OK);
  EXPECT_EQ(first, freshA);
  EXPECT_EQ(third, freshA);

  // Changed properties between streams: another finder, another lc/lp
  // split of the same sum, another dictionary and fast-bytes count.
  CSettings t = s;
  t.mf = L"BT2";
  // lc 2 and lp 1 also add up to 3, so the literal coder needs a table of the same size. An
  // encoder that rebuilt it only when the size changed could keep using the old split.
  t.lc = 2;
  t.lp = 1;
  t.dict = 1 << 14;
  t.fb = 64;
  t.mode = 0;
  ASSERT_EQ(Encode(b, t, freshB), S_OK);
  ASSERT_EQ(SetProps(enc, t), S_OK);
  ASSERT_EQ(EncodeWith(enc, b, second), S_OK);
  EXPECT_EQ(second, freshB);
  ASSERT_EQ(SetProps(enc, s), S_OK);
  ASSERT_EQ(EncodeWith(enc, a, third), S_OK);
  EXPECT_EQ(third, freshA);
}

// Keeps every report and returns `answer`, so setting a failure code there asks the encoder to
// stop at its next report.
class CProgress: public ICompressProgressInfo, public CMyUnknownImp
{
public:
  std::vector<std::pair<UInt64, UInt64> > reports;
  HRESULT answer = S_OK;
  virtual ~CProgress() {}
  MY_UNKNOWN_IMP1(ICompressProgressInfo)
  STDMETHOD(SetRatioInfo)(const UInt64 *inSize, const UInt64 *outSize) override
  {
    reports.push_back({ *inSize, *outSize });
    return answer;
  }
};

TEST(EncoderObject, ProgressPerBlock)
{
  // The sizes sit around one block of 4096 bytes. With 4096 the only block meets the end and
  // nothing is reported. With 4097 the checks below leave room for just one report, at input
  // position 4096.
  for (size_t n : { 4096, 4097, 100000 })
  {
    std::vector<Byte> in = RandomBytes(n, 71);
    CMyComPtr<CEncoder> enc(new CEncoder);
    CMyComPtr<CProgress> progress(new CProgress);
    CMyComPtr<CTestInStream> inStream(new CTestInStream(in));
    CMyComPtr<CTestOutStream> outStream(new CTestOutStream);
    ASSERT_EQ(enc->Code(inStream, outStream, nullptr, nullptr, progress), S_OK);
    // The block that meets the end of the input is not reported.
    if (n == 4096)
      EXPECT_TRUE(progress->reports.empty());
    else
      EXPECT_FALSE(progress->reports.empty());
    UInt64 lastIn = 0, lastOut = 0;
    for (const auto &r : progress->reports)
    {
      EXPECT_GE(r.first, lastIn + 4096);
      EXPECT_LT(r.first, n);
      EXPECT_GE(r.second, lastOut);
      EXPECT_LE(r.second, outStream->data.size());
      lastIn = r.first;
      lastOut = r.second;
    }
    EXPECT_EQ(enc->GetProcessedInSize(), n);
  }
}

// One encoder goes through every failure in turn, and at the end must still produce the bytes of a
// fresh one. A stream reference, buffered output or coder state kept from a failed run would show
// there.
TEST(EncoderObject, FailuresStopCodingAndLeaveNoTrace)
{
  std::vector<Byte> in = LzLikeBytes(50000, 81);
  CSettings s;
  std::vector<Byte> fresh;
  ASSERT_EQ(Encode(in, s, fresh), S_OK);
  CMyComPtr<CEncoder> enc(new CEncoder);
  ASSERT_EQ(SetProps(enc, s), S_OK);

  // A progress object that asks to stop.
  {
    CMyComPtr<CProgress> progress(new CProgress);
    progress->answer = E_ABORT;
    CMyComPtr<CTestInStream> inStream(new CTestInStream(in));
    CMyComPtr<CTestOutStream> outStream(new CTestOutStream);
    EXPECT_EQ(enc->Code(inStream, outStream, nullptr, nullptr, progress), E_ABORT);
    EXPECT_EQ(progress->reports.size(), 1u);
    EXPECT_EQ(outStream->refCount, 1u);  // the encoder let go of it
  }
  // The input fails from the start: nothing is coded, the error comes back.
  {
    CMyComPtr<CTestInStream> inStream(new CTestInStream(in));
    inStream->failWith = STG_E_INVALIDFUNCTION;
    CMyComPtr<CTestOutStream> outStream(new CTestOutStream);
    EXPECT_EQ(enc->Code(inStream, outStream, nullptr, nullptr, nullptr), STG_E_INVALIDFUNCTION);
    EXPECT_TRUE(outStream->data.empty());
  }
  // The output fails at the final flush, and while a full buffer is
  // written during coding.
  {
    CMyComPtr<CTestInStream> inStream(new CTestInStream(in));
    CMyComPtr<CTestOutStream> outStream(new CTestOutStream);
    // A code other than plain E_FAIL, so the test can tell the stream's own error from one the
    // encoder makes up.
    outStream->failWith = E_FAIL + 1;
    EXPECT_EQ(enc->Code(inStream, outStream, nullptr, nullptr, nullptr), E_FAIL + 1);
  }
  {
    // Random bytes do not compress, so more than 1 << 20 bytes of output build up and the encoder
    // has to write before the final flush.
    std::vector<Byte> big = RandomBytes((1 << 20) + 100000, 82);
    CSettings fast = s;
    fast.mode = 0;
    ASSERT_EQ(SetProps(enc, fast), S_OK);
    CMyComPtr<CTestInStream> inStream(new CTestInStream(big));
    CMyComPtr<CTestOutStream> outStream(new CTestOutStream);
    outStream->accept = 1000;
    EXPECT_EQ(enc->Code(inStream, outStream, nullptr, nullptr, nullptr), E_FAIL);
    // After the short write the encoder must not touch the output again, not even to flush while
    // it ends the run, so exactly one call is counted.
    EXPECT_EQ(outStream->calls, 1u);
    ASSERT_EQ(SetProps(enc, s), S_OK);
  }
  std::vector<Byte> again;
  ASSERT_EQ(EncodeWith(enc, in, again), S_OK);
  EXPECT_EQ(again, fresh);
}

}
