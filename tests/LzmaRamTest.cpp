/*
 * Packs buffers into LZMA containers in memory, restores them and compares the result with the
 * input, first through direct calls and then through the command line tool. A container holds a
 * filter flag in byte 0, the LZMA properties in bytes 1 to 5, the size as a 64-bit little-endian
 * number in bytes 6 to 13, and the stream from byte 14. Encode and Decode below wrap the direct
 * calls. The failure tests start from a good container and change single bytes, its length or the
 * buffers. Random data comes from fixed seeds, so each run sees the same bytes.
 */
#include "buffer/LzmaRam.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <random>
#include <vector>

#include "CliRun.h"
#include "common/Compiler.h"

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
  // Leaves room for data that does not shrink: about a twentieth more plus 64 KiB. For 30000 bytes
  // that is 31500 + 65536 = 97036.
  e.container.resize(in.size() / 20 * 21 + 0x10000);
  UInt32 produced = 12345;
  e.result = LzmaRamEncode(in.data(), (UInt32)in.size(), e.container.data(),
      (UInt32)e.container.size(), &produced, dictionary, mode);
  // Cut to the length the encoder reported, so tests can use the container's size as the packed
  // size.
  e.container.resize(produced);
  return e;
}

// Works in two steps: the size is read from the header first, and the output is allocated to fit
// it. If the header is refused, out is left as the caller passed it.
int Decode(const CBytes &container, CBytes &out)
{
  UInt32 size = 0;
  int r = LzmaRamGetUncompressedSize(container.data(), (UInt32)container.size(), &size);
  if (r != kRamOk)
    return r;
  // The filler makes bytes that the decoder failed to write stand out in the comparison.
  out.assign(size, 0xAA);
  UInt32 produced = 0;
  r = LzmaRamDecompress(container.data(), (UInt32)container.size(), out.data(), size, &produced,
      std::malloc, std::free);
  // If fewer bytes were produced than the header promised, the shorter vector no longer equals the
  // input.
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
    // About one byte in 97 becomes 0xE8 or 0xE9, the x86 call and jump opcodes, and about one in
    // seven of the others is arbitrary. The rest is text; sizeof - 1 leaves out the terminating
    // zero.
    v[i] = (r % 97 == 0) ? (Byte)(0xE8 + (r & 1)) : (r % 7 == 0) ? (Byte)r
        : (Byte)kWords[i % (sizeof(kWords) - 1)];
  }
  return v;
}

// A file that cannot be opened gives an empty vector, and the callers test the size to notice it.
CBytes ReadBytes(const std::string &name)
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
    // Going back from the end, 0xE8 and 0x00 alternate: with tail 3 the last three bytes are E8 00
    // E8. The length grows with tail too, from 1001 to 1004.
    CBytes v = MixedData(rng, 1000 + tail);
    for (int k = 1; k <= tail; k++)
      v[v.size() - k] = (k & 1) ? 0xE8 : 0x00;
    inputs.push_back(v);
  }
  // Random bytes do not compress, so this input covers a container larger than its data.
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
        // The flag is predictable only for the two fixed modes. With auto either pass may win, so
        // the check after this one just limits it to 0 or 1.
        EXPECT_EQ(mode == kSzFilterX86 ? 1 : 0, e.container[0]);
      }
      EXPECT_LE(e.container[0], 1);
      // Encoder defaults lc 3, lp 0, pb 2 and the dictionary asked for.
      EXPECT_EQ(0x5D, e.container[1]);
      // The property byte above is (pb * 5 + lp) * 9 + lc = (2 * 5 + 0) * 9 + 3 = 93, or 0x5D. The
      // dictionary 1 << 16 follows in little-endian order as 00 00 01 00.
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
  // A header of 14 bytes and a stream of 5, the smallest an LZMA range coder leaves.
  ASSERT_EQ(19u, e.container.size());
  EXPECT_EQ(0, e.container[0]);
  EXPECT_EQ(CBytes(8, 0), CBytes(e.container.begin() + 6, e.container.begin() + 14));
}

TEST(LzmaRam, AutoKeepsUnfilteredOnATie)
{
  // No opcode bytes: the filter changes nothing, both passes tie.
  std::mt19937 rng(8);
  CBytes in = MixedData(rng, 20000);
  // Replacing everything from 0xE8 up removes both opcodes the filter looks for.
  for (Byte &b : in)
    if (b >= 0xE8)
      b = 0x20;
  CEncoded none = Encode(in, kSzFilterNone);
  CEncoded x86 = Encode(in, kSzFilterX86);
  CEncoded autoMode = Encode(in, kSzFilterAuto);
  ASSERT_EQ(kRamOk, autoMode.result);
  // Only the sizes are compared, because the filter flag in byte 0 differs between the two. The
  // next check compares whole containers, so auto must also have stored flag 0.
  EXPECT_EQ(none.container.size(), x86.container.size());
  EXPECT_EQ(none.container, autoMode.container);
}

