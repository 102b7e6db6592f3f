// Runs the built brevar binary in a child process and collects its standard
// error, standard output and exit code, for the tests of the command line.
#ifndef BREVAR_TESTS_CLIRUN_H
#define BREVAR_TESTS_CLIRUN_H

#include <cerrno>
#include <dirent.h>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <gtest/gtest.h>
#include <functional>
#include <sstream>
#include <string>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "tool/BrevarVersion.h"

namespace NCliRun {

// Whether this build runs under the address sanitizer, which reserves
// address space and holds freed blocks back, so memory limits and peak
// figures mean other things there.
#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool kAddressSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
inline constexpr bool kAddressSanitizer = true;
#else
inline constexpr bool kAddressSanitizer = false;
#endif
#else
inline constexpr bool kAddressSanitizer = false;
#endif

inline const std::string kBanner = "\nbrevar " BREVAR_VERSION "  LZMA file compressor  2026-12-16\n";
inline const std::string kUsage =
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
inline const std::string kIncorrect = "\nError: Incorrect command\n\n" + kUsage + "\nError\n";

// In a forked child: replaces it with brevar run with these arguments.
[[noreturn]] inline void ExecBrevar(const std::vector<std::string> &args)
{
  std::vector<char *> argv;
  argv.push_back((char *)BREVAR_EXE);
  for (const std::string &a : args)
    argv.push_back((char *)a.c_str());
  argv.push_back(nullptr);
  execv(BREVAR_EXE, argv.data());
  _exit(127);
}

inline std::string Scratch()
{
  mkdir(BREVAR_TEST_TMP, 0777);
  // One folder per process: CTest runs the cases of this file in parallel.
  std::string dir = std::string(BREVAR_TEST_TMP) + "/cli-" + std::to_string(getpid());
  mkdir(dir.c_str(), 0777);
  return dir;
}

inline std::string ReadFile(const std::string &path)
{
  std::ifstream f(path, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

inline void WriteFile(const std::string &path, const std::string &data)
{
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f << data;
}

inline bool Exists(const std::string &path)
{
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

// The permission bits, or -1 when the name does not exist.
inline int FileMode(const std::string &path)
{
  struct stat st;
  return stat(path.c_str(), &st) == 0 ? (int)(st.st_mode & 07777) : -1;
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

// during, when given, runs while the child works (after standard input is
// fed) and receives its process id. The child starts with the default
// action for SIGINT, SIGTERM and SIGHUP, as under an interactive shell,
// except for those listed in ignored (as under nohup). inChild, when given,
// runs in the child just before brevar starts (to set resource limits).
inline CResult RunBrevar(const std::vector<std::string> &args, const CInput *input = nullptr,
    const std::string &stdoutPath = "", const std::function<void(pid_t)> &during = nullptr,
    const std::vector<int> &ignored = {}, const std::function<void()> &inChild = nullptr)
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
    for (int sig : { SIGINT, SIGTERM, SIGHUP, SIGPIPE, SIGXFSZ })
      signal(sig, SIG_DFL);
    for (int sig : ignored)
      signal(sig, SIG_IGN);
    if (inChild)
      inChild();
    ExecBrevar(args);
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
  if (during)
    during(pid);
  int status = 0;
  waitpid(pid, &status, 0);
  CResult r;
  r.code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  r.err = ReadFile(errPath);
  r.out = stdoutPath.empty() ? ReadFile(outPath) : "";
  return r;
}

// Text with long and short repeats and some noise: quick to code, and it
// exercises matches, literals and reps alike.
inline std::string SampleData(size_t size, unsigned seed)
{
  std::string s;
  s.reserve(size);
  unsigned x = seed;
  while (s.size() < size)
  {
    x = x * 1103515245 + 12345;
    switch ((x >> 16) % 4)
    {
      case 0: s += "the quick brown fox jumps over the lazy dog "; break;
      case 1: s += std::to_string(x % 100000) + ","; break;
      case 2: s.append(1 + (x >> 8) % 40, (char)('a' + (x >> 20) % 26)); break;
      default: s += (char)(x >> 24); break;
    }
  }
  s.resize(size);
  return s;
}

// Restores a compressed file through the tool and returns the bytes.
inline std::string Restore(const std::string &packed)
{
  CResult r = RunBrevar({ "d", packed, "-so" });
  EXPECT_EQ(kBanner, r.err);
  EXPECT_EQ(0, r.code);
  return r.out;
}

// The files a run writes beside its output: hidden names made from the
// output's last part, a random part and ".tmp". Listed by their full paths.
inline std::vector<std::string> TemporaryFiles(const std::string &output)
{
  const size_t slash = output.rfind('/');
  const std::string dir = slash == std::string::npos ? "." : output.substr(0, slash);
  const std::string prefix = "." + output.substr(slash + 1) + ".";
  std::vector<std::string> found;
  if (DIR *d = opendir(dir.c_str()))
  {
    while (struct dirent *e = readdir(d))
    {
      const std::string name = e->d_name;
      if (name.size() == prefix.size() + 10 && name.compare(0, prefix.size(), prefix) == 0
          && name.compare(name.size() - 4, 4, ".tmp") == 0)
        found.push_back(dir + "/" + name);
    }
    closedir(d);
  }
  return found;
}

// The size of the file a run is writing as output: the output itself when
// written directly (standard output, a device), else its temporary file.
// -1 while neither exists.
inline off_t SizeBeingWritten(const std::string &output)
{
  struct stat st;
  for (const std::string &temp : TemporaryFiles(output))
    if (stat(temp.c_str(), &st) == 0)
      return st.st_size;
  return stat(output.c_str(), &st) == 0 ? st.st_size : -1;
}

// A small tmpfs mounted for a test and unmounted when it ends; mounted()
// is false where the process may not mount one (not root).
class CTmpfs
{
  std::string _path;
  bool _mounted;

public:
  CTmpfs(const std::string &path, const char *options): _path(path)
  {
    mkdir(path.c_str(), 0777);
    _mounted = mount("tmpfs", path.c_str(), "tmpfs", 0, options) == 0;
  }
  ~CTmpfs()
  {
    if (_mounted)
    {
      EXPECT_EQ(0, umount(_path.c_str()));
    }
  }
  CTmpfs(const CTmpfs &) = delete;
  CTmpfs &operator=(const CTmpfs &) = delete;
  bool mounted() const { return _mounted; }
};

// "{T}" in an argument or an expected message stands for the scratch folder.
inline std::string Expand(std::string s)
{
  const std::string dir = Scratch();
  for (size_t at; (at = s.find("{T}")) != std::string::npos;)
    s.replace(at, 3, dir);
  return s;
}

}

#endif
