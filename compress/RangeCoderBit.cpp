#include "compress/RangeCoderBit.h"

namespace NCompress {
namespace NRangeCoder {

UInt32 CPriceTables::ProbPrices[kPriceTableSize];

void CPriceTables::Init()
{
  const int kLevels = kProbBits - kPriceIndexShift;  // 9: indices 1..511
  for (int i = kLevels - 1; i >= 0; i--)
  {
    UInt32 start = (UInt32)1 << (kLevels - i - 1);
    UInt32 end = (UInt32)1 << (kLevels - i);
    for (UInt32 j = start; j < end; j++)
      ProbPrices[j] = ((UInt32)i << kPriceUnitBits)
          + (((end - j) << kPriceUnitBits) >> (kLevels - i - 1));
  }
}

CPriceTables::CPriceTables() { Init(); }

CPriceTables g_PriceTables;

// Reverse trees are called with run-time depths from several places; one
// instantiation of each serves them all.
template void ReverseBitTreeEncode<kAdaptShift>(CBitEncoder<kAdaptShift> *, CEncoder *, int, UInt32);
template UInt32 ReverseBitTreeGetPrice<kAdaptShift>(const CBitEncoder<kAdaptShift> *, UInt32, UInt32);

}}
