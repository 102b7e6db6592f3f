// An existing output is replaced only by a run that succeeds: whatever
// makes a run fail (bad input, no memory, a size limit, a full disk, a
// signal) leaves its bytes, permission bits and modification time as they
// were, and no temporary file behind. A run that succeeds gives the new
// file the input's bits and modification time and keeps links as links.
#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <set>
#include <string>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "CliRun.h"

namespace {

using namespace NCliRun;

const std::string kOld = "the only copy of something that matters\n";
const time_t kOldTime = 1000000000;  // 2001
const time_t kInputTime = 1200000000;  // 2008

// The names in a folder, hidden ones included.
std::set<std::string> Listing(const std::string &dir)
{
  std::set<std::string> names;
  if (DIR *d = opendir(dir.c_str()))
  {
    while (struct dirent *e = readdir(d))
      if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0)
        names.insert(e->d_name);
    closedir(d);
  }
  return names;
}

void SetTimes(const std::string &path, time_t when)
{
  struct timespec times[2] = { { when, 0 }, { when, 0 } };
  ASSERT_EQ(0, utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW));
}

struct CFileState
{
  std::string bytes;
  int mode;
  time_t mtime;
  uid_t owner;
};

CFileState StateOf(const std::string &path)
{
  struct stat st;
  if (stat(path.c_str(), &st) != 0)
    return { "", -1, 0, 0 };
  return { ReadFile(path), (int)(st.st_mode & 07777), st.st_mtime, st.st_uid };
}

// Noise that does not compress, so its output outgrows any small limit.
std::string Noise(size_t size)
{
  std::string s(size, '\0');
  unsigned x = 777;
  for (char &c : s)
  {
    x = x * 1103515245 + 12345;
    c = (char)(x >> 23);
  }
  return s;
}

std::function<void()> Limit(int resource, rlim_t value, bool ignoreSizeSignal = false)
{
  return [=]() {
    struct rlimit r = { value, value };
    setrlimit(resource, &r);
    if (ignoreSizeSignal)
      signal(SIGXFSZ, SIG_IGN);
  };
}