TEST(LzmaRam, FilterShrinksARealExecutableAndAutoPicksIt)
{
  CBytes exe = ReadBytes("/bin/ls");
  // Also catches a missing file, which ReadBytes returns as empty.
  if (exe.size() < 10000)
    GTEST_SKIP() << "no x86 executable at /bin/ls";
  CEncoded none = Encode(exe, kSzFilterNone, 1 << 20);
  CEncoded x86 = Encode(exe, kSzFilterX86, 1 << 20);
  CEncoded autoMode = Encode(exe, kSzFilterAuto, 1 << 20);
  ASSERT_EQ(kRamOk, none.result);
  ASSERT_EQ(kRamOk, x86.result);
  ASSERT_EQ(kRamOk, autoMode.result);
  EXPECT_LT(x86.container.size(), none.container.size());
  // Equality of the whole container shows that auto delivers the filtered pass unchanged, flag
  // included.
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
  // Starts at a value that no call here should leave, so the zero below must have been stored by
  // the encoder.
  UInt32 produced = 7;

  // Too small for the header: nothing is written.
  std::fill(out, out + sizeof(out), 0xCC);
  // 13 bytes is one less than the header needs.
  EXPECT_EQ(kRamOutOverflow, LzmaRamEncode(in.data(), 1000, out, 13, &produced, 1 << 16, kSzFilterNone));
  EXPECT_EQ(0u, produced);
  EXPECT_EQ(CBytes(sizeof(out), 0xCC), CBytes(out, out + sizeof(out)));

  // Room for the header but not for the stream, in every mode.
  std::mt19937 rng(3);
  // 4000 random bytes cannot fit in the 50 bytes that a 64-byte buffer has left after the header.
  CBytes noise(4000);
  for (Byte &b : noise)
    b = (Byte)rng();
  for (ESzFilterMode mode : { kSzFilterNone, kSzFilterX86, kSzFilterAuto })
  {
    EXPECT_EQ(kRamOutOverflow, LzmaRamEncode(noise.data(), 4000, out, sizeof(out), &produced,
        1 << 16, mode));
    // On overflow of the stream the count is the full capacity of 64, unlike the 0 reported when
    // even the header does not fit.
    EXPECT_EQ(sizeof(out), produced);
  }

  // Dictionary sizes the encoder rejects.
  for (UInt32 dictionary : { 0u, (1u << 28) + 1 })
    EXPECT_EQ(kRamFail, LzmaRamEncode(in.data(), 1000, out, sizeof(out), &produced, dictionary,
        kSzFilterNone));
}

// Stands in for malloc to take the decoder down its out-of-memory path.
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
  // Flags above 1 are undefined. Property bytes go up to 9 * 5 * 5 - 1 = 224, so 225 is the first
  // one out of range.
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

  // Bytes 10 to 13 are the upper half of the 64-bit size, so a 1 in any of them means 4 GiB or
  // more. The call fails, yet it still stores the lower half in size.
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
  // A stream that breaks off part way reports nothing produced, whatever was decoded before the
  // break.
  EXPECT_EQ(0u, produced);

  EXPECT_EQ(kRamNoMemory, LzmaRamDecompress(good.data(), (UInt32)good.size(), out.data(),
      (UInt32)out.size(), &produced, FailingAlloc, std::free));

  // The untouched container restores with the same buffers, so the failures above come from the
  // changes made and not from the setup.
  EXPECT_EQ(kRamOk, LzmaRamDecompress(good.data(), (UInt32)good.size(), out.data(),
      (UInt32)out.size(), &produced, std::malloc, std::free));
  EXPECT_EQ(in, out);
}

