/* The board's decoder: written for size first, for an ARMv4T core in Thumb
 * state (no divide, no unaligned access, few registers), and compiled
 * unchanged for the host so that its tests can hold it against `brevar d`.
 *
 * Where the host decoder spends code on speed (two input views, block
 * copies, unrolled literal trees), this one takes the plain road: one bit
 * routine every model goes through, one bit tree loop, a byte-at-a-time
 * copy, and the output buffer as its own history window. What it must give
 * is the same verdict as `brevar d`:
 *
 * - the range decoder renormalises after each bit, as the host's does, and
 *   a byte asked for past the end of the file reads as 0xFF and marks the
 *   input as overrun; a symbol that starts on overrun input is a data
 *   error, while an end marker that ran over still ends the stream;
 * - a match distance must stay below the bytes produced and below the
 *   dictionary size (0 counts as 1), a repeat match below the bytes
 *   produced; the end marker's distance is all ones;
 * - with a stored size, decoding stops after exactly that many bytes, where
 *   no match may be left unfinished and either the range code is 0 (the
 *   encoder flushed there) or an end marker follows;
 * - with all ones in the size field, decoding runs to the end marker, and
 *   any symbol past outCapacity means the output would not fit.
 *
 * Reads of out are only ever of bytes already written: every distance is
 * checked against the write position before any byte is copied with it. */

#include "unpack.h"

typedef uint16_t CProb;

/* Model groups in the work area, by 16-bit word. Flags indexed by state
 * and position state take state << 4 | posState. */
enum
{
  kIsMatch = 0,        /* 12 x 16 */
  kIsRep = 192,        /* 12 */
  kRepChoice = 204,    /* 3 x 12: rep0 or not, rep1 or not, rep2 or rep3 */
  kIsLongRep0 = 240,   /* 12 x 16 */
  kSlotTrees = 432,    /* 4 x 64 */
  kSpecial = 688,      /* 114: reverse trees of slots 4..13 */
  kAlign = 802,        /* 16 */
  kMatchLen = 818,     /* 514 */
  kRepLen = 1332,      /* 514 */
  kLiterals = 1846     /* 768 per literal coder */
};

/* The range decoder and the models it adapts; every bit goes through Bit
 * with a model's index, so that callers pass small numbers, not pointers. */
struct CDecoder
{
  const uint8_t *in;
  const uint8_t *end;
  uint32_t range;
  uint32_t code;
  uint32_t overrun;
  CProb *models;
};

/* One renormalisation step. A byte asked for past the end of the file
 * reads as 0xFF and marks the input as overrun. */
static void __attribute__((noinline)) Normalise(struct CDecoder *d)
{
  if (d->range < (1u << 24))
  {
    uint32_t byte = 0xFF;
    if (d->in == d->end)
      d->overrun = 1;
    else
      byte = *d->in++;
    d->range <<= 8;
    d->code = (d->code << 8) | byte;
  }
}

static uint32_t __attribute__((noinline)) Bit(struct CDecoder *d, uint32_t index)
{
  CProb *p = d->models + index;
  uint32_t prob = *p;
  uint32_t bound = (d->range >> 11) * prob;
  uint32_t bit = 0;
  if (d->code < bound)
  {
    d->range = bound;
    prob += (2048 - prob) >> 5;
  }
  else
  {
    d->code -= bound;
    d->range -= bound;
    prob -= prob >> 5;
    bit = 1;
  }
  *p = (CProb)prob;
  Normalise(d);
  return bit;
}

/* A bit tree of `levels` levels whose root is model index + 1. It returns
 * the symbol with its leading 1 (1 << levels) still set, which callers fold
 * into their offsets, or with `reverse` the symbol read least significant
 * bit first. */
static uint32_t __attribute__((noinline)) Tree(struct CDecoder *d, uint32_t index,
                                               uint32_t levels, uint32_t reverse)
{
  uint32_t m = 1, symbol = 0, i = 0;
  do
  {
    uint32_t bit = Bit(d, index + m);
    m = (m << 1) | bit;
    symbol |= bit << i;
  }
  while (++i < levels);
  return reverse ? symbol : m;
}

/* Bits of probability one half, most significant first; the same
 * branch-free step as the host's, so damaged input decodes alike. */
static uint32_t Direct(struct CDecoder *d, uint32_t count)
{
  uint32_t result = 0;
  do
  {
    uint32_t t;
    d->range >>= 1;
    t = (d->code - d->range) >> 31;
    d->code -= d->range & (t - 1);
    result = (result << 1) | (1 - t);
    Normalise(d);
  }
  while (--count);
  return result;
}

/* A match length, 2..273, from a length coder: choice, choice 2, then the
 * low or mid tree of the position state or the shared high tree. */
static uint32_t Length(struct CDecoder *d, uint32_t index, uint32_t posState)
{
  uint32_t tree = index + 2 + (posState << 3), levels = 3, base = 2;
  if (Bit(d, index))
  {
    tree += 128;
    base = 10;
    if (Bit(d, index + 1))
    {
      tree = index + 258;
      levels = 8;
      base = 18;
    }
  }
  return Tree(d, tree, levels, 0) - (1u << levels) + base;
}

static uint32_t Le32(const uint8_t *p)
{
  uint32_t v = 0, i = 4;
  while (i--)
    v = (v << 8) | p[i];
  return v;
}

