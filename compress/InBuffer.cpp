/*
 * Bytes pass from source into base and out through cursor, up to limit; an empty read sets
 * finished, which stops further reads until Init.
 */
#include "compress/InBuffer.h"

#include "common/Alloc.h"

CInBuffer::CInBuffer():
    doneBefore(0), base(nullptr), capacity(0), cursor(nullptr), limit(nullptr),
    finished(false)
{}

CInBuffer::~CInBuffer()
{
  Free();
}

bool CInBuffer::Create(UInt32 size)
{
  const Byte *const old = base;
  const bool ok = ResizeBigBlock(base, capacity, size);
  // A new block makes the old cursor and limit invalid, so the buffer restarts empty.
  if (base != old)
    cursor = limit = base;
  return ok;
}

void CInBuffer::Free()
{
  BigFree(base);
  base = nullptr;
  cursor = limit = nullptr;
}

void CInBuffer::Init()
{
  doneBefore = 0;
  cursor = limit = base;
  finished = false;
}

bool CInBuffer::ReadBlock()
{
  if (finished)
    return false;
  // Counts the used bytes before cursor is reset, or BytesDone would lose them.
  doneBefore += (UInt64)(cursor - base);
  cursor = limit = base;
  UInt32 count = 0;
  HRESULT result = source->ReadPart(base, capacity, &count);
  if (result != S_OK)
    throw CInBufferException(result);
  limit = base + count;
  finished = (count == 0);
  return count != 0;
}

Byte CInBuffer::TakeByteFromNewBlock()
{
  if (!ReadBlock())
    return 0xFF;
  return *cursor++;
}