// The checked restore: the stream must end at the stored size, and the
// length it took tells what follows it. The plain call stops at the size.
TEST(LzmaRam, CheckedRestoreFindsTheStreamsEnd)
{
  std::mt19937 rng(5);
  const CBytes in = MixedData(rng, 3000);
  const CBytes good = Encode(in, kSzFilterAuto).container;
  CBytes padded = good;
  padded.insert(padded.end(), 5, 0x55);
  // A stream that ends with an end marker, as the tool writes with -eos,
  // in a container: the marker follows the last byte.
  const std::string dir = NCliRun::Scratch();
  NCliRun::WriteFile(dir + "/marked", std::string(in.begin(), in.end()));
  ASSERT_EQ(0, NCliRun::RunBrevar({ "e", dir + "/marked", dir + "/marked.lzma", "-eos" }).code);
  const std::string file = NCliRun::ReadFile(dir + "/marked.lzma");
  // Rebuilds the tool's file as a container. The file has 5 property bytes, 8 size bytes and the
  // stream from byte 13; the container puts a zero flag in front, which moves the stream to byte
  // 14. The size stays zero here and is filled in by the loop below.
  CBytes marked(1, 0);
  marked.insert(marked.end(), file.begin(), file.begin() + 5);
  marked.resize(14, 0);
  marked.insert(marked.end(), file.begin() + 13, file.end());
  struct CCase { const char *what; CBytes container; UInt32 size; int result; UInt32 consumed; };
  const CCase kCases[] = {
    { "whole", good, (UInt32)in.size(), kRamOk, (UInt32)good.size() },
    { "padded", padded, (UInt32)in.size(), kRamOk, (UInt32)good.size() },
    { "end marker", marked, (UInt32)in.size(), kRamOk, (UInt32)marked.size() },
    { "size lowered by one", good, (UInt32)in.size() - 1, kRamFail, 0 },
    { "size halved", good, (UInt32)in.size() / 2, kRamFail, 0 },
  };
  for (const CCase &c : kCases)
  {
    CBytes container = c.container;
    // Writes the lower half of the size at byte 6. The upper half is zero already in all the
    // cases.
    SetLe32(container.data() + 6, c.size);
    CBytes out(c.size + 1);
    UInt32 produced = 0, consumed = 0;
    EXPECT_EQ(c.result, LzmaRamDecompressWhole(container.data(), (UInt32)container.size(),
        out.data(), c.size, &produced, &consumed, std::malloc, std::free)) << c.what;
    if (c.result == kRamOk)
    {
      // For the padded case this is the length without the five extra bytes; for the marked one it
      // includes the end marker.
      EXPECT_EQ(c.consumed, consumed) << c.what;
      EXPECT_TRUE(CBytes(out.begin(), out.begin() + produced) == in) << c.what;
    }
    else
    {
      // The plain call accepts the same container and delivers exactly the lowered size, so the
      // refusal above comes from the check of the stream's end.
      EXPECT_EQ(kRamOk, LzmaRamDecompress(container.data(), (UInt32)container.size(), out.data(),
          c.size, &produced, std::malloc, std::free)) << c.what;
      EXPECT_EQ(c.size, produced) << c.what;
    }
  }
}

// The tool's -f86 mode: the container round trip through files, and every
// message of a container it cannot use.
TEST(LzmaRamCli, ContainersRestoreThroughTheTool)
{
  using namespace NCliRun;
  const std::string dir = Scratch();
  std::mt19937 rng(21);
  CBytes tailE8 = MixedData(rng, 5000);
  // Third from the end of 5000 bytes, within the last four that the converter does not examine.
  tailE8[4997] = 0xE8;
  // dictByte4 is the third byte of the stored dictionary size: 1 << 20 is 00 00 10 00, which puts
  // 0x10 in byte 4, and 8 MiB is 00 00 80 00, which puts 0x80 there.
  struct CCase { const char *name; CBytes data; const char *dictSwitch; Byte dictByte4; };
  const CCase kCases[] = {
    { "empty", CBytes(), "-d20", 0x10 },
    { "tail", tailE8, "-d20", 0x10 },
    { "exe", ReadBytes("/bin/ls"), "-d20", 0x10 },
    // Without -d the in-memory encoder gets the 8 MiB default.
    { "default", CBytes(300, 'z'), "-fb500", 0x80 },
  };
  for (const CCase &c : kCases)
  {
    const std::string in = dir + "/" + c.name, packed = in + ".f86", out = in + ".out";
    WriteFile(in, std::string(c.data.begin(), c.data.end()));
    CResult r = RunBrevar({ "e", "-f86", in, packed, c.dictSwitch });
    ASSERT_EQ(0, r.code) << c.name << r.err;
    // On success the error stream holds the banner and nothing else.
    EXPECT_EQ(kBanner, r.err);
    const std::string container = ReadFile(packed);
    ASSERT_GE(container.size(), 19u) << c.name;
    EXPECT_EQ(c.dictByte4, (Byte)container[4]) << c.name;
    if (c.data.empty())
    {
      EXPECT_EQ(19u, container.size());
    }
    // Without a usable /bin/ls the case still runs as a round trip, but says nothing about which
    // pass wins.
    if (std::string(c.name) == "exe" && c.data.size() > 10000)
    {
      EXPECT_EQ(1, container[0]) << "the filter wins on an executable";
    }

    // Here the switch follows the names and is in upper case, so its position and case must not
    // matter.
    r = RunBrevar({ "d", packed, out, "-F86" });
    EXPECT_EQ(0, r.code) << c.name << r.err;
    EXPECT_EQ(kBanner, r.err);
    EXPECT_TRUE(ReadFile(out) == std::string(c.data.begin(), c.data.end())) << c.name;
  }
}

