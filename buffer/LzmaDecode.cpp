#include "buffer/LzmaDecode.h"

#include <cassert>

#include "compress/LZMADecoderLoop.h"

using namespace NCompress::NLZMA;

namespace {

// Input from memory with a test per byte, for the last symbols, whose
// bytes may run out. Past the end it reads as 0xFF and marks the input as
// finished; the loop then stops at the next symbol and the call fails, so a
// stream that needs one byte more than it has is a data error.
struct CMemoryInput
{
  const Byte *cur;
  const Byte *end;
  bool finished;
  Byte TakeByte()
  {
    if (cur != end)
      return *cur++;
    finished = true;
    return 0xFF;
  }
  bool Finished() const { return finished; }
  bool Leave() const { return finished; }
};

}

static_assert(kLzmaDecodeBaseModels == kBaseModelCount, "model buffer layout");

namespace {

// The one decoding loop behind both entry points. inSizeProcessed null: no
// end test, the stream may go on past the output.
unsigned int Decode(void *buffer, unsigned int bufferSize, int lc, int lp, int pb,
    const unsigned char *inStream, unsigned int inSize, unsigned int *inSizeProcessed,
    unsigned char *outStream, unsigned int outSize, unsigned int *outSizeProcessed)
{
  UInt32 numModels = kBaseModelCount + (kLiteralCoderSize << (lc + lp));
  if ((UInt64)numModels * 2 > bufferSize)
    return kLzmaDecodeNoMemory;
  UInt16 *models = (UInt16 *)buffer;
  for (UInt32 i = 0; i < numModels; i++)
    models[i] = (UInt16)NCompress::NRangeCoder::kProbInit;

  if (inSize < 5)
    return kLzmaDecodeDataError;
  CMemoryInput input = {inStream, inStream + inSize, false};
  CDecodeState s;
  s.code = 0;
  s.range = 0xFFFFFFFF;
  for (int i = 0; i < 5; i++)
    s.code = (s.code << 8) | input.TakeByte();
  *outSizeProcessed = 0;
  s.position = 0;
  for (UInt32 i = 0; i < kRepDistCount; i++)
    s.reps[i] = 0;
  s.state = 0;
  s.pendingLen = 0;

  CDecodeParams params;
  params.models = (CModels *)models;
  params.literals = models + kBaseModelCount;
  params.lc = (UInt32)lc;
  params.lpMask = ((UInt32)1 << lp) - 1;
  params.pbMask = ((UInt32)1 << pb) - 1;
  // The whole output is the history: only the bytes produced bound a distance.
  params.dictLimit = kEndMarkerDistance;

  UInt32 pos = 0;
  EDecodeResult result = kDecodeOk;
  if (outSize != 0)
  {
    // The output buffer is the window; a match cut off by its end is dropped.
    // The stream is decoded without end tests while a whole symbol's worth
    // of input is left, and with them after that.
    if (HoldsWholeSymbol(input.cur, input.end))
    {
      CFastInput fast = FastInputUpTo(input.cur, input.end);
      result = DecodeSymbols(params, fast, s, outStream, outSize, pos, outSize);
      // The fast input stops before the last symbol's worth, and no symbol
      // takes more.
      assert(fast.cur <= input.end);
      input.cur = fast.cur;
    }
    if (result == kDecodeOk && pos < outSize)
      result = DecodeSymbols(params, input, s, outStream, outSize, pos, outSize);
    assert(pos <= outSize && input.cur <= input.end);
    if (result == kDecodeError || input.Finished())
      return kLzmaDecodeDataError;
  }
  if (inSizeProcessed && result != kDecodeEnd)
  {
    // At the output's end an encoder ends the stream: the last symbol ends
    // exactly there and the flushed range coder leaves the code at 0, or an
    // end marker follows.
    if (s.pendingLen != 0)
      return kLzmaDecodeDataError;
    if (s.code != 0)
    {
      UInt32 probe = pos;
      if (DecodeSymbols(params, input, s, outStream, outSize + 1, probe, pos + 1) != kDecodeEnd)
        return kLzmaDecodeDataError;
      // An end marker produces nothing.
      assert(probe == pos);
    }
  }
  if (inSizeProcessed)
    *inSizeProcessed = (unsigned int)(input.cur - inStream);
  *outSizeProcessed = pos;
  return kLzmaDecodeOk;
}

}

extern "C" unsigned int LzmaDecode(void *buffer, unsigned int bufferSize, int lc, int lp, int pb,
    const unsigned char *inStream, unsigned int inSize,
    unsigned char *outStream, unsigned int outSize, unsigned int *outSizeProcessed)
{
  return Decode(buffer, bufferSize, lc, lp, pb, inStream, inSize, nullptr, outStream, outSize,
      outSizeProcessed);
}

extern "C" unsigned int LzmaDecodeWhole(void *buffer, unsigned int bufferSize, int lc, int lp,
    int pb, const unsigned char *inStream, unsigned int inSize, unsigned int *inSizeProcessed,
    unsigned char *outStream, unsigned int outSize, unsigned int *outSizeProcessed)
{
  return Decode(buffer, bufferSize, lc, lp, pb, inStream, inSize, inSizeProcessed, outStream,
      outSize, outSizeProcessed);
}
