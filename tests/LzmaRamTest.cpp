#include "buffer/LzmaRam.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <random>
#include <vector>

namespace {

typedef std::vector<Byte> CBytes;

struct CEncoded
{
  int result;
  CBytes container;
};

CEncoded Encode(const CBytes &in, ESzFilterMode mode, UInt32 dictionary = 1 << 16)
{
  CEncoded e;
  e.container.resize(in.size() / 20 * 21 + 0x10000);
  UInt32 produced = 12345;
  e.result = LzmaRamEncode(in.data(), (UInt32)in.size(), e.container.data(),
      (UInt32)e.container.size(), &produced, dictionary, mode);
  e.container.resize(produced);
  return e;
}

int Decode(const CBytes &container, CBytes &out)
{
  UInt32 size = 0;
  int r = LzmaRamGetUncompressedSize(container.data(), (UInt32)container.size(), &size);
  if (r != kRamOk)
    return r;
  out.assign(size, 0xAA);
  UInt32 produced = 0;
  r = LzmaRamDecompress(container.data(), (UInt32)container.size(), out.data(), size, &produced,
      std::malloc, std::free);
  out.resize(produced);
  return r;
}

// Text-like bytes with a few branch opcodes scattered in.
CBytes MixedData(std::mt19937 &rng, size_t size)
{
  static const char kWords[] = "call jump table entry return value ";
  CBytes v(size);
  for (size_t i = 0; i < size; i++)
  {
    UInt32 r = rng();
    v[i] = (r % 97 == 0) ? (Byte)(0xE8 + (r & 1)) : (r % 7 == 0) ? (Byte)r
        : (Byte)kWords[i % (sizeof(kWords) - 1)];
  }
  return v;
}

CBytes ReadFile(const char *name)
{
  std::ifstream f(name, std::ios::binary);
  return CBytes(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

TEST(LzmaRam, ContainersOfEveryModeRestoreExactly)
{
  std::mt19937 rng(5);
  std::vector<CBytes> inputs;
  inputs.push_back(CBytes());
  inputs.push_back(CBytes{ 0x41 });
  inputs.push_back(MixedData(rng, 30000));
  // 0xE8 bytes among the last four, left unexamined by the converter.
  for (int tail = 1; tail <= 4; tail++)
  {
    CBytes v = MixedData(rng, 1000 + tail);
    for (int k = 1; k <= tail; k++)
      v[v.size() - k] = (k & 1) ? 0xE8 : 0x00;
    inputs.push_back(v);
  }
  CBytes noise(5000);
  for (Byte &b : noise)
    b = (Byte)rng();
  inputs.push_back(noise);

  for (ESzFilterMode mode : { kSzFilterNone, kSzFilterX86, kSzFilterAuto })
    for (const CBytes &in : inputs)
    {
      SCOPED_TRACE(testing::Message() << "mode " << mode << ", size " << in.size());
      CEncoded e = Encode(in, mode);
      ASSERT_EQ(kRamOk, e.result);
      ASSERT_GE(e.container.size(), kRamHeaderSize + 5);
      if (mode != kSzFilterAuto)
      {
        EXPECT_EQ(mode == kSzFilterX86 ? 1 : 0, e.container[0]);
      }
      EXPECT_LE(e.container[0], 1);
      // Encoder defaults lc 3, lp 0, pb 2 and the dictionary asked for.
      EXPECT_EQ(0x5D, e.container[1]);
      EXPECT_EQ((CBytes{ 0, 0, 1, 0 }), CBytes(e.container.begin() + 2, e.container.begin() + 6));
      CBytes out;
      ASSERT_EQ(kRamOk, Decode(e.container, out));
      EXPECT_EQ(in, out);
    }
}

TEST(LzmaRam, EmptyInputGivesNineteenBytes)
{
  CEncoded e = Encode(CBytes(), kSzFilterNone);
  ASSERT_EQ(kRamOk, e.result);
  ASSERT_EQ(19u, e.container.size());
  EXPECT_EQ(0, e.container[0]);
  EXPECT_EQ(CBytes(8, 0), CBytes(e.container.begin() + 6, e.container.begin() + 14));
}

TEST(LzmaRam, AutoKeepsUnfilteredOnATie)
{
  // No opcode bytes: the filter changes nothing, both passes tie.
  std::mt19937 rng(8);
  CBytes in = MixedData(rng, 20000);
  for (Byte &b : in)
    if (b >= 0xE8)
      b = 0x20;
  CEncoded none = Encode(in, kSzFilterNone);
  CEncoded x86 = Encode(in, kSzFilterX86);
  CEncoded autoMode = Encode(in, kSzFilterAuto);
  ASSERT_EQ(kRamOk, autoMode.result);
  EXPECT_EQ(none.container.size(), x86.container.size());
  EXPECT_EQ(none.container, autoMode.container);
}

TEST(LzmaRam, FilterShrinksARealExecutableAndAutoPicksIt)
{
  CBytes exe = ReadFile("/bin/ls");
  if (exe.size() < 10000)
    GTEST_SKIP() << "no x86 executable at /bin/ls";
  CEncoded none = Encode(exe, kSzFilterNone, 1 << 20);
  CEncoded x86 = Encode(exe, kSzFilterX86, 1 << 20);
  CEncoded autoMode = Encode(exe, kSzFilterAuto, 1 << 20);
  ASSERT_EQ(kRamOk, none.result);
  ASSERT_EQ(kRamOk, x86.result);
  ASSERT_EQ(kRamOk, autoMode.result);
  EXPECT_LT(x86.container.size(), none.container.size());
  EXPECT_EQ(x86.container, autoMode.container);
  EXPECT_EQ(1, autoMode.container[0]);
  CBytes out;
  ASSERT_EQ(kRamOk, Decode(autoMode.container, out));
  EXPECT_TRUE(out == exe);
}

TEST(LzmaRam, EncoderErrors)
{
  CBytes in(1000, 'a');
  Byte out[64];
  UInt32 produced = 7;

  // Too small for the header: nothing is written.
  std::fill(out, out + sizeof(out), 0xCC);
  EXPECT_EQ(kRamOutOverflow, LzmaRamEncode(in.data(), 1000, out, 13, &produced, 1 << 16, kSzFilterNone));
  EXPECT_EQ(0u, produced);
  EXPECT_EQ(CBytes(sizeof(out), 0xCC), CBytes(out, out + sizeof(out)));

  // Room for the header but not for the stream, in every mode.
  std::mt19937 rng(3);
  CBytes noise(4000);
  for (Byte &b : noise)
    b = (Byte)rng();
  for (ESzFilterMode mode : { kSzFilterNone, kSzFilterX86, kSzFilterAuto })
  {
    EXPECT_EQ(kRamOutOverflow, LzmaRamEncode(noise.data(), 4000, out, sizeof(out), &produced,
        1 << 16, mode));
    EXPECT_EQ(sizeof(out), produced);
  }

  // Dictionary sizes the encoder rejects.
  for (UInt32 dictionary : { 0u, (1u << 28) + 1 })
    EXPECT_EQ(kRamFail, LzmaRamEncode(in.data(), 1000, out, sizeof(out), &produced, dictionary,
        kSzFilterNone));
}

void *FailingAlloc(size_t) { return nullptr; }

TEST(LzmaRam, DecoderRejectsBrokenContainers)
{
  std::mt19937 rng(4);
  CBytes in = MixedData(rng, 3000);
  const CBytes good = Encode(in, kSzFilterX86).container;
  CBytes out(in.size());
  UInt32 produced = 99;
  UInt32 size = 0;

  struct CCase { const char *what; size_t offset; Byte value; };
  const CCase kCases[] = {
    { "filter flag 2", 0, 2 },
    { "property byte 225", 1, 225 },
  };
  for (const CCase &c : kCases)
  {
    CBytes bad = good;
    bad[c.offset] = c.value;
    EXPECT_EQ(kRamFail, LzmaRamDecompress(bad.data(), (UInt32)bad.size(), out.data(),
        (UInt32)out.size(), &produced, std::malloc, std::free)) << c.what;
    EXPECT_EQ(0u, produced) << c.what;
  }

  for (int i = 10; i < 14; i++)
  {
    CBytes bad = good;
    bad[i] = 1;
    EXPECT_EQ(kRamFail, LzmaRamGetUncompressedSize(bad.data(), (UInt32)bad.size(), &size));
    EXPECT_EQ(in.size(), size);
  }
  EXPECT_EQ(kRamFail, LzmaRamGetUncompressedSize(good.data(), 13, &size));
  EXPECT_EQ(kRamFail, LzmaRamDecompress(good.data(), 13, out.data(), (UInt32)out.size(),
      &produced, std::malloc, std::free));

  // A stream that ends early.
  EXPECT_EQ(kRamFail, LzmaRamDecompress(good.data(), (UInt32)good.size() - 20, out.data(),
      (UInt32)out.size(), &produced, std::malloc, std::free));
  EXPECT_EQ(0u, produced);

  EXPECT_EQ(kRamNoMemory, LzmaRamDecompress(good.data(), (UInt32)good.size(), out.data(),
      (UInt32)out.size(), &produced, FailingAlloc, std::free));

  EXPECT_EQ(kRamOk, LzmaRamDecompress(good.data(), (UInt32)good.size(), out.data(),
      (UInt32)out.size(), &produced, std::malloc, std::free));
  EXPECT_EQ(in, out);
}

}
