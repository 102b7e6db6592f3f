// The sliding input window under every match finder.
//
// One contiguous block holds the recent past of the input (the history that
// matches may point into), the current position and the bytes ahead of it.
// A position p is a byte count from the start of the input and lives at
// origin + p; origin may point before the block, since positions only grow
// while the block keeps just a suffix of the input. When the current address
// passes moveThreshold, the block is shifted down so that keepBehind bytes
// stay behind the current position; keepSpare makes that shift rare.
//
// Invariants:
//  - bytes from curPos - keepBehind (or the first byte read) up to
//    fillPos - 1 lie contiguously in the block, in order;
//  - while the input has not ended and curPos <= refillPos, at least
//    keepAhead bytes are readable from curPos on;
//  - after the end of input, refillPos = min(fillPos, moveThreshold - origin)
//    as of the read that met the end, so the advance keeps moving the block
//    when needed but never reads again.
#ifndef BREVAR_COMPRESS_LZ_LZINWINDOW_H
#define BREVAR_COMPRESS_LZ_LZINWINDOW_H

#include <cassert>
#include <cstring>

#include "common/IStream.h"
#include "compress/lz/MatchFinderCommon.h"

class CLZInWindow
{
public:
  Byte *blockStart;
  ISequentialInStream *inStream;   // borrowed for the duration of the coding
  UInt32 refillPos;
  bool inputEnded;
  Byte *moveThreshold;
  Byte *origin;
  UInt32 blockLength;
  UInt32 curPos;
  UInt32 keepBehind;
  UInt32 keepAhead;
  UInt32 keepSpare;
  UInt32 fillPos;

  CLZInWindow(): blockStart(nullptr), inStream(nullptr), refillPos(0),
      inputEnded(false), moveThreshold(nullptr), origin(nullptr), blockLength(0),
      curPos(0), keepBehind(0), keepAhead(0), keepSpare(0), fillPos(0) {}

  virtual void BeforeMoveBlock() {}
  virtual void AfterMoveBlock() {}
  virtual HRESULT ReadBlock();
  virtual ~CLZInWindow() { Free(); }

  bool Create(UInt32 keepBehindSize, UInt32 keepAheadSize, UInt32 keepSpareSize);
  void Free();
  HRESULT Init(ISequentialInStream *stream);
  void MoveBlock();

  // The first step of every match finder's MovePos.
  HRESULT Advance()
  {
    curPos++;
    if (curPos > refillPos)
    {
      if (origin + curPos > moveThreshold)
        MoveBlock();
      return ReadBlock();
    }
    return S_OK;
  }

  Byte GetIndexByte(Int32 index) const { return origin[(size_t)curPos + index]; }

  // Length of the match between the bytes from curPos + index on and those
  // distance + 1 bytes earlier, at most limit. Before the end of input the
  // caller keeps index + limit within keepAhead, so only the end clips.
  UInt32 GetMatchLen(Int32 index, UInt32 distance, UInt32 limit) const
  {
    if (inputEnded && curPos + index + limit > fillPos)
      limit = fillPos - (curPos + index);
    assert(curPos + index + limit <= fillPos);
    const Byte *p = origin + ((size_t)curPos + index);
    return ExtendMatchLen(p, p - ((size_t)distance + 1), 0, limit);
  }

  // Lowers every position by sub; the bytes stay where they are.
  void LowerPositions(UInt32 sub)
  {
    origin += sub;
    refillPos -= sub;
    curPos -= sub;
    fillPos -= sub;
  }

  UInt32 GetNumAvailableBytes() const
  {
    assert(curPos <= fillPos);
    return fillPos - curPos;
  }
  const Byte *GetPointerToCurrentPos() const { return origin + curPos; }
};

#endif
