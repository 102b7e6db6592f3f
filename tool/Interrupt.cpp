#include "tool/Interrupt.h"

#include <atomic>
#include <cstring>
#include <pthread.h>
#include <unistd.h>

#include "tool/ProgressLine.h"

namespace NInterrupt {

namespace {

const int kSignals[] = { SIGINT, SIGTERM, SIGHUP, SIGPIPE };

// The output a signal removes, null when there is none. Whoever takes it
// out first, the handler or the run's way out, decides its fate.
std::atomic<const char *> g_outputName(nullptr);

void FillSignals(sigset_t &set)
{
  sigemptyset(&set);
  for (int sig : kSignals)
    sigaddset(&set, sig);
}

void OnSignal(int sig)
{
  CProgressLine::EraseAfterSignal();
  const char *name = g_outputName.exchange(nullptr);
  if (name)
    unlink(name);
  // End the way the signal would have ended the process without a handler,
  // so that the caller sees the usual status.
  signal(sig, SIG_DFL);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, sig);
  pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
  raise(sig);
}

}

void Install()
{
  struct sigaction action;
  std::memset(&action, 0, sizeof(action));
  action.sa_handler = OnSignal;
  // A second signal waits while the first one cleans up.
  FillSignals(action.sa_mask);
  for (int sig : kSignals)
  {
    struct sigaction previous;
    if (sigaction(sig, nullptr, &previous) == 0 && previous.sa_handler == SIG_IGN)
      continue;
    sigaction(sig, &action, nullptr);
  }
  signal(SIGXFSZ, SIG_IGN);
}

CHold::CHold()
{
  sigset_t set;
  FillSignals(set);
  pthread_sigmask(SIG_BLOCK, &set, &previousMask);
}

CHold::~CHold()
{
  pthread_sigmask(SIG_SETMASK, &previousMask, nullptr);
}

void COutputRemoval::Register(const char *name)
{
  registered = name;
  g_outputName.store(name);
}

void COutputRemoval::Withdraw()
{
  if (!registered)
    return;
  const char *expected = registered;
  registered = nullptr;
  if (g_outputName.compare_exchange_strong(expected, nullptr))
    return;
  // A handler on another thread has taken the file and is about to end the
  // process: finishing normally now would report success for a removed file.
  for (;;)
    pause();
}

COutputRemoval::~COutputRemoval()
{
  Withdraw();
}

}
