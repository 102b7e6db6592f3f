// Byte transfers between a stream operation and a fixed memory block, shared
// by every memory-backed stream: the amount is clipped to what the block
// still holds (or has room for), and the position advances by what moved.
#ifndef BREVAR_COMMON_MEMORYSTREAMS_H
#define BREVAR_COMMON_MEMORYSTREAMS_H

#include <cstring>

#include "common/IStream.h"
#include "common/MyUnknown.h"
#include "common/Types.h"

// Reads up to `size` bytes from block[position..blockSize); returns the count.
inline UInt32 ReadFromMemory(const Byte *block, UInt32 blockSize, UInt32 &position,
    void *dest, UInt32 size, UInt32 *processedSize)
{
  const UInt32 remaining = blockSize - position;
  if (size > remaining)
    size = remaining;
  if (size != 0)
    std::memcpy(dest, block + position, size);
  position += size;
  if (processedSize)
    *processedSize = size;
  return size;
}

// Writes up to `size` bytes into block[position..blockSize); returns the
// count, which is below `size` when the block is full.
inline UInt32 WriteToMemory(Byte *block, UInt32 blockSize, UInt32 &position,
    const void *src, UInt32 size, UInt32 *processedSize)
{
  UInt32 n = blockSize - position;
  if (n > size)
    n = size;
  if (n != 0)
    std::memcpy(block + position, src, n);
  position += n;
  if (processedSize)
    *processedSize = n;
  return n;
}

// Reads a caller-owned block: the encoder's input in the in-memory mode and
// in the benchmark.
class CMemoryInStream: public ISequentialInStream, public CMyUnknownImp
{
  const Byte *data = nullptr;
  UInt32 size = 0;
  UInt32 position = 0;
public:
  MY_UNKNOWN_IMP
  virtual ~CMemoryInStream() {}
  void Init(const Byte *d, UInt32 s) { data = d; size = s; position = 0; }
  STDMETHOD(Read)(void *d, UInt32 s, UInt32 *processedSize) override
  {
    ReadFromMemory(data, size, position, d, s, processedSize);
    return S_OK;
  }
  STDMETHOD(ReadPart)(void *d, UInt32 s, UInt32 *processedSize) override
    { return Read(d, s, processedSize); }
};

#endif
