// A block of memory between a byte-at-a-time reader and an input stream:
// the stream sees one large ReadPart per block, the reader an inline
// compare-and-load per byte.
#ifndef BREVAR_COMPRESS_INBUFFER_H
#define BREVAR_COMPRESS_INBUFFER_H

#include "common/IStream.h"
#include "common/MyUnknown.h"
#include "common/Types.h"

// Raised by the block refill when the stream reports an error; the coders'
// Code operations turn it back into the carried result.
class CInBufferException
{
public:
  HRESULT result;
  CInBufferException(HRESULT r): result(r) {}
};

class CInBuffer
{
  UInt64 doneBefore;
  Byte *base;
  UInt32 capacity;
  const Byte *cursor;
  const Byte *limit;
  CMyComPtr<ISequentialInStream> source;
  bool finished;

  Byte TakeByteFromNewBlock();
public:
  CInBuffer();
  ~CInBuffer();
  CInBuffer(const CInBuffer &) = delete;
  CInBuffer &operator=(const CInBuffer &) = delete;

  bool Create(UInt32 size);
  void Free();
  void SetStream(ISequentialInStream *stream) { source = stream; }
  void ReleaseStream() { source.Release(); }
  void Init();
  // Refills the block; false once the stream has reported its end.
  bool ReadBlock();

  // Past the end of the stream every byte reads as 0xFF and Finished() is
  // true; the stream is asked only once after it reported 0 bytes.
  Byte TakeByte()
  {
    if (cursor < limit)
      return *cursor++;
    return TakeByteFromNewBlock();
  }
  UInt64 BytesDone() const { return doneBefore + (UInt64)(cursor - base); }
  // For a reader that takes bytes straight from the block, without a test
  // per byte, and then says how far it got.
  const Byte *Cursor() const { return cursor; }
  const Byte *Limit() const { return limit; }
  void SetCursor(const Byte *p) { cursor = p; }
  bool Finished() const { return finished; }
  // True when neither the block nor the stream holds another byte; asks the
  // stream once more if the block is used up.
  bool AtStreamEnd() { return cursor == limit && !ReadBlock(); }
};

#endif
