// The optimal parser: a shortest-path search over the next positions, priced
// with the adaptive models. Node i of pathNodes is the position i bytes past
// the coding position; its price is that of the cheapest known way to reach
// it. Every step leads forward, so when the forward pass arrives at a node
// its price is final, and its coder state and rep distances are derived from
// the step that reaches it. The pass stops when no candidate reaches further
// than the node being examined, or at a match longer than fastBytes; the path
// is then read back (Backward) and handed out one step per call.
//
// GetOptimum reads as the sequence of its steps: StartPath prices every
// candidate from the coding position; then, node by node, DeriveNodeState
// settles the node, and TryLiteral, TryShortRep, TryLiteralThenRep0,
// TryRepMatches and TryNewMatches (with TryMatchThenLiteralRep0) offer the
// steps that leave it. A step replaces a node's way in only when it is
// strictly cheaper, except where a comment says otherwise. The steps share
// the node's facts through a CParserState, which lives in registers once
// the steps are inlined.
#include <cassert>

#include "compress/LZMAEncoderCore.h"
#include "compress/lz/LZInWindow.h"

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace NCompress {
namespace NLZMA {

// The shortest length priced with the last slot tree: from here on a
// distance costs the same for every length.
static const UInt32 kTopStateLen = kMinMatchLen + kDistLenStates - 1;

inline void CEncoderCore::SetNodeStep(UInt32 node, UInt32 price, UInt32 from, UInt32 back)
{
  // Every step goes forward and stays inside the path.
  assert(from < node && node < kNumPathNodes);
  pathPrices[node] = price;
  pathNodes[node].SetStep(from, back);
}

inline void CEncoderCore::TryNodeStep(UInt32 node, UInt32 price, UInt32 from, UInt32 back)
{
  if (price < pathPrices[node])
    SetNodeStep(node, price, from, back);
}

// Nodes that no candidate has reached yet start unreachable.
inline void CEncoderCore::ExtendPath(CParserState &s, UInt32 node)
{
  assert(node < kNumPathNodes);
  while (s.lenEnd < node)
    pathPrices[++s.lenEnd] = kInfinitePrice;
}

// The targets are distinct nodes, so the order in which the lengths are
// tried does not matter; four at a time are compared where SSE2 exists.
// Prices stay far below 2^31, so the signed comparison is exact.
BREVAR_FORCE_INLINE void CEncoderCore::RelaxLengths(UInt32 cur, const UInt32 *lenPrices, UInt32 lo, UInt32 hi,
    UInt32 base, UInt32 back)
{
  UInt32 len = lo;
#ifdef __SSE2__
  const UInt32 *prices = pathPrices + cur;
  const __m128i vBase = _mm_set1_epi32((int)base);
  for (; len + 3 <= hi; len += 4)
  {
    __m128i cand = _mm_add_epi32(vBase,
        _mm_loadu_si128(reinterpret_cast<const __m128i *>(lenPrices + len)));
    __m128i old = _mm_loadu_si128(reinterpret_cast<const __m128i *>(prices + len));
    int mask = _mm_movemask_ps(_mm_castsi128_ps(_mm_cmplt_epi32(cand, old)));
    if (mask == 0)
      continue;
    for (UInt32 i = 0; i < 4; i++)
      if (mask & (1 << i))
        SetNodeStep(cur + len + i, base + lenPrices[len + i], cur, back);
  }
#endif
  for (; len <= hi; len++)
    TryNodeStep(cur + len, base + lenPrices[len], cur, back);
}

// The shortest length from len down to 2 whose distance is the same as
// len's: the bottom of the run that len tops. Runs of lengths above the
// shortest matches are often tens of entries long, so four entries at a
// time are compared where SSE2 exists.
static inline UInt32 RunStart(const UInt32 *distances, UInt32 len)
{
  const UInt32 v = distances[len];
#ifdef __SSE2__
  const __m128i vv = _mm_set1_epi32((int)v);
  // Entries len - 4 .. len - 1, none below 2.
  while (len >= kMinMatchLen + 4)
  {
    const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i *>(distances + len - 4));
    const UInt32 differ = (UInt32)_mm_movemask_ps(_mm_castsi128_ps(_mm_cmpeq_epi32(d, vv))) ^ 0xF;
    if (differ != 0)
    {
      // Lane 3 is entry len - 1: the run ends below the highest lane that
      // differs, 31 - clz(differ).
      return len - ((UInt32)__builtin_clz(differ) - 28);
    }
    len -= 4;
  }
#endif
  while (len > kMinMatchLen && distances[len - 1] == v)
    len--;
  return len;
}

// Offset 0: node 1 through a literal or a short rep, then every match and
// rep match from the coding position. Returns false when only node 1 can
// be reached, which then is the whole path.
inline bool CEncoderCore::StartPath(CParserState &s, UInt32 lenMain,
    const UInt32 repLens[kRepDistCount], UInt32 repMaxIndex)
{
  const UInt32 st = state;
  const UInt32 posState = s.posState;
  for (UInt32 i = 0; i < kRepDistCount; i++)
    s.reps[i] = repDists[i];
  pathNodes[0].state = (Byte)st;
  for (UInt32 i = 0; i < kRepDistCount; i++)
    pathNodes[0].reps[i] = s.reps[i];

  // The finder stands one position ahead of the coding position here.
  const Byte curByte = finder->GetIndexByte(-1);
  const Byte matchByte = finder->GetIndexByte(0 - (Int32)s.reps[0] - 1 - 1);
  SetNodeStep(1, matchFlags[st][posState].GetPrice0()
      + LiteralPrice(st >= kLiteralStateLimit, s.position, prevByte, matchByte, curByte),
      0, kLiteralBack);

  const UInt32 matchPrice = matchFlags[st][posState].GetPrice1();
  const UInt32 repMatchPrice = matchPrice + repFlags[st].GetPrice1();
  if (matchByte == curByte)
    TryNodeStep(1, repMatchPrice + ShortRepPrice(st, posState), 0, 0);
  if (lenMain < 2)
    return false;

  // No match is entered where a rep match reaches as far.
  const UInt32 repMaxLen = repLens[repMaxIndex];
  if (repMaxLen >= lenMain)
    lenMain = 0;
  const UInt32 normalMatchPrice = matchPrice + repFlags[st].GetPrice0();
  const UInt32 *lenPrices = matchLenCoder.PriceColumn(posState);
  for (UInt32 len = 2; len <= lenMain; len++)
    SetNodeStep(len, NewMatchPrice(normalMatchPrice, distances[len], len, lenPrices),
        0, distances[len] + kRepDistCount);

  s.lenEnd = lenMain < 2 ? 1 : lenMain;
  ExtendPath(s, repMaxLen);

  lenPrices = repLenCoder.PriceColumn(posState);
  for (UInt32 repIndex = 0; repIndex < kRepDistCount; repIndex++)
    RelaxLengths(0, lenPrices, 2, repLens[repIndex],
        repMatchPrice + RepChoicePrice(repIndex, st, posState), repIndex);
  return true;
}

// The coder state and rep distances of node s.cur, from the step that
// reaches it; they are stored in the node for the nodes after it.
inline void CEncoderCore::DeriveNodeState(CParserState &s)
{
  const UInt32 cur = s.cur;
  CPathNode &node = pathNodes[cur];
  UInt32 from = node.prevPos;
  UInt32 st;
  if (node.viaLiteral)
  {
    // The literal starts one node before the rep0 match, after either the
    // earlier match or the node the literal leaves.
    from--;
    if (node.viaTwoSteps)
    {
      st = pathNodes[node.twoStepsPos].state;
      st = node.twoStepsBack < kRepDistCount ? kRepNextStates[st] : kMatchNextStates[st];
    }
    else
      st = pathNodes[from].state;
    st = kLiteralNextStates[st];
  }
  else
    st = pathNodes[from].state;

  if (from == cur - 1)
  {
    // One byte: a short rep or a literal; the rep distances stay.
    st = node.prevBack == 0 ? kShortRepNextStates[st] : kLiteralNextStates[st];
    for (UInt32 i = 0; i < kRepDistCount; i++)
      s.reps[i] = pathNodes[from].reps[i];
  }
  else
  {
    UInt32 back;
    if (node.viaLiteral && node.viaTwoSteps)
    {
      // Match, literal, rep0: the rep0 match repeats the earlier match's
      // distance, so the distances are those after that match.
      from = node.twoStepsPos;
      back = node.twoStepsBack;
      st = kRepNextStates[st];
    }
    else
    {
      back = node.prevBack;
      st = back < kRepDistCount ? kRepNextStates[st] : kMatchNextStates[st];
    }
    const CPathNode &prev = pathNodes[from];
    if (back < kRepDistCount)
    {
      s.reps[0] = prev.reps[back];
      UInt32 j = 1;
      for (UInt32 i = 0; i < kRepDistCount; i++)
        if (i != back)
          s.reps[j++] = prev.reps[i];
    }
    else
    {
      s.reps[0] = back - kRepDistCount;
      s.reps[1] = prev.reps[0];
      s.reps[2] = prev.reps[1];
      s.reps[3] = prev.reps[2];
    }
  }
  node.state = (Byte)st;
  for (UInt32 i = 0; i < kRepDistCount; i++)
    node.reps[i] = s.reps[i];
  s.coderState = st;
}

// A literal into node cur + 1; true when it took the node.
inline bool CEncoderCore::TryLiteral(CParserState &s)
{
  // The literal's full price is needed only when it can win node cur + 1
  // or when the literal + rep0 step is tried; prices only add up, so a
  // literal whose flag alone reaches the node's price cannot win.
  const UInt32 next = s.cur + 1;
  s.literalPrice = pathPrices[s.cur] + matchFlags[s.coderState][s.posState].GetPrice0();
  s.haveLiteralPrice = false;
  if (s.literalPrice >= pathPrices[next])
    return false;
  s.literalPrice += LiteralPrice(s.coderState >= kLiteralStateLimit, s.position, s.data[-1],
      s.matchByte, s.curByte);
  s.haveLiteralPrice = true;
  if (s.literalPrice >= pathPrices[next])
    return false;
  SetNodeStep(next, s.literalPrice, s.cur, kLiteralBack);
  return true;
}

// A short rep into node cur + 1. It wins ties, but does not displace a
// rep0 match from an earlier node that ends there.
inline void CEncoderCore::TryShortRep(CParserState &s)
{
  const UInt32 next = s.cur + 1;
  const CPathNode &node = pathNodes[next];
  if (s.matchByte != s.curByte || (node.prevPos < s.cur && node.prevBack == 0))
    return;
  const UInt32 price = s.repMatchPrice + ShortRepPrice(s.coderState, s.posState);
  if (price <= pathPrices[next])
    SetNodeStep(next, price, s.cur, 0);
}

// A literal, then a rep0 match right after it.
inline void CEncoderCore::TryLiteralThenRep0(CParserState &s)
{
  const Byte *const rep0Data = s.data - s.reps[0] - 1;
  const UInt32 rep0Len = ExtendMatchLen(s.data, rep0Data, 1, s.avail) - 1;
  if (rep0Len < 2)
    return;
  const UInt32 stateAfter = kLiteralNextStates[s.coderState];
  const UInt32 posStateAfter = (s.position + 1) & pbMask;
  const UInt32 node = s.cur + 1 + rep0Len;
  ExtendPath(s, node);
  UInt32 price = s.literalPrice + RepMatchPrice(0, rep0Len, stateAfter, posStateAfter);
  // The literal's own bits cost the most to price and only add: without
  // them the step must already beat the node.
  if (!s.haveLiteralPrice)
  {
    if (price >= pathPrices[node])
      return;
    price += LiteralPrice(s.coderState >= kLiteralStateLimit, s.position, s.data[-1],
        s.matchByte, s.curByte);
  }
  if (price < pathPrices[node])
  {
    SetNodeStep(node, price, s.cur + 1, 0);
    pathNodes[node].viaLiteral = true;
    pathNodes[node].viaTwoSteps = false;
  }
}

// Rep matches at the four rep distances, every length up to the longest.
inline void CEncoderCore::TryRepMatches(CParserState &s)
{
  const UInt32 *lenPrices = repLenCoder.PriceColumn(s.posState);
  for (UInt32 repIndex = 0; repIndex < kRepDistCount; repIndex++)
  {
    const Byte *const repData = s.data - s.reps[repIndex] - 1;
    if (s.data[0] != repData[0] || s.data[1] != repData[1])
      continue;
    const UInt32 repLen = ExtendMatchLen(s.data, repData, 2, s.avail);
    ExtendPath(s, s.cur + repLen);
    RelaxLengths(s.cur, lenPrices, 2, repLen,
        s.repMatchPrice + RepChoicePrice(repIndex, s.coderState, s.posState), repIndex);
  }
}

// Matches with a new distance at every length from matchLen down to 2, each
// with the nearest distance the finder reported for it.
inline void CEncoderCore::TryNewMatches(CParserState &s, UInt32 matchLen)
{
  const UInt32 cur = s.cur;
  const UInt32 normalMatchPrice = s.matchPrice + repFlags[s.coderState].GetPrice0();
  ExtendPath(s, cur + matchLen);

  const UInt32 *lenPrices = matchLenCoder.PriceColumn(s.posState);
  // For the match + literal + rep0 bound: the cheapest "literal follows"
  // flag after a match, over every position state.
  UInt32 litFlagFloor = 0;
  if (tryMatchLitRep)
  {
    const UInt32 stateAfter = kMatchNextStates[s.coderState];
    litFlagFloor = matchFlags[stateAfter][0].GetPrice0();
    for (UInt32 ps = 1; ps <= pbMask; ps++)
    {
      const UInt32 p0 = matchFlags[stateAfter][ps].GetPrice0();
      if (p0 < litFlagFloor)
        litFlagFloor = p0;
    }
  }
  UInt32 len = matchLen;
  do
  {
    // Distances do not grow as the length falls, so one distance serves a
    // run of lengths: its price is the same for every length of the top
    // length state, and for match + literal + rep0 the bytes that agree
    // after each length are counted once and extended backwards.
    //
    // Each plain match targets its own node, and a match + literal + rep0
    // step from length L lands beyond L + 2, past every plain match of
    // that length or less; so the plain matches of a run can all be tried
    // first without changing what any comparison sees.
    const UInt32 v = distances[len];
    const UInt32 back = v + kRepDistCount;
    const UInt32 runHigh = len;
    const UInt32 runLow = RunStart(distances, len);
    const UInt32 topStatePrice = normalMatchPrice + NewDistancePrice(v, kDistLenStates - 1);
    if (runHigh >= kTopStateLen)
      RelaxLengths(cur, lenPrices, runLow > kTopStateLen ? runLow : kTopStateLen, runHigh,
          topStatePrice, back);
    for (UInt32 l = (runHigh < kTopStateLen ? runHigh : kTopStateLen - 1); l >= runLow; l--)
      TryNodeStep(cur + l, NewMatchPrice(normalMatchPrice, v, l, lenPrices), cur, back);
    len = runLow - 1;

    if (tryMatchLitRep)
      TryMatchThenLiteralRep0(s, v, runLow, runHigh, normalMatchPrice, topStatePrice,
          litFlagFloor);
  }
  while (len >= 2);
}

// A match of each length of the run runLow..runHigh at back value v, then a
// literal, then a rep0 match at v again.
//
// After a match of len bytes the literal is byte len and the rep0 match
// covers the bytes from len + 1 up to agreeEnd, the first disagreeing byte
// after it. The finder reported a match of runHigh bytes at v, so bytes
// below runHigh all agree: only the two longest lengths can see agreeEnd
// move, and every shorter length aims at one node, with a rep0 match one
// byte longer per byte the match is shorter.
inline void CEncoderCore::TryMatchThenLiteralRep0(CParserState &s, UInt32 v, UInt32 runLow,
    UInt32 runHigh, UInt32 normalMatchPrice, UInt32 topStatePrice, UInt32 litFlagFloor)
{
  const UInt32 cur = s.cur;
  const Byte *const data = s.data;
  const Byte *const matchData = data - v - 1;
  const UInt32 *lenPrices = matchLenCoder.PriceColumn(s.posState);
  const UInt32 *lenFloors = matchLenCoder.FloorColumn(s.posState);
  const UInt32 stateAfterMatch = kMatchNextStates[s.coderState];
  const UInt32 stateAfterLiteral = kLiteralNextStates[stateAfterMatch];
  assert(ExtendMatchLen(data, matchData, 0, runHigh) == runHigh);

  // The step from a match of len bytes; agreeEnd - len - 1 >= 2.
  auto tryLength = [&](UInt32 len, UInt32 agreeEnd)
  {
    const UInt32 node = cur + agreeEnd;
    const UInt32 matchPrice = len >= kTopStateLen ? topStatePrice + lenPrices[len]
        : NewMatchPrice(normalMatchPrice, v, len, lenPrices);
    UInt32 price = matchPrice + matchFlags[stateAfterMatch][(s.position + len) & pbMask].GetPrice0();
    // Every further term is a price too: nothing more to do once the sum
    // so far reaches the node's price. The literal's bits, the dearest
    // term to price, come last.
    if (price >= pathPrices[node])
      return;
    price += RepMatchPrice(0, agreeEnd - len - 1, stateAfterLiteral, (s.position + len + 1) & pbMask);
    if (price >= pathPrices[node])
      return;
    price += LiteralPrice(true, s.position + len, data[len - 1], matchData[len], data[len]);
    if (price < pathPrices[node])
    {
      SetNodeStep(node, price, cur + len + 1, 0);
      CPathNode &twoSteps = pathNodes[node];
      twoSteps.viaLiteral = true;
      twoSteps.viaTwoSteps = true;
      twoSteps.twoStepsPos = cur;
      twoSteps.twoStepsBack = v + kRepDistCount;
    }
  };

  UInt32 agreeEnd = runHigh + 1;
  if (agreeEnd < s.avail)
    agreeEnd = ExtendMatchLen(data, matchData, agreeEnd, s.avail);
  if (agreeEnd >= runHigh + 3)
  {
    ExtendPath(s, cur + agreeEnd);
    tryLength(runHigh, agreeEnd);
  }
  if (runHigh - 1 < runLow)
    return;
  if (!(runHigh < s.avail && data[runHigh] == matchData[runHigh]))
    agreeEnd = runHigh;
  if (agreeEnd >= runHigh + 2)
  {
    ExtendPath(s, cur + agreeEnd);
    tryLength(runHigh - 1, agreeEnd);
  }

  // From here on agreeEnd stays, and a rep0 match needs len <= agreeEnd - 3.
  UInt32 len = runHigh - 2 < agreeEnd - 3 ? runHigh - 2 : agreeEnd - 3;
  if (len < runLow)
    return;
  const UInt32 node = cur + agreeEnd;
  ExtendPath(s, node);
  // These steps end where the plain match of the run's top length ends, and
  // all of them together usually lose to it: one floor of every term they
  // add up (the distance at the cheapest length state they use, the lowest
  // length price, the cheapest "literal follows" flag) settles that.
  UInt32 distFloor = topStatePrice - normalMatchPrice;
  for (UInt32 lenState = GetLenState(runLow); lenState < kDistLenStates - 1; lenState++)
  {
    const UInt32 d = NewDistancePrice(v, lenState);
    if (d < distFloor)
      distFloor = d;
  }
  if (normalMatchPrice + distFloor + lenFloors[runLow] + litFlagFloor >= pathPrices[node])
    return;
  if (len >= kTopStateLen)
  {
    // Most runs try these lengths in vain: when even the cheapest
    // conceivable match + "literal follows" flag of the top length state
    // cannot beat the node, they are skipped together.
    const UInt32 low = runLow > kTopStateLen ? runLow : kTopStateLen;
    if (topStatePrice + lenFloors[low] + litFlagFloor >= pathPrices[node])
      len = low - 1;
  }
  for (; len >= runLow; len--)
    tryLength(len, agreeEnd);
}

// Walks the links from node cur back to node 0 and turns each around, so
// that a node's prevPos and prevBack then name the step that leaves it.
UInt32 CEncoderCore::Backward(UInt32 &back, UInt32 cur)
{
  pathEnd = cur;
  // The step into cur: it leaves node `prev` with the choice stepBack.
  UInt32 prev = pathNodes[cur].prevPos;
  UInt32 stepBack = pathNodes[cur].prevBack;
  do
  {
    assert(prev < cur && cur < kNumPathNodes);
    if (pathNodes[cur].viaLiteral)
    {
      // Split the combined step: a literal into prev, and when the literal
      // followed a match, that match into prev - 1.
      pathNodes[prev].SetStep(prev - 1, kLiteralBack);
      if (pathNodes[cur].viaTwoSteps)
        pathNodes[prev - 1].SetStep(pathNodes[cur].twoStepsPos, pathNodes[cur].twoStepsBack);
    }
    CPathNode &node = pathNodes[prev];
    const UInt32 nextPrev = node.prevPos;
    const UInt32 nextStepBack = node.prevBack;
    node.prevPos = cur;
    node.prevBack = stepBack;
    cur = prev;
    prev = nextPrev;
    stepBack = nextStepBack;
  }
  while (cur != 0);
  back = pathNodes[0].prevBack;
  pathCursor = pathNodes[0].prevPos;
  return pathCursor;
}

HRESULT CEncoderCore::GetOptimum(UInt32 position, UInt32 &backRes, UInt32 &lenRes)
{
  if (pathEnd != pathCursor)
  {
    // Hand out the next step of the decided path.
    const CPathNode &node = pathNodes[pathCursor];
    // The decided path's steps lead forward to its end.
    assert(pathCursor < node.prevPos && node.prevPos <= pathEnd);
    lenRes = node.prevPos - pathCursor;
    backRes = node.prevBack;
    pathCursor = node.prevPos;
    return S_OK;
  }
  pathEnd = pathCursor = 0;

  UInt32 lenMain;
  RINOK(ReadMainMatch(lenMain));
  UInt32 repLens[kRepDistCount];
  const UInt32 repMaxIndex = MeasureRepLens(repLens);
  // A match longer than fastBytes is taken at once, a rep match first.
  if (repLens[repMaxIndex] > fastBytes)
  {
    backRes = repMaxIndex;
    lenRes = repLens[repMaxIndex];
    return MovePos(lenRes - 1);
  }
  if (lenMain > fastBytes)
  {
    backRes = distances[fastBytes] + kRepDistCount;
    lenRes = lenMain;
    return MovePos(lenMain - 1);
  }

  CParserState s;
  s.position = position;
  s.posState = position & pbMask;
  if (!StartPath(s, lenMain, repLens, repMaxIndex))
  {
    backRes = pathNodes[1].prevBack;
    lenRes = 1;
    return S_OK;
  }

  for (s.cur = 1;; s.cur++)
  {
    assert(s.cur <= s.lenEnd && s.lenEnd < kNumPathNodes);
    if (s.cur == s.lenEnd)
    {
      lenRes = Backward(backRes, s.cur);
      return S_OK;
    }
    s.position++;
    DeriveNodeState(s);

    UInt32 matchLen;
    RINOK(ReadMatchDistances(matchLen));
    if (matchLen > fastBytes)
    {
      // That search belongs to the position after the path; the next call
      // starts from it.
      savedMatchLen = matchLen;
      haveSavedMatch = true;
      lenRes = Backward(backRes, s.cur);
      return S_OK;
    }

    s.data = finder->GetPointerToCurrentPos() - 1;
    s.curByte = s.data[0];
    s.matchByte = *(s.data - s.reps[0] - 1);
    s.posState = s.position & pbMask;

    const bool nextIsLiteral = TryLiteral(s);
    s.matchPrice = pathPrices[s.cur] + matchFlags[s.coderState][s.posState].GetPrice1();
    s.repMatchPrice = s.matchPrice + repFlags[s.coderState].GetPrice1();
    TryShortRep(s);

    // The path never grows past its last node.
    UInt32 availFull = finder->GetNumAvailableBytes() + 1;
    if (availFull > kNumPathNodes - 1 - s.cur)
      availFull = kNumPathNodes - 1 - s.cur;
    if (availFull < 2)
      continue;
    s.avail = availFull < fastBytes ? availFull : fastBytes;

    if (s.avail >= 3 && !nextIsLiteral)
      TryLiteralThenRep0(s);
    TryRepMatches(s);

    if (matchLen > s.avail)
      matchLen = s.avail;
    if (matchLen < 2 || (matchLen == 2 && distances[2] >= kFullDistanceLimit))
      continue;
    TryNewMatches(s, matchLen);
  }
}

}}
