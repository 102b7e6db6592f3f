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
  UInt32 TakeHeads(UInt32 *heads, const Byte *base, const Byte *cur, UInt32 pos,
      UInt32 lowest, UInt32 avail, UInt32 *distances, UInt32 &best) const
  {
    UInt32 hMain, h2 = 0, h3 = 0;
    P::THash::Get(cur, hMain, h2, h3);
    if (avail > P::kMinBytes + 1)
      NLZHash::PrefetchHeads<typename P::THash, kHash3Offset, P::kHasHash3>(cur + 2, heads);
    if (P::kHasHash2)
      TakeShortHead<kReport>(heads[kHash2Offset + h2], 2, base, cur, pos, lowest, distances, best);
    if (P::kHasHash3)
      TakeShortHead<kReport>(heads[kHash3Offset + h3], 3, base, cur, pos, lowest, distances, best);
    const UInt32 c = heads[hMain];
    heads[hMain] = pos;
    PrefetchNextCandidate<P>(heads, base, cur, pos, lowest, avail);
    return c;
  }

  // Asks the cache for the first candidate the next position's search will
  // meet, its bytes and its links: a search is a chain of dependent misses,
  // and this takes the first one out of it. The head entry was asked for by
  // the previous position's TakeHeads, so it has usually arrived. Only a
  // hint: if the current position replaces that head, the lines are wasted.
  // Always inlined for the reason given at NLZHash::PrefetchHeads.
  template <class P>
#if defined(__GNUC__)
  __attribute__((always_inline))
#endif
  void PrefetchNextCandidate(const UInt32 *heads, const Byte *base, const Byte *cur,
      UInt32 pos, UInt32 lowest, UInt32 avail) const
  {
#if defined(__GNUC__)
    if (avail <= P::kMinBytes)
      return;
    UInt32 hMain, h2 = 0, h3 = 0;
    P::THash::Get(cur + 1, hMain, h2, h3);
    const UInt32 c = heads[hMain];
    if (c <= lowest)
      return;
    // The next position's slot is cyclicPos + 1, which is cyclicSize when it
    // wraps to 0; either way this lands on the candidate's slot.
    const UInt32 delta = pos + 1 - c;
    const UInt32 next = cyclicPos + 1;
    const UInt32 slot = delta <= next ? next - delta : next - delta + cyclicSize;
    __builtin_prefetch(base + c);
    __builtin_prefetch(heads + numHeads + (size_t)slot * linksPerSlot);
#else
    (void)heads; (void)base; (void)cur; (void)pos; (void)lowest; (void)avail;
#endif
  }
};

#endif
