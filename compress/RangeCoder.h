// The two ends of the binary range coder. The encoder keeps a 33-bit low
// end (bit 32 is the carry) and holds back the last retired byte plus any
// run of 0xFF bytes behind it until it knows whether a carry reaches them.
// The decoder mirrors the arithmetic bit for bit.
#ifndef BREVAR_COMPRESS_RANGECODER_H
#define BREVAR_COMPRESS_RANGECODER_H

#include "compress/InBuffer.h"
#include "compress/OutBuffer.h"

namespace NCompress {
namespace NRangeCoder {

const int kProbBits = 11;
const UInt32 kProbScale = 1 << kProbBits;
const UInt32 kProbInit = kProbScale / 2;
const int kAdaptShift = 5;
// When the range falls below this, one byte moves between coder and stream.
const UInt32 kRangeFloor = 1 << 24;

class CEncoder
{
  UInt32 pendingCount;
  Byte cache;
public:
  UInt64 low;
  UInt32 range;
  COutBuffer stream;

  CEncoder(): pendingCount(0), cache(0), low(0), range(0xFFFFFFFF) {}
  bool Create(UInt32 bufferSize) { return stream.Create(bufferSize); }
  void SetStream(ISequentialOutStream *outStream) { stream.SetStream(outStream); }
  void ReleaseStream() { stream.ReleaseStream(); }

  void Init()
  {
    stream.Init();
    cache = 0;
    low = 0;
    range = 0xFFFFFFFF;
    pendingCount = 0;
  }

  // Retires the top byte of the 32-bit interval. A byte of 0xFF without a
  // carry is held back, since a later carry would turn it into 0x00 and
  // increment the byte before it.
  void ShiftByteOut()
  {
    UInt32 carry = (UInt32)(low >> 32);
    if (carry != 0 || (UInt32)low < 0xFF000000)
    {
      stream.PutByte((Byte)(cache + carry));
      for (; pendingCount != 0; pendingCount--)
        stream.PutByte((Byte)(0xFF + carry));
      cache = (Byte)((UInt32)low >> 24);
    }
    else
      pendingCount++;
    low = (UInt32)((UInt32)low << 8);
  }

  // Writes everything still held in low; the final cache byte is never
  // needed by a decoder and is not written.
  HRESULT FinishStream()
  {
    for (int i = 0; i < 5; i++)
      ShiftByteOut();
    return stream.Flush();
  }

  void EncodeDirect(UInt32 value, int numBits)
  {
    for (numBits--; numBits >= 0; numBits--)
    {
      range >>= 1;
      low += range & (0 - ((value >> numBits) & 1));
      if (range < kRangeFloor)
      {
        range <<= 8;
        ShiftByteOut();
      }
    }
  }

  // Codes one bit whose probability of being 0 is prob / 2048 and adapts
  // prob towards the bit seen. The bit models keep prob within 31..2017.
  template <int numMoveBits, class TProb>
  void EncodeBit(TProb &prob, UInt32 bit)
  {
    UInt32 p = prob;
    UInt32 bound = (range >> kProbBits) * p;
    if (bit == 0)
    {
      range = bound;
      prob = (TProb)(p + ((kProbScale - p) >> numMoveBits));
    }
    else
    {
      low += bound;
      range -= bound;
      prob = (TProb)(p - (p >> numMoveBits));
    }
    if (range < kRangeFloor)
    {
      range <<= 8;
      ShiftByteOut();
    }
  }

