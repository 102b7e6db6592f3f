// The encoder's literal coders. Each sub-coder holds 0x300 bit models: 1..255
// form the plain 8-bit tree; 0x100 + (matchBit << 8) + node serve the
// matched form, used while the literal's bits agree with those of the match
// byte (the byte at rep0), the first differing bit included.
//
// Both forms are written as one loop: `offs` is 0x100 while the bits still
// agree and drops to 0 at the first difference, which turns the model index
// 0x100 + (matchBit << 8) + node into the plain index node.
#ifndef BREVAR_COMPRESS_LZMALITERALENCODER_H
#define BREVAR_COMPRESS_LZMALITERALENCODER_H

#include "compress/LZMA.h"
#include "compress/RangeCoderBit.h"

namespace NCompress {
namespace NLZMA {

using NRangeCoder::kAdaptShift;
typedef NRangeCoder::CBitEncoder<kAdaptShift> CBitModel;

class CLiteralEncoder2
{
  CBitModel models[kLiteralCoderSize];
public:
  void Init()
  {
    for (UInt32 i = 0; i < kLiteralCoderSize; i++)
      models[i].Init();
  }

  void Encode(NRangeCoder::CEncoder *rc, Byte symbol)
  {
    UInt32 m = 1;
    for (int i = 7; i >= 0; i--)
    {
      UInt32 bit = (symbol >> i) & 1;
      models[m].Encode(rc, bit);
      m = (m << 1) | bit;
    }
  }

  void EncodeMatched(NRangeCoder::CEncoder *rc, Byte matchByte, Byte symbol)
  {
    UInt32 offs = 0x100;
    UInt32 sym = (UInt32)symbol | 0x100;
    UInt32 match = matchByte;
    do
    {
      match <<= 1;
      models[offs + (match & offs) + (sym >> 8)].Encode(rc, (sym >> 7) & 1);
      sym <<= 1;
      offs &= ~(match ^ sym);
    }
    while (sym < 0x10000);
  }

  UInt32 GetPrice(bool matchMode, Byte matchByte, Byte symbol) const
  {
    UInt32 price = 0;
    UInt32 sym = (UInt32)symbol | 0x100;
    if (matchMode)
    {
      UInt32 offs = 0x100;
      UInt32 match = matchByte;
      do
      {
        match <<= 1;
        price += models[offs + (match & offs) + (sym >> 8)].GetPrice((sym >> 7) & 1);
        sym <<= 1;
        offs &= ~(match ^ sym);
      }
      while (sym < 0x10000);
      return price;
    }
    do
    {
      price += models[sym >> 8].GetPrice((sym >> 7) & 1);
      sym <<= 1;
    }
    while (sym < 0x10000);
    return price;
  }
};

// The 2^(lc + lp) sub-coders, chosen by the low lp bits of the position and
// the high lc bits of the previous byte. The table belongs to the encoder,
// which allocates it in Create and frees it in its destructor.
class CLiteralCoderSet
{
public:
  CLiteralEncoder2 *table;
  UInt32 litContextBits;
  UInt32 litPosBits;
  UInt32 posMask;

  CLiteralCoderSet(): table(nullptr), litContextBits(0), litPosBits(0), posMask(0) {}

  void Init()
  {
    UInt32 count = (UInt32)1 << (litContextBits + litPosBits);
    for (UInt32 i = 0; i < count; i++)
      table[i].Init();
  }
  CLiteralEncoder2 *GetSubCoder(UInt32 pos, Byte prevByte) const
  {
    return &table[((pos & posMask) << litContextBits)
        + ((UInt32)prevByte >> (8 - litContextBits))];
  }
};

}}

#endif
