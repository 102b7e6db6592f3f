#include "compress/lz/HashChain.h"

namespace NHashChain {

template <class P>
template <bool kReport>
UInt32 CMatchFinderHC<P>::Search(UInt32 *distances)
{
  CSearchFrame f;
  if (!BeginSearch(P::kMinBytes, f))
    return 0;

  UInt32 best = 0;
  UInt32 candidate = TakeHeads<P, kHash2Offset, kHash3Offset, kReport>(tables, f, distances, best);
  UInt32 *const chain = tables + kNumHeads;
  assert(cyclicPos < cyclicSize);
  chain[cyclicPos] = candidate;
  if (!kReport)
    return 0;

  distances[P::kMinBytes] = kNone;
  // The walk changes nothing, so it can end as soon as nothing can improve.
  const UInt32 cycPos = cyclicPos;
  const UInt32 cycSize = cyclicSize;
  for (UInt32 count = maxCandidates; best < f.lenLimit && candidate > f.lowest; )
  {
    // The next link and the candidate's bytes are both likely cache misses;
    // loading the link first lets the two overlap.
    const UInt32 delta = f.pos - candidate;
    // Candidates above the lowest usable position are still in the cycle.
    assert(delta > 0 && delta < cycSize);
    const UInt32 next = chain[SlotBehind(cycPos, delta, cycSize)];
    const Byte *const candidateBytes = f.base + candidate;
    // A candidate can only improve if it also matches at index best.
    if (candidateBytes[best] == f.cur[best])
    {
      const UInt32 len = ExtendMatchLen(candidateBytes, f.cur, 0, f.lenLimit);
      if (len > best)
      {
        const UInt32 d = delta - 1;
        do
          distances[++best] = d;
        while (best < len);
      }
    }
    if (--count == 0)
      break;
    candidate = next;
  }

  static_assert(P::kHasHash2, "every chain has a 2-byte head");
  return FinishDistances<P>(distances, best, f.lenLimit);
}

// Enters position pos, whose hashes are given, into the heads and its
// link slot.
template <class P>
BREVAR_FORCE_INLINE void EnterPosition(UInt32 *heads, UInt32 *linkSlot, UInt32 pos, UInt32 hMain,
    UInt32 h2, UInt32 h3)
{
  if (P::kHasHash2)
    heads[CMatchFinderHC<P>::kHash2Offset + h2] = pos;
  if (P::kHasHash3)
    heads[CMatchFinderHC<P>::kHash3Offset + h3] = pos;
  *linkSlot = heads[hMain];
  heads[hMain] = pos;
}

// The parsers skip most positions (all but the first of every match), so
// this loop is most of the finder's calls. It writes the tables exactly as
// DummyLongestMatch would, without a call per position and without the
// next-candidate prefetch, which only the position after the run needs.
// Where no refill, normalisation or end of input can come, the positions go
// through an inner loop on locals that hashes each position once (the hash
// made for the head prefetch two positions ahead is kept until it is due).
template <class P>
HRESULT CMatchFinderHC<P>::Skip(UInt32 num)
{
  UInt32 *const heads = tables;
  UInt32 *const chain = tables + kNumHeads;
  for (;;)
  {
    // Positions pos .. pos + run - 1 need no refill (Advance refills past
    // refillPos), no normalisation, and have the bytes for the prefetch
    // hash two ahead.
    UInt32 pos = curPos;
    UInt32 run = 0;
    if (fillPos - pos >= P::kMinBytes + 2 && pos < refillPos)
    {
      run = refillPos - pos;
      if (run > fillPos - pos - (P::kMinBytes + 1))
        run = fillPos - pos - (P::kMinBytes + 1);
      if (run > kMaxValForNormalize - 1 - pos)
        run = kMaxValForNormalize - 1 - pos;
      if (run > num)
        run = num;
    }
    if (run >= 2)
    {
      const Byte *cur = origin + pos;
      UInt32 cyc = cyclicPos;
      const UInt32 size = cyclicSize;
      UInt32 m0, a0 = 0, b0 = 0, m1, a1 = 0, b1 = 0;
      P::THash::Get(cur, m0, a0, b0);
      P::THash::Get(cur + 1, m1, a1, b1);
      for (UInt32 i = run; i != 0; i--)
      {
        UInt32 m2, a2 = 0, b2 = 0;
        P::THash::Get(cur + 2, m2, a2, b2);
        PrefetchForWrite(heads + m2);
        if (P::kHasHash3)
          PrefetchForWrite(heads + kHash3Offset + b2);
        EnterPosition<P>(heads, chain + cyc, pos, m0, a0, b0);
        pos++;
        cur++;
        if (++cyc == size)
          cyc = 0;
        m0 = m1; a0 = a1; b0 = b1;
        m1 = m2; a1 = a2; b1 = b2;
      }
      curPos = pos;
      cyclicPos = cyc;
      num -= run;
    }
    else
    {
      // One position the slow way: it may refill, normalise or be one of
      // the last few.
      const UInt32 avail = fillPos - pos;
      if (avail >= P::kMinBytes)
      {
        const Byte *const cur = origin + pos;
        UInt32 hMain, h2 = 0, h3 = 0;
        P::THash::Get(cur, hMain, h2, h3);
        if (avail > P::kMinBytes + 1)
          NLZHash::PrefetchHeads<typename P::THash, kHash3Offset, P::kHasHash3>(cur + 2, heads);
        EnterPosition<P>(heads, chain + cyclicPos, pos, hMain, h2, h3);
      }
      RINOK(CCyclicMatchFinder::MovePos());
      num--;
    }
    if (num == 0)
      break;
  }

  CSearchFrame f;
  if (BeginSearch(P::kMinBytes, f))
  {
    UInt32 hMain, h2 = 0, h3 = 0;
    P::THash::Get(f.cur, hMain, h2, h3);
    PrefetchCandidate(chain, 1, f, f.pos, cyclicPos, cyclicSize, heads[hMain]);
  }
  return S_OK;
}

template class CMatchFinderHC<CHC3Params>;
template class CMatchFinderHC<CHC4Params>;

}
