#include "compress/LZMADecoder.h"

#include <cassert>
#include <cstring>

#include "common/Alloc.h"
#include "common/Compiler.h"

namespace NCompress {
namespace NLZMA {

static const UInt32 kInBufferSize = 1 << 20;
static const UInt32 kMinWindowSize = 1 << 12;
// Output per CodeSpec call inside Code, so that progress is reported often.
static const UInt32 kCodeChunkSize = 1 << 18;
static const UInt64 kNoSizeLimit = (UInt64)(Int64)-1;

namespace {

// The careful view of the input buffer: a test per byte, refills, and the
// end-of-input flag. It hands over to the fast view once the block holds
// enough bytes for a whole symbol again.
struct CBufferedInput
{
  CInBuffer &buffer;
  Byte TakeByte() { return buffer.TakeByte(); }
  bool Finished() const { return buffer.Finished(); }
  bool Leave() const
  {
    return buffer.Finished() || HoldsWholeSymbol(buffer.Cursor(), buffer.Limit());
  }
};

}

CDecoder::CDecoder():
    literals(nullptr), lc(0), lp(0), lpMask(0), dictionarySize(1), pbMask(0),
    outSize(kNoSizeLimit), position(0), reps(), state(0), remainLen(kStreamNotStarted),
    dataAfterEnd(false)
{}

CDecoder::~CDecoder()
{
  MyFree(literals);
}

STDMETHODIMP CDecoder::SetDecoderProperties2(const Byte *data, UInt32 size)
{
  if (size < kPropertiesSize)
    return E_INVALIDARG;
  UInt32 newLc, newLp, pb;
  if (!SplitPropertyByte(data[0], newLc, newLp, pb))
    return E_INVALIDARG;
  pbMask = ((UInt32)1 << pb) - 1;
  const UInt32 storedSize = GetLe32(data + 1);
  dictionarySize = storedSize == 0 ? 1 : storedSize;
  if (!outWindow.Create(dictionarySize > kMinWindowSize ? dictionarySize : kMinWindowSize))
    return E_OUTOFMEMORY;
  if (literals == nullptr || newLc + newLp != lc + lp)
  {
    MyFree(literals);
    literals = (CProb *)MyAlloc(((size_t)kLiteralCoderSize << (newLc + newLp)) * sizeof(CProb));
  }
  lc = newLc;
  lp = newLp;
  lpMask = ((UInt32)1 << lp) - 1;
  if (literals == nullptr)
    return E_OUTOFMEMORY;
  if (!rangeDecoder.Create(kInBufferSize))
    return E_OUTOFMEMORY;
  return S_OK;
}

STDMETHODIMP CDecoder::SetInStream(ISequentialInStream *inStream)
{
  rangeDecoder.SetStream(inStream);
  return S_OK;
}

STDMETHODIMP CDecoder::ReleaseInStream()
{
  rangeDecoder.ReleaseStream();
  return S_OK;
}

STDMETHODIMP CDecoder::SetOutStreamSize(const UInt64 *size)
{
  outSize = size ? *size : kNoSizeLimit;
  position = 0;
  remainLen = kStreamNotStarted;
  outWindow.Init(false);
  return S_OK;
}

STDMETHODIMP CDecoder::GetInStreamProcessedSize(UInt64 *value)
{
  *value = rangeDecoder.GetProcessedSize();
  return S_OK;
}

void CDecoder::InitModels()
{
  models.Init();
  CProb *lit = literals;
  for (size_t i = (size_t)kLiteralCoderSize << (lc + lp); i != 0; i--)
    *lit++ = NRangeCoder::kProbInit;
  for (UInt32 i = 0; i < kRepDistCount; i++)
    reps[i] = 0;
  state = 0;
}

// At the stored size an encoder ends the stream: the last symbol ends
// exactly there and the range coder is flushed, which leaves the code value
// at 0; or it writes an end marker, which is read here. Anything else means
// the size field or the end of the stream is damaged.
bool CDecoder::StreamEndsAtSize(const CDecodeParams &params, CDecodeState &s)
{
  if (s.pendingLen != 0)
    return false;
  if (s.code == 0)
    return true;
  // The marker is decoded into the window past the committed bytes, so that
  // any other symbol found there never reaches the output.
  UInt32 pos = outWindow.Pos();
  return DecodeRun(params, s, pos, pos + 1) == kDecodeEnd;
}

// Decodes into the window up to limit, with the fast input wherever the
// block holds enough bytes for a whole symbol and the careful one between.
EDecodeResult CDecoder::DecodeRun(const CDecodeParams &params, CDecodeState &s, UInt32 &pos,
    UInt32 limit)
{
  CInBuffer &in = rangeDecoder.stream;
  Byte *const window = outWindow.Buffer();
  const UInt32 windowSize = outWindow.Size();
  EDecodeResult result;
  do
  {
    if (HoldsWholeSymbol(in.Cursor(), in.Limit()))
    {
      CFastInput fast = FastInputUpTo(in.Cursor(), in.Limit());
      result = DecodeSymbols(params, fast, s, window, windowSize, pos, limit);
      // The fast input stops before the last symbol's worth, and no symbol
      // takes more.
      assert(fast.cur <= in.Limit());
      in.SetCursor(fast.cur);
    }
    else
    {
      CBufferedInput careful = {in};
      result = DecodeSymbols(params, careful, s, window, windowSize, pos, limit);
    }
  }
  while (result == kDecodeOk && pos < limit);
  return result;
}

HRESULT CDecoder::CodeSpec(Byte *buffer, UInt32 size)
{
  if (remainLen == kStreamEnded)
    return S_OK;
  if (remainLen == kStreamNotStarted)
  {
    rangeDecoder.Init();
    InitModels();
    remainLen = 0;
  }
  assert(remainLen >= 0 && (outSize == kNoSizeLimit || position <= outSize));
  // A window at least as large as the dictionary holds every byte a checked
  // distance reaches.
  assert(dictionarySize <= outWindow.Size());

  CDecodeParams params;
  params.models = &models;
  params.literals = literals;
  params.lc = lc;
  params.lpMask = lpMask;
  params.pbMask = pbMask;
  params.dictLimit = dictionarySize;

  CDecodeState s;
  s.range = rangeDecoder.range;
  s.code = rangeDecoder.code;
  s.position = position;
  for (UInt32 i = 0; i < kRepDistCount; i++)
    s.reps[i] = reps[i];
  s.state = state;
  s.pendingLen = (UInt32)remainLen;

  Byte *window = outWindow.Buffer();
  const UInt32 windowSize = outWindow.Size();
  EDecodeResult result = kDecodeOk;
  // Each run stops at the end of the window, so that the bytes it produced
  // are still in one piece for the caller's copy before the window flushes.
  while (size != 0 && result == kDecodeOk)
  {
    UInt32 start = outWindow.Pos();
    UInt32 pos = start;
    UInt32 limit = windowSize - pos < size ? windowSize : pos + size;
    result = DecodeRun(params, s, pos, limit);
    if (result == kDecodeError)
    {
      // The bytes before the damage stay in the window for Code to flush;
      // the stored state is left as it was.
      outWindow.Commit(pos);
      return S_FALSE;
    }
    UInt32 n = pos - start;
    if (buffer)
    {
      std::memcpy(buffer, window + start, n);
      buffer += n;
    }
    size -= n;
    outWindow.Commit(pos);
  }

  // An end marker ends the stream even when the input ran out within it:
  // the bytes it lacks are past everything it says.
  if (result != kDecodeEnd)
  {
    // A size of 0 needs no stream at all; otherwise a valid stream never
    // needs a byte beyond its end, so running out of input before the end
    // means it was cut short, even where nothing was to be produced.
    const bool noStream = outSize == 0 && rangeDecoder.GetProcessedSize() == 0;
    if (rangeDecoder.stream.Finished() && !noStream)
      return S_FALSE;
    if (outSize != kNoSizeLimit && s.position == outSize)
    {
      if (!noStream && !StreamEndsAtSize(params, s))
        return S_FALSE;
      result = kDecodeEnd;
    }
  }

  position = s.position;
  rangeDecoder.range = s.range;
  rangeDecoder.code = s.code;
  for (UInt32 i = 0; i < kRepDistCount; i++)
    reps[i] = s.reps[i];
  state = (Byte)s.state;
  remainLen = result == kDecodeEnd ? kStreamEnded : (Int32)s.pendingLen;
  return S_OK;
}

STDMETHODIMP CDecoder::CodeReal(ISequentialInStream *inStream, ISequentialOutStream *outStream,
    const UInt64 *, const UInt64 *size, ICompressProgressInfo *progress)
{
  SetInStream(inStream);
  outWindow.SetStream(outStream);
  SetOutStreamSize(size);
  dataAfterEnd = false;

  // Runs on every exit: what was decoded reaches the output, both streams
  // are let go.
  struct CCleanup
  {
    CDecoder *decoder;
    bool flushed;
    ~CCleanup()
    {
      if (!flushed)
        decoder->outWindow.Flush();
      decoder->outWindow.ReleaseStream();
      decoder->ReleaseInStream();
    }
  } cleanup = {this, false};

  for (;;)
  {
    UInt32 chunk = kCodeChunkSize;
    if (outSize != kNoSizeLimit && outSize - position < chunk)
      chunk = (UInt32)(outSize - position);
    RINOK(CodeSpec(nullptr, chunk));
    // Handing each chunk over at once, while it is still in the cache, costs
    // the copy into the output less than a whole window later.
    RINOK(outWindow.Flush());
    const bool sizeReached = outSize != kNoSizeLimit && position >= outSize;
    // An end marker before the size: nothing more to report.
    if (remainLen == kStreamEnded && !sizeReached)
      break;
    if (progress)
    {
      UInt64 inProcessed = rangeDecoder.GetProcessedSize();
      RINOK(progress->SetRatioInfo(&inProcessed, &position));
    }
    if (sizeReached)
      break;
  }
  dataAfterEnd = !rangeDecoder.stream.AtStreamEnd();
  cleanup.flushed = true;
  return outWindow.Flush();
}

STDMETHODIMP CDecoder::Code(ISequentialInStream *inStream, ISequentialOutStream *outStream,
    const UInt64 *inSize, const UInt64 *size, ICompressProgressInfo *progress)
{
  try
  {
    return CodeReal(inStream, outStream, inSize, size, progress);
  }
  catch (const CInBufferException &e) { return e.result; }
  catch (const CLZOutWindowException &e) { return e.result; }
  catch (...) { return S_FALSE; }
}

STDMETHODIMP CDecoder::Read(void *data, UInt32 size, UInt32 *processedSize)
{
  try
  {
    if (outSize != kNoSizeLimit && outSize - position < size)
      size = (UInt32)(outSize - position);
    UInt32 startPos = (UInt32)position;
    HRESULT result = CodeSpec((Byte *)data, size);
    if (processedSize)
      *processedSize = (UInt32)position - startPos;
    return result;
  }
  catch (const CInBufferException &e) { return e.result; }
  catch (const CLZOutWindowException &e) { return e.result; }
  catch (...) { return S_FALSE; }
}

STDMETHODIMP CDecoder::ReadPart(void *data, UInt32 size, UInt32 *processedSize)
{
  return Read(data, size, processedSize);
}

}}
