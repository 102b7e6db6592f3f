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
  UInt32 c = TakeHeads<P, kHash2Offset, kHash3Offset, kReport>(tables, f, distances, best);
  UInt32 *const chain = tables + kNumHeads;
  chain[cyclicPos] = c;
  if (!kReport)
    return 0;

  distances[P::kMinBytes] = kNone;
  // The walk changes nothing, so it can end as soon as nothing can improve.
  const UInt32 cycPos = cyclicPos;
  const UInt32 cycSize = cyclicSize;
  for (UInt32 count = maxCandidates; best < f.lenLimit && c > f.lowest; )
  {
    // The next link and the candidate's bytes are both likely cache misses;
    // loading the link first lets the two overlap.
    const UInt32 delta = f.pos - c;
    const UInt32 next = chain[SlotBehind(cycPos, delta, cycSize)];
    const Byte *const pb = f.base + c;
    // A candidate can only improve if it also matches at index best.
    if (pb[best] == f.cur[best])
    {
      const UInt32 len = ExtendMatchLen(pb, f.cur, 0, f.lenLimit);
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
    c = next;
  }

  static_assert(P::kHasHash2, "every chain has a 2-byte head");
  return FinishDistances<P>(distances, best, f.lenLimit);
}

template class CMatchFinderHC<CHC3Params>;
template class CMatchFinderHC<CHC4Params>;

}