TEST(OutputReplacement, FailedRunsLeaveTheOutputAsItWas)
{
  const std::string dir = Scratch() + "/keep";
  mkdir(dir.c_str(), 0777);
  const std::string outDir = dir + "/out";
  mkdir(outDir.c_str(), 0777);
  const std::string text = SampleData(300000, 3);
  WriteFile(dir + "/notes.txt", text);
  WriteFile(dir + "/noise", Noise(200000));
  WriteFile(dir + "/empty", "");
  WriteFile(dir + "/mixed.bin", Noise(5000));
  ASSERT_EQ(0, RunBrevar({ "e", dir + "/notes.txt", dir + "/plain.lzma" }).code);
  const std::string plain = ReadFile(dir + "/plain.lzma");
  WriteFile(dir + "/cut.lzma", plain.substr(0, plain.size() / 2));
  ASSERT_EQ(0, RunBrevar({ "e", dir + "/notes.txt", dir + "/notes.f86", "-f86" }).code);
  std::string lowered = ReadFile(dir + "/notes.f86");
  lowered[7] = 0;  // the size field's second byte: the stream goes on past it
  WriteFile(dir + "/lowered.f86", lowered);

  struct CCase
  {
    const char *what;
    std::vector<std::string> args;  // "OUT" stands for the output name
    const char *output;  // within outDir: "keep", or "link", a symbolic link to it
    std::string err;  // after the banner
    std::function<void()> limits;
    bool skipUnderAddressSanitizer;
  };
  const CCase kCases[] = {
    { "names swapped", { "d", dir + "/notes.txt", "OUT" }, "keep", "Decoder error", nullptr, false },
    { "-f86, empty input", { "d", dir + "/empty", "OUT", "-f86" }, "keep",
      "\nError: data error\n", nullptr, false },
    { "-f86, a plain file", { "d", dir + "/plain.lzma", "OUT", "-f86" }, "keep",
      "\nError: LzmaDecoder error\n", nullptr, false },
    { "-f86, a length that lies", { "e", "/proc/cpuinfo", "OUT", "-f86" }, "keep",
      "\nError: Read size error\n", nullptr, false },
    { "-f86, size field lowered", { "d", dir + "/lowered.f86", "OUT", "-f86" }, "keep",
      "\nError: LzmaDecoder error\n", nullptr, false },
    { "not compressed", { "d", dir + "/mixed.bin", "OUT" }, "keep", "Decoder error", nullptr, false },
    { "cut short", { "d", dir + "/cut.lzma", "OUT" }, "keep", "Decoder error", nullptr, false },
    { "not enough memory", { "e", dir + "/notes.txt", "OUT", "-d28", "-mfpat4h" }, "keep",
      "\nError: Can not allocate memory\n", Limit(RLIMIT_AS, 400u << 20), true },
    { "file-size limit, signal ignored", { "e", dir + "/noise", "OUT" }, "keep", "Write error",
      Limit(RLIMIT_FSIZE, 65536, true), false },
    { "file-size limit", { "d", dir + "/plain.lzma", "OUT" }, "keep", "Write error",
      Limit(RLIMIT_FSIZE, 65536), false },
    { "through a symbolic link", { "d", dir + "/cut.lzma", "OUT" }, "link", "Decoder error", nullptr, false },
  };
  for (const CCase &c : kCases)
  {
    if (c.skipUnderAddressSanitizer && kAddressSanitizer)
      continue;
    const std::string keep = outDir + "/keep", link = outDir + "/link";
    WriteFile(keep, kOld);
    ASSERT_EQ(0, chmod(keep.c_str(), 0640));
    SetTimes(keep, kOldTime);
    unlink(link.c_str());
    ASSERT_EQ(0, symlink("keep", link.c_str()));
    const std::set<std::string> before = Listing(outDir);

    std::vector<std::string> args = c.args;
    for (std::string &a : args)
      if (a == "OUT")
        a = outDir + "/" + c.output;
    CResult r = RunBrevar(args, nullptr, "", nullptr, {}, c.limits);
    EXPECT_EQ(kBanner + c.err, r.err) << c.what;
    EXPECT_EQ(1, r.code) << c.what;
    const CFileState after = StateOf(keep);
    EXPECT_TRUE(after.bytes == kOld) << c.what;
    EXPECT_EQ(0640, after.mode) << c.what;
    EXPECT_EQ(kOldTime, after.mtime) << c.what;
    EXPECT_EQ(before, Listing(outDir)) << c.what;
    struct stat st;
    EXPECT_TRUE(lstat(link.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) << c.what;
  }

  // A link to nothing is refused; nothing is created at its end.
  const std::string dangling = outDir + "/dangling";
  ASSERT_EQ(0, symlink("nowhere", dangling.c_str()));
  CResult r = RunBrevar({ "e", dir + "/notes.txt", dangling });
  EXPECT_EQ(kBanner + "\nError: output file " + dangling + " is a symbolic link to nothing\n",
      r.err);
  EXPECT_EQ(1, r.code);
  EXPECT_FALSE(Exists(outDir + "/nowhere"));
  EXPECT_TRUE(TemporaryFiles(outDir + "/nowhere").empty());
}

TEST(OutputReplacement, SuccessfulRunsReplaceTheOutput)
{
  const std::string dir = Scratch() + "/replace";
  mkdir(dir.c_str(), 0777);
  const std::string in = dir + "/in.txt", out = dir + "/out.lzma";
  const std::string text = SampleData(50000, 4);
  WriteFile(in, text);
  ASSERT_EQ(0, chmod(in.c_str(), 0600));
  SetTimes(in, kInputTime);
  ASSERT_EQ(0, RunBrevar({ "e", in, dir + "/expected.lzma" }).code);
  const std::string packed = ReadFile(dir + "/expected.lzma");
  unlink((dir + "/expected.lzma").c_str());
  mode_t mask = umask(0);
  umask(mask);
  const bool root = geteuid() == 0;

  // Over an existing file with wider bits and other names: the input's bits
  // and time; the other names keep the old file.
  WriteFile(out, kOld);
  ASSERT_EQ(0, chmod(out.c_str(), 0644));
  ASSERT_EQ(0, link(out.c_str(), (dir + "/other-name").c_str()));
  if (root)
  {
    ASSERT_EQ(0, chown(out.c_str(), 4321, 4321));
  }
  CResult r = RunBrevar({ "e", in, out });
  EXPECT_EQ(kBanner, r.err);
  EXPECT_EQ(0, r.code);
  CFileState s = StateOf(out);
  EXPECT_TRUE(s.bytes == packed);
  EXPECT_EQ(0600, s.mode);
  EXPECT_EQ(kInputTime, s.mtime);
  if (root)
  {
    EXPECT_EQ(4321u, s.owner) << "the owner of the replaced file";
  }
  EXPECT_EQ(kOld, ReadFile(dir + "/other-name"));

  // Through a symbolic link: the file at its end is replaced, the link stays.
  const std::string target = dir + "/target.txt", link = dir + "/link.txt";
  WriteFile(target, kOld);
  ASSERT_EQ(0, symlink("target.txt", link.c_str()));
  r = RunBrevar({ "d", out, link });
  EXPECT_EQ(0, r.code) << r.err;
  struct stat st;
  EXPECT_TRUE(lstat(link.c_str(), &st) == 0 && S_ISLNK(st.st_mode));
  EXPECT_TRUE(ReadFile(target) == text);
  EXPECT_EQ(0600, StateOf(target).mode);

  // From standard input: a new file gets the usual bits, a replaced one
  // keeps its own; no input time to copy.
  const std::string fromPipe = dir + "/pipe.txt";
  CInput input;
  input.path = out;
  r = RunBrevar({ "d", "-si", fromPipe }, &input);
  EXPECT_EQ(0, r.code) << r.err;
  EXPECT_EQ((int)(0666 & ~mask), StateOf(fromPipe).mode);
  ASSERT_EQ(0, chmod(fromPipe.c_str(), 0604));
  SetTimes(fromPipe, kOldTime);
  r = RunBrevar({ "d", "-si", fromPipe }, &input);
  EXPECT_EQ(0, r.code) << r.err;
  s = StateOf(fromPipe);
  EXPECT_TRUE(s.bytes == text);
  EXPECT_EQ(0604, s.mode);
  EXPECT_NE(kOldTime, s.mtime);

  const std::set<std::string> expected = { "in.txt", "out.lzma", "other-name", "target.txt",
      "link.txt", "pipe.txt" };
  std::set<std::string> listed = Listing(dir);
  EXPECT_TRUE(TemporaryFiles(out).empty() && TemporaryFiles(target).empty()
      && TemporaryFiles(fromPipe).empty());
  for (const std::string &name : listed)
    EXPECT_TRUE(expected.count(name)) << "stray file " << name;
}

// A folder that takes no new file (here: a file system without a free
// inode) still lets an existing output be written in place.
TEST(OutputReplacement, WrittenInPlaceWhenNothingFitsBeside)
{
  const std::string dir = Scratch() + "/inplace";
  mkdir(dir.c_str(), 0777);
  const std::string mountPoint = dir + "/full";
  CTmpfs full(mountPoint, "size=1m,nr_inodes=2");
  if (!full.mounted())
    GTEST_SKIP() << "mounting a tmpfs needs root: " << strerror(errno);
  const std::string out = mountPoint + "/out";
  WriteFile(out, kOld);
  if (!Exists(out))
    GTEST_SKIP() << "this tmpfs counts its inodes otherwise";
  const std::string in = dir + "/in";
  const std::string text = SampleData(20000, 5);
  WriteFile(in, text);
  ASSERT_EQ(0, RunBrevar({ "e", in, dir + "/in.lzma" }).code);
  CResult r = RunBrevar({ "d", dir + "/in.lzma", out });
  EXPECT_EQ(kBanner, r.err);
  EXPECT_EQ(0, r.code);
  EXPECT_TRUE(ReadFile(out) == text);
  EXPECT_EQ(std::set<std::string>{ "out" }, Listing(mountPoint));
}

// Compressed data is never sent to a terminal, and the input is not even
// opened (a FIFO that no one writes would otherwise block the run).
TEST(OutputReplacement, CompressedDataIsNotWrittenToATerminal)
{
  const int master = posix_openpt(O_RDWR | O_NOCTTY);
  if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0)
    GTEST_SKIP() << "no pseudo-terminal: " << strerror(errno);
  const std::string terminal = ptsname(master);
  const std::string dir = Scratch();
  const std::string fifo = dir + "/tty.fifo";
  unlink(fifo.c_str());
  ASSERT_EQ(0, mkfifo(fifo.c_str(), 0600));
  for (const std::vector<std::string> &args : { std::vector<std::string>{ "e", fifo, "-so" },
           std::vector<std::string>{ "e", fifo, "-so", "-f86" } })
  {
    CResult r = RunBrevar(args, nullptr, terminal);
    EXPECT_EQ(kBanner + "\nError: compressed data is not written to a terminal\n", r.err);
    EXPECT_EQ(1, r.code);
  }
  unlink(fifo.c_str());
  close(master);
}

}
