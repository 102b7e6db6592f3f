/*
 * Allocates the block and empties it into the sink, passing a failure back from Flush as a result
 * and from WriteBlock, which PutByte calls, as an exception.
 */
#include "compress/OutBuffer.h"

#include "common/Alloc.h"

COutBuffer::~COutBuffer()
{
  Free();
}

bool COutBuffer::Create(UInt32 size)
{
  return ResizeBigBlock(base, capacity, size);
}

void COutBuffer::Free()
{
  BigFree(base);
  base = nullptr;
}

HRESULT COutBuffer::Flush()
{
  if (fill == 0)
    return S_OK;
  UInt32 count = 0;
  RINOK(sink->Write(base, fill, &count));
  if (count != fill)
    return E_FAIL;
  fill = 0;
  // Moving count from fill to doneBefore leaves BytesDone unchanged.
  doneBefore += count;
  return S_OK;
}

void COutBuffer::WriteBlock()
{
  HRESULT result = Flush();
  if (result != S_OK)
    throw COutBufferException(result);
}
