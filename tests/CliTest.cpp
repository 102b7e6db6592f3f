// Runs the built brevar binary and compares standard error, standard output
// and the exit code byte for byte.
#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

const std::string kBanner = "\nbrevar 1.0  LZMA file compressor  2026-12-16\n";
const std::string kUsage =
    "\nUsage:  LZMA <e|d> inputFile outputFile [<switches>...]\n"
    "  e: encode file\n"
    "  d: decode file\n"
    "  b: Benchmark\n"
    "<Switches>\n"
    "  -a{N}:  set compression mode - [0, 2], default: 2 (max)\n"
    "  -d{N}:  set dictionary - [0,28], default: 23 (8MB)\n"
    "  -fb{N}: set number of fast bytes - [5, 255], default: 128\n"
    "  -lc{N}: set number of literal context bits - [0, 8], default: 3\n"
    "  -lp{N}: set number of literal pos bits - [0, 4], default: 0\n"
    "  -pb{N}: set number of pos bits - [0, 4], default: 2\n"
    "  -mf{MF_ID}: set Match Finder: [bt2, bt3, bt4, bt4b, pat2r, pat2,\n"
    "              pat2h, pat3h, pat4h, hc3, hc4], default: bt4\n"
    "  -eos:   write End Of Stream marker\n"
    "  -si:    Read data from stdin\n"
    "  -so:    Write data to stdout\n";
const std::string kIncorrect = "\nError: Incorrect command\n\n" + kUsage + "\nError\n";

std::string Scratch()
{
  mkdir(BREVAR_TEST_TMP, 0777);
  // One folder per process: CTest runs the cases of this file in parallel.
  std::string dir = std::string(BREVAR_TEST_TMP) + "/cli-" + std::to_string(getpid());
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

bool Exists(const std::string &path)
{
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

struct CResult
{
  int code;
  std::string err;
  std::string out;
};

// Feeds standard input through a pipe in pieces of `chunk` bytes with a
// pause between them, so that the reader sees short reads.
struct CInput
{
  std::string path;  // when set, standard input is this file instead of a pipe
  std::string data;
  size_t chunk = 0;  // 0: all at once
  int pauseMicros = 0;
};

CResult RunBrevar(const std::vector<std::string> &args, const CInput *input = nullptr,
    const std::string &stdoutPath = "")
{
  std::string dir = Scratch();
  std::string errPath = dir + "/stderr.txt";
  std::string outPath = stdoutPath.empty() ? dir + "/stdout.txt" : stdoutPath;
  int inPipe[2] = { -1, -1 };
  const bool piped = input && input->path.empty();
  if (piped && pipe(inPipe) != 0)
    return { -1, "pipe failed", "" };
  pid_t pid = fork();
  if (pid == 0)
  {
    int in = piped ? inPipe[0] : open(input ? input->path.c_str() : "/dev/null", O_RDONLY);
    int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
    int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
    dup2(in, 0);
    dup2(out, 1);
    dup2(err, 2);
    if (piped)
      close(inPipe[1]);
    std::vector<char *> argv;
    argv.push_back((char *)BREVAR_EXE);
    for (const std::string &a : args)
      argv.push_back((char *)a.c_str());
    argv.push_back(nullptr);
    execv(BREVAR_EXE, argv.data());
    _exit(127);
  }
  if (piped)
  {
    close(inPipe[0]);
    signal(SIGPIPE, SIG_IGN);
    size_t step = input->chunk ? input->chunk : input->data.size();
    for (size_t pos = 0; pos < input->data.size(); pos += step)
    {
      size_t n = std::min(step, input->data.size() - pos);
      if (write(inPipe[1], input->data.data() + pos, n) != (ssize_t)n)
        break;
      if (input->pauseMicros)
        usleep(input->pauseMicros);
    }
    close(inPipe[1]);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  CResult r;
  r.code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  r.err = ReadFile(errPath);
  r.out = stdoutPath.empty() ? ReadFile(outPath) : "";
  return r;
}

// "{T}" in an argument or an expected message stands for the scratch folder.
std::string Expand(std::string s)
{
  const std::string dir = Scratch();
  for (size_t at; (at = s.find("{T}")) != std::string::npos;)
    s.replace(at, 3, dir);
  return s;
}

TEST(CliTest, DriverEdgeCases)
{
  const std::string dir = Scratch();
  WriteFile(dir + "/in.txt", "hello, hello, hello\n");
  WriteFile(dir + "/short.lzma", std::string("\x5D\x00\x00\x80\x00\x01\x00", 7));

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
    // The output is created before the mode refuses standard input.
    if (shown.find("f86") != std::string::npos || shown.find("F86") != std::string::npos)
    {
      EXPECT_TRUE(Exists(dir + "/f86.out")) << shown;
    }
  }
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
