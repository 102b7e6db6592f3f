#include "compress/lz/HashChain.h"

namespace NHashChain {

template <class P>
template <bool kReport>
UInt32 CMatchFinderHC<P>::Search(UInt32 *distances)
{
  const UInt32 avail = fillPos - curPos;
  if (avail < P::kMinBytes)
    return 0;  // only at the very end of the input; nothing is recorded
  UInt32 lenLimit = avail;
  if (lenLimit > maxMatchLen)
    lenLimit = maxMatchLen;
  const UInt32 pos = curPos;
  const UInt32 lowest = LowestUsable();
  const Byte *const base = origin;
  const Byte *const cur = base + pos;
  UInt32 *const heads = tables;

  UInt32 best = 0;
  UInt32 c = TakeHeads<P, kHash2Offset, kHash3Offset, kReport>(
      heads, base, cur, pos, lowest, avail, distances, best);
  UInt32 *const chain = tables + kNumHeads;
  chain[cyclicPos] = c;
  if (!kReport)
    return 0;

  distances[P::kMinBytes] = kNone;
  // The walk changes nothing, so it can end as soon as nothing can improve.
  const UInt32 cycPos = cyclicPos;
  const UInt32 cycSize = cyclicSize;
  for (UInt32 count = maxCandidates; best < lenLimit && c > lowest; )
  {
    // The next link and the candidate's bytes are both likely cache misses;
    // loading the link first lets the two overlap.
    const UInt32 delta = pos - c;
    const UInt32 next = chain[delta <= cycPos ? cycPos - delta : cycPos - delta + cycSize];
    const Byte *const pb = base + c;
    // A candidate can only improve if it also matches at index best.
    if (pb[best] == cur[best])
    {
      const UInt32 len = ExtendMatchLen(pb, cur, 0, lenLimit);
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

  // Unsigned minimum: kNone loses to any distance, and a match of L + 1
  // bytes is also one of L bytes.
  if (P::kHasHash3 && distances[3] > distances[4])
    distances[3] = distances[4];
  if (distances[2] > distances[3])
    distances[2] = distances[3];
  // Never beyond the limit, even when a short head matched more (see the
  // binary trees).
  if (best > lenLimit)
    best = lenLimit;
  return best;
}

template class CMatchFinderHC<CHC3Params>;
template class CMatchFinderHC<CHC4Params>;

}
