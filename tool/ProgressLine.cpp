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
    _fd(fd), _encoding(encoding), _total(total), _largeJob(largeJob), _interval(interval),
    _start(CClock::now()), _next(_start + interval), _shownWidth(0)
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
  UInt64 uncompressed = _encoding ? *inSize : *outSize;
  UInt64 compressed = _encoding ? *outSize : *inSize;
  bool large = _total != kSizeUnknown ? _total > _largeJob : uncompressed > _largeJob;
  if (!large)
    return S_OK;
  CClock::time_point now = CClock::now();
  if (now < _next)
    return S_OK;
  _next = now + _interval;
  Draw(uncompressed, compressed, now);
  return S_OK;
}

void CProgressLine::Draw(UInt64 uncompressed, UInt64 compressed, CClock::time_point now)
{
  const double kMiB = 1024.0 * 1024.0;
  char line[128];
  int n = 0;
  line[n++] = '\r';
  if (_total != kSizeUnknown && _total != 0)
  {
    UInt64 percent = uncompressed >= _total ? 100 : uncompressed * 100 / _total;
    n += std::snprintf(line + n, sizeof(line) - n, "%3u%% ", (unsigned)percent);
  }
  double seconds = std::chrono::duration<double>(now - _start).count();
  double speed = seconds > 0 ? uncompressed / kMiB / seconds : 0;
  double ratio = uncompressed != 0 ? 100.0 * compressed / uncompressed : 0;
  n += std::snprintf(line + n, sizeof(line) - n, "%8.1f MiB  ratio %6.2f%%  %7.1f MiB/s",
      uncompressed / kMiB, ratio, speed);
  // Pad over the remains of a longer previous line.
  int width = n - 1;
  while (width < _shownWidth && n < (int)sizeof(line) - 1)
  {
    line[n++] = ' ';
    width++;
  }
  // Recorded before it is drawn: a signal in between blanks a little more
  // than needed rather than leaving the line behind.
  g_lineOnScreen.store(PackLine(_fd, width));
  NC::NFile::NIO::WriteDescriptor(_fd, line, (UInt32)n);
  _shownWidth = width;
}

void CProgressLine::Erase()
{
  if (_shownWidth == 0)
    return;
  Blank(_fd, _shownWidth);
  g_lineOnScreen.store(0);
  _shownWidth = 0;
}

void CProgressLine::EraseAfterSignal()
{
  UInt32 shown = g_lineOnScreen.exchange(0);
  if (shown != 0)
    Blank((int)(shown >> kWidthBits), (int)(shown & ((1 << kWidthBits) - 1)));
}
