// Runs the built brevar binary against a hostile environment: a full
// device, a reader that goes away, inputs that open but cannot be read, and
// a header that asks for a 4 GiB window. Whatever goes wrong must end in a
// message and exit code 1 (or, for a closed pipe, the ordinary death by
// SIGPIPE), never in a false success, a crash or a hang.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <cstdint>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "CliRun.h"

namespace {

const std::string kBanner = NCliRun::kBanner;
using NCliRun::kAddressSanitizer;
// Far beyond what any case here needs even under the sanitizers; reaching
// it means the process hangs.
const int kDeadlineSeconds = 120;

std::string Scratch()
{
  mkdir(BREVAR_TEST_TMP, 0777);
  // One folder per process: CTest runs the cases in parallel.
  std::string dir = std::string(BREVAR_TEST_TMP) + "/fault-" + std::to_string(getpid());
  mkdir(dir.c_str(), 0777);
  return dir;
}

std::string ReadFile(const std::string &path)
{
  std::ifstream f(path, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

void WriteFile(const std::string &path, const std::string &data)
{
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f << data;
}

// Text-like data that compresses well but not to nothing.
std::string SampleText(size_t size)
{
  std::string s;
  uint32_t x = 12345;
  while (s.size() < size)
  {
    x = x * 1103515245 + 12345;
    s += "word" + std::to_string((x >> 16) % 300) + ((x >> 8) % 7 ? " " : ".\n");
  }
  s.resize(size);
  return s;
}

std::string RandomBytes(size_t size)
{
  std::string s(size, 0);
  uint32_t x = 99;
  for (char &c : s)
  {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    c = (char)x;
  }
  return s;
}

struct CRun
{
  std::vector<std::string> args;
  std::string stdinPath = "/dev/null";
  std::string stdoutPath = "/dev/null";
  bool stdoutPipe = false;  // standard output is a pipe whose reader takes
  size_t pipeReadBytes = 0; // this many bytes and then closes it
  bool ignoreSigpipe = false;
};

struct CResult
{
  int code = -1;      // exit code, -1 when killed by a signal
  int signal = 0;
  bool hung = false;
  std::string err;
  long maxRssKb = 0;
};

// The run goes through peak_rss, which reports the peak memory of brevar
// alone, whatever the test process itself has used before.
CResult RunBrevar(const CRun &run)
{
  const std::string errPath = Scratch() + "/stderr.txt";
  const std::string rssPath = Scratch() + "/peak-rss.txt";
  unlink(rssPath.c_str());
  int pipeFds[2] = { -1, -1 };
  if (run.stdoutPipe && pipe(pipeFds) != 0)
    return CResult();
  pid_t pid = fork();
  if (pid == 0)
  {
    signal(SIGPIPE, run.ignoreSigpipe ? SIG_IGN : SIG_DFL);
    int in = open(run.stdinPath.c_str(), O_RDONLY);
    int out = run.stdoutPipe ? pipeFds[1] : open(run.stdoutPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
    int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
    dup2(in, 0);
    dup2(out, 1);
    dup2(err, 2);
    if (run.stdoutPipe)
      close(pipeFds[0]);
    std::vector<const char *> argv = { PEAK_RSS_EXE, rssPath.c_str(), BREVAR_EXE };
    for (const std::string &a : run.args)
      argv.push_back(a.c_str());
    argv.push_back(nullptr);
    execv(PEAK_RSS_EXE, (char **)argv.data());
    _exit(127);
  }
  if (run.stdoutPipe)
  {
    close(pipeFds[1]);
    size_t got = 0;
    char buf[4096];
    while (got < run.pipeReadBytes)
    {
      ssize_t n = read(pipeFds[0], buf, std::min(sizeof(buf), run.pipeReadBytes - got));
      if (n <= 0)
        break;
      got += (size_t)n;
    }
    close(pipeFds[0]);
  }
  CResult r;
  int status = 0;
  struct rusage usage = {};
  for (int waited = 0;; waited++)
  {
    pid_t done = wait4(pid, &status, WNOHANG, &usage);
    if (done == pid)
      break;
    if (waited >= kDeadlineSeconds * 100)
    {
      kill(pid, SIGKILL);
      wait4(pid, &status, 0, &usage);
      r.hung = true;
      break;
    }
    usleep(10000);
  }
  if (WIFEXITED(status))
    r.code = WEXITSTATUS(status);
  else if (WIFSIGNALED(status))
    r.signal = WTERMSIG(status);
  r.err = ReadFile(errPath);
  r.maxRssKb = std::atol(ReadFile(rssPath).c_str());
  return r;
}

// Compresses `data` with our own encoder into a file of the tool's layout.
std::string Compress(const std::string &data, const std::string &name,
    std::vector<std::string> switches)
{
  const std::string dir = Scratch();
  WriteFile(dir + "/" + name + ".in", data);
  CRun run;
  run.args = { "e", dir + "/" + name + ".in", dir + "/" + name };
  run.args.insert(run.args.end(), switches.begin(), switches.end());
  CResult r = RunBrevar(run);
  EXPECT_EQ(0, r.code) << r.err;
  return dir + "/" + name;
}

std::string Shown(const std::vector<std::string> &args)
{
  std::string s;
  for (const std::string &a : args)
    s += a + " ";
  return s;
}

// Every write fails with "no space left": each mode must say so and exit 1.
TEST(FaultInjectionTest, OutputDeviceIsFull)
{
  const std::string dir = Scratch();
  const std::string text = SampleText(50000);
  WriteFile(dir + "/text", text);
  const std::string packed = Compress(text, "text.lzma", { "-d16" });
  const std::string ram = Compress(text, "text.ram", { "-f86" });

  struct Case
  {
    std::vector<std::string> args;
    std::string stdinPath;
    std::string err;  // after the banner
  };
  const Case cases[] =
  {
    { { "e", dir + "/text", "/dev/full" }, "/dev/null", "Write error" },
    { { "e", dir + "/text", "-so" }, "/dev/null", "Write error" },
    { { "e", "-si", "-so", "-a0" }, dir + "/text", "Write error" },
    { { "e", dir + "/text", "/dev/full", "-f86" }, "/dev/null", "\nError: Can not write\n" },
    { { "d", packed, "/dev/full" }, "/dev/null", "Write error" },
    { { "d", "-si", "-so" }, packed, "Write error" },
    { { "d", ram, "-so", "-f86" }, "/dev/null", "\nError: Can not write\n" },
  };
  for (const Case &c : cases)
  {
    CRun run;
    run.args = c.args;
    run.stdinPath = c.stdinPath;
    run.stdoutPath = "/dev/full";
    CResult r = RunBrevar(run);
    EXPECT_FALSE(r.hung) << Shown(c.args);
    EXPECT_EQ(1, r.code) << Shown(c.args);
    EXPECT_EQ(kBanner + c.err, r.err) << Shown(c.args);
  }
}

// `brevar d -so f | head -c 1` and the same for e: once the reader is gone
// the tool either dies of SIGPIPE like any filter or, with the signal
// ignored, reports the failed write and exits 1.
TEST(FaultInjectionTest, ReaderOfStandardOutputClosesEarly)
{
  const std::string dir = Scratch();
  // 1 MiB of output from a small file, and 256 KiB that stay as large when
  // compressed: both far beyond what a pipe buffers.
  const std::string packed = Compress(SampleText(1 << 20), "big.lzma", { "-a0", "-d16" });
  WriteFile(dir + "/random", RandomBytes(256 << 10));

  const std::vector<std::vector<std::string>> commands =
  {
    { "d", packed, "-so" },
    { "e", dir + "/random", "-so", "-a0", "-d16" },
    { "e", "-si", "-so", "-a0", "-d16" },
  };
  for (const std::vector<std::string> &args : commands)
    for (bool ignore : { false, true })
    {
      CRun run;
      run.args = args;
      run.stdinPath = dir + "/random";
      run.stdoutPipe = true;
      run.pipeReadBytes = 1;
      run.ignoreSigpipe = ignore;
      CResult r = RunBrevar(run);
      const std::string shown = Shown(args) + (ignore ? "(SIGPIPE ignored)" : "");
      EXPECT_FALSE(r.hung) << shown;
      if (ignore)
      {
        EXPECT_EQ(1, r.code) << shown;
        EXPECT_GT(r.err.size(), kBanner.size()) << shown;
      }
      else
      {
        EXPECT_TRUE(r.signal == SIGPIPE || r.code == 1) << shown << ": exit " << r.code
            << ", signal " << r.signal;
      }
    }
}

// Inputs that open but cannot be read: a directory, and the process's own
// memory file, whose first page is never mapped. Without root, a file
// without read permission must not even open.
TEST(FaultInjectionTest, UnreadableInput)
{
  const std::string dir = Scratch();
  mkdir((dir + "/folder").c_str(), 0777);
  for (const std::string &input : { dir + "/folder", std::string("/proc/self/mem") })
    for (const std::vector<std::string> &mode : std::vector<std::vector<std::string>>{
        { "e" }, { "d" }, { "e", "-f86" }, { "d", "-f86" } })
    {
      std::vector<std::string> args = { mode[0], input, dir + "/out" };
      args.insert(args.end(), mode.begin() + 1, mode.end());
      CRun run;
      run.args = args;
      CResult r = RunBrevar(run);
      EXPECT_FALSE(r.hung) << Shown(args);
      EXPECT_EQ(1, r.code) << Shown(args);
      EXPECT_GT(r.err.size(), kBanner.size()) << Shown(args);
    }

  // A file whose reported length (0 under /proc) understates what it holds
  // must not pass for read whole in the in-memory mode.
  CRun proc;
  proc.args = { "e", "/proc/self/status", dir + "/out", "-f86" };
  CResult r = RunBrevar(proc);
  EXPECT_EQ(1, r.code);
  EXPECT_EQ(kBanner + "\nError: Read size error\n", r.err);

  if (geteuid() != 0)
  {
    const std::string locked = dir + "/locked";
    WriteFile(locked, "secret");
    chmod(locked.c_str(), 0);
    for (const char *command : { "e", "d" })
    {
      CRun run;
      run.args = { command, locked, dir + "/out" };
      CResult r = RunBrevar(run);
      EXPECT_EQ(1, r.code) << command;
      EXPECT_EQ(kBanner + "\nError: can not open input file " + locked + "\n", r.err) << command;
    }
  }
}

// A header announcing a 4 GiB dictionary in front of a tiny stream: the
// window may be refused, or granted without being touched, but the run
// must neither take the memory nor the time that the size suggests.
TEST(FaultInjectionTest, HeaderWithFourGiBDictionary)
{
  const std::string dir = Scratch();
  const std::string props("\x5D\xFF\xFF\xFF\xFF", 5);
  // The single byte "a" with a stored size, and garbage without one.
  WriteFile(dir + "/a.lzma", props + std::string("\x01\0\0\0\0\0\0\0", 8)
      + std::string("\x00\x30\x7F\xFC\x00\x00", 6));
  WriteFile(dir + "/junk.lzma", props + std::string(8, '\xFF') + RandomBytes(3000));

  for (const char *name : { "a.lzma", "junk.lzma" })
  {
    CRun run;
    run.args = { "d", dir + "/" + name, dir + "/out" };
    unlink((dir + "/out").c_str());
    CResult r = RunBrevar(run);
    EXPECT_FALSE(r.hung) << name;
    if (r.code == 0)
    {
      EXPECT_EQ(std::string(name), "a.lzma");
      EXPECT_EQ("a", ReadFile(dir + "/out"));
    }
    else
    {
      EXPECT_EQ(1, r.code) << name;
      EXPECT_TRUE(r.err == kBanner + "SetDecoderProperties error" || r.err == kBanner + "Decoder error")
          << name << ": " << r.err;
    }
    // The sanitizer's allocator touches shadow memory for the whole block.
    if (!kAddressSanitizer)
    {
      EXPECT_LT(r.maxRssKb, 256 * 1024) << name;
    }
  }
}

}
