// What the binary-tree and hash-chain families share: one allocation of
// head tables followed by a cyclic array of links (one or two per slot),
// its sizing, clearing and normalisation, and the per-position advance.
// A member adds only its searches.
//
// Every head and link holds a position or 0 for "none"; positions start at
// 1 (Init shifts them) so 0 never names one. Slot s of the link array
// belongs to the position at distance (cyclicPos - s) mod cyclicSize, so a
// link to a position cyclicSize or more behind is stale. Positions run up to
// 0x7FFFFFFF; then Normalize lowers every entry and the window's positions
// by the same amount, so the current position becomes cyclicSize and every
// position within reach keeps its distance.
#ifndef BREVAR_COMPRESS_LZ_CYCLICMATCHFINDER_H
#define BREVAR_COMPRESS_LZ_CYCLICMATCHFINDER_H

#include "compress/lz/MatchFinderCommon.h"

class CCyclicMatchFinder:
  public IMatchFinder,
  public IMatchFinderSetCallback,
  public CLZInWindow,
  public CMyUnknownImp
{
public:
  static const UInt32 kMaxValForNormalize = 0x7FFFFFFF;
  static const UInt32 kNone = 0xFFFFFFFF;  // "no match" in a distances entry

  UInt32 cyclicPos;
  UInt32 cyclicSize;     // maxDistance + 1
  UInt32 maxMatchLen;
  UInt32 *tables;        // heads, then linksPerSlot entries per slot
  UInt32 maxCandidates;  // most candidates compared per search
  IMatchFinderCallback *moveCallback;
  const UInt32 numHeads;
  const UInt32 linksPerSlot;

  CCyclicMatchFinder(UInt32 numHeadEntries, UInt32 numLinksPerSlot, UInt32 numCandidates):
      cyclicPos(0), cyclicSize(0), maxMatchLen(0), tables(nullptr),
      maxCandidates(numCandidates), moveCallback(nullptr),
      numHeads(numHeadEntries), linksPerSlot(numLinksPerSlot) {}
  virtual ~CCyclicMatchFinder();

  MY_MATCH_FINDER_COMMON

  STDMETHOD(Init)(ISequentialInStream *stream) override;
  STDMETHOD(Create)(UInt32 maxDistance, UInt32 extraBefore,
      UInt32 maxLen, UInt32 extraAfter) override;

  STDMETHOD(MovePos)() override
  {
    if (++cyclicPos == cyclicSize)
      cyclicPos = 0;
    RINOK(Advance());
    if (curPos == kMaxValForNormalize)
      Normalize();
    return S_OK;
  }

  void FreeThisClassMemory();
  void FreeMemory();
  void Normalize();

  // Lowest position a candidate must exceed to lie within maxDistance.
  UInt32 LowestUsable() const { return curPos > cyclicSize ? curPos - cyclicSize : 0; }
};

#endif
