// Runs a command and writes the peak resident size of that command alone,
// in KiB, to a file: peak_rss FILE COMMAND [ARGS...]. A process started
// straight from a test inherits the test process's own peak (the kernel
// keeps the largest image a process had, through fork and exec), so the
// command is forked from this small, freshly started program instead. Ends
// the way the command ended: the same exit code, or the same signal.
#include <csignal>
#include <cstdio>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

int main(int argc, char *argv[])
{
  if (argc < 3)
    return 125;
  const pid_t pid = fork();
  if (pid == 0)
  {
    // Never outlive a test that gives up on a hung run and kills this one.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    execv(argv[2], argv + 2);
    _exit(127);
  }
  int status = 0;
  struct rusage usage = {};
  if (pid < 0 || wait4(pid, &status, 0, &usage) != pid)
    return 125;
  if (FILE *f = std::fopen(argv[1], "w"))
  {
    std::fprintf(f, "%ld\n", usage.ru_maxrss);
    std::fclose(f);
  }
  if (WIFSIGNALED(status))
  {
    signal(WTERMSIG(status), SIG_DFL);
    raise(WTERMSIG(status));
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : 125;
}
