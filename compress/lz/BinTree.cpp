#include "compress/lz/BinTree.h"

namespace NBinTree {

template <class P>
template <int kMode>
UInt32 CMatchFinderBinTree<P>::Search(UInt32 *distances, UInt32 *runs, UInt32 *numRuns)
{
  constexpr bool kReport = kMode != kSkip;
  UInt32 runWords = 0;
  if (kMode == kRuns)
    *numRuns = 0;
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
  if (kReport)
    distances[P::kDirectBytes != 0 ? P::kDirectBytes : 4] = kNone;

  UInt32 *const son = tables + kNumHeads;
  UInt32 *ptrSmaller = son + ((size_t)cyclicPos << 1);
  UInt32 *ptrLarger = ptrSmaller + 1;

  if (P::kDirectBytes != 0 && lenLimit <= P::kDirectBytes)
  {
    // The head is exact on more bytes than the limit: the newest position
    // is the match, and the tree under it is not needed any more.
    if (kReport && c > lowest)
    {
      UInt32 d = pos - c - 1;
      while (best < P::kDirectBytes)
        distances[++best] = d;
    }
    *ptrSmaller = *ptrLarger = 0;
  }
  else
  {
    const UInt32 cycPos = cyclicPos;
    const UInt32 cycSize = cyclicSize;
    UInt32 len0 = P::kDirectBytes, len1 = P::kDirectBytes;
    UInt32 count = maxCandidates;
    for (;;)
    {
      if (c <= lowest || count-- == 0)
      {
        *ptrSmaller = *ptrLarger = 0;
        break;
      }
      const UInt32 delta = pos - c;
      UInt32 *const pair = son + ((size_t)(delta <= cycPos ? cycPos - delta : cycPos - delta + cycSize) << 1);
      // The candidate's links and its bytes are usually both cache misses.
      // Which link is followed depends on the bytes, so without this the
      // link load waits for the comparison; started now, the two overlap.
      __builtin_prefetch(pair);
      const Byte *const pb = base + c;
      // Both neighbours in the search order agree with the current string
      // on len0 and len1 bytes, so every node between them agrees on the
      // shorter of the two.
      const UInt32 len = ExtendMatchLen(pb, cur, len0 < len1 ? len0 : len1, lenLimit);
      if (kReport && len > best)
      {
        const UInt32 d = delta - 1;
        if (kMode == kRuns && len > kFilledMatchLengths)
        {
          while (best < kFilledMatchLengths)
            distances[++best] = d;
          runs[runWords++] = len;
          runs[runWords++] = d;
          best = len;
        }
        else
        {
          do
            distances[++best] = d;
          while (best < len);
        }
      }
      if (len == lenLimit)
      {
        // Equal over the whole limit: the current position takes the
        // candidate's place and the candidate leaves the tree.
        *ptrSmaller = pair[0];
        *ptrLarger = pair[1];
        break;
      }
      if (pb[len] < cur[len])
      {
        *ptrSmaller = c;
        ptrSmaller = pair + 1;
        c = *ptrSmaller;
        len0 = len;
      }
      else
      {
        *ptrLarger = c;
        ptrLarger = pair;
        c = *ptrLarger;
        len1 = len;
      }
    }
  }

  if (kReport)
  {
    // Unsigned minimum: kNone loses to any distance, and a match of L + 1
    // bytes is also one of L bytes.
    if (P::kHasHash3 && distances[3] > distances[4])
      distances[3] = distances[4];
    if (P::kHasHash2 && distances[2] > distances[3])
      distances[2] = distances[3];
    // A short-match head reports its full 2 or 3 bytes even under a smaller
    // limit. The caller takes a result equal to its limit as "extend me at
    // distances[limit]", so a longer result would have it code bytes the
    // recorded distance does not hold: never report beyond the limit.
    if (best > lenLimit)
      best = lenLimit;
  }
  if (kMode == kRuns)
    *numRuns = runWords / 2;
  return best;
}

template class CMatchFinderBinTree<CBT2Params>;
template class CMatchFinderBinTree<CBT3Params>;
template class CMatchFinderBinTree<CBT4Params>;
template class CMatchFinderBinTree<CBT4BParams>;

}
