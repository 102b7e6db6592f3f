// The progress line: what it draws and when, and, under a pseudo-terminal,
// that the tool's data is the same with and without it.
#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <fstream>
#include <pty.h>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "CliRun.h"

#include "tool/ProgressLine.h"

namespace {

// Everything written so far to the pipe behind a line.
std::string Drain(int fd)
{
  std::string s;
  char buf[512];
  ssize_t n;
  while ((n = read(fd, buf, sizeof(buf))) > 0)
    s.append(buf, (size_t)n);
  return s;
}

struct CPipe
{
  int fds[2];
  CPipe()
  {
    EXPECT_EQ(0, pipe(fds));
    fcntl(fds[0], F_SETFL, O_NONBLOCK);
  }
  ~CPipe()
  {
    close(fds[0]);
    close(fds[1]);
  }
};

TEST(ProgressLineTest, DrawsLargeJobsAndErasesItself)
{
  const std::chrono::milliseconds now(0);
  CPipe p;
  UInt64 in, out;
  {
    // Small jobs stay silent.
    CProgressLine small(p.fds[1], true, 100, 1000, now);
    in = 100;
    out = 10;
    EXPECT_EQ(S_OK, small.SetRatioInfo(&in, &out));
  }
  EXPECT_EQ("", Drain(p.fds[0]));

  CProgressLine *line = new CProgressLine(p.fds[1], true, 4 << 20, 1000, now);
  CMyComPtr<ICompressProgressInfo> holder = line;
  in = 1 << 20;
  out = 256 << 10;
  EXPECT_EQ(S_OK, line->SetRatioInfo(&in, &out));
  std::string drawn = Drain(p.fds[0]);
  ASSERT_FALSE(drawn.empty());
  EXPECT_EQ('\r', drawn[0]);
  EXPECT_NE(std::string::npos, drawn.find(" 25% ")) << drawn;
  EXPECT_NE(std::string::npos, drawn.find("1.0 MiB")) << drawn;
  EXPECT_NE(std::string::npos, drawn.find("ratio  25.00%")) << drawn;
  EXPECT_NE(std::string::npos, drawn.find("MiB/s")) << drawn;
  EXPECT_EQ(std::string::npos, drawn.find('\n'));
  EXPECT_EQ(S_OK, line->SetRatioInfo(nullptr, &out));

  line->Erase();
  EXPECT_EQ("\r" + std::string(drawn.size() - 1, ' ') + "\r", Drain(p.fds[0]));
  line->Erase();
  CProgressLine::EraseAfterSignal();
  EXPECT_EQ("", Drain(p.fds[0]));

  // A signal handler clears the line on screen without the object, once.
  EXPECT_EQ(S_OK, line->SetRatioInfo(&in, &out));
  drawn = Drain(p.fds[0]);
  CProgressLine::EraseAfterSignal();
  EXPECT_EQ("\r" + std::string(drawn.size() - 1, ' ') + "\r", Drain(p.fds[0]));
  CProgressLine::EraseAfterSignal();
  EXPECT_EQ("", Drain(p.fds[0]));

  // Restoring, size unknown: the uncompressed side is the output, and the
  // line appears once the job has proved large, without a percentage.
  CProgressLine restore(p.fds[1], false, CProgressLine::kSizeUnknown, 1000, now);
  in = 100;
  out = 1000;
  restore.SetRatioInfo(&in, &out);
  EXPECT_EQ("", Drain(p.fds[0]));
  out = 2000;
  restore.SetRatioInfo(&in, &out);
  drawn = Drain(p.fds[0]);
  EXPECT_GT(drawn.find('%'), drawn.find("ratio")) << drawn;
  EXPECT_NE(std::string::npos, drawn.find("ratio   5.00%")) << drawn;
}

TEST(ProgressLineTest, RedrawsAtMostOncePerInterval)
{
  CPipe p;
  CProgressLine line(p.fds[1], true, 1 << 30, 0, std::chrono::milliseconds(60000));
  UInt64 in = 1 << 29, out = 1;
  for (int i = 0; i < 1000; i++)
    line.SetRatioInfo(&in, &out);
  EXPECT_EQ("", Drain(p.fds[0]));  // the first interval has not passed
}

std::string ReadFile(const std::string &path)
{
  std::ifstream f(path, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

// Runs brevar with all three standard streams on a pseudo-terminal and
// returns what appeared on it.
std::string RunOnTerminal(const std::vector<std::string> &args, int *code)
{
  int master;
  pid_t pid = forkpty(&master, nullptr, nullptr, nullptr);
  if (pid == 0)
  {
    NCliRun::ExecBrevar(args);
  }
  std::string screen;
  char buf[4096];
  for (;;)
  {
    ssize_t n = read(master, buf, sizeof(buf));
    if (n > 0)
      screen.append(buf, (size_t)n);
    else if (n < 0 && errno == EINTR)
      continue;
    else
      break;  // EIO once the child has closed the terminal
  }
  close(master);
  int status;
  waitpid(pid, &status, 0);
  *code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return screen;
}

int RunQuietly(const std::vector<std::string> &args, const std::string &errPath)
{
  pid_t pid = fork();
  if (pid == 0)
  {
    int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
    dup2(err, 2);
    NCliRun::ExecBrevar(args);
  }
  int status;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(ProgressLineTest, TerminalRunsProduceTheSameData)
{
  mkdir(BREVAR_TEST_TMP, 0777);
  const std::string dir = std::string(BREVAR_TEST_TMP) + "/progress-" + std::to_string(getpid());
  mkdir(dir.c_str(), 0777);
  const std::string in = dir + "/big.txt";
  {
    // Just above the size that earns a line; quick to code.
    std::ofstream f(in, std::ios::binary);
    const std::string line = "a progress line is only shown for large jobs\n";
    for (size_t written = 0; written <= CProgressLine::kLargeJob; written += line.size())
      f << line;
  }
  const std::string original = ReadFile(in);
  const std::string kBannerOnTerminal = "\r\nbrevar " BREVAR_VERSION "  LZMA file compressor  2026-12-16\r\n";

  int code;
  std::string screen = RunOnTerminal({ "e", in, dir + "/tty.lzma", "-d20" }, &code);
  EXPECT_EQ(0, code);
  ASSERT_EQ(0u, screen.find(kBannerOnTerminal)) << screen;
  // The job takes well over the first interval, so a line was drawn, and
  // it ends erased with the cursor back at the start.
  std::string rest = screen.substr(kBannerOnTerminal.size());
  EXPECT_NE(std::string::npos, rest.find("% ")) << rest;
  size_t lastDraw = rest.rfind("MiB/s");
  ASSERT_NE(std::string::npos, lastDraw) << rest;
  std::string tail = rest.substr(lastDraw + 5);
  ASSERT_FALSE(tail.empty());
  EXPECT_EQ('\r', tail.back());
  EXPECT_EQ(std::string::npos, tail.find_first_not_of(" \r")) << tail;

  EXPECT_EQ(0, RunQuietly({ "e", in, dir + "/plain.lzma", "-d20" }, dir + "/err.txt"));
  EXPECT_EQ(NCliRun::kBanner, ReadFile(dir + "/err.txt"));
  EXPECT_TRUE(ReadFile(dir + "/tty.lzma") == ReadFile(dir + "/plain.lzma"));

  screen = RunOnTerminal({ "d", dir + "/tty.lzma", dir + "/restored.txt" }, &code);
  EXPECT_EQ(0, code);
  EXPECT_EQ(0u, screen.find(kBannerOnTerminal)) << screen;
  EXPECT_TRUE(ReadFile(dir + "/restored.txt") == original);
  for (const char *name : { "/big.txt", "/tty.lzma", "/plain.lzma", "/restored.txt", "/err.txt" })
    unlink((dir + name).c_str());
}

}
