#include <gtest/gtest.h>

#include <cwchar>
#include <string>
#include <vector>

#include "compress/lz/CyclicMatchFinder.h"
#include "compress/lz/MatchFinders.h"
#include "tests/ChunkedInStream.h"

namespace {

const UInt32 kExtraBefore = 4096;
const UInt32 kMaxLen = 273;
const UInt32 kNoEntry = 0xA5A5A5A5;

struct CRandom
{
  UInt32 x;
  explicit CRandom(UInt32 seed): x(seed) {}
  UInt32 Next() { x ^= x << 13; x ^= x >> 17; x ^= x << 5; return x; }
  UInt32 Below(UInt32 n) { return Next() % n; }
};

std::vector<Byte> MakeText(size_t size, UInt32 seed)
{
  static const char *const kWords[] = { "the ", "match ", "finder ", "tree ", "a ", "of ",
      "window ", "position ", "distance, ", "length. ", "\n", "search ", "chain ", "then " };
  CRandom r(seed);
  std::vector<Byte> data;
  while (data.size() < size)
  {
    const char *w = kWords[r.Below(sizeof(kWords) / sizeof(kWords[0]))];
    data.insert(data.end(), w, w + strlen(w));
  }
  data.resize(size);
  return data;
}

std::vector<Byte> MakeRuns(size_t size, UInt32 seed)
{
  CRandom r(seed);
  std::vector<Byte> data;
  while (data.size() < size)
    data.insert(data.end(), 1 + r.Below(r.Below(8) == 0 ? 700 : 12), (Byte)"aab\0\xFF"[r.Below(5)]);
  data.resize(size);
  return data;
}

std::vector<Byte> MakeRandom(size_t size, UInt32 seed, UInt32 alphabet)
{
  CRandom r(seed);
  std::vector<Byte> data(size);
  for (Byte &b: data)
    b = (Byte)r.Below(alphabet);
  return data;
}

// Blocks of several periods repeated with rare changes: long matches at
// distances near and beyond small dictionaries.
std::vector<Byte> MakeRepeated(size_t size, UInt32 seed)
{
  CRandom r(seed);
  std::vector<Byte> data;
  const size_t periods[] = { 20, 300, 1000, 5000 };
  while (data.size() < size)
  {
    std::vector<Byte> block = MakeRandom(periods[r.Below(4)], r.Next(), 256);
    for (int rep = 1 + r.Below(6); rep > 0; rep--)
    {
      block[r.Below((UInt32)block.size())] ^= (Byte)r.Next();
      data.insert(data.end(), block.begin(), block.end());
    }
  }
  data.resize(size);
  return data;
}

struct CInputCase
{
  const char *name;
  std::vector<Byte> data;
  UInt32 chunk;  // largest delivery per read
};

const std::vector<CInputCase> &Inputs()
{
  static const std::vector<CInputCase> inputs = {
    { "text", MakeText(16000, 1), 0xFFFFFFFF },
    { "runs", MakeRuns(16000, 2), 4096 },
    { "random", MakeRandom(6000, 3, 256), 1 },
    { "binary", MakeRandom(6000, 4, 2), 777 },
    { "repeated", MakeRepeated(24000, 5), 0xFFFFFFFF },
  };
  return inputs;
}

struct CFinderConfig
{
  UInt32 maxDistance;
  UInt32 maxMatchLen;
};

// Tiny dictionaries and limits 2 and 3 (below what the short heads cover)
// as well as the usual sizes.
const CFinderConfig kConfigs[] = {
  { 0, 5 }, { 1, 5 }, { 16, 2 }, { 16, 3 }, { 300, 2 }, { 300, 3 },
  { 4096, 5 }, { 4096, 32 }, { 1 << 16, 273 },
};

std::string NameOf(int index)
{
  const wchar_t *name = kMatchFinders[index].name;
  return std::string(name, name + wcslen(name));
}

struct CFinder
{
  CMyComPtr<IMatchFinder> mf;
  explicit CFinder(int index) { mf = CreateMatchFinder(index); }
};

// Checks one search result against the bytes: every distances[L] for
// L = 2..len names a distance within maxDistance at which at least L bytes
// match, and the entries never decrease as L grows.
void CheckResult(const std::vector<Byte> &data, size_t pos, UInt32 len,
    const UInt32 *distances, const CFinderConfig &cfg, UInt32 avail)
{
  ASSERT_LE(len, cfg.maxMatchLen) << "pos " << pos;
  ASSERT_LE(len, avail) << "pos " << pos;
  UInt32 checkedDist = 0, checkedLen = 0;
  for (UInt32 L = len; L >= 2; L--)
  {
    UInt32 d = distances[L] + 1;
    if (L < len)
    {
      ASSERT_LE(distances[L], distances[L + 1]) << "pos " << pos << " L " << L;
    }
    if (d == checkedDist && checkedLen >= L)
      continue;
    ASSERT_GE(d, 1u) << "pos " << pos << " L " << L;
    ASSERT_LE(d, cfg.maxDistance) << "pos " << pos << " L " << L;
    ASSERT_LE(d, pos) << "pos " << pos << " L " << L;
    UInt32 m = 0;
    while (m < L && data[pos + m] == data[pos + m - d])
      m++;
    ASSERT_EQ(m, L) << "pos " << pos << " distance " << d;
    checkedDist = d;
    checkedLen = L;
  }
}

struct CWalkStats
{
  size_t searches = 0;
  size_t matched = 0;
};

// Runs the encoder's calling pattern over a whole input: per position one
// of GetLongestMatch or DummyLongestMatch, then MovePos. The pattern of
// skipped positions is pseudo-random, as a parser would produce. With
// bulkSkip every run of skipped positions is one Skip call instead.
void WalkAndCheck(IMatchFinder *mf, const CInputCase &in, const CFinderConfig &cfg,
    CWalkStats &stats, std::vector<std::vector<UInt32>> *log = nullptr,
    CCyclicMatchFinder *fastForward = nullptr, UInt32 normaliseAt = 0, bool bulkSkip = false)
{
  CChunkedInStream stream(in.data, in.chunk);
  ASSERT_EQ(mf->Init(&stream), S_OK);
  if (fastForward)
  {
    // Move the positions up so that the finder normalises during the walk,
    // as it would after 2^31 bytes.
    UInt32 k = CCyclicMatchFinder::kMaxValForNormalize - normaliseAt - fastForward->curPos;
    fastForward->origin -= k;
    fastForward->curPos += k;
    fastForward->fillPos += k;
    fastForward->refillPos += k;
  }
  CRandom r(in.data.size() + cfg.maxDistance * 7 + cfg.maxMatchLen);
  std::vector<UInt32> distances(kMaxLen + 1);
  UInt32 skip = 0;
  for (size_t pos = 0; pos < in.data.size(); pos++)
  {
    // The window keeps the encoder's 273 bytes of lookahead.
    UInt32 avail = mf->GetNumAvailableBytes();
    ASSERT_LE(avail, in.data.size() - pos);
    ASSERT_GE(avail, std::min<size_t>(kMaxLen, in.data.size() - pos));
    ASSERT_EQ(mf->GetIndexByte(0), in.data[pos]);
    if (skip > 0 && bulkSkip)
    {
      // Up to the end of the input, where the position-by-position walk stops.
      const UInt32 run = (UInt32)std::min<size_t>(skip, in.data.size() - pos);
      ASSERT_EQ(mf->Skip(run), S_OK);
      pos += run - 1;
      skip = 0;
      continue;
    }
    if (skip > 0)
    {
      skip--;
      mf->DummyLongestMatch();
    }
    else
    {
      std::fill(distances.begin(), distances.end(), kNoEntry);
      UInt32 len = mf->GetLongestMatch(distances.data());
      CheckResult(in.data, pos, len, distances.data(), cfg, avail);
      if (::testing::Test::HasFatalFailure())
        return;
      stats.searches++;
      if (len >= 2)
        stats.matched++;
      if (log)
      {
        std::vector<UInt32> entry(1, len);
        for (UInt32 L = 2; L <= len; L++)
          entry.push_back(distances[L]);
        log->push_back(entry);
      }
      UInt32 choice = r.Below(8);
      if (choice == 0 && len >= 2)
        skip = len - 1;
      else if (choice == 1)
        skip = r.Below(5);
    }
    ASSERT_EQ(mf->MovePos(), S_OK);
  }
  ASSERT_EQ(mf->GetNumAvailableBytes(), 0u);
  ASSERT_EQ(mf->GetLongestMatch(distances.data()), 0u);
}

}

