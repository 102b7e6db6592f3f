// The encoder's inside, which only the encoder's own sources include: the
// state behind the CEncoder that callers see (LZMAEncoder.h), the parsers'
// path and prices, and the match finder with its thread.
//
// Work is split over several sources, one per concept:
//   LZMAEncoder.cpp          properties, lifecycle, the block loop
//   LZMAEncoderPrices.cpp    symbol coders, price tables, the slot table
//   LZMAOptimalParser.cpp    GetOptimum / Backward (parser modes 1 and 2)
//   LZMAFastParser.cpp       GetOptimumFast (parser mode 0)
// The symbol coders and the price look-ups themselves are inline here, since
// the parsers call them thousands of times per input byte.
#ifndef BREVAR_COMPRESS_LZMAENCODERCORE_H
#define BREVAR_COMPRESS_LZMAENCODERCORE_H

#include "common/MyUnknown.h"
#include "compress/ICoder.h"
#include "compress/LZMAEncoderSettings.h"
#include "compress/LZMA.h"
#include "compress/LZMALiteralEncoder.h"
#include "compress/LZMALenEncoder.h"
#include "compress/LZMAFastParser.h"
#include "compress/RangeCoderBit.h"
#include "compress/lz/IMatchFinder.h"

namespace NCompress {
namespace NLZMA {

// Slot of each back value below 1024; larger values are looked up shifted.
extern Byte g_FastPos[1 << 10];

inline UInt32 SlotOfDistance(UInt32 v)
{
  if (v < (1 << 10))
    return g_FastPos[v];
  if (v < (1 << 19))
    return g_FastPos[v >> 9] + 18;
  return g_FastPos[v >> 18] + 36;
}

// Only for v >= kFullDistanceLimit, where the price tables need a slot.
inline UInt32 SlotOfDistanceForPrice(UInt32 v)
{
  if (v < (1 << 16))
    return g_FastPos[v >> 6] + 12;
  if (v < (1 << 25))
    return g_FastPos[v >> 15] + 30;
  return g_FastPos[v >> 24] + 48;
}

const UInt32 kNumPathNodes = 1 << 12;
const UInt32 kInfinitePrice = 0xFFFFFFF;
const UInt32 kBlockInputBytes = 1 << 12;
const UInt32 kPriceRefreshInterval = 1 << 9;
const UInt32 kMaxSlotCount = kSlotCount;

// One node of the optimal parser's path: the cheapest known way to reach the
// position at this offset from the start of the path. The node's price is
// kept apart, in pathPrices, so that runs of candidates can be compared
// against consecutive prices at once.
struct CPathNode
{
  Byte state;
  bool viaLiteral;    // reached by a rep0 match preceded by a literal
  bool viaTwoSteps;   // ... and that literal follows the match at twoStepsPos
  UInt32 twoStepsPos;
  UInt32 twoStepsBack;
  UInt32 prevPos;
  UInt32 prevBack;    // kLiteralBack, rep index 0..3, or back value + 4
  UInt32 reps[kRepDistCount];

