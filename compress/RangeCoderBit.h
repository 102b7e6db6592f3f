// Adaptive bit models, the bit-tree forms in which multi-bit symbols are
// coded, and prices (in 1/64 bit) for the encoder's parsers.
//
// A bit tree of N levels is an array of 2^N models: element 1 is the root,
// the children of element m are 2m and 2m + 1, element 0 is never used.
// Normal trees code the most significant bit first; reverse trees code the
// least significant bit first and take their depth at run time, so that
// several of them can share one flat model array.
#ifndef BREVAR_COMPRESS_RANGECODERBIT_H
#define BREVAR_COMPRESS_RANGECODERBIT_H

#include "compress/RangeCoder.h"

namespace NCompress {
namespace NRangeCoder {

const int kPriceUnitBits = 6;
const int kPriceIndexShift = 2;
const UInt32 kPriceTableSize = kProbScale >> kPriceIndexShift;

class CPriceTables
{
public:
  // Entry j approximates 64 * log2(512 / j): exact at powers of two, linear
  // between them. Filled before main runs, read-only afterwards.
  static UInt32 ProbPrices[kPriceTableSize];
  static void Init();
  CPriceTables();
};

extern CPriceTables g_PriceTables;

// Price of coding bit with a model whose probability of 0 is prob / 2048.
inline UInt32 BitPrice(UInt32 prob, UInt32 bit)
{
  return CPriceTables::ProbPrices[(((prob - bit) ^ (0 - bit)) & (kProbScale - 1)) >> kPriceIndexShift];
}

// An adaptive bit model of the encoder: the probability of a 0 bit, in
// 1/2048ths. (The decoders keep bare 16-bit words in flat arrays.)
template <int numMoveBits>
class CBitModel
{
public:
  UInt32 prob;
  void Init() { prob = kProbInit; }
};

template <int numMoveBits>
class CBitEncoder: public CBitModel<numMoveBits>
{
public:
  void Encode(CEncoder *encoder, UInt32 bit) { encoder->EncodeBit<numMoveBits>(this->prob, bit); }
  UInt32 GetPrice(UInt32 bit) const { return BitPrice(this->prob, bit); }
  UInt32 GetPrice0() const { return CPriceTables::ProbPrices[this->prob >> kPriceIndexShift]; }
  UInt32 GetPrice1() const
    { return CPriceTables::ProbPrices[(kProbScale - this->prob) >> kPriceIndexShift]; }
};

template <int numMoveBits, int numBitLevels>
inline void BitTreeEncode(CBitEncoder<numMoveBits> *models, CEncoder *encoder, UInt32 symbol)
{
  UInt32 m = 1;
  for (int i = numBitLevels - 1; i >= 0; i--)
  {
    UInt32 bit = (symbol >> i) & 1;
    models[m].Encode(encoder, bit);
    m = (m << 1) | bit;
  }
}

// Walks from the leaf to the root; the sum equals that of the encoding path.
template <int numMoveBits, int numBitLevels>
inline UInt32 BitTreeGetPrice(const CBitEncoder<numMoveBits> *models, UInt32 symbol)
{
  UInt32 price = 0;
  for (UInt32 m = symbol | ((UInt32)1 << numBitLevels); m != 1; m >>= 1)
    price += models[m >> 1].GetPrice(m & 1);
  return price;
}

template <int numMoveBits>
void ReverseBitTreeEncode(CBitEncoder<numMoveBits> *models, CEncoder *encoder, int numBitLevels,
    UInt32 symbol)
{
  UInt32 m = 1;
  for (int i = 0; i < numBitLevels; i++)
  {
    UInt32 bit = symbol & 1;
    models[m].Encode(encoder, bit);
    m = (m << 1) | bit;
    symbol >>= 1;
  }
}

template <int numMoveBits>
UInt32 ReverseBitTreeGetPrice(const CBitEncoder<numMoveBits> *models, UInt32 numBitLevels,
    UInt32 symbol)
{
  UInt32 price = 0, m = 1;
  for (UInt32 i = 0; i < numBitLevels; i++)
  {
    UInt32 bit = symbol & 1;
    price += models[m].GetPrice(bit);
    m = (m << 1) | bit;
    symbol >>= 1;
  }
  return price;
}

extern template void ReverseBitTreeEncode<kAdaptShift>(CBitEncoder<kAdaptShift> *, CEncoder *,
    int, UInt32);
extern template UInt32 ReverseBitTreeGetPrice<kAdaptShift>(const CBitEncoder<kAdaptShift> *, UInt32,
    UInt32);

// Fixed-depth trees as objects, for model groups that own one tree each.
template <int numMoveBits, int numBitLevels>
class CBitTreeEncoder
{
public:
  CBitEncoder<numMoveBits> models[1 << numBitLevels];
  void Init()
  {
    for (UInt32 i = 1; i < (1u << numBitLevels); i++)
      models[i].Init();
  }
  void Encode(CEncoder *encoder, UInt32 symbol)
    { BitTreeEncode<numMoveBits, numBitLevels>(models, encoder, symbol); }
  void ReverseEncode(CEncoder *encoder, UInt32 symbol)
    { ReverseBitTreeEncode<numMoveBits>(models, encoder, numBitLevels, symbol); }
  UInt32 GetPrice(UInt32 symbol) const
    { return BitTreeGetPrice<numMoveBits, numBitLevels>(models, symbol); }
  UInt32 ReverseGetPrice(UInt32 symbol) const
    { return ReverseBitTreeGetPrice<numMoveBits>(models, numBitLevels, symbol); }
};

}}

#endif