class EveryMatchFinder: public testing::TestWithParam<int> {};

// The search contract for every finder the factory builds, over every input
// and every size.
TEST_P(EveryMatchFinder, SearchContractOverGeneratedInputs)
{
  const int index = GetParam();
  CFinder f(index);
  ASSERT_TRUE(f.mf);
  for (const CFinderConfig &cfg: kConfigs)
  {
    ASSERT_EQ(f.mf->Create(cfg.maxDistance, kExtraBefore, cfg.maxMatchLen,
        kMaxLen - cfg.maxMatchLen), S_OK);
    for (const CInputCase &in: Inputs())
    {
      SCOPED_TRACE(testing::Message() << "d=" << cfg.maxDistance
          << " fb=" << cfg.maxMatchLen << " " << in.name);
      CWalkStats stats;
      WalkAndCheck(f.mf, in, cfg, stats);
      if (HasFatalFailure())
        return;
      // Guards against a finder that passes by finding nothing.
      if (cfg.maxDistance == 0)
      {
        EXPECT_EQ(stats.matched, 0u);
      }
      if (cfg.maxDistance >= 4096 && std::string(in.name) == "repeated")
      {
        EXPECT_GT(stats.matched * 3, stats.searches);
      }
    }
  }
}

// Skipping a run of positions in one call must enter them exactly as one
// DummyLongestMatch and MovePos per position: every later search reports
// the same.
TEST_P(EveryMatchFinder, SkipEqualsPositionByPosition)
{
  const int index = GetParam();
  CFinder byPosition(index), bulk(index);
  ASSERT_TRUE(byPosition.mf);
  for (const CFinderConfig &cfg: { CFinderConfig{ 16, 3 }, CFinderConfig{ 3000, 48 },
      CFinderConfig{ 1 << 16, kMaxLen } })
  {
    ASSERT_EQ(byPosition.mf->Create(cfg.maxDistance, kExtraBefore, cfg.maxMatchLen,
        kMaxLen - cfg.maxMatchLen), S_OK);
    ASSERT_EQ(bulk.mf->Create(cfg.maxDistance, kExtraBefore, cfg.maxMatchLen,
        kMaxLen - cfg.maxMatchLen), S_OK);
    for (const CInputCase &in: Inputs())
    {
      SCOPED_TRACE(testing::Message() << "d=" << cfg.maxDistance << " " << in.name);
      std::vector<std::vector<UInt32>> byPositionLog, bulkLog;
      CWalkStats stats;
      WalkAndCheck(byPosition.mf, in, cfg, stats, &byPositionLog);
      WalkAndCheck(bulk.mf, in, cfg, stats, &bulkLog, nullptr, 0, true);
      ASSERT_FALSE(HasFatalFailure());
      EXPECT_TRUE(byPositionLog == bulkLog);
    }
  }
}

