// The encoder's length coders. A length is coded as symbol = length - 2:
// a choice bit, then a 3-bit tree per position state for 0..7, a second
// choice and another 3-bit tree per position state for 8..15, or one shared
// 8-bit tree for 16..271.
//
// CLenPricedEncoder keeps the price of every symbol per position state in a
// table, since the optimal parser asks for length prices at every node. A
// column is recomputed only after as many codings in its position state as
// it has rows, so the table lags a little behind the adapting models.
#ifndef BREVAR_COMPRESS_LZMALENENCODER_H
#define BREVAR_COMPRESS_LZMALENENCODER_H

#include <cassert>

#include "compress/LZMA.h"
#include "compress/LZMALiteralEncoder.h"

namespace NCompress {
namespace NLZMA {

namespace NLength {

class CEncoder
{
  CBitModel firstChoice;
  CBitModel secondChoice;
  CBitModel lowTrees[kMaxPosStates][kLowLenSymbols];
  CBitModel midTrees[kMaxPosStates][kMidLenSymbols];
  CBitModel highTree[kHighLenSymbols];
public:
  void Init(UInt32 numPosStates);
  void Encode(NRangeCoder::CEncoder *rc, UInt32 symbol, UInt32 posState);
  UInt32 GetPrice(UInt32 symbol, UInt32 posState) const;
  // prices[i] = GetPrice(i, posState) for every i below numSymbols.
  void FillPrices(UInt32 posState, UInt32 numSymbols, UInt32 *prices) const;
};

}

class CLenPricedEncoder: public NLength::CEncoder
{
  // Stored by position state, so that one column is contiguous: the parser
  // walks lengths at a fixed position state. A column is indexed by the
  // length itself; its first kMinMatchLen entries are never read, and keep
  // every pointer the parser forms inside the row.
  UInt32 lenPrices[kMaxPosStates][kMinMatchLen + kLenSymbolCount];
  // lenFloors[ps][len]: the lowest price of any length from len up to the
  // end of the table, so one lookup bounds a whole range of lengths.
  UInt32 lenFloors[kMaxPosStates][kMinMatchLen + kLenSymbolCount];
  UInt32 lenTableSize;
  UInt32 lenCountdown[kMaxPosStates];
public:
  void SetTableSize(UInt32 n) { lenTableSize = n < kLenSymbolCount ? n : kLenSymbolCount; }
  void UpdateLenPrices(UInt32 posState)
  {
    UInt32 *prices = lenPrices[posState];
    FillPrices(posState, lenTableSize, prices + kMinMatchLen);
    UInt32 *floors = lenFloors[posState];
    UInt32 low = 0xFFFFFFFF;
    for (UInt32 len = kMinMatchLen + lenTableSize; len-- > kMinMatchLen;)
    {
      if (prices[len] < low)
        low = prices[len];
      floors[len] = low;
    }
    lenCountdown[posState] = lenTableSize;
  }
  void UpdateAll(UInt32 numPosStates)
  {
    for (UInt32 ps = 0; ps < numPosStates; ps++)
      UpdateLenPrices(ps);
  }
  // Price of length len (2 <= len, len - 2 < lenTableSize).
  UInt32 GetLenPrice(UInt32 len, UInt32 posState) const
  {
    assert(len >= kMinMatchLen && len - kMinMatchLen < lenTableSize);
    return lenPrices[posState][len];
  }
  // The prices of one position state, indexed by length.
  const UInt32 *PriceColumn(UInt32 posState) const
  {
    return lenPrices[posState];
  }
  // The floors of one position state, indexed by length like PriceColumn.
  const UInt32 *FloorColumn(UInt32 posState) const
  {
    return lenFloors[posState];
  }
  void Encode(NRangeCoder::CEncoder *rc, UInt32 symbol, UInt32 posState)
  {
    NLength::CEncoder::Encode(rc, symbol, posState);
    if (--lenCountdown[posState] == 0)
      UpdateLenPrices(posState);
  }
};

}}

#endif