TEST(LzmaRamCli, UnusableContainers)
{
  using namespace NCliRun;
  const std::string dir = Scratch();
  std::mt19937 rng(22);
  CBytes in = MixedData(rng, 2000);
  CEncoded e = Encode(in, kSzFilterX86);
  ASSERT_EQ(kRamOk, e.result);
  const std::string good(e.container.begin(), e.container.end());

  // size is how many bytes of the good container are kept. Offset 0 with value 0 means that no
  // byte is changed, as in the cases that only shorten it.
  struct CCase { const char *name; size_t offset; char value; size_t size; const char *message; };
  // A short header or a size of 4 GiB or more gives "data error"; what the decoder refuses gives
  // its own message. In the last case 2000 is 0x07D0, so clearing byte 7 leaves 0xD0 = 208.
  const CCase kCases[] = {
    { "short header", 0, 0, 13, "data error" },
    { "size byte 10", 10, 1, good.size(), "data error" },
    { "size byte 13", 13, 1, good.size(), "data error" },
    { "filter flag 2", 0, 2, good.size(), "LzmaDecoder error" },
    { "property 225", 1, (char)225, good.size(), "LzmaDecoder error" },
    { "truncated", 0, 0, good.size() - 10, "LzmaDecoder error" },
    // The stream goes on past the stored size: a damaged size field.
    { "size lowered", 7, 0, good.size(), "LzmaDecoder error" },
  };
  for (const CCase &c : kCases)
  {
    std::string bad = good.substr(0, c.size);
    if (c.offset != 0 || c.value != 0)
      bad[c.offset] = c.value;
    WriteFile(dir + "/bad", bad);
    CResult r = RunBrevar({ "d", "-f86", dir + "/bad", dir + "/bad.out" });
    EXPECT_EQ(kBanner + "\nError: " + c.message + "\n", r.err) << c.name;
    EXPECT_EQ(1, r.code) << c.name;
  }

  // Bytes after the container: restored, with the same warning as a plain
  // restore gives.
  WriteFile(dir + "/padded", good + std::string(7, '\xFF'));
  CResult r = RunBrevar({ "d", "-f86", dir + "/padded", dir + "/padded.out" });
  EXPECT_EQ(kBanner + "\nWarning: " + dir
      + "/padded: data after the end of the compressed stream was ignored\n", r.err);
  EXPECT_EQ(0, r.code);
  EXPECT_TRUE(ReadFile(dir + "/padded.out") == std::string(in.begin(), in.end()));
}

// Sparse files: the length is what counts, no disk space is used.
void MakeSparse(const std::string &path, off_t size)
{
  // O_TRUNC drops old contents first, so the length set by ftruncate consists entirely of a hole
  // that reads as zeros.
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(0, ftruncate(fd, size));
  close(fd);
}

TEST(LzmaRamCli, InputSizeLimits)
{
  using namespace NCliRun;
  const std::string dir = Scratch();
  const std::string big = dir + "/too-big";
  // The length still fits in 32 bits, so it has to be refused by a limit and not because the
  // number overflows.
  MakeSparse(big, (off_t)0xF0000001);
  CResult r = RunBrevar({ "e", "-f86", big, dir + "/too-big.out" });
  // Removed before the checks, so that the huge file goes away whatever the tool answered.
  unlink(big.c_str());
  EXPECT_EQ(kBanner + "\nError: File is too big\n", r.err);
  EXPECT_EQ(1, r.code);

  // Above 2 GiB the system hands out a file in several reads; all of it
  // must be read. All zeros is a container of an empty stream, followed by
  // zeros that are reported as data after its end.
  const std::string large = dir + "/large";
  // Linux returns at most 0x7FFFF000 bytes from one read, so a file of 0x80000000 bytes leaves
  // 4096 for a second one.
  MakeSparse(large, (off_t)0x80000000);
  r = RunBrevar({ "d", "-f86", large, dir + "/large.out" });
  unlink(large.c_str());
  EXPECT_EQ(kBanner + "\nWarning: " + large
      + ": data after the end of the compressed stream was ignored\n", r.err);
  EXPECT_EQ(0, r.code);
  // The zero size field means an empty result, so the output file must exist at most as an empty
  // one despite the 2 GiB of input.
  EXPECT_EQ("", ReadFile(dir + "/large.out"));
}

}