TEST_P(EveryMatchFinder, EmptyAndTooShortInputsRecordNothing)
{
  const int index = GetParam();
  CFinder f(index);
  ASSERT_TRUE(f.mf);
  ASSERT_EQ(f.mf->Create(1 << 16, kExtraBefore, 32, kMaxLen - 32), S_OK);
  UInt32 distances[kMaxLen + 1];
  std::vector<Byte> empty;
  CChunkedInStream emptyStream(empty);
  ASSERT_EQ(f.mf->Init(&emptyStream), S_OK);
  EXPECT_EQ(f.mf->GetNumAvailableBytes(), 0u);
  EXPECT_EQ(f.mf->GetLongestMatch(distances), 0u);

  // The same bytes over and over, one short of the finder's minimum.
  std::vector<Byte> shortInput(kMatchFinders[index].minMatchLen - 1, 'z');
  for (int round = 0; round < 2; round++)
  {
    CChunkedInStream stream(shortInput);
    ASSERT_EQ(f.mf->Init(&stream), S_OK);
    for (size_t i = 0; i < shortInput.size(); i++)
    {
      EXPECT_EQ(f.mf->GetLongestMatch(distances), 0u);
      ASSERT_EQ(f.mf->MovePos(), S_OK);
    }
  }
}

// A run of one byte: the nearest candidate is the previous position and
// matches up to the limit (trees and chains; the Patricia tries treat runs
// their own way).
TEST_P(EveryMatchFinder, RunFindsThePreviousPositionUpToTheLimit)
{
  const int index = GetParam();
  if (kMatchFinders[index].family == kFamilyPatricia)
    GTEST_SKIP() << "the tries treat runs their own way";
  std::vector<Byte> run(5000, 'q');
  CFinder f(index);
  ASSERT_TRUE(f.mf);
  ASSERT_EQ(f.mf->Create(1 << 12, kExtraBefore, 64, kMaxLen - 64), S_OK);
  CChunkedInStream stream(run);
  ASSERT_EQ(f.mf->Init(&stream), S_OK);
  UInt32 distances[kMaxLen + 1];
  ASSERT_EQ(f.mf->GetLongestMatch(distances), 0u);
  ASSERT_EQ(f.mf->MovePos(), S_OK);
  for (size_t pos = 1; pos + kMatchFinders[index].minMatchLen <= run.size(); pos++)
  {
    UInt32 expected = (UInt32)std::min<size_t>(64, run.size() - pos);
    ASSERT_EQ(f.mf->GetLongestMatch(distances), expected) << pos;
    ASSERT_EQ(distances[expected], 0u) << pos;
    ASSERT_EQ(f.mf->MovePos(), S_OK);
  }
}

