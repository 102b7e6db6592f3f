// What an interrupted e or d run leaves behind. SIGINT, SIGTERM, SIGHUP and
// SIGPIPE erase the progress line, remove the file the run is writing when
// it is a regular file of its own (the temporary file beside the output, or
// the output itself where it had to be written in place; never a device, a
// pipe or standard output), and end the process with the signal's usual
// status, so that no partial file remains that looks whole.
//
// The handler may run on any thread of the process: it touches only atomic
// words and async-signal-safe calls, and the driver's own way out agrees
// with it through one atomic exchange on the name of the output.
#ifndef BREVAR_TOOL_INTERRUPT_H
#define BREVAR_TOOL_INTERRUPT_H

#include <csignal>

namespace NInterrupt {

// Installs the handler for the four signals, except for any that the
// process was started with ignored (nohup, a background job). A file-size
// limit then fails the write that passes it, which the run reports, instead
// of killing the process with its temporary file left behind.
void Install();

// Holds the four signals back in the calling thread while it lives, so that
// creating the output and registering it leave no gap in which a signal
// would strand the file. Any signal that arrived meanwhile is handled when
// it ends.
class CHold
{
  sigset_t previousMask;

public:
  CHold();
  ~CHold();
  CHold(const CHold &) = delete;
  CHold &operator=(const CHold &) = delete;
};

// Removes the named file if a signal ends the run while it is registered.
// name must stay valid for as long. When this ends, by a normal return or an
// exception, the file stays, whatever it holds, unless the owner removed it.
class COutputRemoval
{
  const char *registered;

public:
  COutputRemoval(): registered(nullptr) {}
  ~COutputRemoval();
  COutputRemoval(const COutputRemoval &) = delete;
  COutputRemoval &operator=(const COutputRemoval &) = delete;

  void Register(const char *name);
  // Takes the file back from the handler, so that the caller decides its
  // fate. Does not return when a handler has already taken it: the process
  // is about to end with the signal's status.
  void Withdraw();
};

}

#endif
