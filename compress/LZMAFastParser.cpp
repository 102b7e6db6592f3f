// The fast parser: greedy with a one-position look-ahead and no prices.
// Before committing to a match with a new distance it searches the next
// position too and codes a literal instead when that position promises a
// better match; the search is then kept for the next call.
#include "compress/LZMAEncoder.h"

namespace NCompress {
namespace NLZMA {

// A match whose back value is at least 2^kNearerShift times smaller is worth
// one byte of length more.
static const UInt32 kNearerShift = 7;
// Beyond this back value a match must beat the longest rep match by three
// bytes, not two.
static const UInt32 kFarMatchBack = 1 << 12;

// The match at back value `small` is worth one byte of length more than the
// one at `big`.
static inline bool MuchNearer(UInt32 small, UInt32 big)
{
  return small < ((UInt32)1 << (32 - kNearerShift)) && (small << kNearerShift) <= big;
}

HRESULT CEncoder::GetOptimumFast(UInt32 /* position */, UInt32 &backRes, UInt32 &lenRes)
{
  UInt32 lenMain;
  RINOK(ReadMainMatch(lenMain));
  UInt32 repLens[kRepDistCount];
  const UInt32 repMaxIndex = MeasureRepLens(repLens);
  const UInt32 repMaxLen = repLens[repMaxIndex];
  if (repMaxLen >= fastBytes)
  {
    backRes = repMaxIndex;
    lenRes = repMaxLen;
    return MovePos(lenRes - 1);
  }
  if (lenMain >= fastBytes)
  {
    backRes = distances[fastBytes] + kRepDistCount;
    lenRes = lenMain;
    return MovePos(lenMain - 1);
  }
  while (lenMain > 2 && MuchNearer(distances[lenMain - 1], distances[lenMain]))
    lenMain--;
  if (lenMain == 2 && distances[2] >= kFullDistanceLimit)
    lenMain = 1;

  UInt32 backMain = distances[lenMain];
  if (repMaxLen >= 2 && (repMaxLen + 1 >= lenMain
      || (repMaxLen + 2 >= lenMain && backMain > kFarMatchBack)))
  {
    backRes = repMaxIndex;
    lenRes = repMaxLen;
    return MovePos(lenRes - 1);
  }
  if (lenMain < 2)
  {
    backRes = kLiteralBack;
    lenRes = 1;
    return S_OK;
  }

  RINOK(ReadMatchDistances(savedMatchLen));
  if (savedMatchLen >= 2
      && ((savedMatchLen >= lenMain && distances[lenMain] < backMain)
        || (savedMatchLen == lenMain + 1 && !MuchNearer(backMain, distances[savedMatchLen]))
        || savedMatchLen > lenMain + 1
        || (savedMatchLen + 1 >= lenMain && lenMain >= 3
          && MuchNearer(distances[lenMain - 1], backMain))))
  {
    haveSavedMatch = true;
    backRes = kLiteralBack;
    lenRes = 1;
    return S_OK;
  }
  for (UInt32 i = 0; i < kRepDistCount; i++)
  {
    UInt32 r = finder->GetMatchLen(-1, repDists[i], kMaxMatchLen);
    if (r >= 2 && r + 1 >= lenMain)
    {
      haveSavedMatch = true;
      backRes = kLiteralBack;
      lenRes = 1;
      return S_OK;
    }
  }
  backRes = backMain + kRepDistCount;
  lenRes = lenMain;
  return MovePos(lenMain - 2);
}

}}
