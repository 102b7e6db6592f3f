#include "compress/LZOutWindow.h"

#include "common/Alloc.h"

CLZOutWindow::~CLZOutWindow()
{
  Free();
}

bool CLZOutWindow::Create(UInt32 size)
{
  if (size == 0)
    size = 1;
  if (buffer != nullptr && windowSize == size)
    return true;
  pos = streamPos = 0;
  Free();
  windowSize = size;
  // Far match sources are read at random over the whole window: it goes
  // where huge pages are offered.
  buffer = (Byte *)ZeroedBigAlloc(size);
  return buffer != nullptr;
}

void CLZOutWindow::Free()
{
  ZeroedBigFree(buffer, windowSize);
  buffer = nullptr;
}

HRESULT CLZOutWindow::Flush()
{
  assert(streamPos <= pos && pos <= windowSize);
  UInt32 size = pos - streamPos;
  if (size != 0 && stream)
  {
    UInt32 processed = 0;
    RINOK(stream->Write(buffer + streamPos, size, &processed));
    if (processed != size)
      return E_FAIL;
  }
  if (pos == windowSize)
    pos = 0;
  streamPos = pos;
  return S_OK;
}
