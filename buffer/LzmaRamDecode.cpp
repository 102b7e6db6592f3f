/*
 * Unpacks a container held in memory: it checks the header, lets the raw decoder fill outBuffer
 * using a borrowed model buffer, then undoes the branch conversion in place. Both exported
 * decompressors forward to Decompress, where a null inSizeProcessed selects LzmaDecode and a
 * non-null one LzmaDecodeWhole. Decompress never reads the stored size itself; callers obtain it
 * from LzmaRamGetUncompressedSize and pass it as outSize.
 */
#include "buffer/LzmaRamDecode.h"

#include "buffer/BranchX86.h"
#include "buffer/LzmaDecode.h"
#include "common/Compiler.h"
#include "compress/LZMA.h"

extern "C" int LzmaRamGetUncompressedSize(const Byte *inBuffer, UInt32 inSize, UInt32 *outSize)
{
  if (inSize < kRamHeaderSize)
    return kRamFail;
  *outSize = GetLe32(inBuffer + 6);
  for (int i = 10; i < 14; i++)
    if (inBuffer[i] != 0)
      return kRamFail;
  return kRamOk;
}

// inSizeProcessed null: the stream is decoded as far as the stored size
// and may go on; otherwise it must end there.
static int Decompress(const Byte *inBuffer, UInt32 inSize, Byte *outBuffer, UInt32 outSize,
    UInt32 *outSizeProcessed, UInt32 *inSizeProcessed, void *(*allocFunc)(size_t size),
    void (*freeFunc)(void *))
{
  *outSizeProcessed = 0;
  if (inSize < kRamHeaderSize || inBuffer[0] > 1)
    return kRamFail;
  const int useFilter = inBuffer[0];

  int lc, lp, pb;
  if (!NCompress::NLZMA::SplitPropertyByte(inBuffer[1], lc, lp, pb))
    return kRamFail;

  // With lc = 3 and lp = 0 this is 2 * (1846 + 768 * 8) = 15980 bytes.
  const UInt32 modelBytes = LzmaDecodeModelBytes(lc, lp);
  void *models = allocFunc(modelBytes);
  if (!models)
    return kRamNoMemory;
  UInt32 produced = 0, consumed = 0;
  const Byte *stream = inBuffer + kRamHeaderSize;
  const UInt32 streamSize = inSize - kRamHeaderSize;
  const unsigned r = inSizeProcessed
      ? LzmaDecodeWhole(models, modelBytes, lc, lp, pb, stream, streamSize, &consumed, outBuffer,
          outSize, &produced)
      : LzmaDecode(models, modelBytes, lc, lp, pb, stream, streamSize, outBuffer, outSize,
          &produced);
  // Freed before the result is tested, so that success and failure both return the buffer.
  freeFunc(models);
  if (r != kLzmaDecodeOk)
    return kRamFail;
  *outSizeProcessed = produced;
  // consumed counts from the end of the header, so the header is added back.
  if (inSizeProcessed)
    *inSizeProcessed = kRamHeaderSize + consumed;
  if (useFilter)
  {
    // The tail the converter leaves unexamined was left so by the encoder too.
    UInt32 mask = 0, pos = kX86InitialPrevPos;
    // The whole output must go through in one call from position 0 with fresh state, exactly as on
    // encoding, because both the operands and the skipping decisions depend on them.
    x86_Convert(outBuffer, produced, 0, &mask, &pos, 0);
  }
  return kRamOk;
}

extern "C" int LzmaRamDecompress(const Byte *inBuffer, UInt32 inSize, Byte *outBuffer, UInt32 outSize,
    UInt32 *outSizeProcessed, void *(*allocFunc)(size_t size), void (*freeFunc)(void *))
{
  return Decompress(inBuffer, inSize, outBuffer, outSize, outSizeProcessed, nullptr, allocFunc,
      freeFunc);
}

extern "C" int LzmaRamDecompressWhole(const Byte *inBuffer, UInt32 inSize, Byte *outBuffer,
    UInt32 outSize, UInt32 *outSizeProcessed, UInt32 *inSizeProcessed,
    void *(*allocFunc)(size_t size), void (*freeFunc)(void *))
{
  return Decompress(inBuffer, inSize, outBuffer, outSize, outSizeProcessed, inSizeProcessed,
      allocFunc, freeFunc);
}
