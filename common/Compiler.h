// The few compiler-specific helpers the hot loops use, each with a plain
// fallback: forced inlining, cache prefetch hints, and little-endian loads
// and stores (the byte order of the file format and of the headers).
#ifndef BREVAR_COMMON_COMPILER_H
#define BREVAR_COMMON_COMPILER_H

#include <string.h>

#include "common/Types.h"

// For helpers whose only effect the optimiser underrates: GCC judges a
// separate function that only prefetches to have no effect at all and
// deletes the call.
#if defined(__GNUC__)
#define BREVAR_FORCE_INLINE inline __attribute__((always_inline))
#else
#define BREVAR_FORCE_INLINE inline
#endif

// A hint that p will be read (or, with PrefetchForWrite, written) soon.
BREVAR_FORCE_INLINE void Prefetch(const void *p)
{
#if defined(__GNUC__)
  __builtin_prefetch(p);
#else
  (void)p;
#endif
}

BREVAR_FORCE_INLINE void PrefetchForWrite(const void *p)
{
#if defined(__GNUC__)
  __builtin_prefetch(p, 1);
#else
  (void)p;
#endif
}

#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
#define BREVAR_LITTLE_ENDIAN 1
#else
#define BREVAR_LITTLE_ENDIAN 0
#endif

// A little-endian number of sizeof(T) bytes: one unaligned load where the
// machine's own order is the same, else assembled byte by byte.
template <class T>
inline T GetLe(const Byte *p)
{
  T v;
#if BREVAR_LITTLE_ENDIAN
  memcpy(&v, p, sizeof(T));
#else
  v = 0;
  for (unsigned i = 0; i < sizeof(T); i++)
    v |= (T)p[i] << (8 * i);
#endif
  return v;
}

inline UInt32 GetLe32(const Byte *p) { return GetLe<UInt32>(p); }
inline UInt64 GetLe64(const Byte *p) { return GetLe<UInt64>(p); }

inline void SetLe32(Byte *p, UInt32 v)
{
  p[0] = (Byte)v;
  p[1] = (Byte)(v >> 8);
  p[2] = (Byte)(v >> 16);
  p[3] = (Byte)(v >> 24);
}

inline void SetLe64(Byte *p, UInt64 v)
{
  SetLe32(p, (UInt32)v);
  SetLe32(p + 4, (UInt32)(v >> 32));
}

#endif
