// The LZMA symbol loop, written once for both decoders: the streaming
// decoder (input through a CInBuffer, a circular window) and the single-call
// decoder (input from memory, the output buffer as its own history). Both
// keep their models in 16-bit words and instantiate DecodeSymbols.
//
// The loop decodes into window[pos..limit), never past limit and never
// across the window's end: the caller chooses limit at most the window size
// and flushes or wraps the window between calls. A match that does not fit
// is left pending in the state and finished by the next call.
//
// The input decides, before each symbol, whether the loop goes on. A fast
// input reads memory without an end test per byte and leaves the loop once
// fewer than kMaxSymbolBytes remain; a careful input tests every byte and
// leaves when the input has run out (an error) or when it again holds
// enough for the fast one. The callers alternate the two, so the end tests
// cost nothing in the long stretches between block ends.
//
// Every distance is checked before use, for matches and rep matches alike:
// it must reach no further back than the first byte of the stream and stay
// within the dictionary. Rep distances therefore only ever hold checked
// values or the initial 0, and no byte this stream did not write is read.
#ifndef BREVAR_COMPRESS_LZMADECODERLOOP_H
#define BREVAR_COMPRESS_LZMADECODERLOOP_H

#include <cassert>
#include <cstring>

#include "common/Compiler.h"
#include "compress/LZMA.h"
#include "compress/RangeCoder.h"

namespace NCompress {
namespace NLZMA {

using NRangeCoder::CFastInput;

// Probabilities need 11 bits; 16-bit words keep the literal coders of the
// usual settings in the first-level cache, which the decoding speed depends
// on more than on anything else.
typedef UInt16 CProb;

struct CLenModels
{
  CProb firstChoice;
  CProb secondChoice;
  CProb lowTrees[kMaxPosStates << kLowLenBits];
  CProb midTrees[kMaxPosStates << kMidLenBits];
  CProb highTree[kHighLenSymbols];
};

// All model groups except the literal coders, in the order of the
// single-call decoder's model buffer.
struct CModels
{
  CProb matchFlags[kStateCount << kMaxPosBits];
  CProb repFlags[kStateCount];
  CProb rep0Flags[kStateCount];
  CProb rep1Flags[kStateCount];
  CProb rep2Flags[kStateCount];
  CProb longRep0Flags[kStateCount << kMaxPosBits];
  CProb slotTrees[kDistLenStates << kSlotBits];
  CProb specialModels[kSpecialModelCount];
  CProb alignModels[kAlignTableSize];
  CLenModels matchLenCoder;
  CLenModels repLenCoder;

