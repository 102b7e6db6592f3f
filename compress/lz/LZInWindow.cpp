/*
 * Fills one block from the input stream and slides it along. Create sizes the block, Init restarts
 * the positions and does the first read, and afterwards Advance calls MoveBlock, when due, before
 * ReadBlock, so that the read finds room.
 */
#include "compress/lz/LZInWindow.h"

#include <cstring>

#include "common/Alloc.h"

void CLZInWindow::Free()
{
  BigFree(blockStart);
  blockStart = nullptr;
}

bool CLZInWindow::Create(UInt32 keepBehindSize, UInt32 keepAheadSize, UInt32 keepSpareSize)
{
  keepBehind = keepBehindSize;
  keepAhead = keepAheadSize;
  keepSpare = keepSpareSize;
  UInt32 total = keepBehind + keepAhead + keepSpare;
  if (blockStart == nullptr || blockLength != total)
  {
    Free();
    blockLength = total;
    blockStart = (Byte *)BigAlloc(blockLength);
  }
  // Set even when the block is reused, since an equal total can hide a different keepAhead.
  moveThreshold = blockStart + blockLength - keepAhead;
  return blockStart != nullptr;
}

HRESULT CLZInWindow::Init(ISequentialInStream *stream)
{
  inStream = stream;
  curPos = 0;
  origin = blockStart;
  fillPos = 0;
  inputEnded = false;
  return ReadBlock();
}

HRESULT CLZInWindow::ReadBlock()
{
  if (inputEnded)
    return S_OK;
  for (;;)
  {
    Byte *fillAddress = origin + fillPos;
    UInt32 room = (UInt32)((blockStart + blockLength) - fillAddress);
    // A read into no room would return 0 bytes and pass for the end of input.
    if (room == 0)
      return S_OK;
    UInt32 processed = 0;
    RINOK(inStream->ReadPart(fillAddress, room, &processed));
    assert(processed <= room);
    if (processed == 0)
    {
      inputEnded = true;
      // Past moveThreshold the advance must still see curPos > refillPos
      // so that it moves the block before the history runs off its end.
      if (fillAddress > moveThreshold)
        refillPos = (UInt32)(moveThreshold - origin);
      else
        refillPos = fillPos;
      return S_OK;
    }
    fillPos += processed;
    assert(origin + fillPos <= blockStart + blockLength);
    if (fillPos >= curPos + keepAhead)
    {
      // With fillPos 1000 and keepAhead 300 this is 700: position 700 still has 300 bytes, and the
      // step to 701 reads again.
      refillPos = fillPos - keepAhead;
      return S_OK;
    }
  }
}

void CLZInWindow::MoveBlock()
{
  BeforeMoveBlock();
  size_t offset = (size_t)((origin + curPos - keepBehind) - blockStart);
  size_t numBytes = (size_t)((origin + fillPos) - (blockStart + offset));
  memmove(blockStart, blockStart + offset, numBytes);
  // Cancels the shift, so curPos and fillPos stay unchanged and still address the same bytes.
  origin -= offset;
  AfterMoveBlock();
}
