/*
 * Checks the LZMA benchmark at two levels: its parts are called directly, and the built brevar
 * binary is run as a child process. Direct tests hand each function a memory-backed FILE and
 * compare the printed text exactly. The decoding test chains generator, encoder and decoder
 * through in-memory streams, then spoils single bytes to show that the CRC check notices. Timings
 * vary from run to run, so the command-line tests compare the layout of report lines, while
 * refusals are compared word for word.
 */
#include "tool/LzmaBench.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "compress/LZMADecoder.h"
#include "compress/LZMAEncoder.h"
#include "CliRun.h"

namespace {

// Collects what a function prints on a FILE.
class CCapture
{
  // Declared before file so that both are initialized before open_memstream receives their
  // addresses. The stream updates them on a flush or close, not on each print.
  char *text = nullptr;
  size_t size = 0;
public:
  FILE *file;
  CCapture(): file(open_memstream(&text, &size)) {}
  // The order matters: closing may still update or move the buffer, and only afterwards does it
  // belong to the caller, who must free it.
  ~CCapture() { std::fclose(file); std::free(text); }
  // Without the flush, text and size could still describe an earlier state. The explicit size
  // keeps any zero bytes in the result.
  std::string Text() { std::fflush(file); return std::string(text, size); }
};

TEST(Bench, GeneratorIsDeterministic)
{
  // Pins the start of the sequence, so a change to the generator fails here even if it stays
  // deterministic.
  const Byte kFirst[16] = { 0xD1, 0x51, 0x1C, 0x36, 0xF8, 0xCC, 0x1C, 0x36,
      0xF8, 0x1C, 0x36, 0xF8, 0xCC, 0x1C, 0x36, 0xF8 };
  std::vector<Byte> big(1 << 20);
  CBenchDataGenerator().Generate(big.data(), (UInt32)big.size());
  EXPECT_EQ(std::vector<Byte>(kFirst, kFirst + 16), std::vector<Byte>(big.begin(), big.begin() + 16));
  // Any size gives a prefix of the same sequence.
  for (UInt32 size : { 1u, 16u, 1000u, 65537u })
  {
    std::vector<Byte> small(size);
    CBenchDataGenerator().Generate(small.data(), size);
    EXPECT_TRUE(std::equal(small.begin(), small.end(), big.begin())) << size;
  }
  // Compressible but not trivial: every byte value shows up.
  std::vector<int> seen(256);
  for (Byte b : big)
    seen[b] = 1;
  EXPECT_EQ(256, std::count(seen.begin(), seen.end(), 1));
}

// The expected values come from a separate generator, so the test also requires that CRandomBits
// draw the same words as a fresh CMwcGenerator. Requests of 10 and 15 bits use 25 of the first 32,
// and the request for 12 then straddles two words.
TEST(Bench, RandomBitsKeepLeftoverBitsHigh)
{
  CMwcGenerator mwc;
  const UInt32 w1 = mwc.GetRnd();
  const UInt32 w2 = mwc.GetRnd();
  CRandomBits bits;
  EXPECT_EQ(w1 & 0x3FF, bits.GetBits(10));         // first word, low bits first
  EXPECT_EQ((w1 >> 10) & 0x7FFF, bits.GetBits(15)); // 7 bits remain
  // 7 leftover bits become the high part, 5 come from the next word.
  EXPECT_EQ(((w1 >> 25) << 5) | (w2 & 0x1F), bits.GetBits(12));
  EXPECT_EQ(0u, bits.GetBits(0));
}

// GetLogSize counts in steps of 1/256 of a power of two: 2^15 gives 15 * 256 = 3840, and one byte
// above 2^19 already rounds up from 4864 to 4865. Sizes below 256 are held at 2048. MyMultDiv64
// scales by 1000000 ticks per second and takes an elapsed time of 0 as 1.
TEST(Bench, LogSizeAndRatingArithmetic)
{
  struct CCase { UInt32 size; UInt32 log; };
  const CCase kCases[] = {
    { 0, 2048 }, { 256, 2048 }, { 257, 2049 }, { 1 << 15, 3840 }, { 1 << 19, 4864 },
    { (1 << 19) + 1, 4865 }, { 1 << 23, 5888 }, { 0xFFFFFFFF, 8192 },
  };
  for (const CCase &c : kCases)
    EXPECT_EQ(c.log, GetLogSize(c.size)) << c.size;

  EXPECT_EQ(5000000u, MyMultDiv64(5, 1));
  EXPECT_EQ(5000000u, MyMultDiv64(5, 0));
  EXPECT_EQ(2500000u, MyMultDiv64(5, 2));

  // First row: 2^20 bytes in 1000000 ticks is 1048576 bytes per second, or 1024 KB/s, and times
  // 3088 that is 3238 million instructions. Last row: 1000 bytes in one tick is 10^9 bytes per
  // second, cut to 976562 KB/s.
  struct CPrint
  {
    UInt32 dictionary;
    bool isBT4;
    UInt64 elapsed, size;
    bool decompress;
    UInt64 compressed;
    const char *text;
  };
  const CPrint kPrints[] = {
    // BT4, 8 MiB: K = 3088 instructions per byte.
    { 1 << 23, true, 1000000, 1 << 20, false, 0, "  1024 KB/s   3238 MIPS" },
    // BT4, 512 KiB: K = 2000.
    { 1 << 19, true, 1000000, 1000000, false, 0, "   976 KB/s   2000 MIPS" },
    // BT2, 64 KiB: K = 1500 + 41 = 1541.
    { 1 << 16, false, 2000000, 2000000, false, 0, "   976 KB/s   1541 MIPS" },
    // Decompression, and 0 ticks counted as 1.
    { 1 << 23, true, 0, 1000, true, 100, "976562 KB/s  46000 MIPS" },
  };
  for (const CPrint &p : kPrints)
  {
    CCapture out;
    PrintResults(out.file, p.dictionary, p.isBT4, p.elapsed, p.size, p.decompress, p.compressed);
    EXPECT_EQ(p.text, out.Text());
  }
}

TEST(Bench, ErrorLines)
{
  struct CCase { HRESULT result; const char *text; };
  const CCase kCases[] = {
    { E_FAIL, "\nError: Decode Error\n" },
    { E_OUTOFMEMORY, "\nError: Can not allocate memory\n" },
    { E_ABORT, "\nError: User breakDecode Error\n" },
  };
  for (const CCase &c : kCases)
  {
    CCapture out;
    ThrowError(out.file, c.result, kMsgBenchDecodeError);
    EXPECT_EQ(c.text, out.Text());
  }

  CCapture out;
  // The raw pointer gives access to buffer, while the smart pointer below holds the reference that
  // keeps the object alive.
  CBenchmarkOutStream *streamSpec = new CBenchmarkOutStream(4, out.file);
  CMyComPtr<ISequentialOutStream> stream = streamSpec;
  UInt32 written = 0;
  EXPECT_EQ(S_OK, stream->Write("abc", 3, &written));
  // Only one of the four places is still free, so "d" is stored and counted although the call
  // fails.
  EXPECT_EQ(E_FAIL, stream->Write("defg", 4, &written));
  EXPECT_EQ(1u, written);
  EXPECT_EQ(0, std::memcmp(streamSpec->buffer, "abcd", 4));
  EXPECT_EQ("\nERROR: Buffer is full\n", out.Text());
}

// A count of zero succeeds before the dictionary is looked at, even for a size of 1. BT2 has a
// lower limit than BT4, yet both are refused with the same text.
TEST(Bench, RefusesSmallDictionariesAndZeroIterations)
{
  struct CCase { UInt32 iterations, dictionary; bool isBT4; int result; const char *text; };
  const char *kDictError = "\nError: dictionary size for benchmark must be >= 19 (512 KB)\n";
  const CCase kCases[] = {
    { 0, 1 << 21, true, 0, "" },
    { 0, 1, true, 0, "" },
    { 3, (1 << 19) - 1, true, 1, kDictError },
    { 3, (1 << 16), true, 1, kDictError },
    { 3, (1 << 15) - 1, false, 1, kDictError },
  };
  for (const CCase &c : kCases)
  {
    CCapture out;
    EXPECT_EQ(c.result, LzmaBenchmark(out.file, c.iterations, c.dictionary, c.isBT4));
    EXPECT_EQ(c.text, out.Text());
  }
}

// Hands the decoder's output on to the CRC stream with one byte changed.
class CCorruptingStream: public ISequentialOutStream, public CMyUnknownImp
{
  CMyComPtr<ISequentialOutStream> target;
  // Counts bytes over all calls, so corruptAt is an offset in the whole output however the decoder
  // splits its writes. It is never reset, so each decoding run needs a new object.
  UInt64 position = 0;
  UInt64 corruptAt;
public:
  MY_UNKNOWN_IMP
  CCorruptingStream(ISequentialOutStream *t, UInt64 at): target(t), corruptAt(at) {}
  virtual ~CCorruptingStream() {}
  STDMETHOD(Write)(const void *data, UInt32 size, UInt32 *processedSize) override
  {
    // The data is const and belongs to the caller, so the change is made in a copy.
    std::vector<Byte> copy((const Byte *)data, (const Byte *)data + size);
    if (corruptAt >= position && corruptAt < position + size)
      copy[corruptAt - position] ^= 0x20;
    position += size;
    return target->Write(copy.data(), size, processedSize);
  }
  // Takes the same path as Write, so the chosen byte is changed whichever method the decoder
  // calls.
  STDMETHOD(WritePart)(const void *data, UInt32 size, UInt32 *processedSize) override
  {
    return Write(data, size, processedSize);
  }
};

TEST(Bench, DecodingIsVerifiedByCrc)
{
  const UInt32 kSize = 100000;
  std::vector<Byte> data(kSize);
  CBenchDataGenerator().Generate(data.data(), kSize);
  CCRC dataCrc;
  dataCrc.Update(data.data(), kSize);

  NCompress::NLZMA::CEncoder *encoderSpec = new NCompress::NLZMA::CEncoder;
  CMyComPtr<ICompressCoder> encoder = encoderSpec;
  // Declared before the streams that print to its FILE, so it is destroyed after them.
  CCapture out;
  CBenchmarkOutStream *propsSpec = new CBenchmarkOutStream(10, out.file);
  CMyComPtr<ISequentialOutStream> props = propsSpec;
  ASSERT_EQ(S_OK, encoderSpec->WriteCoderProperties(props));
  CBenchmarkInStream *inSpec = new CBenchmarkInStream;
  CMyComPtr<ISequentialInStream> in = inSpec;
  inSpec->Init(data.data(), kSize);
  // Room for kSize bytes only: if the packed data outgrew the input, the stream would fail and so
  // would the assertion on Code.
  CBenchmarkOutStream *packedSpec = new CBenchmarkOutStream(kSize, out.file);
  CMyComPtr<ISequentialOutStream> packed = packedSpec;
  ASSERT_EQ(S_OK, encoder->Code(in, packed, nullptr, nullptr, nullptr));

  NCompress::NLZMA::CDecoder *decoderSpec = new NCompress::NLZMA::CDecoder;
  CMyComPtr<ICompressCoder> decoder = decoderSpec;
  // The job borrows both buffers, so props and packed must outlive every decoding run below.
  const CBenchDecodeJob job = { propsSpec->buffer, propsSpec->position,
      packedSpec->buffer, packedSpec->position, kSize, dataCrc.value };
  CCrcOutStream *crcSpec = new CCrcOutStream;
  CMyComPtr<ISequentialOutStream> crc = crcSpec;
  UInt64 elapsed = 0;

  // Twice in a row on one decoder, as the benchmark does.
  for (int run = 0; run < 2; run++)
    EXPECT_EQ(0, DecodeAndVerify(out.file, decoderSpec, job, crcSpec, crc, elapsed));
  EXPECT_EQ("", out.Text());

  for (UInt64 at : { (UInt64)0, (UInt64)kSize / 2, (UInt64)kSize - 1 })
  {
    CCapture err;
    // The decoder writes through the wrapper, but the digest is still read from crcSpec, which
    // receives the altered bytes. First, middle and last positions are tried.
    CMyComPtr<ISequentialOutStream> corrupting = new CCorruptingStream(crc, at);
    EXPECT_EQ(1, DecodeAndVerify(err.file, decoderSpec, job, crcSpec, corrupting, elapsed));
    EXPECT_EQ("\nError: CRC Error\n", err.Text());
  }

  CBenchDecodeJob badProps = job;
  // 225 is the lowest invalid property byte, since the largest valid one is (4 * 5 + 4) * 9 + 8 =
  // 224.
  const Byte kBadProps[5] = { 225, 0, 0, 1, 0 };
  badProps.props = kBadProps;
  CCapture err;
  EXPECT_EQ(1, DecodeAndVerify(err.file, decoderSpec, badProps, crcSpec, crc, elapsed));
  EXPECT_EQ("\nError: Set Decoder Properties Error\n", err.Text());
}

const char *kBenchHeader = "\n       Compressing                Decompressing\n\n";
const char *kDictionaryRefused = "\nError: dictionary size for benchmark must be >= 19 (512 KB)\n";

// Prints the numbers a report line shows in the report's own format; equal
// to the line only when its layout is exact.
std::string Reprinted(const std::string &line, const char *tail)
{
  int v[4];
  // A space in a scanf format matches any run of blanks, so numbers are read even from a badly
  // aligned line; the fixed widths used for printing then expose the difference.
  if (std::sscanf(line.c_str(), "%d KB/s %d MIPS %d KB/s %d MIPS", &v[0], &v[1], &v[2], &v[3]) != 4)
    return "(no numbers)";
  char text[128];
  std::snprintf(text, sizeof(text), "%6d KB/s  %5d MIPS     %6d KB/s  %5d MIPS%s",
      v[0], v[1], v[2], v[3], tail);
  return text;
}

TEST(BenchCli, ReportLayout)
{
  using namespace NCliRun;
  // BT2 accepts a 64 KiB dictionary, which keeps the run short.
  CResult r = RunBrevar({ "b", "3", "-mfbt2", "-d16" });
  ASSERT_EQ(0, r.code) << r.err;
  const std::string head = kBanner + kBenchHeader;
  // Must be an assertion that stops the test: substr below would throw if the output were shorter
  // than head.
  ASSERT_EQ(head, r.err.substr(0, head.size()));
  std::istringstream report(r.err.substr(head.size()));
  std::vector<std::string> lines;
  for (std::string line; std::getline(report, line);)
    lines.push_back(line);
  // Three iterations, the rule and the average; stopping here also protects the indexing below.
  ASSERT_EQ(5u, lines.size()) << r.err;
  // getline drops line ends, so the count alone would not show whether the last line was
  // terminated.
  EXPECT_EQ('\n', r.err.back());
  for (int i = 0; i < 3; i++)
    EXPECT_EQ(Reprinted(lines[i], ""), lines[i]);
  // 51 is the width of a report line without its tail: two halves of 23 characters and 5 blanks
  // between them.
  EXPECT_EQ(std::string(51, '-'), lines[3]);
  EXPECT_EQ(Reprinted(lines[4], "    Average"), lines[4]);
}

TEST(BenchCli, CountsAndRefusals)
{
  using namespace NCliRun;
  // The dictionary refusal doubles as a quick probe: a count taken as zero would end with the
  // banner alone and code 0, so seeing the refusal proves a nonzero count without running the
  // benchmark.
  struct CCase { std::vector<std::string> args; std::string err; int code; };
  const CCase kCases[] = {
    { { "b", "0" }, "", 0 },
    { { "B", "0", "-d40" }, "", 0 },
    // BT4 is the default and needs 512 KiB; the flag ignores case.
    { { "b", "3", "-d16" }, kDictionaryRefused, 1 },
    { { "b", "1", "-mfBt4", "-d18" }, kDictionaryRefused, 1 },
    { { "b", "1", "-mfbt2", "-d14" }, kDictionaryRefused, 1 },
    // A count that is not a number means the default, not zero and not an
    // incorrect command.
    { { "b", "x", "-mfbt2", "-d14" }, kDictionaryRefused, 1 },
    // Above 2^28 the encoder itself refuses the dictionary, after the header.
    { { "b", "2", "-d29" }, std::string(kBenchHeader) + "\nError: Incorrect command\n", 1 },
  };
  for (const CCase &c : kCases)
  {
    CResult r = RunBrevar(c.args);
    EXPECT_EQ(kBanner + c.err, r.err) << c.args[1];
    EXPECT_EQ(c.code, r.code) << c.args[1];
  }
}

}