  void Init()
  {
    CProb *p = matchFlags;
    for (size_t i = 0; i < sizeof(*this) / sizeof(CProb); i++)
      p[i] = (CProb)NRangeCoder::kProbInit;
  }
};

const UInt32 kBaseModelCount = 1846;
static_assert(sizeof(CModels) == kBaseModelCount * sizeof(CProb), "models are one flat array");

// What the loop carries from call to call. Between symbols, state is one of
// the kStateCount states and pendingLen is less than kMaxMatchLen (the call
// that decodes a match produces at least one of its bytes).
struct CDecodeState
{
  UInt32 range;
  UInt32 code;
  UInt64 position;  // bytes produced since the stream started
  UInt32 reps[kRepDistCount];
  UInt32 state;
  UInt32 pendingLen;  // bytes of the current match still to be produced
};

// The stream's fixed parameters for one loop run.
struct CDecodeParams
{
  CModels *models;
  CProb *literals;  // 2^(lc+lp) coders of kLiteralCoderSize models
  UInt32 lc;
  UInt32 lpMask;
  UInt32 pbMask;
  UInt32 dictLimit;  // distances must stay below it (at most the window size)
};

// The most input one symbol can take: the range decoder reads at most one
// byte per bit, and the longest symbol, a match with a distance from the
// top slot, has 1 + 1 + 2 + 8 + 6 + 26 + 4 bits (flags, length choices and
// tree, slot, direct bits, align bits).
const UInt32 kMaxSymbolBytes = 48;

// Whether [cur, end) holds a whole symbol's worth, and the fast input that
// then decodes from cur until fewer than that remain.
inline bool HoldsWholeSymbol(const Byte *cur, const Byte *end)
{
  return end - cur >= (ptrdiff_t)kMaxSymbolBytes;
}
inline CFastInput FastInputUpTo(const Byte *cur, const Byte *end)
{
  return CFastInput{cur, end - kMaxSymbolBytes};
}

// A rep distance between symbols: the initial 0, or a distance that was
// checked against the bytes produced and the dictionary when it was decoded.
inline bool RepIsChecked(UInt32 rep, UInt64 produced, UInt32 dictLimit)
{
  return rep == 0 || (rep < produced && rep < dictLimit);
}

enum EDecodeResult
{
  kDecodeOk,    // limit reached (a match may be pending), or the input left
  kDecodeEnd,   // end marker
  kDecodeError  // damaged data or input ran out; stop here
};

template <class TInput>
inline UInt32 DecodeLength(CLenModels &m, UInt32 posState, UInt32 &range, UInt32 &code,
    TInput &input)
{
  using namespace NRangeCoder;
  if (DecodeBitWith<kAdaptShift>(m.firstChoice, range, code, input) == 0)
    return BitTreeDecodeWith<kAdaptShift, kLowLenBits>(m.lowTrees + (posState << kLowLenBits),
        range, code, input);
  if (DecodeBitWith<kAdaptShift>(m.secondChoice, range, code, input) == 0)
    return kLowLenSymbols + BitTreeDecodeWith<kAdaptShift, kMidLenBits>(
        m.midTrees + (posState << kMidLenBits), range, code, input);
  return kLowLenSymbols + kMidLenSymbols
      + BitTreeDecodeWith<kAdaptShift, kHighLenBits>(m.highTree, range, code, input);
}

// Copies step bytes with one load and one store.
template <UInt32 step>
inline void CopyStep(Byte *dest, const Byte *from)
{
  Byte chunk[step];
  std::memcpy(chunk, from, step);
  std::memcpy(dest, chunk, step);
}

// Copies n bytes from distance + 1 back to window[pos..pos + n). The source
// may start in the previous lap of the window and wrap to its front. A copy
// may overlap its own output (distance 0 repeats one byte), so it must give
// what a byte-by-byte copy, oldest byte first, gives. Steps of 16 or 8 bytes
// do so when each step reads only bytes that are final: bytes at least a
// step behind the destination, or old-lap bytes at least a step ahead of
// it. The last step ends exactly at n and may cover bytes already copied.
// No step writes past n: the bytes beyond are the oldest of the window,
// which a later match may still reach.
inline void CopyMatch(Byte *window, UInt32 windowSize, UInt32 pos, UInt32 distance, UInt32 n)
{
  assert(pos <= windowSize && n <= windowSize - pos && distance < windowSize);
  UInt32 src = pos - distance - 1;
  if (src >= windowSize)
    src += windowSize;
  Byte *dest = window + pos;
  if (n <= windowSize - src)
  {
    const Byte *from = window + src;
    // How far the source is from the destination, either way.
    const UInt32 gap = src < pos ? distance + 1 : src - pos;
    if (gap >= 16 && n >= 16)
    {
      for (UInt32 i = 0; i + 16 < n; i += 16)
        CopyStep<16>(dest + i, from + i);
      CopyStep<16>(dest + n - 16, from + n - 16);
      return;
    }
    if (gap >= 8 && n >= 8)
    {
      for (UInt32 i = 0; i + 8 < n; i += 8)
        CopyStep<8>(dest + i, from + i);
      CopyStep<8>(dest + n - 8, from + n - 8);
      return;
    }
    if (distance == 0)
    {
      std::memset(dest, *from, n);
      return;
    }
    UInt32 i = 0;
    if (src < pos && n >= 24)
    {
      // A repeating pattern of distance + 1 bytes: once a whole number of
      // its periods, at least 8 bytes, is written, 8-byte steps can read
      // that far back.
      const UInt32 period = distance + 1;
      const UInt32 back = (8 / period + 1) * period;
      for (; i < back; i++)
        dest[i] = from[i];
      for (; i + 8 < n; i += 8)
        CopyStep<8>(dest + i, dest + i - back);
      CopyStep<8>(dest + n - 8, dest + n - 8 - back);
      return;
    }
    for (; i < n; i++)
      dest[i] = from[i];
    return;
  }
  for (UInt32 i = 0; i < n; i++)
  {
    dest[i] = window[src];
    if (++src == windowSize)
      src = 0;
  }
}

// The byte distance + 1 back from pos, which may lie in the window's
// previous lap.
BREVAR_FORCE_INLINE Byte ByteBack(const Byte *window, UInt32 windowSize, UInt32 pos,
    UInt32 distance)
{
  UInt32 src = pos - distance - 1;
  if (src >= windowSize)
    src += windowSize;
  return window[src];
}

// A literal after a match, coded against the byte at rep0 (the match byte):
// while the decoded bits agree with the match byte, its next bit selects
// the model (lit[0x100 + (matchBit << 8) + node]); after the first
// difference the plain tree goes on (lit[node]). agree is 0x100 while they
// agree and 0 after, so one index formula serves both without a branch per
// bit. Returns the byte with a leading 1 bit above it.
template <class TInput>
BREVAR_FORCE_INLINE UInt32 DecodeMatchedLiteral(CProb *lit, UInt32 matchByte, UInt32 &range,
    UInt32 &code, TInput &input)
{
  matchByte <<= 1;
  UInt32 agree = 0x100;
  UInt32 matchBit = matchByte & 0x100;
  UInt32 node = 0x100 + matchBit + 1;
  UInt32 p = lit[node];
  UInt32 symbol = 1;
#pragma GCC unroll 8
  for (int i = 0; i < 8; i++)
  {
    // The models after a 0 and after a 1. A bit equal to the match bit
    // keeps the agreement (after a 0: agree ^ matchBit is 0x100 exactly
    // when both were 0x100 and 0; after a 1: matchBit).
    matchByte <<= 1;
    const UInt32 agree0 = agree ^ matchBit, agree1 = matchBit;
    const UInt32 node0 = agree0 + (matchByte & agree0) + 2 * symbol;
    const UInt32 node1 = agree1 + (matchByte & agree1) + 2 * symbol + 1;
    const UInt32 p0 = i < 7 ? lit[node0] : 0;
    const UInt32 p1 = i < 7 ? lit[node1] : 0;
    const UInt32 bit = NRangeCoder::DecodeBitAhead<NRangeCoder::kAdaptShift>(lit[node], p, p0, p1,
        range, code, input);
    symbol = (symbol << 1) | bit;
    agree = bit ? agree1 : agree0;
    node = bit ? node1 : node0;
    matchBit = matchByte & agree;
  }
  return symbol;
}

// After a set rep flag: which of the four rep distances the match reuses,
// moved to the front. False for a short rep (one byte from rep0, no
// length), which leaves them as they are.
template <class TInput>
BREVAR_FORCE_INLINE bool DecodeRepChoice(CModels &m, UInt32 state, UInt32 posState, UInt32 &rep0,
    UInt32 &rep1, UInt32 &rep2, UInt32 &rep3, UInt32 &range, UInt32 &code, TInput &input)
{
  using namespace NRangeCoder;
  if (DecodeBitWith<kAdaptShift>(m.rep0Flags[state], range, code, input) == 0)
    return DecodeBitWith<kAdaptShift>(m.longRep0Flags[(state << kMaxPosBits) + posState], range,
        code, input) != 0;
  UInt32 distance;
  if (DecodeBitWith<kAdaptShift>(m.rep1Flags[state], range, code, input) == 0)
    distance = rep1;
  else
  {
    if (DecodeBitWith<kAdaptShift>(m.rep2Flags[state], range, code, input) == 0)
      distance = rep2;
    else
    {
      distance = rep3;
      rep3 = rep2;
    }
    rep2 = rep1;
  }
  rep1 = rep0;
  rep0 = distance;
  return true;
}

// A new match's distance: its slot (from the tree chosen by the length),
// then the slot's extra bits, reverse-coded below kFirstDirectSlot, else
// direct bits with the low kAlignBits reverse-coded.
template <class TInput>
BREVAR_FORCE_INLINE UInt32 DecodeDistance(CModels &m, UInt32 len, UInt32 &range, UInt32 &code,
    TInput &input)
{
  using namespace NRangeCoder;
  const UInt32 slot = BitTreeDecodeWith<kAdaptShift, kSlotBits>(
      m.slotTrees + (GetLenState(len + kMinMatchLen) << kSlotBits), range, code, input);
  UInt32 distance = slot;
  if (slot >= kFirstTreeSlot)
  {
    const int bits = (int)SlotExtraBits(slot);
    distance = SlotBase(slot);
    if (slot < kFirstDirectSlot)
      distance += ReverseBitTreeDecodeWith<kAdaptShift>(m.specialModels + distance - slot - 1,
          bits, range, code, input);
    else
    {
      distance += DecodeDirectWith(bits - (int)kAlignBits, range, code, input) << kAlignBits;
      distance += ReverseBitTreeDecodeWith<kAdaptShift>(m.alignModels, (int)kAlignBits, range,
          code, input);
    }
  }
  return distance;
}

template <class TInput>
EDecodeResult DecodeSymbols(const CDecodeParams &params, TInput &input, CDecodeState &s,
    Byte *window, UInt32 windowSize, UInt32 &posRef, UInt32 limit)
{
  using namespace NRangeCoder;
  // Everything the loop touches per bit lives in locals: stores to the
  // window may alias any memory, so fields would be reloaded after each byte.
  CModels &m = *params.models;
  CProb *const literals = params.literals;
  const UInt32 lc = params.lc, lpMask = params.lpMask, pbMask = params.pbMask;
  const UInt32 dictLimit = params.dictLimit;
  UInt32 range = s.range, code = s.code;
  UInt32 rep0 = s.reps[0], rep1 = s.reps[1], rep2 = s.reps[2], rep3 = s.reps[3];
  UInt32 state = s.state;
  UInt32 pos = posRef;
  // Stream position of window index 0 during this call (modulo 2^64).
  const UInt64 base = s.position - pos;
  EDecodeResult result = kDecodeOk;
  assert(pos <= limit && limit <= windowSize);
  assert(s.pendingLen < kMaxMatchLen);

  if (s.pendingLen != 0)
  {
    UInt32 n = s.pendingLen < limit - pos ? s.pendingLen : limit - pos;
    CopyMatch(window, windowSize, pos, rep0, n);
    pos += n;
    s.pendingLen -= n;
  }
  Byte prev = 0;
  if (base + pos != 0)
    prev = window[pos != 0 ? pos - 1 : windowSize - 1];

  UInt32 pendingLen = s.pendingLen;
  while (pos < limit)
  {
    assert(pendingLen == 0 && state < kStateCount);
    assert(RepIsChecked(rep0, base + pos, dictLimit) && RepIsChecked(rep1, base + pos, dictLimit)
        && RepIsChecked(rep2, base + pos, dictLimit) && RepIsChecked(rep3, base + pos, dictLimit));
    if (input.Leave())
    {
      if (input.Finished())
        result = kDecodeError;
      break;
    }
    const UInt32 position32 = (UInt32)base + pos;
    const UInt32 posState = position32 & pbMask;

    if (DecodeBitWith<kAdaptShift>(m.matchFlags[(state << kMaxPosBits) + posState], range, code,
        input) == 0)
    {
      CProb *lit = literals
          + kLiteralCoderSize * (((position32 & lpMask) << lc) + ((UInt32)prev >> (8 - lc)));
      if (state < kLiteralStateLimit)
        prev = (Byte)BitTreeDecodeWith<kAdaptShift, 8>(lit, range, code, input);
      else
        prev = (Byte)DecodeMatchedLiteral(lit, ByteBack(window, windowSize, pos, rep0), range,
            code, input);
      window[pos++] = prev;
      state = kLiteralNextStates[state];
      continue;
    }

    UInt32 len;
    if (DecodeBitWith<kAdaptShift>(m.repFlags[state], range, code, input) != 0)
    {
      if (!DecodeRepChoice(m, state, posState, rep0, rep1, rep2, rep3, range, code, input))
      {
        if (rep0 >= base + pos)
        {
          result = kDecodeError;
          break;
        }
        state = kShortRepNextStates[state];
        prev = ByteBack(window, windowSize, pos, rep0);
        window[pos++] = prev;
        continue;
      }
      len = DecodeLength(m.repLenCoder, posState, range, code, input);
      state = kRepNextStates[state];
      if (rep0 >= base + pos)
      {
        result = kDecodeError;
        break;
      }
    }
    else
    {
      rep3 = rep2;
      rep2 = rep1;
      rep1 = rep0;
      len = DecodeLength(m.matchLenCoder, posState, range, code, input);
      state = kMatchNextStates[state];
      rep0 = DecodeDistance(m, len, range, code, input);
      if (rep0 >= dictLimit || rep0 >= base + pos)
      {
        result = rep0 == kEndMarkerDistance ? kDecodeEnd : kDecodeError;
        break;
      }
    }

    len += kMinMatchLen;
    UInt32 n = len < limit - pos ? len : limit - pos;
    CopyMatch(window, windowSize, pos, rep0, n);
    pos += n;
    pendingLen = len - n;
    prev = window[pos - 1];
  }

  // Only a match cut off at limit leaves bytes pending.
  assert(pos <= limit && (pendingLen == 0 || pos == limit));
  s.pendingLen = pendingLen;
  s.range = range;
  s.code = code;
  s.reps[0] = rep0;
  s.reps[1] = rep1;
  s.reps[2] = rep2;
  s.reps[3] = rep3;
  s.state = state;
  s.position = base + pos;
  posRef = pos;
  return result;
}

}}

#endif
