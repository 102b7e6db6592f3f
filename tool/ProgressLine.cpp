#include "tool/ProgressLine.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <unistd.h>

#include "common/C_FileIO.h"

namespace {

// The line on screen, for a signal handler that must clear it: descriptor
// and width packed into one word, so that the handler reads both at once;
// 0 while no line is shown. Lines are at most 127 characters wide.
std::atomic<UInt32> g_lineOnScreen(0);
const int kWidthBits = 7;

UInt32 PackLine(int fd, int width)
{
  return ((UInt32)fd << kWidthBits) | (UInt32)width;
}

// Overwrites width characters with spaces and returns the cursor; only a
// stack buffer and write, so a signal handler may call it.
void Blank(int fd, int width)
{
  char line[130];
  int n = 0;
  line[n++] = '\r';
  for (int i = 0; i < width && n < (int)sizeof(line) - 1; i++)
    line[n++] = ' ';
  line[n++] = '\r';
  NC::NFile::NIO::WriteDescriptor(fd, line, (UInt32)n);
}

}

CProgressLine::CProgressLine(int fd, bool encoding, UInt64 total, UInt64 largeJob,
    std::chrono::milliseconds interval):
    fd(fd), encoding(encoding), total(total), largeJob(largeJob), interval(interval),
    start(CClock::now()), next(start + interval), shownWidth(0)
{
}

CProgressLine::~CProgressLine()
{
  Erase();
}

bool CProgressLine::IsTerminal(int fd)
{
  return isatty(fd) == 1;
}

STDMETHODIMP CProgressLine::SetRatioInfo(const UInt64 *inSize, const UInt64 *outSize)
{
  if (!inSize || !outSize)
    return S_OK;
  UInt64 uncompressed = encoding ? *inSize : *outSize;
  UInt64 compressed = encoding ? *outSize : *inSize;
  bool large = total != kSizeUnknown ? total > largeJob : uncompressed > largeJob;
  if (!large)
    return S_OK;
  CClock::time_point now = CClock::now();
  if (now < next)
    return S_OK;
  next = now + interval;
  Draw(uncompressed, compressed, now);
  return S_OK;
}

void CProgressLine::Draw(UInt64 uncompressed, UInt64 compressed, CClock::time_point now)
{
  const double kMiB = 1024.0 * 1024.0;
  char line[128];
  int n = 0;
  line[n++] = '\r';
  if (total != kSizeUnknown && total != 0)
  {
    UInt64 percent = uncompressed >= total ? 100 : uncompressed * 100 / total;
    n += std::snprintf(line + n, sizeof(line) - n, "%3u%% ", (unsigned)percent);
  }
  double seconds = std::chrono::duration<double>(now - start).count();
  double speed = seconds > 0 ? uncompressed / kMiB / seconds : 0;
  double ratio = uncompressed != 0 ? 100.0 * compressed / uncompressed : 0;
  n += std::snprintf(line + n, sizeof(line) - n, "%8.1f MiB  ratio %6.2f%%  %7.1f MiB/s",
      uncompressed / kMiB, ratio, speed);
  // Pad over the remains of a longer previous line.
  int width = n - 1;
  while (width < shownWidth && n < (int)sizeof(line) - 1)
  {
    line[n++] = ' ';
    width++;
  }
  // Recorded before it is drawn: a signal in between blanks a little more
  // than needed rather than leaving the line behind.
  g_lineOnScreen.store(PackLine(fd, width));
  NC::NFile::NIO::WriteDescriptor(fd, line, (UInt32)n);
  shownWidth = width;
}

void CProgressLine::Erase()
{
  if (shownWidth == 0)
    return;
  Blank(fd, shownWidth);
  g_lineOnScreen.store(0);
  shownWidth = 0;
}

void CProgressLine::EraseAfterSignal()
{
  UInt32 shown = g_lineOnScreen.exchange(0);
  if (shown != 0)
    Blank((int)(shown >> kWidthBits), (int)(shown & ((1 << kWidthBits) - 1)));
}
