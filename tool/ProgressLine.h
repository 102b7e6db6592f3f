// One progress line on a terminal for long e and d runs: percentage when
// the total is known, bytes done, compression ratio so far and speed.
// It is fed by the coders' progress callback, which they call once per
// block, so its cost stays outside the coding loops; it redraws at most a
// few times a second and is erased before any final message is printed.
#ifndef BREVAR_TOOL_PROGRESSLINE_H
#define BREVAR_TOOL_PROGRESSLINE_H

#include <chrono>

#include "compress/ICoder.h"

class CProgressLine: public ICompressProgressInfo, public CMyUnknownImp
{
public:
  static const UInt64 kSizeUnknown = ~(UInt64)0;
  // Jobs at or below this many uncompressed bytes finish too soon to need a line.
  static const UInt64 kLargeJob = (UInt64)16 << 20;

  // fd: where the line goes (a terminal). encoding: the uncompressed side
  // is the coder's input (e) rather than its output (d). total: the
  // uncompressed size of the job, or kSizeUnknown; an unknown job gets its
  // line once it has passed largeJob bytes.
  CProgressLine(int fd, bool encoding, UInt64 total, UInt64 largeJob = kLargeJob,
      std::chrono::milliseconds interval = std::chrono::milliseconds(250));
  virtual ~CProgressLine();

  MY_UNKNOWN_IMP

  STDMETHOD(SetRatioInfo)(const UInt64 *inSize, const UInt64 *outSize) override;
  // Clears the line if one is shown; the cursor is left at its start.
  void Erase();
  // Clears whatever line is on screen, from a signal handler on any
  // thread: it only reads one atomic word and writes to the descriptor.
  static void EraseAfterSignal();

  // Whether a line belongs on this descriptor at all: only on a terminal,
  // so pipes, files and scripts see exactly the tool's own messages.
  static bool IsTerminal(int fd);

private:
  typedef std::chrono::steady_clock CClock;
  int fd;
  bool encoding;
  UInt64 total;
  UInt64 largeJob;
  CClock::duration interval;
  CClock::time_point start;
  CClock::time_point next;
  int shownWidth;  // characters of the line on screen, 0 when none

  void Draw(UInt64 uncompressed, UInt64 compressed, CClock::time_point now);
};

#endif
