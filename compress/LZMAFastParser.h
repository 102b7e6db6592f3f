// The fast parser: greedy with a one-position look-ahead and no prices.
// Before committing to a match with a new distance it searches the next
// position too and codes a literal instead when that position promises a
// better match; the search is then kept for the next call.
//
// Its choices depend only on what the match finder reports and on the rep
// distances, never on the coder's models. So the same code serves the
// encoder, which chooses and codes each step in turn, and a chooser that
// makes the choices ahead of the coder, next to the match finder on its own
// thread. Both hold the search state as one CSearchCursor.
#ifndef BREVAR_COMPRESS_LZMAFASTPARSER_H
#define BREVAR_COMPRESS_LZMAFASTPARSER_H

#include <cassert>

#include "compress/LZMA.h"
#include "compress/lz/IMatchFinder.h"
#include "compress/lz/MatchFinderCommon.h"
#include "compress/lz/ThreadedMatchFinder.h"

namespace NCompress {
namespace NLZMA {

// The back value of a literal step.
const UInt32 kLiteralBack = 0xFFFFFFFF;

// Measures rep distances at the position just behind the finder's, as the
// finder's GetMatchLen(-1, rep, kMaxMatchLen) would, with two calls for all
// of them instead of one per rep. Before the end of input at least
// kMaxMatchLen bytes lie ahead, so clipping to the bytes available is the
// finder's own clipping at the end.
struct CRepProbe
{
  const Byte *data;
  UInt32 limit;

  explicit CRepProbe(IMatchFinder *finder)
  {
    const UInt32 avail = finder->GetNumAvailableBytes() + 1;
    data = finder->GetPointerToCurrentPos() - 1;
    limit = avail < kMaxMatchLen ? avail : kMaxMatchLen;
  }
  UInt32 Len(UInt32 rep) const { return ExtendMatchLen(data, data - ((size_t)rep + 1), 0, limit); }
};

// A match whose back value is at least 2^kNearerShift times smaller is worth
// one byte of length more.
const UInt32 kNearerShift = 7;
// Beyond this back value a match must beat the longest rep match by three
// bytes, not two.
const UInt32 kFarMatchBack = 1 << 12;

// The match at back value `small` is worth one byte of length more than the
// one at `big`.
inline bool MuchNearer(UInt32 small, UInt32 big)
{
  return small < ((UInt32)1 << (32 - kNearerShift)) && (small << kNearerShift) <= big;
}

// The search state of a parser that steps the finder itself: the finder
// (borrowed from its owner), the distances of the last search, how many
// positions the finder stands ahead of the coding position, and a search
// made for the next position and kept for it.
struct CSearchCursor
{
  IMatchFinder *finder;
  UInt32 fastBytes;
  UInt32 aheadCount;
  bool haveSavedMatch;
  UInt32 savedMatchLen;
  // distances[len]: the nearest back value of a match of that length, for
  // every len from 2 up to the last search's longest match.
  UInt32 distances[kMaxMatchLen + 1];

  CSearchCursor(): finder(nullptr), fastBytes(kMinMatchLen), aheadCount(0),
      haveSavedMatch(false), savedMatchLen(0), distances() {}

  // Searches the finder's position and moves past it.
  BREVAR_FORCE_INLINE HRESULT ReadMatchDistances(UInt32 &len)
  {
    len = finder->GetLongestMatch(distances);
    // A finder whose short-match head covers more bytes than the limit may
    // report more than fastBytes; only distances[fastBytes] is trustworthy
    // then, so the long match is measured from there like any other.
    if (len >= fastBytes)
      len = fastBytes + finder->GetMatchLen((Int32)fastBytes, distances[fastBytes],
          kMaxMatchLen - fastBytes);
    assert(len <= kMaxMatchLen);
    aheadCount++;
    return finder->MovePos();
  }

  // Moves the finder past num positions that no search result is needed
  // for; they still enter its tables.
  HRESULT SkipPositions(UInt32 num)
  {
    aheadCount += num;
    return num == 0 ? S_OK : finder->Skip(num);
  }

  // The search at the coding position: the one the previous call already
  // made, or a new one.
  BREVAR_FORCE_INLINE HRESULT ReadMainMatch(UInt32 &len)
  {
    if (!haveSavedMatch)
      return ReadMatchDistances(len);
    len = savedMatchLen;
    haveSavedMatch = false;
    return S_OK;
  }

