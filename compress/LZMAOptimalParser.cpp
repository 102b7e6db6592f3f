// The optimal parser: a shortest-path search over the next positions, priced
// with the adaptive models. Node i of pathNodes is the position i bytes past
// the coding position; its price is that of the cheapest known way to reach
// it. Every step leads forward, so when the forward pass arrives at a node
// its price is final, and its coder state and rep distances are derived from
// the step that reaches it. The pass stops when no candidate reaches further
// than the node being examined, or at a match longer than fastBytes; the path
// is then read back (Backward) and handed out one step per call.
#include "compress/LZMAEncoder.h"
#include "compress/lz/LZInWindow.h"

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace NCompress {
namespace NLZMA {

static inline UInt32 LenState(UInt32 len)
{
  UInt32 ls = len - kMinMatchLen;
  return ls < kDistLenStates ? ls : kDistLenStates - 1;
}

// The targets are distinct nodes, so the order in which the lengths are
// tried does not matter; four at a time are compared where SSE2 exists.
// Prices stay far below 2^31, so the signed comparison is exact.
void CEncoder::RelaxLengths(UInt32 cur, const UInt32 *lenPrices, UInt32 lo, UInt32 hi,
    UInt32 base, UInt32 back)
{
  UInt32 *prices = pathPrices + cur;
  UInt32 len = lo;
#ifdef __SSE2__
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
      {
        prices[len + i] = base + lenPrices[len + i];
        CPathNode &node = pathNodes[cur + len + i];
        node.prevPos = cur;
        node.prevBack = back;
        node.viaLiteral = false;
      }
  }
#endif
  for (; len <= hi; len++)
  {
    UInt32 price = base + lenPrices[len];
    if (price < prices[len])
    {
      prices[len] = price;
      CPathNode &node = pathNodes[cur + len];
      node.prevPos = cur;
      node.prevBack = back;
      node.viaLiteral = false;
    }
  }
}

UInt32 CEncoder::Backward(UInt32 &back, UInt32 cur)
{
  pathEnd = cur;
  UInt32 posMem = pathNodes[cur].prevPos;
  UInt32 backMem = pathNodes[cur].prevBack;
  do
  {
    if (pathNodes[cur].viaLiteral)
    {
      // Split the combined step: a literal into posMem, and when the
      // literal followed a match, that match into posMem - 1.
      CPathNode &lit = pathNodes[posMem];
      lit.prevBack = kLiteralBack;
      lit.viaLiteral = false;
      lit.prevPos = posMem - 1;
      if (pathNodes[cur].viaTwoSteps)
      {
        CPathNode &match = pathNodes[posMem - 1];
        match.viaLiteral = false;
        match.prevPos = pathNodes[cur].twoStepsPos;
        match.prevBack = pathNodes[cur].twoStepsBack;
      }
    }
    UInt32 posPrev = posMem;
    UInt32 backCur = backMem;
    backMem = pathNodes[posPrev].prevBack;
    posMem = pathNodes[posPrev].prevPos;
    pathNodes[posPrev].prevBack = backCur;
    pathNodes[posPrev].prevPos = cur;
    cur = posPrev;
  }
  while (cur != 0);
  back = pathNodes[0].prevBack;
  pathCursor = pathNodes[0].prevPos;
  return pathCursor;
}

HRESULT CEncoder::GetOptimum(UInt32 position, UInt32 &backRes, UInt32 &lenRes)
{
  if (pathEnd != pathCursor)
  {
    const CPathNode &node = pathNodes[pathCursor];
    lenRes = node.prevPos - pathCursor;
    backRes = node.prevBack;
    pathCursor = node.prevPos;
    return S_OK;
  }
  pathEnd = pathCursor = 0;

  UInt32 lenMain;
  if (haveSavedMatch)
  {
    lenMain = savedMatchLen;
    haveSavedMatch = false;
  }
  else
    RINOK(ReadMatchDistances(lenMain));

  // The finder stands one position ahead of the coding position here.
  UInt32 reps[kRepDistCount];
  UInt32 repLens[kRepDistCount];
  UInt32 repMaxIndex = 0;
  for (UInt32 i = 0; i < kRepDistCount; i++)
  {
    reps[i] = repDists[i];
    repLens[i] = finder->GetMatchLen(-1, reps[i], kMaxMatchLen);
    if (repLens[i] > repLens[repMaxIndex])
      repMaxIndex = i;
  }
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

  Byte curByte = finder->GetIndexByte(-1);
  Byte matchByte = finder->GetIndexByte(0 - (Int32)reps[0] - 1 - 1);
  UInt32 st = state;
  UInt32 posState = position & pbMask;

  pathNodes[0].state = (Byte)st;
  for (UInt32 i = 0; i < kRepDistCount; i++)
    pathNodes[0].reps[i] = reps[i];

  CPathNode &node1 = pathNodes[1];
  pathPrices[1] = matchFlags[st][posState].GetPrice0()
      + literalCoders.GetSubCoder(position, prevByte)->GetPrice(
          st >= kLiteralStateLimit, matchByte, curByte);
  node1.prevBack = kLiteralBack;
  node1.viaLiteral = false;
  node1.prevPos = 0;

  UInt32 matchPrice = matchFlags[st][posState].GetPrice1();
  UInt32 repMatchPrice = matchPrice + repFlags[st].GetPrice1();

  if (matchByte == curByte)
  {
    UInt32 shortRepPrice = repMatchPrice + ShortRepPrice(st, posState);
    if (shortRepPrice < pathPrices[1])
    {
      pathPrices[1] = shortRepPrice;
      node1.prevBack = 0;
      node1.viaLiteral = false;
    }
  }
  if (lenMain < 2)
  {
    backRes = node1.prevBack;
    lenRes = 1;
    return S_OK;
  }

  UInt32 normalMatchPrice = matchPrice + repFlags[st].GetPrice0();
  if (repLens[repMaxIndex] >= lenMain)
    lenMain = 0;

  {
    const UInt32 *lenPrices = matchLenCoder.PriceColumn(posState);
    for (UInt32 len = 2; len <= lenMain; len++)
    {
      UInt32 v = distances[len];
      CPathNode &node = pathNodes[len];
      node.prevPos = 0;
      node.prevBack = v + kRepDistCount;
      node.viaLiteral = false;
      if (len == 2 && v >= kFullDistanceLimit)
        pathPrices[len] = normalMatchPrice + kInfinitePrice;
      else
        pathPrices[len] = normalMatchPrice + NewDistancePrice(v, LenState(len)) + lenPrices[len];
    }
  }

  UInt32 lenEnd = lenMain > repLens[repMaxIndex] ? lenMain : repLens[repMaxIndex];
  for (UInt32 len = (lenMain < 2 ? 2 : lenMain + 1); len <= lenEnd; len++)
    pathPrices[len] = kInfinitePrice;

  {
    const UInt32 *lenPrices = repLenCoder.PriceColumn(posState);
    for (UInt32 repIndex = 0; repIndex < kRepDistCount; repIndex++)
    {
      UInt32 repLen = repLens[repIndex];
      UInt32 choicePrice = repMatchPrice + RepChoicePrice(repIndex, st, posState);
      for (UInt32 lenTest = 2; lenTest <= repLen; lenTest++)
      {
        UInt32 price = choicePrice + lenPrices[lenTest];
        if (price < pathPrices[lenTest])
        {
          pathPrices[lenTest] = price;
          CPathNode &node = pathNodes[lenTest];
          node.prevPos = 0;
          node.prevBack = repIndex;
          node.viaLiteral = false;
        }
      }
    }
  }

  UInt32 cur = 0;
  for (;;)
  {
    cur++;
    if (cur == lenEnd)
    {
      lenRes = Backward(backRes, cur);
      return S_OK;
    }
    position++;

    // Coder state and rep distances of node cur, from the step into it.
    CPathNode &curNode = pathNodes[cur];
    UInt32 pp = curNode.prevPos;
    if (curNode.viaLiteral)
    {
      pp--;
      if (curNode.viaTwoSteps)
      {
        st = pathNodes[curNode.twoStepsPos].state;
        st = curNode.twoStepsBack < kRepDistCount ? kRepNextStates[st] : kMatchNextStates[st];
      }
      else
        st = pathNodes[pp].state;
      st = kLiteralNextStates[st];
    }
    else
      st = pathNodes[pp].state;
    if (pp == cur - 1)
    {
      st = curNode.prevBack == 0 ? kShortRepNextStates[st] : kLiteralNextStates[st];
      const CPathNode &prev = pathNodes[cur - 1];
      for (UInt32 i = 0; i < kRepDistCount; i++)
        reps[i] = prev.reps[i];
    }
    else
    {
      UInt32 b;
      if (curNode.viaLiteral && curNode.viaTwoSteps)
      {
        pp = curNode.twoStepsPos;
        b = curNode.twoStepsBack;
        st = kRepNextStates[st];
      }
      else
      {
        b = curNode.prevBack;
        st = b < kRepDistCount ? kRepNextStates[st] : kMatchNextStates[st];
      }
      const CPathNode &prev = pathNodes[pp];
      if (b < kRepDistCount)
      {
        reps[0] = prev.reps[b];
        UInt32 j = 1;
        for (UInt32 i = 0; i < kRepDistCount; i++)
          if (i != b)
            reps[j++] = prev.reps[i];
      }
      else
      {
        reps[0] = b - kRepDistCount;
        reps[1] = prev.reps[0];
        reps[2] = prev.reps[1];
        reps[3] = prev.reps[2];
      }
    }
    curNode.state = (Byte)st;
    for (UInt32 i = 0; i < kRepDistCount; i++)
      curNode.reps[i] = reps[i];

    UInt32 newLen;
    RINOK(ReadMatchDistances(newLen));
    if (newLen > fastBytes)
    {
      // That search belongs to the position after the path; the next call
      // starts from it.
      savedMatchLen = newLen;
      haveSavedMatch = true;
      lenRes = Backward(backRes, cur);
      return S_OK;
    }

    const Byte *data = finder->GetPointerToCurrentPos() - 1;
    curByte = data[0];
    matchByte = *(data - reps[0] - 1);
    UInt32 curPrice = pathPrices[cur];
    posState = position & pbMask;

    // The literal's full price is needed only when it can win node cur + 1
    // or when the literal + rep0 step below is tried; prices only add up,
    // so a literal whose flag alone reaches the node's price cannot win.
    UInt32 curAnd1Price = curPrice + matchFlags[st][posState].GetPrice0();
    bool haveLiteralPrice = false;
    CPathNode &next = pathNodes[cur + 1];
    bool nextIsLiteral = false;
    if (curAnd1Price < pathPrices[cur + 1])
    {
      curAnd1Price += literalCoders.GetSubCoder(position, data[-1])->GetPrice(
          st >= kLiteralStateLimit, matchByte, curByte);
      haveLiteralPrice = true;
      if (curAnd1Price < pathPrices[cur + 1])
      {
        pathPrices[cur + 1] = curAnd1Price;
        next.prevPos = cur;
        next.prevBack = kLiteralBack;
        next.viaLiteral = false;
        nextIsLiteral = true;
      }
    }

    matchPrice = curPrice + matchFlags[st][posState].GetPrice1();
    repMatchPrice = matchPrice + repFlags[st].GetPrice1();

    if (matchByte == curByte && !(next.prevPos < cur && next.prevBack == 0))
    {
      UInt32 shortRepPrice = repMatchPrice + ShortRepPrice(st, posState);
      if (shortRepPrice <= pathPrices[cur + 1])
      {
        pathPrices[cur + 1] = shortRepPrice;
        next.prevPos = cur;
        next.prevBack = 0;
        next.viaLiteral = false;
      }
    }

    UInt32 availFull = finder->GetNumAvailableBytes() + 1;
    if (availFull > kNumPathNodes - 1 - cur)
      availFull = kNumPathNodes - 1 - cur;
    if (availFull < 2)
      continue;
    UInt32 avail = availFull < fastBytes ? availFull : fastBytes;

    if (avail >= 3 && !nextIsLiteral)
    {
      // A literal, then a rep0 match right after it.
      const Byte *data2 = data - reps[0] - 1;
      UInt32 t = 1;
      t = ExtendMatchLen(data, data2, t, avail);
      UInt32 lenTest2 = t - 1;
      if (lenTest2 >= 2)
      {
        if (!haveLiteralPrice)
          curAnd1Price += literalCoders.GetSubCoder(position, data[-1])->GetPrice(
              st >= kLiteralStateLimit, matchByte, curByte);
        UInt32 st2 = kLiteralNextStates[st];
        UInt32 posState2 = (position + 1) & pbMask;
        UInt32 nextRepMatchPrice = curAnd1Price + matchFlags[st2][posState2].GetPrice1()
            + repFlags[st2].GetPrice1();
        UInt32 offset = cur + 1 + lenTest2;
        while (lenEnd < offset)
          pathPrices[++lenEnd] = kInfinitePrice;
        UInt32 price = nextRepMatchPrice + repLenCoder.GetLenPrice(lenTest2, posState2)
            + RepChoicePrice(0, st2, posState2);
        if (price < pathPrices[offset])
        {
          pathPrices[offset] = price;
          CPathNode &node = pathNodes[offset];
          node.prevPos = cur + 1;
          node.prevBack = 0;
          node.viaLiteral = true;
          node.viaTwoSteps = false;
        }
      }
    }

    {
      const UInt32 *lenPrices = repLenCoder.PriceColumn(posState);
      for (UInt32 repIndex = 0; repIndex < kRepDistCount; repIndex++)
      {
        const Byte *data2 = data - reps[repIndex] - 1;
        if (data[0] != data2[0] || data[1] != data2[1])
          continue;
        UInt32 lenTest = 2;
        lenTest = ExtendMatchLen(data, data2, lenTest, avail);
        while (lenEnd < cur + lenTest)
          pathPrices[++lenEnd] = kInfinitePrice;
        RelaxLengths(cur, lenPrices, 2, lenTest,
            repMatchPrice + RepChoicePrice(repIndex, st, posState), repIndex);
      }
    }

    if (newLen > avail)
      newLen = avail;
    if (newLen < 2)
      continue;
    if (newLen == 2 && distances[2] >= kFullDistanceLimit)
      continue;
    UInt32 normalMatchPrice = matchPrice + repFlags[st].GetPrice0();
    while (lenEnd < cur + newLen)
      pathPrices[++lenEnd] = kInfinitePrice;

    const UInt32 *lenPrices = matchLenCoder.PriceColumn(posState);
    const UInt32 *lenFloors = matchLenCoder.FloorColumn(posState);
    // For the match + literal + rep0 bound below: the cheapest "literal
    // follows" flag after a match, over every position state.
    UInt32 litFlagFloor = 0;
    if (tryMatchLitRep)
    {
      const UInt32 st2 = kMatchNextStates[st];
      litFlagFloor = matchFlags[st2][0].GetPrice0();
      for (UInt32 ps = 1; ps <= pbMask; ps++)
      {
        const UInt32 p0 = matchFlags[st2][ps].GetPrice0();
        if (p0 < litFlagFloor)
          litFlagFloor = p0;
      }
    }
    UInt32 lenTest = newLen;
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
      const UInt32 v = distances[lenTest];
      const UInt32 back = v + kRepDistCount;
      const UInt32 runHigh = lenTest;
      UInt32 runLow = lenTest;
      while (runLow > 2 && distances[runLow - 1] == v)
        runLow--;
      const UInt32 topStatePrice = normalMatchPrice + NewDistancePrice(v, kDistLenStates - 1);
      const UInt32 kTopStateLen = kMinMatchLen + kDistLenStates - 1;
      if (runHigh >= kTopStateLen)
        RelaxLengths(cur, lenPrices, runLow > kTopStateLen ? runLow : kTopStateLen, runHigh,
            topStatePrice, back);
      for (UInt32 len = (runHigh < kTopStateLen ? runHigh : kTopStateLen - 1); len >= runLow; len--)
      {
        UInt32 price;
        if (len == 2 && v >= kFullDistanceLimit)
          price = normalMatchPrice + kInfinitePrice;
        else
          price = normalMatchPrice + NewDistancePrice(v, len - kMinMatchLen) + lenPrices[len];
        if (price < pathPrices[cur + len])
        {
          pathPrices[cur + len] = price;
          CPathNode &node = pathNodes[cur + len];
          node.prevPos = cur;
          node.prevBack = back;
          node.viaLiteral = false;
        }
      }
      lenTest = runLow - 1;

      if (!tryMatchLitRep)
        continue;
      const Byte *const data2 = data - v - 1;
      UInt32 t = runHigh + 1;
      t = ExtendMatchLen(data, data2, t, avail);
      bool boundTried = false;
      for (UInt32 len = runHigh; len >= runLow; len--)
      {
        // t: the first byte after len + 1 that disagrees at this distance.
        if (len != runHigh && !(len + 1 < avail && data[len + 1] == data2[len + 1]))
          t = len + 1;
        UInt32 lenTest2 = t - len - 1;
        if (lenTest2 < 2)
          continue;
        UInt32 offset = cur + t;
        while (lenEnd < offset)
          pathPrices[++lenEnd] = kInfinitePrice;
        if (len + 2 <= runHigh && len >= kTopStateLen && !boundTried)
        {
          boundTried = true;
          // From here down the distance matches at least runHigh bytes, so
          // t stays and every remaining length aims at the same node. Most
          // runs try them all in vain: when even the cheapest conceivable
          // match + "literal follows" flag of the top length state cannot
          // beat that node, those lengths are skipped together. Nothing
          // was written meanwhile, so the outcome is the same.
          const UInt32 low = runLow > kTopStateLen ? runLow : kTopStateLen;
          if (topStatePrice + lenFloors[low] + litFlagFloor
              >= pathPrices[offset])
          {
            len = low;
            continue;
          }
        }
        UInt32 price;
        if (len >= kTopStateLen)
          price = topStatePrice + lenPrices[len];
        else if (len == 2 && v >= kFullDistanceLimit)
          price = normalMatchPrice + kInfinitePrice;
        else
          price = normalMatchPrice + NewDistancePrice(v, len - kMinMatchLen) + lenPrices[len];
        UInt32 st2 = kMatchNextStates[st];
        UInt32 posState2 = (position + len) & pbMask;
        UInt32 litPrice = price + matchFlags[st2][posState2].GetPrice0();
        // Every further term is a price too: nothing more to do once the
        // sum so far reaches the node's price.
        if (litPrice >= pathPrices[offset])
          continue;
        litPrice += literalCoders.GetSubCoder(position + len, data[len - 1])->GetPrice(
            true, data2[len], data[len]);
        st2 = kLiteralNextStates[st2];
        posState2 = (position + len + 1) & pbMask;
        UInt32 nextRepMatchPrice = litPrice + matchFlags[st2][posState2].GetPrice1()
            + repFlags[st2].GetPrice1();
        UInt32 price2 = nextRepMatchPrice + repLenCoder.GetLenPrice(lenTest2, posState2)
            + RepChoicePrice(0, st2, posState2);
        if (price2 < pathPrices[offset])
        {
          pathPrices[offset] = price2;
          CPathNode &node2 = pathNodes[offset];
          node2.prevPos = cur + len + 1;
          node2.prevBack = 0;
          node2.viaLiteral = true;
          node2.viaTwoSteps = true;
          node2.twoStepsPos = cur;
          node2.twoStepsBack = back;
        }
      }
    }
    while (lenTest >= 2);
  }
}

}}
