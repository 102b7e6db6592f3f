// The board decoder built for the host, held against `brevar d`: the same
// bytes where d restores a file, an error where d reports one, on the table
// of streams and on damaged copies of them. The buffers are exactly as large
// as the call is told, so the sanitizers catch any access past them.

#include "PackedStreams.h"
#include "unpack.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>

namespace {

const uint64_t kAllOnes = ~(uint64_t)0;

struct CUnpacked
{
  int32_t code;
  uint32_t outSize;
  CBytes out;  // the first outSize bytes of the destination
};

uint32_t WorkFor(const CBytes &file)
{
  if (file.empty() || file[0] > 224)
    return 64;
  uint32_t lc = file[0] % 9, lp = file[0] / 9 % 5;
  return BREVAR_UNPACK_WORK_SIZE(lc + lp);
}

CUnpacked UnpackOnHost(const CBytes &file, uint32_t capacity, uint32_t workSize)
{
  std::unique_ptr<uint8_t[]> in(new uint8_t[file.size()]);
  std::copy(file.begin(), file.end(), in.get());
  std::unique_ptr<uint8_t[]> out(new uint8_t[capacity]);
  std::unique_ptr<uint16_t[]> work(new uint16_t[workSize / 2]);
  CUnpacked r;
  r.outSize = 0xDEADBEEF;
  r.code = brevar_unpack(in.get(), (uint32_t)file.size(), out.get(), capacity, work.get(), workSize,
                         &r.outSize);
  EXPECT_LE(r.outSize, capacity);
  r.out.assign(out.get(), out.get() + std::min(r.outSize, capacity));
  return r;
}

CUnpacked UnpackOnHost(const CBytes &file, uint32_t capacity)
{
  return UnpackOnHost(file, capacity, WorkFor(file));
}

// Gives the decoder exactly the room the file needs where d restores it,
// and room to spare where d fails, and expects d's verdict.
void ExpectBrevarsVerdict(const CBytes &file, const std::string &what)
{
  const bool headerBroken = file.size() < 13 || file[0] > 224;
  const uint64_t stored = headerBroken ? 0 : StoredSize(file);
  if (stored != kAllOnes && stored > (1u << 24))
  {
    // Beyond any destination: refused before the stream is looked at.
    EXPECT_EQ(UnpackOnHost(file, 1u << 20).code, kUnpackOutputFull) << what;
    return;
  }
  CRestored d = RestoreWithBrevar(file);
  uint32_t capacity = stored != kAllOnes ? (uint32_t)stored
      : (uint32_t)d.out.size() + (d.exitCode == 0 ? 0 : 65536);
  CUnpacked u = UnpackOnHost(file, capacity);
  if (d.exitCode == 0)
  {
    EXPECT_EQ(u.code, kUnpackOk) << what;
    EXPECT_TRUE(u.out == d.out) << what << ": " << u.out.size() << " bytes, d gave " << d.out.size();
  }
  else
  {
    EXPECT_EQ(u.code, headerBroken ? kUnpackHeaderError : kUnpackDataError) << what;
    // What came before the damage is the same too.
    EXPECT_TRUE(u.out == d.out) << what << ": " << u.out.size() << " bytes, d gave " << d.out.size();
  }
}

TEST(UnpackHost, RestoresEveryStreamOfTheTable)
{
  for (const CPackedCase &c : PackedCases())
  {
    CRestored d = RestoreWithBrevar(c.file);
    ASSERT_EQ(d.exitCode, 0) << c.name;
    ASSERT_TRUE(d.out == c.data) << c.name;
    CUnpacked u = UnpackOnHost(c.file, (uint32_t)c.data.size());
    EXPECT_EQ(u.code, kUnpackOk) << c.name;
    EXPECT_EQ(u.outSize, c.data.size()) << c.name;
    EXPECT_TRUE(u.out == c.data) << c.name;
  }
}

TEST(UnpackHost, AnEndMarkerStreamFitsExactlyOrReportsTheOutputFull)
{
  for (const CPackedCase &c : PackedCases())
  {
    if (StoredSize(c.file) != kAllOnes)
      continue;
    const uint32_t n = (uint32_t)c.data.size();
    EXPECT_EQ(UnpackOnHost(c.file, n).code, kUnpackOk) << c.name;
    if (n == 0)
      continue;
    CUnpacked u = UnpackOnHost(c.file, n - 1);
    EXPECT_EQ(u.code, kUnpackOutputFull) << c.name;
    EXPECT_EQ(u.outSize, n - 1) << c.name;
    EXPECT_TRUE(std::equal(u.out.begin(), u.out.end(), c.data.begin())) << c.name;
  }
}

TEST(UnpackHost, HeaderVerdictsComeInTheirOrder)
{
  CBytes text = SampleData(EDataKind::kText, 3000, 5);
  CBytes file = Pack(text, "-lc3 -lp1");
  const uint32_t need = BREVAR_UNPACK_WORK_SIZE(4);
  ASSERT_EQ(need, 2u * (1846 + 768 * 16));

  CBytes bad = file;
  bad[0] = 225;
  CBytes badAndFull = bad;
  SetStoredSize(badAndFull, 1u << 30);
  CBytes full = file;
  SetStoredSize(full, text.size() + 1);
  struct
  {
    const char *what;
    CBytes file;
    uint32_t capacity, work;
    int32_t code;
  } const kCases[] = {
    { "no header", CBytes(), 1u << 16, need, kUnpackHeaderError },
    { "12 bytes", CBytes(file.begin(), file.begin() + 12), 1u << 16, need, kUnpackHeaderError },
    { "property byte 225", bad, 1u << 16, need, kUnpackHeaderError },
    { "header error before work", badAndFull, 16, 16, kUnpackHeaderError },
    { "work one byte short", file, 1u << 16, need - 1, kUnpackWorkTooSmall },
    { "work before output", full, 16, need - 2, kUnpackWorkTooSmall },
    { "stored size above capacity", full, (uint32_t)text.size(), need, kUnpackOutputFull },
    { "exact work", file, (uint32_t)text.size(), need, kUnpackOk },
  };
  for (const auto &c : kCases)
  {
    CUnpacked u = UnpackOnHost(c.file, c.capacity, c.work);
    EXPECT_EQ(u.code, c.code) << c.what;
    if (c.code != kUnpackOk)
    {
      EXPECT_EQ(u.outSize, 0u) << c.what;
    }
  }
}

TEST(UnpackHost, KnownFilesAndSizeZero)
{
  // One byte 'a' with the defaults, and the empty input with an end marker.
  const CBytes a = { 0x5D, 0, 0, 0x80, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0x00, 0x30, 0x7F, 0xFC, 0x00, 0x00 };
  CUnpacked u = UnpackOnHost(a, 1);
  EXPECT_EQ(u.code, kUnpackOk);
  EXPECT_EQ(u.out, CBytes{ 'a' });
  CBytes eos = { 0x5D, 0, 0, 0x80, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                 0x00, 0x83, 0xFF, 0xFB, 0xFF, 0xFF, 0xC0, 0x00, 0x00, 0x00 };
  u = UnpackOnHost(eos, 0);
  EXPECT_EQ(u.code, kUnpackOk);
  EXPECT_EQ(u.outSize, 0u);

  // Size 0: no stream at all, 1 to 4 stream bytes, then the five bytes an
  // encoder flushes, and each with trailing bytes; d decides every one.
  CBytes zero(a.begin(), a.begin() + 13);
  SetStoredSize(zero, 0);
  for (int extra = 0; extra <= 7; extra++)
  {
    CBytes f = zero;
    f.insert(f.end(), (size_t)extra, 0);
    ExpectBrevarsVerdict(f, "size 0 with " + std::to_string(extra) + " stream bytes");
  }
  EXPECT_EQ(UnpackOnHost(zero, 0).code, kUnpackOk);
  EXPECT_EQ(UnpackOnHost(CBytes(a.begin(), a.begin() + 18), 1).code, kUnpackDataError);
}

// d cannot take this one (it would need a 4 GiB window); distances are
// checked against it all the same, so the output is unchanged.
TEST(UnpackHost, TheLargestDictionaryFieldRestoresTheSame)
{
  for (const CPackedCase &c : PackedCases())
  {
    CBytes f = c.file;
    f[1] = f[2] = f[3] = f[4] = 0xFF;
    CUnpacked u = UnpackOnHost(f, (uint32_t)c.data.size());
    EXPECT_EQ(u.code, kUnpackOk) << c.name;
    EXPECT_TRUE(u.out == c.data) << c.name;
  }
}

// The damaged copies: every few cut points, lying sizes, a changed
// dictionary and property byte, and random bit flips in the stream.
class UnpackDamaged : public ::testing::TestWithParam<const char *>
{
protected:
  const CPackedCase &Base() { return PackedCase(GetParam()); }
};

TEST_P(UnpackDamaged, Truncated)
{
  const CBytes &file = Base().file;
  for (size_t n = 0; n < file.size(); n += n < 40 || file.size() - n < 12 ? 1 : 1 + file.size() / 40)
    ExpectBrevarsVerdict(CBytes(file.begin(), file.begin() + (ptrdiff_t)n), "cut at " + std::to_string(n));
  CBytes longer = file;
  longer.insert(longer.end(), { 0x00, 0xFF, 0x12 });
  ExpectBrevarsVerdict(longer, "three bytes after the stream");
}

TEST_P(UnpackDamaged, LyingSizesAndHeaders)
{
  const CBytes &file = Base().file;
  const uint64_t n = Base().data.size();
  for (uint64_t size : { n - 1, n + 1, n + 300, (uint64_t)0, n / 2, kAllOnes, n, (uint64_t)1 << 32 })
  {
    CBytes f = file;
    SetStoredSize(f, size);
    ExpectBrevarsVerdict(f, "size " + std::to_string(size));
  }
  for (uint32_t dictionary : { 0u, 1u, 16u, 300u, 4096u })
  {
    CBytes f = file;
    for (int i = 0; i < 4; i++)
      f[1 + i] = (uint8_t)(dictionary >> (8 * i));
    ExpectBrevarsVerdict(f, "dictionary " + std::to_string(dictionary));
  }
  for (unsigned property : { 0u, 1u, 9u, 45u, 93u, 224u, 225u, 255u })
  {
    CBytes f = file;
    f[0] = (uint8_t)property;
    ExpectBrevarsVerdict(f, "property byte " + std::to_string(property));
  }
}

TEST_P(UnpackDamaged, BitFlips)
{
  const CBytes &file = Base().file;
  if (file.size() <= 14)
    return;
  std::mt19937 rng((uint32_t)file.size());
  for (int i = 0; i < 60; i++)
  {
    CBytes f = file;
    // The first stream byte is never looked at; flip from the second on.
    size_t at = 14 + rng() % (file.size() - 14);
    if (i < 6)
      at = 14 + (size_t)i % (file.size() - 14);
    f[at] ^= (uint8_t)(1u << (rng() % 8));
    ExpectBrevarsVerdict(f, "flip at " + std::to_string(at));
  }
}

INSTANTIATE_TEST_SUITE_P(Streams, UnpackDamaged,
    ::testing::Values("defaults", "lc1-lp1-pb1-eos", "lc4-lp4-pb4", "lc7-lp2-pb4-eos",
                      "one-byte", "empty-eos", "dictionary-1", "dictionary-2-eos", "bt4-fast",
                      "hc3-fast", "runs-fb255-eos", "random"));

}
