#include "tool/ProgressLine.h"

#include <cstdio>
#include <cstring>
#include <unistd.h>

#include "common/C_FileIO.h"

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
  NC::NFile::NIO::WriteDescriptor(_fd, line, (UInt32)n);
  _shownWidth = width;
}

void CProgressLine::Erase()
{
  if (_shownWidth == 0)
    return;
  char line[130];
  int n = 0;
  line[n++] = '\r';
  for (int i = 0; i < _shownWidth && n < (int)sizeof(line) - 1; i++)
    line[n++] = ' ';
  line[n++] = '\r';
  NC::NFile::NIO::WriteDescriptor(_fd, line, (UInt32)n);
  _shownWidth = 0;
}
