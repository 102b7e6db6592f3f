// The Patricia-trie family: every reported distance checked against the
// bytes with tiny histories and small length limits, the tries' own
// consistency (no node leaked, PAT2R holding nothing out of reach), the
// family's edge cases, the pool budget, and round trips through the encoder.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "compress/lz/MatchFinders.h"
#include "compress/lz/Patricia.h"
#include "tests/ChunkedInStream.h"
#include "tests/EncoderTestData.h"
#include "tests/EncoderTestSupport.h"

namespace {

using NEncoderTest::CRandom;

const UInt32 kExtraBefore = 4096;
const UInt32 kMaxLen = 273;

// One walk of a finder over an input in the encoder's calling pattern.
struct CWalkOptions
{
  UInt32 maxDistance = 1 << 16;
  UInt32 fastBytes = 32;
  UInt32 dummyEvery = 0;     // every n-th position only inserts (0: never)
  UInt32 checkTriesEvery = 0;
  UInt32 chunk = 0xFFFFFFFF; // bytes per stream read
};

struct CWalkResult
{
  std::vector<UInt32> lens;                    // result per position (0 for a dummy)
  std::vector<std::vector<UInt32>> distances;  // distances[2..len] per position
  UInt32 maxUsedNodes = 0;
  UInt32 capacity = 0;
};

// Walks the input and checks every reported entry against the bytes: each
// distances[L] names a distance within the maximum at which at least L bytes
// match, and the entries never decrease as L grows.
template <class TFinder>
void Walk(const std::vector<Byte> &data, const CWalkOptions &o, CWalkResult &r)
{
  // One finder per member, created again only when its sizes change and
  // otherwise initialised again for the next input, as an encoder does.
  static CMyComPtr<IMatchFinder> holder;
  static UInt32 createdDistance, createdFastBytes;
  if (!holder || createdDistance != o.maxDistance || createdFastBytes != o.fastBytes)
  {
    holder = new TFinder;
    ASSERT_EQ(holder->Create(o.maxDistance, kExtraBefore, o.fastBytes, kMaxLen - o.fastBytes), S_OK);
    createdDistance = o.maxDistance;
    createdFastBytes = o.fastBytes;
  }
  TFinder *mf = static_cast<TFinder *>(static_cast<IMatchFinder *>(holder));
  CMyComPtr<ISequentialInStream> stream(new CChunkedInStream(data, o.chunk));
  ASSERT_EQ(mf->Init(stream), S_OK);
  r.capacity = mf->GetNodeCapacity();
  std::vector<UInt32> d(kMaxLen + 1);
  for (size_t pos = 0; pos < data.size(); pos++)
  {
    UInt32 avail = mf->GetNumAvailableBytes();
    ASSERT_TRUE(avail <= data.size() - pos && avail >= std::min<size_t>(kMaxLen, data.size() - pos));
    UInt32 len = 0;
    if (o.dummyEvery != 0 && pos % o.dummyEvery == 0)
      mf->DummyLongestMatch();
    else
      len = mf->GetLongestMatch(d.data());
    r.lens.push_back(len);
    r.distances.emplace_back(d.begin(), d.begin() + (len >= 2 ? len + 1 : 0));
    if (len != 0)
    {
      EXPECT_GE(len, 2u) << "pos " << pos;
      EXPECT_LE(len, avail) << "pos " << pos;
      EXPECT_LE(len, o.fastBytes < 3 ? 3 : o.fastBytes) << "pos " << pos;
    }
    for (UInt32 L = 2; L <= len; L++)
    {
      UInt64 dist = (UInt64)d[L] + 1;
      ASSERT_TRUE(dist <= o.maxDistance && dist <= pos)
          << "pos " << pos << " L " << L << " distance " << dist;
      ASSERT_TRUE(L == 2 || d[L] >= d[L - 1]) << "pos " << pos << " L " << L;
      // The longest length reported at a distance covers the shorter ones.
      if (L == len || d[L] != d[L + 1])
      {
        for (UInt32 i = 0; i < L; i++)
          ASSERT_EQ(data[pos + i], data[pos - dist + i]) << "pos " << pos << " L " << L;
      }
    }
    EXPECT_EQ(mf->MovePos(), S_OK);
    if (mf->GetUsedNodes() > r.maxUsedNodes)
      r.maxUsedNodes = mf->GetUsedNodes();
    if (o.checkTriesEvery != 0 && pos % o.checkTriesEvery == 0)
    {
      ASSERT_TRUE(mf->CheckTries()) << "after pos " << pos;
    }
  }
  // The end of the input shortens the limit, where whole subtrees are cut:
  // none of their nodes may be lost to the pool.
  EXPECT_TRUE(mf->CheckTries());
}

typedef void (*CWalkFunc)(const std::vector<Byte> &, const CWalkOptions &, CWalkResult &);

struct CMember
{
  const char *name;
  CWalkFunc walk;
  UInt32 rootBytes;
};

const CMember kMembers[] =
{
  { "PAT2", Walk<NPat2::CPatricia>, 2 },
  { "PAT2H", Walk<NPat2H::CPatricia>, 3 },
  { "PAT3H", Walk<NPat3H::CPatricia>, 3 },
  { "PAT4H", Walk<NPat4H::CPatricia>, 3 },
  { "PAT2R", Walk<NPat2R::CPatricia>, 2 },
};
const CMember &kPat2R = kMembers[4];

std::vector<Byte> Bytes(const char *s) { return std::vector<Byte>(s, s + strlen(s)); }

std::vector<Byte> Runs(size_t n, UInt32 seed, UInt32 alphabet, UInt32 maxRun)
{
  CRandom r(seed);
  std::vector<Byte> v;
  while (v.size() < n)
  {
    Byte b = (Byte)('a' + r.Below(alphabet));
    v.insert(v.end(), 1 + r.Below(maxRun), b);
    if (r.Below(3) == 0)
      v.push_back((Byte)('a' + r.Below(alphabet)));
  }
  v.resize(n);
  return v;
}

std::vector<Byte> TwoLetters(size_t n, UInt32 seed)
{
  CRandom r(seed);
  std::vector<Byte> v(n);
  for (auto &b : v)
    b = (Byte)(r.Below(2) ? 'a' : 'b');
  return v;
}

TEST(PatriciaFamily, ReportedDistancesHoldAgainstTheBytes)
{
  const std::vector<std::vector<Byte>> inputs =
  {
    NEncoderTest::TextBytes(3000, 1),
    Runs(3000, 2, 3, 40),
    NEncoderTest::RandomBytes(1500, 3),
    TwoLetters(3000, 4),
    Runs(2000, 5, 2, 300),
  };
  for (const CMember &m : kMembers)
    for (UInt32 maxDistance : { 1u, 5u, 16u, 300u })
      for (UInt32 fb : { 2u, 3u, 5u, 16u })
        for (size_t i = 0; i < inputs.size(); i++)
        {
          SCOPED_TRACE(::testing::Message() << m.name << " maxDistance " << maxDistance
              << " fb " << fb << " input " << i);
          CWalkOptions o;
          o.maxDistance = maxDistance;
          o.fastBytes = fb;
          o.dummyEvery = 3;
          o.checkTriesEvery = 61;
          o.chunk = 1000;
          CWalkResult r;
          m.walk(inputs[i], o, r);
          if (::testing::Test::HasFatalFailure())
            return;
        }
}

// A run of one byte ends just as removal collapses the run's root into a
// leaf naming an older position of the run. Unless the run's last position
// is registered then, removal passes over that leaf with the rest of the run
// and a later search reports it (here a length-4 match at distance 6 with a
// maximum of 5), beyond the history the decoder keeps.
TEST(PatriciaRemoval, RunEndingOnARootLeafLeavesNothingBehind)
{
  struct { const char *text; UInt32 maxDistance, fb; } cases[] =
  {
    { "bbabbbbbaabbb", 5, 3 },
    { "bbabbbbbbabbbb", 5, 4 },
  };
  for (const auto &c : cases)
  {
    SCOPED_TRACE(c.text);
    CWalkOptions o;
    o.maxDistance = c.maxDistance;
    o.fastBytes = c.fb;
    o.checkTriesEvery = 1;
    CWalkResult r;
    kPat2R.walk(Bytes(c.text), o, r);
  }
}

TEST(PatriciaRemoval, RepeatedBlockBeyondReachNeverMatches)
{
  std::vector<Byte> block = Bytes("ABCDEFGHIJKLMNOPQRST"), data;
  for (int i = 0; i < 12; i++)
    data.insert(data.end(), block.begin(), block.end());
  for (UInt32 fb : { 2u, 5u, 32u })
  {
    CWalkOptions o;
    o.maxDistance = 16;
    o.fastBytes = fb;
    o.checkTriesEvery = 1;
    CWalkResult r;
    kPat2R.walk(data, o, r);
    for (size_t pos = 0; pos < r.lens.size(); pos++)
      EXPECT_EQ(r.lens[pos], 0u) << "fb " << fb << " pos " << pos;
    EXPECT_LE(r.maxUsedNodes, 16u);
  }
}

// A string equal to an earlier one over the whole limit replaces the older
// leaf: later occurrences find the nearest one and the trie does not grow.
TEST(PatriciaFamily, FullyMatchingStringReplacesTheOlderLeaf)
{
  const UInt32 fb = 8;
  std::vector<Byte> data;
  const std::vector<Byte> word = Bytes("wxyzwxyz");
  for (int i = 0; i < 30; i++)
  {
    data.insert(data.end(), word.begin(), word.end());
    data.push_back((Byte)('0' + i % 10));
    data.push_back((Byte)('A' + i));
  }
  for (const CMember &m : kMembers)
  {
    SCOPED_TRACE(m.name);
    CWalkOptions o;
    o.fastBytes = fb;
    o.checkTriesEvery = 1;
    CWalkResult r;
    m.walk(data, o, r);
    for (int i = 1; i < 30; i++)
    {
      // The nearest "wxyz" lies in the second half of the previous word,
      // the nearest whole word ten bytes back.
      size_t pos = (size_t)i * 10;
      ASSERT_EQ(r.lens[pos], fb) << "occurrence " << i;
      EXPECT_EQ(r.distances[pos][4], 5u) << "occurrence " << i;
      EXPECT_EQ(r.distances[pos][5], 9u) << "occurrence " << i;
      EXPECT_EQ(r.distances[pos][fb], 9u) << "occurrence " << i;
    }
  }
}

// A long run of one byte: after the first full match at distance 1 every
// position of the run reports the whole limit at distance 1, and the first
// positions after it find the run's last position; with a history shorter
// than the run, the run's string must be kept within reach all along.
TEST(PatriciaFamily, LongRunEntersAndLeavesRunMode)
{
  const UInt32 fb = 16, runLen = 500;
  // Strings starting "zz" shortly before the run make its root a node, so
  // that run mode (rather than a replaced root leaf) answers the run.
  std::vector<Byte> data = NEncoderTest::TextBytes(200, 7);
  for (const char *s : { "zza.", "zzb." })
    data.insert(data.end(), s, s + 4);
  const size_t runStart = data.size();
  data.insert(data.end(), runLen, 'z');
  const size_t runEnd = data.size();
  std::vector<Byte> tail = Bytes("qrstuvwxyz-zzzz-0123456789abcdefghij");
  data.insert(data.end(), tail.begin(), tail.end());
  for (const CMember &m : kMembers)
    for (UInt32 maxDistance : { 1u, 16u, 1000u })
    {
      SCOPED_TRACE(::testing::Message() << m.name << " maxDistance " << maxDistance);
      CWalkOptions o;
      o.maxDistance = maxDistance;
      o.fastBytes = fb;
      o.checkTriesEvery = 1;
      CWalkResult r;
    m.walk(data, o, r);
      for (size_t pos = runStart + 1; pos + fb <= runEnd; pos++)
      {
        ASSERT_EQ(r.lens[pos], fb) << "pos " << pos;
        for (UInt32 L = 2; L <= fb; L++)
          ASSERT_EQ(r.distances[pos][L], 0u) << "pos " << pos << " L " << L;
      }
      // Past the run's last full string, the run still covers a shrinking
      // prefix, always found at distance 1.
      for (size_t pos = runEnd - fb + 1; pos + 2 <= runEnd; pos++)
      {
        ASSERT_EQ(r.lens[pos], runEnd - pos) << "pos " << pos;
        for (UInt32 L = 2; L <= r.lens[pos]; L++)
          ASSERT_EQ(r.distances[pos][L], 0u) << "pos " << pos << " L " << L;
      }
    }
}

// Inputs several times the history with small histories: the pools never
// run past their budgets (PAT2R: one node per position of the history; the
// others prune when the budget is reached and keep the spare nodes spare).
TEST(PatriciaFamily, PoolsStayWithinBudget)
{
  std::vector<Byte> data = NEncoderTest::RandomBytes(1 << 18, 31);
  std::vector<Byte> text = NEncoderTest::TextBytes(1 << 17, 32);
  data.insert(data.end(), text.begin(), text.end());
  std::vector<Byte> runs = Runs(1 << 16, 33, 4, 2000);
  data.insert(data.end(), runs.begin(), runs.end());
  for (const CMember &m : kMembers)
    for (UInt32 maxDistance : { 1u << 12, 1u << 14 })
    {
      SCOPED_TRACE(::testing::Message() << m.name << " maxDistance " << maxDistance);
      // The H members' budget has a fixed 2^19 nodes on top; only a longer
      // random input reaches it.
      std::vector<Byte> input = data;
      if (m.rootBytes == 3)
      {
        std::vector<Byte> more = NEncoderTest::RandomBytes(3 << 18, 34);
        input.insert(input.begin(), more.begin(), more.end());
      }
      CWalkOptions o;
      o.maxDistance = maxDistance;
      o.fastBytes = 64;
      o.dummyEvery = 2;
      CWalkResult r;
    m.walk(input, o, r);
      EXPECT_LE(r.maxUsedNodes + 2, r.capacity);
      if (&m == &kPat2R)
      {
        EXPECT_LE(r.maxUsedNodes, maxDistance);
      }
    }
}

// Round trips through the encoder and the decoder with every parser mode,
// tiny and small dictionaries and small fast-byte counts, on inputs several
// times the dictionary.
TEST(PatriciaFamily, EncoderRoundTrips)
{
  using namespace NEncoderTest;
  std::vector<Byte> small = Runs(900, 41, 3, 30);
  std::vector<Byte> text = TextBytes(700, 42);
  small.insert(small.end(), text.begin(), text.end());
  const UInt32 kFastBytes[] = { 2, 3, 5, 16, 273 };
  int step = 0;
  for (int index = 0; index < kNumMatchFinders; index++)
  {
    if (kMatchFinders[index].family != kFamilyPatricia)
      continue;
    CMyComPtr<NCompress::NLZMA::CEncoder> enc(new NCompress::NLZMA::CEncoder);
    for (UInt32 logDict : { 0u, 1u, 2u, 3u, 4u, 5u, 6u, 7u, 8u, 12u, 13u, 14u, 15u, 16u })
    {
      std::vector<Byte> in = small;
      if (logDict >= 12)
      {
        // Three times the dictionary: text, runs and random bytes.
        UInt32 dict = 1u << logDict;
        in = TextBytes(dict, 43 + logDict);
        std::vector<Byte> r = Runs(dict, 44, 2, 700), noise = RandomBytes(dict / 2, 45);
        in.insert(in.end(), r.begin(), r.end());
        in.insert(in.end(), noise.begin(), noise.end());
        in.insert(in.end(), in.begin(), in.begin() + dict / 2);
      }
      for (UInt32 mode = 0; mode < 3; mode++)
      {
        CSettings s;
        s.dict = 1u << logDict;
        s.mode = mode;
        s.fb = kFastBytes[step++ % 5];
        s.mf = kMatchFinders[index].name;
        SCOPED_TRACE(::testing::Message() << "mf " << index << " -d" << logDict << " mode "
            << mode << " fb " << s.fb);
        ASSERT_EQ(SetProps(enc, s), S_OK);
        std::vector<Byte> file;
        ASSERT_EQ(EncodeWith(enc, in, file), S_OK);
        CTrace t = TraceDecode(file, in.size());
        ASSERT_TRUE(t.ok);
        ASSERT_TRUE(t.out == in);
      }
    }
  }
}

TEST(PatriciaFamily, CreateRefusesSizesItCannotServe)
{
  for (int index = 0; index < kNumMatchFinders; index++)
  {
    if (kMatchFinders[index].family != kFamilyPatricia)
      continue;
    CMyComPtr<IMatchFinder> mf(CreateMatchFinder(index));
    ASSERT_TRUE(mf);
    EXPECT_EQ(mf->Create(0x7FFFFFF0, kExtraBefore, 32, kMaxLen - 32), E_INVALIDARG) << index;
    EXPECT_EQ(mf->Create(0xFFFFFFFF, kExtraBefore, 32, kMaxLen - 32), E_INVALIDARG) << index;
    EXPECT_EQ(mf->Create(1 << 10, kExtraBefore, 32, kMaxLen - 32), S_OK) << index;
  }
}

}
