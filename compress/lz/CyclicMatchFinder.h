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

#include "compress/lz/LZHash.h"
#include "compress/lz/LZInWindow.h"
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
  CMyComPtr<IMatchFinderCallback> moveCallback;
  const UInt32 numHeads;
  const UInt32 linksPerSlot;

  CCyclicMatchFinder(UInt32 numHeadEntries, UInt32 numLinksPerSlot, UInt32 numCandidates):
      cyclicPos(0), cyclicSize(0), maxMatchLen(0), tables(nullptr),
      maxCandidates(numCandidates),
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

  // What a tree or chain search works with: the bytes it may compare (at
  // most maxMatchLen), the current position and its bytes, and the lowest
  // position a candidate must exceed.
  struct CSearchFrame
  {
    UInt32 avail;
    UInt32 lenLimit;
    UInt32 pos;
    UInt32 lowest;
    const Byte *base;
    const Byte *cur;
  };

  // The beginning of every search; false when fewer than minBytes remain,
  // which happens only at the very end of the input (nothing is recorded).
  BREVAR_FORCE_INLINE bool BeginSearch(UInt32 minBytes, CSearchFrame &f) const
  {
    f.avail = fillPos - curPos;
    if (f.avail < minBytes)
      return false;
    f.lenLimit = f.avail < maxMatchLen ? f.avail : maxMatchLen;
    f.pos = curPos;
    f.lowest = LowestUsable();
    f.base = origin;
    f.cur = origin + curPos;
    return true;
  }

  // The link slot of the position delta behind the one whose slot is from.
  static BREVAR_FORCE_INLINE UInt32 SlotBehind(UInt32 from, UInt32 delta, UInt32 size)
  {
    return delta <= from ? from - delta : from - delta + size;
  }

  // Asks the cache for a candidate's first bytes and its links, as seen from
  // position pos with link slot cycPos, in a table of linksPer links per
  // slot; one too old to be walked to is left alone.
  static BREVAR_FORCE_INLINE void PrefetchCandidate(const UInt32 *links, UInt32 linksPer,
      const CSearchFrame &f, UInt32 pos, UInt32 cycPos, UInt32 cycSize, UInt32 candidate)
  {
    if (candidate <= f.lowest)
      return;
    Prefetch(f.base + candidate);
    Prefetch(links + (size_t)SlotBehind(cycPos, pos - candidate, cycSize) * linksPer);
  }

  // The end of every search that reports: the short heads' entries become
  // the nearest of their own and the longer lengths' distances (an unsigned
  // minimum: kNone loses to any distance, and a match of L + 1 bytes is also
  // one of L bytes), and the result is cut to the limit. A short head
  // reports its full 2 or 3 bytes even under a smaller limit, but the caller
  // takes a result equal to its limit as "extend me at distances[limit]", so
  // a longer result would have it code bytes the recorded distance does not
  // hold.
  template <class P>
  static BREVAR_FORCE_INLINE UInt32 FinishDistances(UInt32 *distances, UInt32 best, UInt32 lenLimit)
  {
    if (P::kHasHash3 && distances[3] > distances[4])
      distances[3] = distances[4];
    if (P::kHasHash2 && distances[2] > distances[3])
      distances[2] = distances[3];
    return best > lenLimit ? lenLimit : best;
  }

  // One short-match head of `len` bytes: the current position becomes its
  // newest entry, and the previous one is reported when within reach.
  template <bool kReport>
  static void TakeShortHead(UInt32 &head, UInt32 len, const Byte *base, const Byte *cur,
      UInt32 pos, UInt32 lowest, UInt32 *distances, UInt32 &best)
  {
    const UInt32 c = head;
    head = pos;
    if (kReport)
    {
      distances[len] = kNone;
      if (c > lowest && base[c] == cur[0])
      {
        distances[len] = pos - c - 1;
        best = len;
      }
    }
  }

  // The opening of every tree and chain search: hash the first bytes, make
  // the current position the newest entry of each head, report the nearest
  // 2- and 3-byte matches the short heads name (raising `best`), and return
  // the main head's previous entry, where the member's own walk starts.
  // Same short-head index and same first byte means the same two (or three)
  // bytes (see LZHash.h), so one byte comparison confirms a short match.
  // It also asks the cache for what the next positions will read.
  template <class P, UInt32 kHash2Offset, UInt32 kHash3Offset, bool kReport>
  BREVAR_FORCE_INLINE UInt32 TakeHeads(UInt32 *heads, const CSearchFrame &f,
      UInt32 *distances, UInt32 &best) const
  {
    UInt32 hMain, h2 = 0, h3 = 0;
    P::THash::Get(f.cur, hMain, h2, h3);
    if (f.avail > P::kMinBytes + 1)
      NLZHash::PrefetchHeads<typename P::THash, kHash3Offset, P::kHasHash3>(f.cur + 2, heads);
    if (P::kHasHash2)
      TakeShortHead<kReport>(heads[kHash2Offset + h2], 2, f.base, f.cur, f.pos, f.lowest, distances, best);
    if (P::kHasHash3)
      TakeShortHead<kReport>(heads[kHash3Offset + h3], 3, f.base, f.cur, f.pos, f.lowest, distances, best);
    const UInt32 c = heads[hMain];
    heads[hMain] = f.pos;
    PrefetchNextCandidate<P>(heads, f);
    return c;
  }

  // Asks the cache for the first candidate the next position's search will
  // meet, its bytes and its links: a search is a chain of dependent misses,
  // and this takes the first one out of it. The head entry was asked for by
  // the previous position's TakeHeads, so it has usually arrived. Only a
  // hint: if the current position replaces that head, the lines are wasted.
  // Always inlined for the reason given at NLZHash::PrefetchHeads.
  template <class P>
  BREVAR_FORCE_INLINE void PrefetchNextCandidate(const UInt32 *heads, const CSearchFrame &f) const
  {
    if (f.avail <= P::kMinBytes)
      return;
    UInt32 hMain, h2 = 0, h3 = 0;
    P::THash::Get(f.cur + 1, hMain, h2, h3);
    // The next position's slot is cyclicPos + 1, which is cyclicSize when it
    // wraps to 0; either way this lands on the candidate's slot.
    PrefetchCandidate(heads + numHeads, linksPerSlot, f, f.pos + 1, cyclicPos + 1, cyclicSize,
        heads[hMain]);
  }
};

#endif