  // For progress reports only: excludes the cache byte.
  UInt64 ProcessedSize() const { return stream.BytesDone() + pendingCount; }
};

// The decoder's arithmetic, written once over any byte source that offers
// TakeByte(). Range and code are passed by reference so that callers can
// keep them in locals across a whole symbol.

// Keeps range above 2^24 by shifting in the next input byte.
template <class TInput>
inline void NormalizeWith(UInt32 &range, UInt32 &code, TInput &input)
{
  if (range < kRangeFloor)
  {
    range <<= 8;
    code = (code << 8) | input.TakeByte();
  }
}

// Input from memory with no end test per byte, for a decoder that makes
// sure beforehand that the bytes it can take exist.
struct CFastInput
{
  const Byte *cur;
  const Byte *leaveAt;
  Byte TakeByte() { return *cur++; }
  bool Leave() const { return cur > leaveAt; }
  bool Finished() const { return false; }
};

template <int numMoveBits, class TProb, class TInput>
inline UInt32 DecodeBitWith(TProb &prob, UInt32 &range, UInt32 &code, TInput &input)
{
  UInt32 p = prob;
  UInt32 bound = (range >> kProbBits) * p;
  UInt32 bit;
  if (code < bound)
  {
    range = bound;
    prob = (TProb)(p + ((kProbScale - p) >> numMoveBits));
    bit = 0;
  }
  else
  {
    code -= bound;
    range -= bound;
    prob = (TProb)(p - (p >> numMoveBits));
    bit = 1;
  }
  NormalizeWith(range, code, input);
  return bit;
}

// One bit of a tree walk, for the bits of literals and tree symbols, which
// are close to coin tosses: no branch on the bit's value, since a
// mispredicted branch per bit costs more than the selects (the flags keep
// the branching form, whose outcome is usually predictable and which lets
// the caller branch at once). p holds prob's value, and p0 and p1 are the
// models the walk goes on to after a 0 or a 1, loaded by the caller before
// this bit is known: the next bit then waits only for a select, not for a
// load whose address depends on this bit, which takes a load's latency off
// the chain from bit to bit.
template <int numMoveBits, class TProb, class TInput>
inline UInt32 DecodeBitAhead(TProb &prob, UInt32 &p, UInt32 p0, UInt32 p1, UInt32 &range,
    UInt32 &code, TInput &input)
{
  const UInt32 bound = (range >> kProbBits) * p;
  const UInt32 bit = code >= bound ? 1 : 0;
  const UInt32 mask = 0 - bit;
  code -= bound & mask;
  range = ((range - bound) & mask) | (bound & ~mask);
  const UInt32 down = p - (p >> numMoveBits);
  const UInt32 up = p + ((kProbScale - p) >> numMoveBits);
  prob = (TProb)((down & mask) | (up & ~mask));
  p = (p1 & mask) | (p0 & ~mask);
  NormalizeWith(range, code, input);
  return bit;
}

// Equiprobable bits, first decoded bit most significant. Branch-free: t is 1
// exactly when code < range; on valid input code < 2 * range always holds.
template <class TInput>
inline UInt32 DecodeDirectWith(int numBits, UInt32 &range, UInt32 &code, TInput &input)
{
  UInt32 result = 0;
  for (; numBits > 0; numBits--)
  {
    range >>= 1;
    UInt32 t = (code - range) >> 31;
    code -= range & (t - 1);
    result = (result << 1) | (1 - t);
    NormalizeWith(range, code, input);
  }
  return result;
}

// Bit trees over arrays of probability words, laid out as the encoder's
// trees are.
template <int numMoveBits, int numBitLevels, class TProb, class TInput>
inline UInt32 BitTreeDecodeWith(TProb *models, UInt32 &range, UInt32 &code, TInput &input)
{
  UInt32 m = 1;
  UInt32 p = models[1];
#pragma GCC unroll 8
  for (int i = 0; i < numBitLevels; i++)
  {
    // The last level has no children to load.
    const UInt32 p0 = i + 1 < numBitLevels ? models[2 * m] : 0;
    const UInt32 p1 = i + 1 < numBitLevels ? models[2 * m + 1] : 0;
    const UInt32 bit = DecodeBitAhead<numMoveBits>(models[m], p, p0, p1, range, code, input);
    m = (m << 1) | bit;
  }
  return m - ((UInt32)1 << numBitLevels);
}

template <int numMoveBits, class TProb, class TInput>
inline UInt32 ReverseBitTreeDecodeWith(TProb *models, int numBitLevels, UInt32 &range, UInt32 &code,
    TInput &input)
{
  UInt32 m = 1, symbol = 0;
  UInt32 p = models[1];
  for (int i = 0; i < numBitLevels; i++)
  {
    const bool last = i + 1 == numBitLevels;
    const UInt32 p0 = last ? 0 : models[2 * m];
    const UInt32 p1 = last ? 0 : models[2 * m + 1];
    const UInt32 bit = DecodeBitAhead<numMoveBits>(models[m], p, p0, p1, range, code, input);
    m = (m << 1) | bit;
    symbol |= bit << i;
  }
  return symbol;
}

// The streaming decoder's end: its input block, and range and code between
// calls (the symbol loop works on copies of them in locals).
class CDecoder
{
public:
  CInBuffer stream;
  UInt32 range;
  UInt32 code;

  CDecoder(): range(0xFFFFFFFF), code(0) {}
  bool Create(UInt32 bufferSize) { return stream.Create(bufferSize); }
  void SetStream(ISequentialInStream *source) { stream.SetStream(source); }
  void ReleaseStream() { stream.ReleaseStream(); }

  // Consumes the first five bytes; the first one is shifted out of the
  // 32-bit code entirely (encoders always write it as 0x00).
  void Init()
  {
    stream.Init();
    code = 0;
    range = 0xFFFFFFFF;
    for (int i = 0; i < 5; i++)
      code = (code << 8) | stream.TakeByte();
  }

  UInt64 GetProcessedSize() const { return stream.BytesDone(); }
};

}}

#endif
