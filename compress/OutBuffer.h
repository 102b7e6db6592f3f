// A block of memory between a byte-at-a-time writer and an output stream:
// the stream receives one Write per full block, the writer an inline store
// per byte.
#ifndef BREVAR_COMPRESS_OUTBUFFER_H
#define BREVAR_COMPRESS_OUTBUFFER_H

#include "common/IStream.h"
#include "common/MyUnknown.h"
#include "common/Types.h"

// Raised when a full block cannot be written during coding (a stream error,
// or E_FAIL for a short write); the encoder's Code returns the carried result.
class COutBufferException
{
public:
  HRESULT result;
  COutBufferException(HRESULT r): result(r) {}
};

class COutBuffer
{
  Byte *base;
  UInt32 fill;
  UInt32 capacity;
  CMyComPtr<ISequentialOutStream> sink;
  UInt64 doneBefore;
public:
  COutBuffer(): base(nullptr), fill(0), capacity(0), doneBefore(0) {}
  ~COutBuffer();
  COutBuffer(const COutBuffer &) = delete;
  COutBuffer &operator=(const COutBuffer &) = delete;

  bool Create(UInt32 size);
  void Free();
  void SetStream(ISequentialOutStream *stream) { sink = stream; }
  void ReleaseStream() { sink.Release(); }
  void Init() { fill = 0; doneBefore = 0; }
  // Hands the waiting bytes to the stream. On failure they stay in the block.
  HRESULT Flush();
  void WriteBlock();

  // Invariant: fill < capacity whenever PutByte returns.
  void PutByte(Byte b)
  {
    base[fill++] = b;
    if (fill == capacity)
      WriteBlock();
  }
  UInt64 BytesDone() const { return doneBefore + fill; }
};

#endif