  // Reached by one step from node `from`, the choice `back`.
  void SetStep(UInt32 from, UInt32 back)
  {
    prevPos = from;
    prevBack = back;
    viaLiteral = false;
  }
};

// What the optimal parser knows about the node it examines, handed from one
// pricing step to the next.
struct CParserState
{
  UInt32 cur;             // the node: its offset from the start of the path
  UInt32 position;        // its position (low 32 bits)
  UInt32 posState;
  UInt32 coderState;      // after the cheapest path to the node
  UInt32 reps[kRepDistCount];
  UInt32 lenEnd;          // the furthest node reached; those beyond are unpriced
  const Byte *data;       // the input from the node on: data[0] is its byte
  Byte curByte;
  Byte matchByte;         // the byte at the rep0 distance
  UInt32 avail;           // bytes a step from the node may cover
  UInt32 matchPrice;      // the node's price plus the "match" flag
  UInt32 repMatchPrice;   // ... plus the "rep match" flag
  // The price of node + 1 through a literal; until haveLiteralPrice it
  // holds only the node's price and the "literal" flag.
  UInt32 literalPrice;
  bool haveLiteralPrice;
};

// The fast parser's search state (the finder it steps, the last search's
// distances, the saved look-ahead) is the CSearchCursor base, which the
// optimal parser shares.
class CEncoderCore:
  public CBaseState,
  public CSearchCursor
{
  CPathNode pathNodes[kNumPathNodes];
  UInt32 pathPrices[kNumPathNodes];
  // The one reference to the match finder; the cursor's finder borrows it.
  CMyComPtr<IMatchFinder> finderHolder;
  // The same object as finder when it runs on its own thread, else null.
  CThreadedMatchFinder *threadedFinder;
  // Makes the fast parser's choices on that thread.
  CFastStepChooser fastChooser;
  NRangeCoder::CEncoder rangeEncoder;

  CBitModel matchFlags[kStateCount][kMaxPosStates];
  CBitModel repFlags[kStateCount];
  CBitModel rep0Flags[kStateCount];
  CBitModel rep1Flags[kStateCount];
  CBitModel rep2Flags[kStateCount];
  CBitModel longRep0Flags[kStateCount][kMaxPosStates];
  CBitModel slotTrees[kDistLenStates][1 << kSlotBits];
  CBitModel specialModels[kSpecialModelCount];
  CBitModel alignModels[kAlignTableSize];

  CLenPricedEncoder matchLenCoder;
  CLenPricedEncoder repLenCoder;
  CLiteralCoderSet literalCoders;

  bool useFastParser;
  bool tryMatchLitRep;
  UInt32 pathEnd;
  UInt32 pathCursor;

  UInt32 slotPrices[kDistLenStates][kMaxSlotCount];
  UInt32 distPrices[kDistLenStates][kFullDistanceLimit];
  UInt32 alignBitsPrices[kAlignTableSize];
  UInt32 alignCountdown;

  UInt32 slotCount;
  UInt32 pbBits;
  UInt32 pbMask;
  UInt32 litPosBits;
  UInt32 litContextBits;
  UInt32 dictSize;
  UInt32 dictSizeCreated;
  UInt32 fastBytesCreated;

  UInt64 lastPriceFillPos;
  UInt64 codedPos;
  bool streamDone;
  ISequentialInStream *pendingInStream;
  int finderIndex;
  bool wantEndMarker;
  bool streamBound;
  UInt32 numThreads;

  // Advances the finder by num positions without searching.
  HRESULT MovePos(UInt32 num) { return SkipPositions(num); }

  // Prices used by the optimal parser; the tables are refreshed on schedule
  // by the block loop, the flag prices come from the live models.
  UInt32 NewDistancePrice(UInt32 v, UInt32 lenState) const
  {
    if (v < kFullDistanceLimit)
      return distPrices[lenState][v];
    return slotPrices[lenState][SlotOfDistanceForPrice(v)] + alignBitsPrices[v & kAlignMask];
  }
  UInt32 RepChoicePrice(UInt32 repIndex, UInt32 st, UInt32 posState) const
  {
    if (repIndex == 0)
      return rep0Flags[st].GetPrice0() + longRep0Flags[st][posState].GetPrice1();
    UInt32 price = rep0Flags[st].GetPrice1();
    if (repIndex == 1)
      return price + rep1Flags[st].GetPrice0();
    return price + rep1Flags[st].GetPrice1() + rep2Flags[st].GetPrice(repIndex - 2);
  }
  UInt32 ShortRepPrice(UInt32 st, UInt32 posState) const
  {
    return rep0Flags[st].GetPrice0() + longRep0Flags[st][posState].GetPrice0();
  }

  // A literal's own bits, plain or against matchByte.
  UInt32 LiteralPrice(bool matched, UInt32 position, Byte prev, Byte matchByte, Byte curByte) const
  {
    return literalCoders.GetSubCoder(position, prev)->GetPrice(matched, matchByte, curByte);
  }
  // A match with a new distance, from a node whose price plus the "match,
  // not rep" flags is normalMatchPrice. A two-byte match that far away
  // costs more than any path.
  UInt32 NewMatchPrice(UInt32 normalMatchPrice, UInt32 v, UInt32 len,
      const UInt32 *lenPrices) const
  {
    if (len == 2 && v >= kFullDistanceLimit)
      return normalMatchPrice + kInfinitePrice;
    return normalMatchPrice + NewDistancePrice(v, GetLenState(len)) + lenPrices[len];
  }
  // A whole rep match, its flags included, in coder state st.
  UInt32 RepMatchPrice(UInt32 repIndex, UInt32 len, UInt32 st, UInt32 posState) const
  {
    return matchFlags[st][posState].GetPrice1() + repFlags[st].GetPrice1()
        + RepChoicePrice(repIndex, st, posState) + repLenCoder.GetLenPrice(len, posState);
  }

  void FillPosSlotPrices();
  void FillDistancesPrices();
  void FillAlignPrices();
  void EncodeDistance(UInt32 v, UInt32 lenState);

  // How far each rep distance matches at the coding position.
  UInt32 MeasureRepLens(UInt32 repLens[kRepDistCount]) const
    { return CSearchCursor::MeasureRepLens(repDists, repLens); }

  // The steps of the optimal parser (LZMAOptimalParser.cpp).
  void SetNodeStep(UInt32 node, UInt32 price, UInt32 from, UInt32 back);
  void TryNodeStep(UInt32 node, UInt32 price, UInt32 from, UInt32 back);
  void ExtendPath(CParserState &s, UInt32 node);
  // For every len in lo..hi: a step from node cur, priced base plus the
  // length price, replaces node cur + len when strictly cheaper.
  void RelaxLengths(UInt32 cur, const UInt32 *lenPrices, UInt32 lo, UInt32 hi,
      UInt32 base, UInt32 back);
  bool StartPath(CParserState &s, UInt32 lenMain, const UInt32 repLens[kRepDistCount],
      UInt32 repMaxIndex);
  void DeriveNodeState(CParserState &s);
  bool TryLiteral(CParserState &s);
  void TryShortRep(CParserState &s);
  void TryLiteralThenRep0(CParserState &s);
  void TryRepMatches(CParserState &s);
  void TryNewMatches(CParserState &s, UInt32 matchLen);
  void TryMatchThenLiteralRep0(CParserState &s, UInt32 v, UInt32 runLow, UInt32 runHigh,
      UInt32 normalMatchPrice, UInt32 topStatePrice, UInt32 litFlagFloor);
  UInt32 Backward(UInt32 &back, UInt32 cur);
  HRESULT GetOptimum(UInt32 position, UInt32 &back, UInt32 &len);
  HRESULT GetOptimumFast(UInt32 /* position */, UInt32 &back, UInt32 &len)
    { return ChooseFastStep(repDists, back, len); }
  // The steps to code, from whichever parser runs, wherever it runs.
  HRESULT FirstStep();
  HRESULT NextStep(UInt32 position, UInt32 &back, UInt32 &len);
  HRESULT TakeChosenStep(UInt32 &back, UInt32 &len);
  void ReleaseFinder();
  void HoldFinder(IMatchFinder *matchFinder);

  HRESULT Create();
  HRESULT Init();
  HRESULT SetStreams(ISequentialInStream *inStream, ISequentialOutStream *outStream,
      const UInt64 *inSize, const UInt64 *outSize);
  void WriteEndMarker(UInt32 posState);
  HRESULT Flush(UInt32 position);
  void ReleaseStreams();

public:
  CEncoderCore();
  ~CEncoderCore();
  CEncoderCore(const CEncoderCore &) = delete;
  CEncoderCore &operator=(const CEncoderCore &) = delete;

  HRESULT CodeOneBlock(UInt64 *inSize, UInt64 *outSize, int *finished);
  HRESULT CodeReal(ISequentialInStream *inStream, ISequentialOutStream *outStream,
      const UInt64 *inSize, const UInt64 *outSize, ICompressProgressInfo *progress);

  // The operations of CEncoder, which forwards to them.
  HRESULT Code(ISequentialInStream *inStream, ISequentialOutStream *outStream,
      const UInt64 *inSize, const UInt64 *outSize, ICompressProgressInfo *progress);
  HRESULT InitMatchFinder(IMatchFinder *matchFinder);
  HRESULT SetCoderProperties(const UInt32 *propIDs, const PROPVARIANT *properties,
      UInt32 numProperties);
  HRESULT WriteCoderProperties(ISequentialOutStream *outStream);
  HRESULT SetOutStream(ISequentialOutStream *outStream);
  HRESULT ReleaseOutStream();

  UInt64 GetProcessedInSize() const { return codedPos; }
};

}}

#endif
