// The vocabulary of the LZMA stream shared by the encoder and the decoders:
// coder states and their transitions, rep distances, the length, slot and
// distance constants, and the property byte.
//
// A symbol is a literal, a simple match (length and a new distance), a rep
// match (length and one of the four most recent distances) or a short rep
// (one byte at the most recent distance). Distances are carried as
// distance - 1 everywhere: 0 repeats the previous byte.
#ifndef BREVAR_COMPRESS_LZMA_H
#define BREVAR_COMPRESS_LZMA_H

#include "common/Types.h"

namespace NCompress {
namespace NLZMA {

const UInt32 kStateCount = 12;
// States below this follow a literal; a literal there is coded without a
// match byte. States 7..11 follow a match, a rep match or a short rep.
const UInt32 kLiteralStateLimit = 7;

const Byte kLiteralNextStates[kStateCount] = {0, 0, 0, 0, 1, 2, 3, 4, 5, 6, 4, 5};
const Byte kMatchNextStates[kStateCount] = {7, 7, 7, 7, 7, 7, 7, 10, 10, 10, 10, 10};
const Byte kRepNextStates[kStateCount] = {8, 8, 8, 8, 8, 8, 8, 11, 11, 11, 11, 11};
const Byte kShortRepNextStates[kStateCount] = {9, 9, 9, 9, 9, 9, 9, 11, 11, 11, 11, 11};

const UInt32 kRepDistCount = 4;

const UInt32 kMinMatchLen = 2;
const UInt32 kMaxMatchLen = 273;
const UInt32 kLowLenBits = 3;
const UInt32 kMidLenBits = 3;
const UInt32 kHighLenBits = 8;
const UInt32 kLowLenSymbols = 1 << kLowLenBits;
const UInt32 kMidLenSymbols = 1 << kMidLenBits;
const UInt32 kHighLenSymbols = 1 << kHighLenBits;
const UInt32 kLenSymbolCount = kLowLenSymbols + kMidLenSymbols + kHighLenSymbols;  // 272

const UInt32 kMaxPosBits = 4;
const UInt32 kMaxPosStates = 1 << kMaxPosBits;

// Slots are coded with one of four trees chosen by the match length.
const UInt32 kDistLenStates = 4;
const UInt32 kSlotBits = 6;
const UInt32 kSlotCount = 1 << kSlotBits;
// Slots 0..3 are the distance itself; slots 4..13 code their extra bits
// with reverse trees in specialModels; from slot 14 on the extra bits are
// direct bits followed by four reverse-tree align bits.
const UInt32 kFirstTreeSlot = 4;
const UInt32 kFirstDirectSlot = 14;
const UInt32 kFullDistanceLimit = 1 << (kFirstDirectSlot / 2);  // 128
const UInt32 kSpecialModelCount = kFullDistanceLimit - kFirstDirectSlot;  // 114
const UInt32 kAlignBits = 4;
const UInt32 kAlignTableSize = 1 << kAlignBits;
const UInt32 kAlignMask = kAlignTableSize - 1;

const UInt32 kLiteralCoderSize = 0x300;
const UInt32 kEndMarkerDistance = 0xFFFFFFFF;

const UInt32 kMaxLc = 8;
const UInt32 kMaxLp = 4;
const UInt32 kMaxPb = 4;
const UInt32 kPropertiesSize = 5;

// The slot trees are chosen by min(length - 2, 3).
inline UInt32 GetLenState(UInt32 len)
{
  len -= kMinMatchLen;
  return len < kDistLenStates ? len : kDistLenStates - 1;
}

// The extra-bit count and base distance of a slot of 4 and more.
inline UInt32 SlotExtraBits(UInt32 slot) { return (slot >> 1) - 1; }
inline UInt32 SlotBase(UInt32 slot) { return (2 | (slot & 1)) << SlotExtraBits(slot); }

// The first property byte holds lc, lp and pb as (pb * 5 + lp) * 9 + lc:
// the one place where that layout is written.
const UInt32 kPropertyByteLimit = (kMaxPb + 1) * (kMaxLp + 1) * (kMaxLc + 1);  // 225

inline Byte MakePropertyByte(UInt32 lc, UInt32 lp, UInt32 pb)
{
  return (Byte)((pb * (kMaxLp + 1) + lp) * (kMaxLc + 1) + lc);
}

// lc, lp, pb from the first property byte; false for the values 225..255,
// which would mean pb 5 or more (the outputs are then left alone).
template <class T>
inline bool SplitPropertyByte(Byte b, T &lc, T &lp, T &pb)
{
  if (b >= kPropertyByteLimit)
    return false;
  lc = (T)(b % (kMaxLc + 1));
  lp = (T)(b / (kMaxLc + 1) % (kMaxLp + 1));
  pb = (T)(b / ((kMaxLc + 1) * (kMaxLp + 1)));
  return true;
}

// The state the encoder carries from symbol to symbol: coder state, the
// byte before the coding position, and the four most recent distances
// (index 0 most recent).
class CBaseState
{
protected:
  Byte state;
  Byte prevByte;
  UInt32 repDists[kRepDistCount];

  void Init()
  {
    state = 0;
    prevByte = 0;
    for (UInt32 i = 0; i < kRepDistCount; i++)
      repDists[i] = 0;
  }
  bool IsLiteralState() const { return state < kLiteralStateLimit; }
  void UpdateLiteral() { state = kLiteralNextStates[state]; }
  void UpdateMatch(UInt32 back)
  {
    state = kMatchNextStates[state];
    repDists[3] = repDists[2];
    repDists[2] = repDists[1];
    repDists[1] = repDists[0];
    repDists[0] = back;
  }
  // The distance at index moves to the front; those before it move up.
  void UpdateRep(UInt32 index)
  {
    state = kRepNextStates[state];
    UInt32 d = repDists[index];
    for (UInt32 i = index; i != 0; i--)
      repDists[i] = repDists[i - 1];
    repDists[0] = d;
  }
  void UpdateShortRep() { state = kShortRepNextStates[state]; }
};

}}

#endif
