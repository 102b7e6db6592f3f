// Runs the built brevar binary and compares standard error, standard output
// and the exit code byte for byte.
#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "CliRun.h"

namespace {

using namespace NCliRun;

TEST(CliTest, DriverEdgeCases)
{
  const std::string dir = Scratch();
  WriteFile(dir + "/in.txt", "hello, hello, hello\n");
  // Sparse, so it costs no room: its length only shows through 64-bit offsets.
  WriteFile(dir + "/huge", "");
  ASSERT_EQ(0, truncate((dir + "/huge").c_str(), 0xF0000001LL));

  struct Case
  {
    std::vector<std::string> args;
    std::string err;  // after the banner
    int code;
  };
  const Case cases[] =
  {
    { {}, kUsage, 0 },
    { { "-?" }, kUsage, 0 },
    { { "e", "{T}/missing", "-h" }, kUsage, 0 },
    { { "-eos", "-H", "x" }, kUsage, 0 },
    { { "-?", "-x" }, kIncorrect, 1 },
    { { "-?", "-?" }, kIncorrect, 1 },
    { { "-si" }, kIncorrect, 1 },
    { { "enc", "{T}/in.txt", "{T}/out" }, kIncorrect, 1 },
    { { "B", "0" }, "", 0 },
    { { "b", "-d14" }, "\nError: dictionary size for benchmark must be >= 19 (512 KB)\n", 1 },
    { { "b", "x", "-d18", "-mfBT4" }, "\nError: dictionary size for benchmark must be >= 19 (512 KB)\n", 1 },
    { { "ee", "{T}/in.txt", "{T}/out" }, kIncorrect, 1 },
    { { "e", "{T}/in.txt", "{T}/out", "-d" }, kIncorrect, 1 },
    { { "d", "{T}/in.txt", "{T}/out", "-dx" }, kIncorrect, 1 },
    { { "b", "-d23x" }, kIncorrect, 1 },
    { { "d", "-d4294967296", "{T}/in.txt", "{T}/out" }, kIncorrect, 1 },
    { { "d", "-d-1", "{T}/in.txt", "{T}/out" }, kIncorrect, 1 },
    { { "e", "{T}/in.txt", "{T}/out", "-eos", "-EOS" }, kIncorrect, 1 },
    { { "e", "{T}/in.txt", "{T}/out", "-mfbt4", "-mfbt2" }, kIncorrect, 1 },
    { { "e", "-fb", "{T}/in.txt", "{T}/out" }, kIncorrect, 1 },
    { { "e", "{T}/in.txt" }, kIncorrect, 1 },
    { { "e", "-so" }, kIncorrect, 1 },
    { { "E", "{T}/missing", "{T}/out" }, "\nError: can not open input file {T}/missing\n", 1 },
    { { "D", "{T}/missing" }, "\nError: can not open input file {T}/missing\n", 1 },
    { { "e", "{T}/in.txt", "{T}/no/such/dir" }, "\nError: can not open output file {T}/no/such/dir\n", 1 },
    { { "e", "-si", "{T}/f86.out", "-f86" }, "\nError: Can not use stdin in this mode\n", 1 },
    { { "e", "{T}/huge", "{T}/f86.out", "-f86" }, "\nError: File is too big\n", 1 },
    { { "d", "{T}/in.txt", "{T}/f86.out", "-F86", "-eos", "-fb500" },
      "\nError: Can not use stdin in this mode\n", 1 },
  };
  for (const Case &c : cases)
  {
    std::vector<std::string> args;
    std::string shown;
    for (const std::string &a : c.args)
    {
      args.push_back(Expand(a));
      shown += a + " ";
    }
    unlink((dir + "/f86.out").c_str());
    CResult r = RunBrevar(args);
    EXPECT_EQ(kBanner + Expand(c.err), r.err) << shown;
    EXPECT_EQ(c.code, r.code) << shown;
    EXPECT_EQ("", r.out) << shown;
    // The in-memory mode refuses before the output is created.
    EXPECT_FALSE(Exists(dir + "/f86.out")) << shown;
  }
  unlink((dir + "/huge").c_str());
}

// An output name that reaches the input file must never empty it.
TEST(CliTest, OutputThatIsTheInputIsRefused)
{
  const std::string dir = Scratch();
  const std::string in = dir + "/same.txt";
  const std::string content(5000, 'q');
  WriteFile(in, content);
  unlink((dir + "/same.hard").c_str());
  unlink((dir + "/same.sym").c_str());
  ASSERT_EQ(0, link(in.c_str(), (dir + "/same.hard").c_str()));
  ASSERT_EQ(0, symlink(in.c_str(), (dir + "/same.sym").c_str()));

  for (const char *command : { "e", "d" })
    for (const std::string &out : { in, dir + "/same.hard", dir + "/same.sym", dir + "/./same.txt" })
    {
      CResult r = RunBrevar({ command, in, out });
      EXPECT_EQ(kBanner + "\nError: output file " + out + " is the input file\n", r.err);
      EXPECT_EQ(1, r.code);
      EXPECT_EQ(content, ReadFile(in)) << out;
    }

  // The same file reached through standard input and a descriptor alias.
  CInput fromFile;
  fromFile.path = in;
  CResult r = RunBrevar({ "e", "-si", "/dev/fd/0" }, &fromFile);
  EXPECT_EQ(kBanner + "\nError: output file /dev/fd/0 is the input file\n", r.err);
  EXPECT_EQ(1, r.code);
  EXPECT_EQ(content, ReadFile(in));

  r = RunBrevar({ "d", in, "-so" }, nullptr, in);
  EXPECT_EQ(kBanner + "\nError: standard output is the input file\n", r.err);
  EXPECT_EQ(1, r.code);
}

}

