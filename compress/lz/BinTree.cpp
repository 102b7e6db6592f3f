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
  CSearchFrame f;
  if (!BeginSearch(P::kMinBytes, f))
    return 0;

  UInt32 best = 0;
  UInt32 candidate = TakeHeads<P, kHash2Offset, kHash3Offset, kReport>(tables, f, distances, best);
  if (kReport)
    distances[P::kDirectBytes != 0 ? P::kDirectBytes : 4] = kNone;

  UInt32 *const son = tables + kNumHeads;
  UInt32 *ptrSmaller = son + ((size_t)cyclicPos << 1);
  UInt32 *ptrLarger = ptrSmaller + 1;

  if (P::kDirectBytes != 0 && f.lenLimit <= P::kDirectBytes)
  {
    // The head is exact on more bytes than the limit: the newest position
    // is the match, and the tree under it is not needed any more.
    if (kReport && candidate > f.lowest)
    {
      UInt32 d = f.pos - candidate - 1;
      while (best < P::kDirectBytes)
        distances[++best] = d;
    }
    *ptrSmaller = *ptrLarger = 0;
  }
  else
  {
    const UInt32 cycPos = cyclicPos;
    const UInt32 cycSize = cyclicSize;
    // How many bytes the nearest candidate so far on the smaller side (the
    // last one hung under ptrSmaller) and on the larger side share with the
    // current string; the heads guarantee kDirectBytes from the start.
    UInt32 smallerSideLen = P::kDirectBytes, largerSideLen = P::kDirectBytes;
    UInt32 count = maxCandidates;
    for (;;)
    {
      if (candidate <= f.lowest || count-- == 0)
      {
        *ptrSmaller = *ptrLarger = 0;
        break;
      }
      const UInt32 delta = f.pos - candidate;
      // Candidates above the lowest usable position are still in the cycle.
      assert(cycPos < cycSize && delta > 0 && delta < cycSize);
      UInt32 *const pair = son + ((size_t)SlotBehind(cycPos, delta, cycSize) << 1);
      // The candidate's links and its bytes are usually both cache misses.
      // Which link is followed depends on the bytes, so without this the
      // link load waits for the comparison; started now, the two overlap.
      Prefetch(pair);
      if (kMode == kRuns)
      {
        // The walk goes on to one of the two linked candidates, which one
        // depends on the comparison below. The finder's own thread (runs are
        // asked for only there) asks for both once the links arrive, so the
        // next step's misses overlap this comparison; with one thread for
        // everything the extra lines cost more than they save.
        PrefetchCandidate(son, 2, f, f.pos, cycPos, cycSize, pair[0]);
        PrefetchCandidate(son, 2, f, f.pos, cycPos, cycSize, pair[1]);
      }
      const Byte *const candidateBytes = f.base + candidate;
      // Both neighbours in the search order agree with the current string
      // on smallerSideLen and largerSideLen bytes, so every node between
      // them agrees on the shorter of the two.
      const UInt32 knownLen = smallerSideLen < largerSideLen ? smallerSideLen : largerSideLen;
      const UInt32 len = ExtendMatchLen(candidateBytes, f.cur, knownLen, f.lenLimit);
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
      if (len == f.lenLimit)
      {
        // Equal over the whole limit: the current position takes the
        // candidate's place and the candidate leaves the tree.
        *ptrSmaller = pair[0];
        *ptrLarger = pair[1];
        break;
      }
      if (candidateBytes[len] < f.cur[len])
      {
        *ptrSmaller = candidate;
        ptrSmaller = pair + 1;
        candidate = *ptrSmaller;
        smallerSideLen = len;
      }
      else
      {
        *ptrLarger = candidate;
        ptrLarger = pair;
        candidate = *ptrLarger;
        largerSideLen = len;
      }
    }
  }

  if (kReport)
    best = FinishDistances<P>(distances, best, f.lenLimit);
  if (kMode == kRuns)
    *numRuns = runWords / 2;
  return best;
}

template class CMatchFinderBinTree<CBT2Params>;
template class CMatchFinderBinTree<CBT3Params>;
template class CMatchFinderBinTree<CBT4Params>;
template class CMatchFinderBinTree<CBT4BParams>;

}
