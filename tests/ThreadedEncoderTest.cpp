// The encoder with its match finder on a second thread, and the in-memory
// mode's two passes side by side: the same bytes as one thread for every
// setting, failures that end both threads with the one-thread result, and
// the -mt switch of the tool.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "buffer/LzmaRam.h"
#include "compress/lz/MatchFinders.h"
#include "tests/CliRun.h"
#include "tests/EncoderTestData.h"
#include "tests/EncoderTestSupport.h"

namespace {

using NCompress::NLZMA::CEncoder;
using NEncoderTest::CSettings;
using NEncoderTest::LzLikeBytes;
using NEncoderTest::RandomBytes;
using NEncoderTest::TextBytes;
typedef std::vector<Byte> CBytes;

// Under the thread checker everything runs ten times slower or more; the
// interplay of the threads (block moves, waits on either side) still comes
// up many times with a tenth of the data.
#if defined(__SANITIZE_THREAD__)
const size_t kDataScale = 10;
#else
const size_t kDataScale = 1;
#endif

HRESULT EncodeThreads(const CBytes &in, const CSettings &s, UInt32 threads, CBytes &out,
    UInt32 inChunk = 0xFFFFFFFF)
{
  CMyComPtr<CEncoder> enc(new CEncoder);
  RINOK(NEncoderTest::SetProps(enc, s));
  const UInt32 id = kPropNumThreads;
  PROPVARIANT v = {};
  v.vt = VT_UI4;
  v.ulVal = threads;
  RINOK(enc->SetCoderProperties(&id, &v, 1));
  return NEncoderTest::EncodeWith(enc, in, out, inChunk);
}

CBytes Concat(std::initializer_list<CBytes> parts)
{
  CBytes all;
  for (const CBytes &p : parts)
    all.insert(all.end(), p.begin(), p.end());
  return all;
}

// A mix whose window, at a 4 KiB dictionary, moves its block many times.
CBytes Mix(size_t each)
{
  CBytes runs;
  for (size_t i = 0; runs.size() < each; i++)
    runs.insert(runs.end(), 1 + i * 37 % 700, (Byte)(i * 13));
  runs.resize(each);
  return Concat({ TextBytes(each, 1), LzLikeBytes(each, 2), RandomBytes(each / 4, 3), runs });
}

void ExpectSameBytes(const CBytes &in, const CSettings &s, const std::string &what,
    UInt32 inChunk = 0xFFFFFFFF)
{
  CBytes one, two;
  ASSERT_EQ(S_OK, EncodeThreads(in, s, 1, one, inChunk)) << what;
  ASSERT_EQ(S_OK, EncodeThreads(in, s, 2, two, inChunk)) << what;
  EXPECT_TRUE(one == two) << what << ": " << one.size() << " vs " << two.size() << " bytes";
}

std::string Name(const CSettings &s)
{
  return std::string(s.mf.begin(), s.mf.end()) + " -a" + std::to_string(s.mode) + " -fb"
      + std::to_string(s.fb) + " dict " + std::to_string(s.dict) + (s.eos ? " -eos" : "");
}

TEST(ThreadedEncoder, EveryFinderAndParserGivesTheOneThreadBytes)
{
  const CBytes mix = Mix((24 << 10) / kDataScale);
  for (int index = 0; index < kNumMatchFinders; index++)
    for (UInt32 mode = 0; mode <= 2; mode++)
    {
      CSettings s;
      const CMatchFinderInfo &finder = kMatchFinders[index];
      s.mf = finder.name;
      s.mode = mode;
      s.dict = (1 << 12) / (UInt32)kDataScale;
      ExpectSameBytes(mix, s, Name(s));
      // The longest matches, an end marker and a reader that hands out odd
      // pieces.
      s.fb = 273;
      s.eos = true;
      ExpectSameBytes(mix, s, Name(s) + " in 777-byte reads", 777);
    }
}

TEST(ThreadedEncoder, TinyDictionariesAndShortInputs)
{
  const CBytes text = TextBytes(6000, 9);
  for (const wchar_t *mf : { L"BT4", L"HC4", L"PAT2R" })
    for (UInt32 mode : { 0u, 2u })
    {
      CSettings s;
      s.mf = mf;
      s.mode = mode;
      for (UInt32 log = 0; log <= 8; log++)
      {
        s.dict = (UInt32)1 << log;
        ExpectSameBytes(text, s, Name(s));
      }
      s.dict = 1 << 16;
      // Empty, and shorter than what the finder wants to see ahead.
      for (size_t n : { 0, 1, 2, 3, 5, 100, 272, 273, 274 })
        ExpectSameBytes(CBytes(text.begin(), text.begin() + (std::ptrdiff_t)n), s,
            Name(s) + " on " + std::to_string(n) + " bytes");
    }
}

// An input that fails after handing out `good` bytes.
class CFailingInStream: public CTestInStream
{
public:
  size_t good;
  CFailingInStream(CBytes d, size_t g): CTestInStream(std::move(d), 5000), good(g) {}
  STDMETHOD(Read)(void *buf, UInt32 size, UInt32 *processed) override
  {
    if (pos >= good)
      failWith = E_ABORT;
    return CTestInStream::Read(buf, size, processed);
  }
};

// An output that fails from its n-th write on.
class CFailingOutStream: public CTestOutStream
{
public:
  unsigned goodWrites;
  explicit CFailingOutStream(unsigned n): goodWrites(n) {}
  STDMETHOD(Write)(const void *buf, UInt32 size, UInt32 *processed) override
  {
    if (calls >= goodWrites)
      failWith = E_FAIL;
    return CTestOutStream::Write(buf, size, processed);
  }
};

TEST(ThreadedEncoder, FailuresOnEitherSideEndBothThreadsWithTheOneThreadResult)
{
  const CBytes in = Mix((600 << 10) / kDataScale);
  for (UInt32 mode : { 0u, 2u })
  {
    CSettings s;
    s.mode = mode;
    s.dict = 1 << 14;
    HRESULT readResult[2], writeResult[2];
    for (UInt32 threads : { 1u, 2u })
    {
      CMyComPtr<CEncoder> enc(new CEncoder);
      ASSERT_EQ(S_OK, NEncoderTest::SetProps(enc, s));
      const UInt32 id = kPropNumThreads;
      PROPVARIANT v = {};
      v.vt = VT_UI4;
      v.ulVal = threads;
      ASSERT_EQ(S_OK, enc->SetCoderProperties(&id, &v, 1));

      // The reader fails while the coder still works on earlier bytes.
      CMyComPtr<CFailingInStream> badIn(new CFailingInStream(in, in.size() / 2));
      CMyComPtr<CTestOutStream> out(new CTestOutStream);
      readResult[threads - 1] = enc->Code(badIn, out, nullptr, nullptr, nullptr);

      // The writer fails while the producer still has input to search.
      CMyComPtr<CTestInStream> goodIn(new CTestInStream(in));
      CMyComPtr<CFailingOutStream> badOut(new CFailingOutStream(0));
      writeResult[threads - 1] = enc->Code(goodIn, badOut, nullptr, nullptr, nullptr);

      // Nothing is left over: the same encoder codes the next stream right.
      CBytes again, expected;
      ASSERT_EQ(S_OK, NEncoderTest::EncodeWith(enc, in, again));
      ASSERT_EQ(S_OK, EncodeThreads(in, s, 1, expected));
      EXPECT_TRUE(again == expected) << "threads " << threads << ", mode " << mode;
    }
    EXPECT_EQ(E_ABORT, readResult[0]) << "mode " << mode;
    EXPECT_EQ(readResult[0], readResult[1]) << "mode " << mode;
    EXPECT_NE(S_OK, writeResult[0]) << "mode " << mode;
    EXPECT_EQ(writeResult[0], writeResult[1]) << "mode " << mode;
  }
}

TEST(ThreadedEncoder, InMemoryPassesSideBySideKeepTheSameWinner)
{
  // Code with calls whose relative addresses the filter turns absolute (it
  // wins), text (the plain pass wins), and a container too small for either.
  CBytes code = LzLikeBytes(40000, 5);
  for (size_t at = 0; at + 5 < code.size(); at += 11)
  {
    code[at] = 0xE8;
    const UInt32 target = 0x4000 - (UInt32)at;
    for (int i = 0; i < 4; i++)
      code[at + 1 + i] = (Byte)(target >> (8 * i));
  }
  const CBytes text = TextBytes(40000, 6);
  struct Case { const char *name; const CBytes *in; UInt32 room; };
  const Case cases[] = { { "code", &code, 60000 }, { "text", &text, 60000 },
      { "empty", nullptr, 100 }, { "no room", &text, 2000 } };
  const CBytes none;
  for (const Case &c : cases)
  {
    const CBytes &in = c.in ? *c.in : none;
    CBytes out[2];
    int result[2];
    UInt32 size[2];
    for (UInt32 threads : { 1u, 2u })
    {
      CBytes &o = out[threads - 1];
      o.assign(c.room, 0);
      result[threads - 1] = LzmaRamEncode(in.data(), (UInt32)in.size(), o.data(), c.room,
          &size[threads - 1], 1 << 16, kSzFilterAuto, threads);
      o.resize(size[threads - 1]);
    }
    EXPECT_EQ(result[0], result[1]) << c.name;
    EXPECT_TRUE(out[0] == out[1]) << c.name;
  }
}

TEST(ThreadsSwitch, MalformedCountsAreIncorrectCommands)
{
  using namespace NCliRun;
  const std::string dir = Scratch();
  WriteFile(dir + "/in", "some input some input");
  for (const char *bad : { "-mt0", "-mt", "-mtx", "-mt2x", "-mt-1", "-mt99999999999" })
  {
    CResult r = RunBrevar({ "e", dir + "/in", dir + "/out", bad });
    EXPECT_EQ(1, r.code) << bad;
    EXPECT_EQ(kBanner + kIncorrect, r.err) << bad;
  }
}

TEST(ThreadsSwitch, AnyCountGivesTheSameFileAndPipesWork)
{
  using namespace NCliRun;
  const std::string dir = Scratch();
  const CBytes mix = Mix((100 << 10) / kDataScale);
  const std::string data(mix.begin(), mix.end());
  WriteFile(dir + "/in", data);
  std::map<std::string, std::string> oneThread;  // by parser switch
  for (const char *mt : { "-mt1", "-mt2", "-mt3", "-MT2" })
    for (const char *a : { "-a0", "-a2" })
    {
      CResult r = RunBrevar({ "e", dir + "/in", dir + "/out", mt, a, "-d14" });
      ASSERT_EQ(0, r.code) << mt << r.err;
      const std::string packed = ReadFile(dir + "/out");
      if (std::string(mt) == "-mt1")
        oneThread[a] = packed;
      else
        EXPECT_TRUE(oneThread[a] == packed) << mt << " " << a;
    }

  // Standard input in small pieces to standard output, end marker implied.
  CInput input;
  input.data = data;
  input.chunk = 3000;
  CResult one = RunBrevar({ "e", "-si", "-so", "-mt1" }, &input);
  CResult two = RunBrevar({ "e", "-si", "-so", "-mt2" }, &input);
  ASSERT_EQ(0, one.code) << one.err;
  ASSERT_EQ(0, two.code) << two.err;
  EXPECT_TRUE(one.out == two.out);
  WriteFile(dir + "/piped.lzma", two.out);
  CResult back = RunBrevar({ "d", dir + "/piped.lzma", "-so" });
  EXPECT_EQ(0, back.code);
  EXPECT_TRUE(data == back.out);

  // -f86 with both passes at once.
  ASSERT_EQ(0, RunBrevar({ "e", dir + "/in", dir + "/ram1", "-f86", "-mt1" }).code);
  ASSERT_EQ(0, RunBrevar({ "e", dir + "/in", dir + "/ram2", "-f86", "-mt2" }).code);
  EXPECT_TRUE(ReadFile(dir + "/ram1") == ReadFile(dir + "/ram2"));
}

}