namespace {

std::string Hex(const std::string &s)
{
  std::string r;
  char b[4];
  for (unsigned char c : s)
  {
    snprintf(b, sizeof(b), "%02X ", c);
    r += b;
  }
  return r;
}

TEST(CliTest, HeaderFieldsAndRoundTrips)
{
  const std::string dir = Scratch();
  const std::string in = dir + "/h.in";
  const std::string out = dir + "/h.out";
  const std::string data = SampleData(5000, 1);
  WriteFile(in, data);
  const std::string sizeField = std::string("\x88\x13\0\0\0\0\0\0", 8);
  const std::string notStored(8, '\xFF');

  struct Case
  {
    std::vector<std::string> args;
    bool fromStdin;
    std::string header;  // expected first 13 bytes; empty: incorrect command
  };
  const Case cases[] =
  {
    { { "e", in, out }, false, std::string("\x5D\0\0\x80\0", 5) + sizeField },
    { { "e", in, out, "-eos" }, false, std::string("\x5D\0\0\x80\0", 5) + notStored },
    { { "e", "-si", out }, true, std::string("\x5D\0\0\x80\0", 5) + notStored },
    { { "e", in, out, "-d33" }, false, std::string("\x5D\x02\0\0\0", 5) + sizeField },
    { { "e", in, out, "-d0", "-lc0", "-lp4", "-pb0", "-a0", "-fb273" }, false,
      std::string("\x24\x01\0\0\0", 5) + sizeField },
    { { "e", in, out, "-lc8", "-pb4", "-a1", "-fb5", "-mfbt2", "-d12" }, false,
      std::string("\xBC\0\x10\0\0", 5) + sizeField },
    { { "e", in, out, "-d29" }, false, "" },
    { { "e", in, out, "-pb5" }, false, "" },
    { { "e", in, out, "-fb274" }, false, "" },
    { { "e", in, out, "-lc9" }, false, "" },
    { { "e", in, out, "-mfxyz" }, false, "" },
  };
  for (const Case &c : cases)
  {
    std::string shown;
    for (const std::string &a : c.args)
      shown += a + " ";
    unlink(out.c_str());
    CInput input;
    input.data = data;
    CResult r = RunBrevar(c.args, c.fromStdin ? &input : nullptr);
    EXPECT_EQ("", r.out) << shown;
    if (c.header.empty())
    {
      // Rejected by the encoder before the output is created.
      EXPECT_EQ(kBanner + kIncorrect, r.err) << shown;
      EXPECT_EQ(1, r.code) << shown;
      EXPECT_FALSE(Exists(out)) << shown;
      continue;
    }
    EXPECT_EQ(kBanner, r.err) << shown;
    EXPECT_EQ(0, r.code) << shown;
    std::string packed = ReadFile(out);
    EXPECT_EQ(Hex(c.header), Hex(packed.substr(0, 13))) << shown;
    EXPECT_TRUE(Restore(out) == data) << shown;
  }

  // The single byte "a" with the defaults.
  WriteFile(in, "a");
  CResult r = RunBrevar({ "e", in, out });
  EXPECT_EQ(0, r.code);
  EXPECT_EQ(Hex(std::string("\x5D\0\0\x80\0\x01\0\0\0\0\0\0\0\0\x30\x7F\xFC\0\0", 19)),
      Hex(ReadFile(out)));
}

TEST(CliTest, DecodingFailures)
{
  const std::string dir = Scratch();
  const std::string in = dir + "/df.in";
  const std::string packed = dir + "/df.lzma";
  WriteFile(in, SampleData(3000, 2));
  ASSERT_EQ(0, RunBrevar({ "e", in, packed }).code);
  std::string good = ReadFile(packed);

  struct Case { std::string file; std::string err; };
  const Case cases[] =
  {
    { "", "Read error" },
    { good.substr(0, 4), "Read error" },
    { good.substr(0, 12), "Read error" },
    { std::string("\xE1", 1) + good.substr(1), "SetDecoderProperties error" },
    { good.substr(0, good.size() - 3), "Decoder error" },
  };
  for (const Case &c : cases)
  {
    WriteFile(in, c.file);
    CResult r = RunBrevar({ "d", in, dir + "/df.out" });
    EXPECT_EQ(kBanner + c.err, r.err) << Hex(c.file.substr(0, 13));
    EXPECT_EQ(1, r.code);
    // Through a pipe the same rules hold.
    CInput input;
    input.data = c.file;
    r = RunBrevar({ "d", "-si", "-so" }, &input);
    EXPECT_EQ(kBanner + c.err, r.err) << Hex(c.file.substr(0, 13));
    EXPECT_EQ(1, r.code);
  }
}

// Damage at the end of a stream is an error; data after a whole stream is
// ignored with a warning, and the output stays what the stream holds.
TEST(CliTest, StreamEnd)
{
  const std::string dir = Scratch();
  const std::string in = dir + "/se.in";
  const std::string packed = dir + "/se.lzma";
  const std::string out = dir + "/se.out";
  const std::string data = SampleData(3000, 4);  // 3000 = 0xBB8 in the size field
  WriteFile(in, data);
  ASSERT_EQ(0, RunBrevar({ "e", in, packed }).code);
  const std::string good = ReadFile(packed);
  std::string larger = good, smaller = good;
  larger[5] ^= 0x01;
  smaller[5] ^= 0x08;
  const std::string empty = std::string("\x5D\0\0\x80\0", 5) + std::string(8, '\0');

  struct Case { const char *name; std::string file; std::string err; int code; std::string out; };
  const std::string warning = ": data after the end of the compressed stream was ignored\n";
  const Case cases[] =
  {
    { "size one larger", larger, "Decoder error", 1, "" },
    { "size 8 smaller", smaller, "Decoder error", 1, "" },
    { "garbage after the end", good + "\n\n", "\nWarning: {NAME}" + warning, 0, data },
    { "two files", good + good, "\nWarning: {NAME}" + warning, 0, data },
    { "size 0 without a stream", empty, "", 0, "" },
  };
  for (const Case &c : cases)
  {
    SCOPED_TRACE(c.name);
    WriteFile(in, c.file);
    for (bool pipe : { false, true })
    {
      std::string err = c.err;
      size_t at = err.find("{NAME}");
      if (at != std::string::npos)
        err.replace(at, 6, pipe ? "standard input" : in);
      CInput input;
      input.data = c.file;
      CResult r = pipe ? RunBrevar({ "d", "-si", "-so" }, &input) : RunBrevar({ "d", in, out });
      EXPECT_EQ(kBanner + err, r.err);
      EXPECT_EQ(c.code, r.code);
      if (c.code == 0)
      {
        EXPECT_TRUE((pipe ? r.out : ReadFile(out)) == c.out);
      }
    }
  }
}

TEST(CliTest, RoundTripsThroughPipes)
{
  const std::string dir = Scratch();
  for (size_t size : { (size_t)0, (size_t)1, (size_t)70000 })
  {
    const std::string data = SampleData(size, 3);
    CInput input;
    input.data = data;
    input.chunk = 1000;
    CResult packed = RunBrevar({ "e", "-si", "-so" }, &input);
    ASSERT_EQ(kBanner, packed.err);
    ASSERT_EQ(0, packed.code);
    ASSERT_GE(packed.out.size(), 13u);
    EXPECT_EQ(std::string(8, '\xFF'), packed.out.substr(5, 8));
    if (size == 0)
    {
      EXPECT_EQ(23u, packed.out.size());  // header, end marker and flush
    }

    // A slow pipe hands the header over in pieces of a few bytes.
    CInput slow;
    slow.data = packed.out;
    slow.chunk = 3;
    slow.pauseMicros = 300;
    CResult restored = RunBrevar({ "d", "-si", "-so" }, &slow);
    EXPECT_EQ(kBanner, restored.err);
    EXPECT_EQ(0, restored.code);
    EXPECT_TRUE(restored.out == data) << size;
  }
}

// Inputs that have no length are coded with the size "not stored" and an
// end marker, so that they can be restored.
TEST(CliTest, InputsWithoutLength)
{
  const std::string dir = Scratch();
  const std::string data = SampleData(40000, 4);
  const std::string out = dir + "/nl.lzma";

  CInput input;
  input.data = data;
  CResult r = RunBrevar({ "e", "/dev/stdin", out }, &input);
  EXPECT_EQ(kBanner, r.err);
  EXPECT_EQ(0, r.code);
  EXPECT_EQ(std::string(8, '\xFF'), ReadFile(out).substr(5, 8));
  EXPECT_TRUE(Restore(out) == data);

  const std::string fifo = dir + "/nl.fifo";
  unlink(fifo.c_str());
  ASSERT_EQ(0, mkfifo(fifo.c_str(), 0600));
  std::thread writer([&]() { WriteFile(fifo, data); });
  r = RunBrevar({ "e", fifo, out, "-a0" });
  writer.join();
  EXPECT_EQ(kBanner, r.err);
  EXPECT_EQ(0, r.code);
  EXPECT_EQ(std::string(8, '\xFF'), ReadFile(out).substr(5, 8));
  EXPECT_TRUE(Restore(out) == data);

  // Devices and pipes are valid outputs and are never truncated.
  r = RunBrevar({ "e", fifo + "-missing", "/dev/null" });
  EXPECT_EQ(1, r.code);
  WriteFile(dir + "/nl.in", data);
  r = RunBrevar({ "e", dir + "/nl.in", "/dev/null" });
  EXPECT_EQ(kBanner, r.err);
  EXPECT_EQ(0, r.code);
}

// Waits until the output holds the header, then stops the child, lets
// change() alter the input, and lets the child go on.
std::function<void(pid_t)> ChangeAfterHeader(const std::string &watched,
    const std::function<void()> &change)
{
  return [watched, change](pid_t pid) {
    for (int i = 0; i < 20000 && SizeBeingWritten(watched) < 13; i++)
      usleep(500);
    kill(pid, SIGSTOP);
    change();
    kill(pid, SIGCONT);
  };
}

TEST(CliTest, InputChangingSizeWhileCompressed)
{
  const std::string dir = Scratch();
  const std::string in = dir + "/grow.in";
  const std::string out = dir + "/grow.lzma";
  const std::string data = SampleData(2 << 20, 5);
  const std::string extra = SampleData(1 << 20, 6);

  // Grown: the size field is rewritten to what was read.
  WriteFile(in, data);
  unlink(out.c_str());
  CResult r = RunBrevar({ "e", in, out, "-d16", "-a0" }, nullptr, "", ChangeAfterHeader(out, [&]() {
    std::ofstream(in, std::ios::binary | std::ios::app) << extra;
  }));
  EXPECT_EQ(kBanner, r.err);
  EXPECT_EQ(0, r.code);
  EXPECT_TRUE(Restore(out) == data + extra);

  // Shrunk: likewise.
  WriteFile(in, data);
  unlink(out.c_str());
  r = RunBrevar({ "e", in, out, "-d16", "-a0" }, nullptr, "", ChangeAfterHeader(out, [&]() {
    ASSERT_EQ(0, truncate(in.c_str(), 512 << 10));
  }));
  EXPECT_EQ(kBanner, r.err);
  EXPECT_EQ(0, r.code);
  EXPECT_TRUE(Restore(out) == data.substr(0, 512 << 10));

  // Standard output cannot be rewritten: the run fails.
  WriteFile(in, data);
  unlink(out.c_str());
  r = RunBrevar({ "e", in, "-so", "-d16", "-a0" }, nullptr, out, ChangeAfterHeader(out, [&]() {
    ASSERT_EQ(0, truncate(in.c_str(), 512 << 10));
  }));
  EXPECT_EQ(kBanner + "\nError: the input file changed its size while it was compressed\n", r.err);
  EXPECT_EQ(1, r.code);
  unlink(in.c_str());
  unlink(out.c_str());
}

// Every file a run names ends in a known state: a refused command creates
// and empties nothing; a written output has the input's permission bits,
// and a device keeps its own.
TEST(CliTest, FileStatesAfterRefusalsFailuresAndRuns)
{
  const std::string dir = Scratch();
  const std::string in = dir + "/fs.in", out = dir + "/fs.out", packed = dir + "/fs.lzma";
  const std::string data = SampleData(20000, 7);
  WriteFile(in, data);
  ASSERT_EQ(0, chmod(in.c_str(), 0600));
  ASSERT_EQ(0, RunBrevar({ "e", in, packed }).code);
  ASSERT_EQ(0, chmod(packed.c_str(), 0640));
  const std::string packedBytes = ReadFile(packed);
  WriteFile(dir + "/fs.short", packedBytes.substr(0, 12));
  WriteFile(dir + "/fs.props", "\xE1" + packedBytes.substr(1));
  const std::string kKeep = "keep this";
  mode_t mask = umask(0);
  umask(mask);

  // The state of a file: absent, the bytes kKeep, the compressed data,
  // the data itself, or a device that must not change.
  enum EState { kAbsent, kKept, kPacked, kData, kDevice };
  struct Case
  {
    std::vector<std::string> args;
    std::string stdinFile;  // empty: nothing on standard input
    std::string target;  // the file whose states are checked
    EState before, after;
    int mode;  // the target's permission bits afterwards
    std::string err;  // after the banner
    int code;
  };
  const Case cases[] =
  {
    // Refused: nothing is created or emptied.
    { { "e", in, out, "-d29" }, "", out, kKept, kKept, 0644, kIncorrect, 1 },
    { { "e", in, out, "-f86", "-eos" }, "", out, kKept, kKept, 0644,
      "\nError: Can not use stdin in this mode\n", 1 },
    { { "e", "-si", out, "-f86" }, in, out, kKept, kKept, 0644,
      "\nError: Can not use stdin in this mode\n", 1 },
    { { "e", in, out, "-f86", "-d29" }, "", out, kKept, kKept, 0644, "\nEncoder error = 1\n", 1 },
    { { "d", dir + "/fs.props", out }, "", out, kKept, kKept, 0644, "SetDecoderProperties error", 1 },
    { { "d", dir + "/fs.short", out }, "", out, kAbsent, kAbsent, 0, "Read error", 1 },
    { { "e", dir, out }, "", out, kKept, kKept, 0644,
      "\nError: can not open input file " + dir + "\n", 1 },
    // Surplus names: a wildcard that matched three files, a name beside -si.
    { { "e", in, out, dir + "/fs.third" }, "", out, kKept, kKept, 0644, kIncorrect, 1 },
    { { "e", "-si", in, out }, in, out, kAbsent, kAbsent, 0, kIncorrect, 1 },
    { { "d", "-si", "-so", out }, packed, out, kKept, kKept, 0644, kIncorrect, 1 },
    { { "b", "0", "x" }, "", out, kAbsent, kAbsent, 0, kIncorrect, 1 },
    // Written: the input's permission bits, even over a wider existing file.
    { { "e", in, out }, "", out, kAbsent, kPacked, 0600, "", 0 },
    { { "e", in, out }, "", out, kKept, kPacked, 0600, "", 0 },
    { { "d", packed, out }, "", out, kAbsent, kData, 0640, "", 0 },
    { { "d", "-si", out }, packed, out, kAbsent, kData, (int)(0666 & ~mask), "", 0 },
    { { "e", in, "/dev/null" }, "", "/dev/null", kDevice, kDevice, 0666, "", 0 },
  };
  for (const Case &c : cases)
  {
    std::string shown;
    for (const std::string &a : c.args)
      shown += a + " ";
    unlink(out.c_str());
    if (c.before == kKept)
    {
      WriteFile(out, kKeep);
      ASSERT_EQ(0, chmod(out.c_str(), 0644));
    }
    CInput input;
    input.path = c.stdinFile;
    CResult r = RunBrevar(c.args, c.stdinFile.empty() ? nullptr : &input);
    EXPECT_EQ(kBanner + c.err, r.err) << shown;
    EXPECT_EQ(c.code, r.code) << shown;
    EXPECT_EQ(c.after != kAbsent, Exists(c.target)) << shown;
    if (c.after != kAbsent)
    {
      EXPECT_EQ(c.mode, FileMode(c.target)) << shown;
    }
    if (c.after == kKept)
    {
      EXPECT_EQ(kKeep, ReadFile(c.target)) << shown;
    }
    if (c.after == kPacked)
    {
      EXPECT_TRUE(ReadFile(c.target) == packedBytes) << shown;
    }
    if (c.after == kData)
    {
      EXPECT_TRUE(ReadFile(c.target) == data) << shown;
    }
    // The input is never touched, and no surplus name is created.
    EXPECT_TRUE(ReadFile(in) == data) << shown;
    EXPECT_EQ(0600, FileMode(in)) << shown;
    EXPECT_FALSE(Exists(dir + "/fs.third")) << shown;
  }
}

// Writes onto a small file system that fills up are write errors, for both
// commands, whether the header or the stream meets the full disk; an
// existing output there keeps its bytes and no temporary file is left.
TEST(CliTest, WriteErrorsOnAFullFileSystem)
{
  const std::string dir = Scratch();
  const std::string mountPoint = dir + "/full";
  CTmpfs full(mountPoint, "size=64k");
  if (!full.mounted())
    GTEST_SKIP() << "mounting a 64 KiB tmpfs needs root: " << strerror(errno);

  // Incompressible, so its compressed form does not fit either.
  std::string noise(200000, '\0');
  unsigned x = 12345;
  for (char &c : noise)
  {
    x = x * 1103515245 + 12345;
    c = (char)(x >> 23);
  }
  const std::string in = dir + "/noise.in", packed = dir + "/noise.lzma";
  WriteFile(in, noise);
  ASSERT_EQ(0, RunBrevar({ "e", in, packed }).code);

  struct Case { std::vector<std::string> args; bool outBefore; };
  const Case cases[] =
  {
    { { "e", in, mountPoint + "/noise.lzma" }, false },
    { { "d", packed, mountPoint + "/noise" }, false },
    { { "e", in, mountPoint + "/old.lzma" }, true },
  };
  for (const Case &c : cases)
  {
    const std::string &out = c.args[2];
    if (c.outBefore)
      WriteFile(out, "an older file");
    CResult r = RunBrevar(c.args);
    EXPECT_EQ(kBanner + "Write error", r.err) << out;
    EXPECT_EQ(1, r.code) << out;
    EXPECT_EQ(c.outBefore, Exists(out)) << out;
    if (c.outBefore)
    {
      EXPECT_EQ("an older file", ReadFile(out));
    }
    EXPECT_TRUE(TemporaryFiles(out).empty()) << out;
    unlink(out.c_str());
  }
  // A disk that is full before the run starts fails at the header.
  WriteFile(mountPoint + "/filler", noise);
  CResult r = RunBrevar({ "e", in, mountPoint + "/late.lzma" });
  EXPECT_EQ(kBanner + "Write error", r.err);
  EXPECT_EQ(1, r.code);
  EXPECT_TRUE(TemporaryFiles(mountPoint + "/late.lzma").empty());
}

// Waits up to ten seconds until the run has written exactly size bytes of
// its output (see SizeBeingWritten).
bool WaitForSize(const std::string &path, off_t size)
{
  for (int i = 0; i < 20000; i++)
  {
    if (SizeBeingWritten(path) == size)
      return true;
    usleep(500);
  }
  return false;
}

// A signal in the middle of a run: the input is a FIFO that the test feeds
// only in part, so the run is waiting for more when the signal lands. The
// temporary file goes; an existing output stays as it was.
TEST(CliTest, InterruptedRunsLeaveNoPartialFile)
{
  const std::string dir = Scratch();
  const std::string fifo = dir + "/int.fifo", out = dir + "/int.out", stdoutFile = dir + "/int.stdout";
  const std::string data = SampleData(60000, 8);
  WriteFile(dir + "/int.in", data);
  ASSERT_EQ(0, RunBrevar({ "e", dir + "/int.in", dir + "/int.lzma" }).code);
  const std::string packedBytes = ReadFile(dir + "/int.lzma");
  unlink(fifo.c_str());
  ASSERT_EQ(0, mkfifo(fifo.c_str(), 0600));
  // Of another length than any size watched for.
  const std::string kOlder = "an older file, kept whole";

  struct Case
  {
    int sig;
    bool ignored;  // the run starts with the signal ignored (nohup)
    std::vector<std::string> args;
    std::string input;  // what the FIFO delivers in full
    size_t firstPart;  // how much of it before the signal
    bool outBefore;  // the output exists (with other contents) before the run
    std::string watched;  // the output whose size shows the run has reached the coder
    off_t watchedSize;
    int code;
  };
  const Case cases[] =
  {
    { SIGINT, false, { "e", fifo, out }, data, 40000, false, out, 13, 128 + SIGINT },
    { SIGINT, false, { "e", fifo, out }, data, 40000, true, out, 13, 128 + SIGINT },
    { SIGTERM, false, { "d", fifo, out }, packedBytes, 113, true, out, 0, 128 + SIGTERM },
    { SIGPIPE, false, { "e", fifo, out }, data, 40000, true, out, 13, 128 + SIGPIPE },
    { SIGHUP, false, { "e", fifo, "-so" }, data, 40000, false, stdoutFile, 13, 128 + SIGHUP },
    { SIGHUP, true, { "e", fifo, out }, data, 40000, false, out, 13, 0 },
  };
  for (const Case &c : cases)
  {
    const std::string shown = strsignal(c.sig) + std::string(c.ignored ? " ignored " : " ")
        + c.args[0] + (c.outBefore ? " over a file" : "");
    unlink(out.c_str());
    unlink(stdoutFile.c_str());
    if (c.outBefore)
      WriteFile(out, kOlder);
    CResult r = RunBrevar(c.args, nullptr, stdoutFile, [&](pid_t pid) {
      // Opening waits for the reader; without one the run has failed early.
      int fd = -1;
      for (int i = 0; i < 20000 && fd < 0; i++)
        if ((fd = open(fifo.c_str(), O_WRONLY | O_NONBLOCK)) < 0)
          usleep(500);
      ASSERT_GE(fd, 0) << shown;
      fcntl(fd, F_SETFL, 0);
      EXPECT_EQ((ssize_t)c.firstPart, write(fd, c.input.data(), c.firstPart)) << shown;
      EXPECT_TRUE(WaitForSize(c.watched, c.watchedSize)) << shown;
      kill(pid, c.sig);
      if (c.ignored)
      {
        size_t rest = c.input.size() - c.firstPart;
        EXPECT_EQ((ssize_t)rest, write(fd, c.input.data() + c.firstPart, rest)) << shown;
      }
      close(fd);
    }, c.ignored ? std::vector<int>{ c.sig } : std::vector<int>{});
    EXPECT_EQ(kBanner, r.err) << shown;
    EXPECT_EQ(c.code, r.code) << shown;
    if (c.ignored)
    {
      EXPECT_TRUE(Restore(out) == data) << shown;
    }
    else if (c.outBefore)
    {
      EXPECT_EQ(kOlder, ReadFile(out)) << shown;
    }
    else
    {
      EXPECT_FALSE(Exists(out)) << shown;
    }
    EXPECT_TRUE(TemporaryFiles(out).empty()) << shown;
    // Standard output is never removed; it keeps what was written.
    if (c.watched == stdoutFile)
    {
      EXPECT_EQ(13u, ReadFile(stdoutFile).size()) << shown;
    }
  }
  unlink(fifo.c_str());
}

}