  // How far each rep distance matches at the coding position (the finder
  // stands one position ahead of it); returns the index of the longest, the
  // lowest index on equal lengths.
  UInt32 MeasureRepLens(const UInt32 repDists[kRepDistCount], UInt32 repLens[kRepDistCount]) const
  {
    const CRepProbe probe(finder);
    UInt32 repMaxIndex = 0;
    for (UInt32 i = 0; i < kRepDistCount; i++)
    {
      repLens[i] = probe.Len(repDists[i]);
      if (repLens[i] > repLens[repMaxIndex])
        repMaxIndex = i;
    }
    return repMaxIndex;
  }

  // One step of the fast parser: a literal (kLiteralBack), a rep (0..3) or
  // a match (back value + kRepDistCount), and its length.
  HRESULT ChooseFastStep(const UInt32 repDists[kRepDistCount], UInt32 &backRes, UInt32 &lenRes);
};

// Inlined into each of its two callers, the encoder's block loop and the
// chooser on the finder's thread, as the loop around it needs.
BREVAR_FORCE_INLINE HRESULT CSearchCursor::ChooseFastStep(const UInt32 repDists[kRepDistCount],
    UInt32 &backRes, UInt32 &lenRes)
{
  UInt32 lenMain;
  RINOK(ReadMainMatch(lenMain));
  UInt32 repLens[kRepDistCount];
  const UInt32 repMaxIndex = MeasureRepLens(repDists, repLens);
  const UInt32 repMaxLen = repLens[repMaxIndex];
  if (repMaxLen >= fastBytes)
  {
    backRes = repMaxIndex;
    lenRes = repMaxLen;
    return SkipPositions(lenRes - 1);
  }
  if (lenMain >= fastBytes)
  {
    backRes = distances[fastBytes] + kRepDistCount;
    lenRes = lenMain;
    return SkipPositions(lenMain - 1);
  }
  while (lenMain > 2 && MuchNearer(distances[lenMain - 1], distances[lenMain]))
    lenMain--;
  if (lenMain == 2 && distances[2] >= kFullDistanceLimit)
    lenMain = 1;

  const UInt32 backMain = distances[lenMain];
  if (repMaxLen >= 2 && (repMaxLen + 1 >= lenMain
      || (repMaxLen + 2 >= lenMain && backMain > kFarMatchBack)))
  {
    backRes = repMaxIndex;
    lenRes = repMaxLen;
    return SkipPositions(lenRes - 1);
  }
  if (lenMain < 2)
  {
    backRes = kLiteralBack;
    lenRes = 1;
    return S_OK;
  }

  // The search at the next position, kept for the next call. It refills
  // distances, which from here on describe that position's matches.
  RINOK(ReadMatchDistances(savedMatchLen));
  const UInt32 *const nextDistances = distances;
  const UInt32 savedLen = savedMatchLen;
  if (savedLen >= 2
      && ((savedLen >= lenMain && nextDistances[lenMain] < backMain)
        || (savedLen == lenMain + 1 && !MuchNearer(backMain, nextDistances[savedLen]))
        || savedLen > lenMain + 1
        || (savedLen + 1 >= lenMain && lenMain >= 3
          && MuchNearer(nextDistances[lenMain - 1], backMain))))
  {
    haveSavedMatch = true;
    backRes = kLiteralBack;
    lenRes = 1;
    return S_OK;
  }
  const CRepProbe probe(finder);
  for (UInt32 i = 0; i < kRepDistCount; i++)
  {
    const UInt32 r = probe.Len(repDists[i]);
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
  return SkipPositions(lenMain - 2);
}

// Makes the fast parser's choices next to the match finder, on its thread,
// exactly as the encoder would make them: the first byte is a literal after
// one search, every later step comes from ChooseFastStep, and the rep
// distances follow each step as the coder's do.
class CFastStepChooser: public CThreadedMatchFinder::IStepChooser, public CBaseState
{
public:
  CSearchCursor cursor;
  bool started;

  CFastStepChooser(): started(false) {}

  void Start(IMatchFinder *inner) override;
  bool AtEnd() override
    { return cursor.aheadCount == 0 && cursor.finder->GetNumAvailableBytes() == 0; }
  HRESULT Next(UInt32 &back, UInt32 &len) override;
  UInt32 AvailableAfter() override
    { return cursor.finder->GetNumAvailableBytes() + cursor.aheadCount; }
};

}}

#endif
