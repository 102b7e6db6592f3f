// CRC-32 of IEEE 802.3 (reflected polynomial 0xEDB88320, preset all ones).
// The table doubles as 256 well-mixed words for the match finders' hashes,
// so it is filled during start-up, before any search or checksum runs.
#ifndef BREVAR_COMMON_CRC_H
#define BREVAR_COMMON_CRC_H

#include "common/Types.h"

class CCRC
{
public:
  static UInt32 Table[256];
  static void InitTable();

  // The running register; the published CRC-32 is value ^ 0xFFFFFFFF.
  UInt32 value;

  CCRC(): value(0xFFFFFFFF) {}
  void Reset() { value = 0xFFFFFFFF; }
  void UpdateByte(Byte b) { value = Table[(value ^ b) & 0xFF] ^ (value >> 8); }
  void UpdateUInt16(UInt16 v);
  void UpdateUInt32(UInt32 v);
  void UpdateUInt64(UInt64 v);
  void Update(const void *data, UInt32 size);
  UInt32 GetDigest() const { return value ^ 0xFFFFFFFF; }
};

#endif
