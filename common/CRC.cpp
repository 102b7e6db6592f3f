/*
 * Builds the byte-indexed table during static initialization, then folds data into the running
 * register one byte at a time.
 */
#include "common/CRC.h"

UInt32 CCRC::Table[256];

void CCRC::InitTable()
{
  for (UInt32 i = 0; i < 256; i++)
  {
    UInt32 r = i;
    // Index 0x80 reaches 1 after seven shifts, so the eighth step gives 0xEDB88320.
    for (int j = 0; j < 8; j++)
      r = (r & 1) ? (r >> 1) ^ 0xEDB88320 : r >> 1;
    Table[i] = r;
  }
}

// Fills the table before main runs.
static struct CCRCTableInit
{
  CCRCTableInit() { CCRC::InitTable(); }
} g_CRCTableInit;

void CCRC::UpdateUInt16(UInt16 v)
{
  // Low byte first, matching Update over the little-endian bytes.
  for (int i = 0; i < 2; i++, v >>= 8)
    UpdateByte((Byte)v);
}

void CCRC::UpdateUInt32(UInt32 v)
{
  for (int i = 0; i < 4; i++, v >>= 8)
    UpdateByte((Byte)v);
}

void CCRC::UpdateUInt64(UInt64 v)
{
  for (int i = 0; i < 8; i++, v >>= 8)
    UpdateByte((Byte)v);
}

void CCRC::Update(const void *data, UInt32 size)
{
  UInt32 v = value;
  const Byte *p = (const Byte *)data;
  for (const Byte *end = p + size; p != end; p++)
    v = Table[(v ^ *p) & 0xFF] ^ (v >> 8);
  value = v;
}