int32_t brevar_unpack(const uint8_t *file, uint32_t fileSize, uint8_t *out, uint32_t outCapacity,
                      void *work, uint32_t workSize, uint32_t *outSize)
{
  struct CDecoder d;
  uint32_t rep[4];
  uint32_t pos = 0, state = 0;
  uint32_t lc, lp, pb, n, dictionary, limit, stored, i;
  int32_t result;

  *outSize = 0;
  if (fileSize < 13 || file[0] > 224)
    return kUnpackHeaderError;
  /* (pb * 5 + lp) * 9 + lc, split by counting down: no divide on the core. */
  lc = file[0];
  for (pb = 0; lc >= 45; pb++)
    lc -= 45;
  for (lp = 0; lc >= 9; lp++)
    lc -= 9;
  n = kLiterals + (768u << (lc + lp));
  if (workSize < 2 * n)
    return kUnpackWorkTooSmall;
  dictionary = Le32(file + 1);
  limit = Le32(file + 5);
  stored = Le32(file + 9);
  if (limit != 0xFFFFFFFF || stored != 0xFFFFFFFF)
  {
    if (stored != 0 || limit > outCapacity)
      return kUnpackOutputFull;
    /* Size 0 needs no stream at all; 1 to 4 bytes of one are damage. */
    if (limit == 0 && fileSize == 13)
      return kUnpackOk;
    stored = 1;
  }
  else
  {
    limit = outCapacity;
    stored = 0;
  }

  d.models = (CProb *)work;
  for (i = 0; i < n; i++)
    d.models[i] = 1024;
  for (i = 0; i < 4; i++)
    rep[i] = 0;
  d.in = file + 13;
  d.end = file + fileSize;
  d.code = 0;
  d.overrun = 0;
  /* With the range at 0 each step shifts in one byte: the first five. */
  d.range = 0;
  for (i = 0; i < 5; i++)
    Normalise(&d);
  d.range = 0xFFFFFFFF;

  for (;;)
  {
    uint32_t posState = pos & ((1u << pb) - 1);
    uint32_t len, distance;
    if (d.overrun)
      goto damaged;
    /* At the stored size a flushed range coder leaves code 0; otherwise
     * only an end marker may follow (checked by the symbol below, which
     * must not produce a byte). */
    if (pos == limit && stored && d.code == 0)
      break;
    if (!Bit(&d, kIsMatch + (state << 4) + posState))
    {
      /* A literal: while its bits agree with the match byte's (after a
       * match), the match bit picks one of two sub-trees (offset 0x100 and
       * 0x200); from the first difference on, the plain tree at offset 0. */
      uint32_t prev = pos ? out[pos - 1] : 0;
      uint32_t lit = kLiterals + 768 * (((pos & ((1u << lp) - 1)) << lc) + (prev >> (8 - lc)));
      uint32_t symbol = 1, offset = 0, matchByte = 0;
      if (pos == limit)
        goto full;
      if (state >= 7)
      {
        matchByte = out[pos - rep[0] - 1];
        offset = 0x100;
      }
      do
      {
        uint32_t matchBit, bit;
        matchByte <<= 1;
        matchBit = matchByte & offset;
        bit = Bit(&d, lit + offset + matchBit + symbol);
        symbol = (symbol << 1) | bit;
        offset &= bit ? matchBit : ~matchBit;
      }
      while (symbol < 0x100);
      out[pos++] = (uint8_t)symbol;
      state = state < 4 ? 0 : state < 10 ? state - 3 : state - 6;
      continue;
    }
    if (!Bit(&d, kIsRep + state))
    {
      len = Length(&d, kMatchLen, posState);
      state = state < 7 ? 7 : 10;
      distance = Tree(&d, kSlotTrees + ((len < 5 ? len - 2 : 3) << 6), 6, 0) - 64;
      if (distance >= 4)
      {
        uint32_t slot = distance, bits = (slot >> 1) - 1;
        distance = (2 | (slot & 1)) << bits;
        if (slot < 14)
          distance += Tree(&d, kSpecial + distance - slot - 1, bits, 1);
        else
          distance += (Direct(&d, bits - 4) << 4) + Tree(&d, kAlign, 4, 1);
      }
      if (distance == 0xFFFFFFFF)
        break;
      if (distance >= dictionary && (dictionary != 0 || distance != 0))
        goto damaged;
      i = 3;
    }
    else
    {
      for (i = 0; i < 3 && Bit(&d, kRepChoice + 12 * i + state); i++)
        ;
      distance = rep[i];
      if (i == 0 && !Bit(&d, kIsLongRep0 + (state << 4) + posState))
      {
        len = 1;
        state = state < 7 ? 9 : 11;
      }
      else
      {
        len = Length(&d, kRepLen, posState);
        state = state < 7 ? 8 : 11;
      }
    }
    /* The chosen distance moves to the front; a new one pushes rep3 out. */
    for (; i; i--)
      rep[i] = rep[i - 1];
    rep[0] = distance;
    if (distance >= pos)
      goto damaged;
    do
    {
      if (pos == limit)
        goto full;
      out[pos] = out[pos - distance - 1];
      pos++;
    }
    while (--len);
  }
  result = kUnpackOk;
  goto done;
full:
  /* At the stored size, a symbol that is not the end marker means the size
   * or the stream is damaged; without one, the output would not fit. */
  result = stored ? kUnpackDataError : kUnpackOutputFull;
  goto done;
damaged:
  result = kUnpackDataError;
done:
  *outSize = pos;
  return result;
}
