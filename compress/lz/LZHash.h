// Head indexes over the first bytes of a position, shared by the
// binary-tree and hash-chain families.
//
// The hashed heads mix b0 through the CRC table and keep b1 (and b2) in
// their low bits, exclusive-ored with bits that depend on b0 only:
//   t  = T[b0] ^ b1             h2 = t & 0x3FF
//   t ^= b2 << 8                h3 = t & 0x3FFFF
//   h4 = (t ^ (T[b3] << 5)) & mask
// So two positions with the same first byte and the same h2 also share the
// second byte, and with the same h3 the second and third. The searches
// therefore compare only the first byte of a 2- or 3-byte head candidate.
//
// Each hasher gives the main head index and, where the member has them, the
// 2-byte (h2) and 3-byte (h3) indexes.
#ifndef BREVAR_COMPRESS_LZ_LZHASH_H
#define BREVAR_COMPRESS_LZ_LZHASH_H

#include "common/CRC.h"
#include "common/Compiler.h"
#include "common/Types.h"

namespace NLZHash {

const UInt32 kHash2Size = 1 << 10;
const UInt32 kHash3Size = 1 << 18;

// Main heads exact on the first two bytes.
struct CDirect2
{
  static const UInt32 kMainSize = 1 << 16;
  static void Get(const Byte *p, UInt32 &hMain, UInt32 &, UInt32 &)
    { hMain = p[0] | ((UInt32)p[1] << 8); }
};

// Main heads exact on the first three bytes, plus 2-byte heads.
struct CDirect3
{
  static const UInt32 kMainSize = 1 << 24;
  static void Get(const Byte *p, UInt32 &hMain, UInt32 &h2, UInt32 &)
  {
    h2 = (CCRC::Table[p[0]] ^ p[1]) & (kHash2Size - 1);
    hMain = ((UInt32)p[0] << 16) | ((UInt32)p[1] << 8) | p[2];
  }
};

// Main heads hashed over three bytes, plus 2-byte heads.
template <UInt32 kBits>
struct CCrc3
{
  static const UInt32 kMainSize = (UInt32)1 << kBits;
  static void Get(const Byte *p, UInt32 &hMain, UInt32 &h2, UInt32 &)
  {
    UInt32 t = CCRC::Table[p[0]] ^ p[1];
    h2 = t & (kHash2Size - 1);
    hMain = (t ^ ((UInt32)p[2] << 8)) & (kMainSize - 1);
  }
};

// Main heads hashed over four bytes, plus 2-byte and 3-byte heads.
template <UInt32 kBits>
struct CCrc4
{
  static const UInt32 kMainSize = (UInt32)1 << kBits;
  static void Get(const Byte *p, UInt32 &hMain, UInt32 &h2, UInt32 &h3)
  {
    UInt32 t = CCRC::Table[p[0]] ^ p[1];
    h2 = t & (kHash2Size - 1);
    t ^= (UInt32)p[2] << 8;
    h3 = t & (kHash3Size - 1);
    hMain = (t ^ (CCRC::Table[p[3]] << 5)) & (kMainSize - 1);
  }
};

// Asks the cache for the head entries a coming position will read and
// write: they lie at random places in tables of megabytes, and their lines
// arrive while the current position's search runs. `next` must have at
// least the member's minimum number of bytes. Always inlined: GCC judges a
// separate function whose only effect is a prefetch to have no effect at
// all and deletes the call, which it did for the four-byte hashes.
template <class THash, UInt32 kHash3Offset, bool kHasHash3>
BREVAR_FORCE_INLINE void PrefetchHeads(const Byte *next, const UInt32 *heads)
{
  UInt32 hMain, h2 = 0, h3 = 0;
  THash::Get(next, hMain, h2, h3);
  PrefetchForWrite(heads + hMain);
  if (kHasHash3)
    PrefetchForWrite(heads + kHash3Offset + h3);
}

}

#endif
