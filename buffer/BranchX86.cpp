// The converter guesses which E8/E9 bytes are instructions: a real near
// call or jump within +-16 MiB has an operand whose top byte is 00 or FF.
// Opcode-like bytes seen in the last few positions and left unconverted are
// remembered in a small mask; certain patterns of them mean the current
// byte is probably inside another instruction and must be left alone.
#include "buffer/BranchX86.h"

#include "common/Compiler.h"

namespace {

// Indexed by the mask of unconverted opcode bytes 1..3 positions back.
const int kMaskToAllowedStatus[8] = { 1, 1, 1, 0, 1, 0, 0, 0 };
const Byte kMaskToBitNumber[8] = { 0, 1, 2, 2, 3, 3, 3, 3 };

inline bool IsTopByte(Byte b) { return b == 0 || b == 0xFF; }

}

extern "C" UInt32 x86_Convert(Byte *buffer, UInt32 size, UInt32 startPosition,
    UInt32 *prevMask, UInt32 *prevPos, int encoding)
{
  if (size < 5)
    return 0;
  UInt32 mask = *prevMask;
  UInt32 lastPos = *prevPos;
  if (startPosition - lastPos > 5)
    lastPos = startPosition - 5;
  const UInt32 limit = size - 5;
  UInt32 i = 0;
  while (i <= limit)
  {
    // E8 and E9 differ only in bit 0: one comparison per ordinary byte.
    if ((buffer[i] & 0xFE) != 0xE8)
    {
      i++;
      continue;
    }
    const UInt32 cur = startPosition + i;
    const UInt32 distance = cur - lastPos;
    lastPos = cur;
    if (distance > 5)
      mask = 0;
    else
      for (UInt32 k = 0; k < distance; k++)
        mask = (mask & 0x77) << 1;
    // Examined positions strictly increase, so bits 0 and 4 are clear here.
    Byte *operand = buffer + i + 1;
    const Byte top = operand[3];
    if (IsTopByte(top) && kMaskToAllowedStatus[(mask >> 1) & 7] != 0 && (mask >> 1) < 0x10)
    {
      UInt32 src = GetLe32(operand);
      UInt32 dest;
      for (;;)
      {
        if (encoding)
          dest = src + (cur + 5);
        else
          dest = src - (cur + 5);
        if (mask == 0)
          break;
        // A preceding unconverted opcode byte overlaps this operand: keep the
        // byte it would have read stable under conversion, or stop.
        const UInt32 shift = 8 * kMaskToBitNumber[mask >> 1];
        const Byte t = (Byte)(dest >> (24 - shift));
        if (!IsTopByte(t))
          break;
        src = dest ^ ((1u << (32 - shift)) - 1);
      }
      operand[0] = (Byte)dest;
      operand[1] = (Byte)(dest >> 8);
      operand[2] = (Byte)(dest >> 16);
      operand[3] = (Byte)(0 - ((dest >> 24) & 1));
      i += 5;
      mask = 0;
    }
    else
    {
      i++;
      mask |= 1;
      if (IsTopByte(top))
        mask |= 0x10;
    }
  }
  *prevMask = mask;
  *prevPos = lastPos;
  return i;
}