// Positions run up to 0x7FFFFFFF and are then lowered. A walk that crosses
// that point must report exactly what the same walk reports far from it.
TEST_P(EveryMatchFinder, NormalisationKeepsEveryResult)
{
  const int index = GetParam();
  CFinder plain(index), shifted(index);
  ASSERT_TRUE(plain.mf);
  CCyclicMatchFinder *cyclic = dynamic_cast<CCyclicMatchFinder *>((IMatchFinder *)shifted.mf);
  if (!cyclic)
    GTEST_SKIP() << "the tries keep no cyclic positions";
  const CFinderConfig cfg = { 3000, 48 };
  ASSERT_EQ(plain.mf->Create(cfg.maxDistance, kExtraBefore, cfg.maxMatchLen, kMaxLen - cfg.maxMatchLen), S_OK);
  ASSERT_EQ(shifted.mf->Create(cfg.maxDistance, kExtraBefore, cfg.maxMatchLen, kMaxLen - cfg.maxMatchLen), S_OK);
  const CInputCase &in = Inputs()[4];
  std::vector<std::vector<UInt32>> plainLog, shiftedLog;
  CWalkStats stats;
  WalkAndCheck(plain.mf, in, cfg, stats, &plainLog);
  WalkAndCheck(shifted.mf, in, cfg, stats, &shiftedLog, cyclic, 10000, true);
  ASSERT_FALSE(HasFatalFailure());
  EXPECT_LT(cyclic->curPos, 0x10000u);
  EXPECT_TRUE(plainLog == shiftedLog);
}

TEST_P(EveryMatchFinder, CreateRejectsDistancesBeyondPositionRange)
{
  const int index = GetParam();
  CFinder f(index);
  ASSERT_TRUE(f.mf);
  EXPECT_EQ(f.mf->Create((1u << 31) - 256, kExtraBefore, 32, kMaxLen - 32), E_INVALIDARG);
  EXPECT_EQ(f.mf->Create(0xFFFFFFFF, kExtraBefore, 32, kMaxLen - 32), E_INVALIDARG);
  // Still usable after a refusal.
  EXPECT_EQ(f.mf->Create(1 << 12, kExtraBefore, 32, kMaxLen - 32), S_OK);
}

TEST_P(EveryMatchFinder, AnswersOnlyTheCallbackInterface)
{
  const int index = GetParam();
  CFinder f(index);
  ASSERT_TRUE(f.mf);
  void *face = nullptr;
  EXPECT_EQ(f.mf->QueryInterface(IID_IUnknown, &face), E_NOINTERFACE);
  EXPECT_EQ(f.mf->QueryInterface(IID_IMatchFinder, &face), E_NOINTERFACE);
  ASSERT_EQ(f.mf->QueryInterface(IID_IMatchFinderSetCallback, &face), S_OK);
  static_cast<IMatchFinderSetCallback *>(face)->Release();
}

// A chain search compares at most 16 candidates, newest first: a long match
// behind 16 newer short ones is missed, behind 15 it is found. The trees
// find it either way.
TEST(MatchFinder, HashChainComparesSixteenCandidates)
{
  const std::string kTail = "0123456789abcdefghij";
  for (int index: { FindMatchFinder(L"HC3"), FindMatchFinder(L"HC4"), FindMatchFinder(L"BT4") })
    for (int numNewer = 15; numNewer <= 16; numNewer++)
    {
      SCOPED_TRACE(testing::Message() << NameOf(index) << " newer " << numNewer);
      std::string text = "ABCD" + kTail + "|";
      for (int k = 0; k < numNewer; k++)
        text += std::string("ABCD#") + (char)('K' + k) + "|";
      size_t target = text.size();
      text += "ABCD" + kTail + "$$$$";
      std::vector<Byte> data(text.begin(), text.end());

      CFinder f(index);
      ASSERT_TRUE(f.mf);
      ASSERT_EQ(f.mf->Create(1 << 12, kExtraBefore, 64, kMaxLen - 64), S_OK);
      CChunkedInStream stream(data);
      ASSERT_EQ(f.mf->Init(&stream), S_OK);
      UInt32 distances[kMaxLen + 1];
      for (size_t pos = 0; pos < target; pos++)
      {
        f.mf->GetLongestMatch(distances);
        ASSERT_EQ(f.mf->MovePos(), S_OK);
      }
      UInt32 len = f.mf->GetLongestMatch(distances);
      bool found = numNewer < 16 || kMatchFinders[index].family != kFamilyHashChain;
      EXPECT_EQ(len, found ? 4 + kTail.size() : 4u);
      EXPECT_EQ(distances[len] + 1, found ? target : 7u);  // the newest decoy
    }
}

INSTANTIATE_TEST_SUITE_P(Table, EveryMatchFinder, testing::Range(0, kNumMatchFinders),
    [](const testing::TestParamInfo<int> &info) { return NameOf(info.param); });
