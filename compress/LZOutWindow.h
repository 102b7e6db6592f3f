// The decoder's circular output window: the most recent window-size bytes,
// kept for match copies and handed to the output stream in blocks whenever
// the window fills and at the end.
#ifndef BREVAR_COMPRESS_LZOUTWINDOW_H
#define BREVAR_COMPRESS_LZOUTWINDOW_H

#include "common/IStream.h"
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
  Byte *_buffer;
  UInt32 _pos;         // where the next byte goes; a full window is flushed at once
  UInt32 _windowSize;
  UInt32 _streamPos;   // first byte not yet handed to the stream
  ISequentialOutStream *_stream;
public:
  CLZOutWindow(): _buffer(nullptr), _pos(0), _windowSize(0), _streamPos(0), _stream(nullptr) {}
  ~CLZOutWindow();
  CLZOutWindow(const CLZOutWindow &) = delete;
  CLZOutWindow &operator=(const CLZOutWindow &) = delete;

  // A new buffer starts zeroed, so that no damaged stream can ever copy out
  // memory it did not write. Zeroed pages come from the system on first use,
  // so a window announced far larger than the data costs nothing up front.
  bool Create(UInt32 windowSize);
  void Free();
  void SetStream(ISequentialOutStream *stream);
  void ReleaseStream();
  void Init(bool solid)
  {
    if (!solid)
      _pos = _streamPos = 0;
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
    _buffer[_pos++] = b;
    if (_pos == _windowSize)
      FlushWithCheck();
  }
  Byte ByteAtDistance(UInt32 distance) const
  {
    UInt32 index = _pos - distance - 1;
    if (index >= _windowSize)
      index += _windowSize;
    return _buffer[index];
  }

  // Bulk access for the decoder loop, which writes buffer[pos..limit) itself
  // (never past the end of the window) and then moves pos with Commit.
  Byte *Buffer() const { return _buffer; }
  UInt32 Pos() const { return _pos; }
  UInt32 Size() const { return _windowSize; }
  void Commit(UInt32 newPos)
  {
    _pos = newPos;
    if (_pos == _windowSize)
      FlushWithCheck();
  }
};

#endif
