// The decoder's circular output window: the most recent window-size bytes,
// kept for match copies and handed to the output stream in blocks whenever
// the window fills and at the end.
#ifndef BREVAR_COMPRESS_LZOUTWINDOW_H
#define BREVAR_COMPRESS_LZOUTWINDOW_H

#include <cassert>

#include "common/IStream.h"
#include "common/MyUnknown.h"
#include "common/Types.h"

// Raised when the window cannot hand its bytes to the stream.
class CLZOutWindowException
{
public:
  HRESULT result;
  CLZOutWindowException(HRESULT r): result(r) {}
};

class CLZOutWindow
{
  Byte *buffer;
  UInt32 pos;         // where the next byte goes; a full window is flushed at once
  UInt32 windowSize;
  UInt32 streamPos;   // first byte not yet handed to the stream
  CMyComPtr<ISequentialOutStream> stream;
public:
  CLZOutWindow(): buffer(nullptr), pos(0), windowSize(0), streamPos(0) {}
  ~CLZOutWindow();
  CLZOutWindow(const CLZOutWindow &) = delete;
  CLZOutWindow &operator=(const CLZOutWindow &) = delete;

  // A new buffer starts zeroed, so that no damaged stream can ever copy out
  // memory it did not write. Zeroed pages come from the system on first use,
  // so a window announced far larger than the data costs nothing up front.
  bool Create(UInt32 size);
  void Free();
  void SetStream(ISequentialOutStream *outStream) { stream = outStream; }
  void ReleaseStream() { stream.Release(); }
  void Init(bool solid)
  {
    if (!solid)
      pos = streamPos = 0;
  }
  HRESULT Flush();
  void FlushWithCheck()
  {
    HRESULT result = Flush();
    if (result != S_OK)
      throw CLZOutWindowException(result);
  }

  void AppendByte(Byte b)
  {
    assert(pos < windowSize);
    buffer[pos++] = b;
    if (pos == windowSize)
      FlushWithCheck();
  }
  Byte ByteAtDistance(UInt32 distance) const
  {
    assert(distance < windowSize);
    UInt32 index = pos - distance - 1;
    if (index >= windowSize)
      index += windowSize;
    return buffer[index];
  }

  // Bulk access for the decoder loop, which writes buffer[pos..limit) itself
  // (never past the end of the window) and then moves pos with Commit.
  Byte *Buffer() const { return buffer; }
  UInt32 Pos() const { return pos; }
  UInt32 Size() const { return windowSize; }
  void Commit(UInt32 newPos)
  {
    assert(pos <= newPos && newPos <= windowSize);
    pos = newPos;
    if (pos == windowSize)
      FlushWithCheck();
  }
};

#endif
