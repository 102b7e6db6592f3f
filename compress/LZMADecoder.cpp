#include "compress/LZMADecoder.h"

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
    _literals(nullptr), _lc(0), _lp(0), _lpMask(0), _dictionarySize(1), _pbMask(0),
    _outSize(kNoSizeLimit), _position(0), _reps(), _state(0), _remainLen(kStreamNotStarted),
    _dataAfterEnd(false)
{}

CDecoder::~CDecoder()
{
  MyFree(_literals);
}

STDMETHODIMP CDecoder::SetDecoderProperties2(const Byte *data, UInt32 size)
{
  if (size < kPropertiesSize)
    return E_INVALIDARG;
  UInt32 lc, lp, pb;
  if (!SplitPropertyByte(data[0], lc, lp, pb))
    return E_INVALIDARG;
  _pbMask = ((UInt32)1 << pb) - 1;
  const UInt32 dictionarySize = GetLe32(data + 1);
  _dictionarySize = dictionarySize == 0 ? 1 : dictionarySize;
  if (!_outWindow.Create(_dictionarySize > kMinWindowSize ? _dictionarySize : kMinWindowSize))
    return E_OUTOFMEMORY;
  if (_literals == nullptr || lc + lp != _lc + _lp)
  {
    MyFree(_literals);
    _literals = (CProb *)MyAlloc(((size_t)kLiteralCoderSize << (lc + lp)) * sizeof(CProb));
  }
  _lc = lc;
  _lp = lp;
  _lpMask = ((UInt32)1 << lp) - 1;
  if (_literals == nullptr)
    return E_OUTOFMEMORY;
  if (!_rangeDecoder.Create(kInBufferSize))
    return E_OUTOFMEMORY;
  return S_OK;
}

STDMETHODIMP CDecoder::SetInStream(ISequentialInStream *inStream)
{
  _rangeDecoder.SetStream(inStream);
  return S_OK;
}

STDMETHODIMP CDecoder::ReleaseInStream()
{
  _rangeDecoder.ReleaseStream();
  return S_OK;
}

STDMETHODIMP CDecoder::SetOutStreamSize(const UInt64 *outSize)
{
  _outSize = outSize ? *outSize : kNoSizeLimit;
  _position = 0;
  _remainLen = kStreamNotStarted;
  _outWindow.Init(false);
  return S_OK;
}

STDMETHODIMP CDecoder::GetInStreamProcessedSize(UInt64 *value)
{
  *value = _rangeDecoder.GetProcessedSize();
  return S_OK;
}

void CDecoder::InitModels()
{
  _models.Init();
  CProb *lit = _literals;
  for (size_t i = (size_t)kLiteralCoderSize << (_lc + _lp); i != 0; i--)
    *lit++ = NRangeCoder::kProbInit;
  for (UInt32 i = 0; i < kRepDistCount; i++)
    _reps[i] = 0;
  _state = 0;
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
  UInt32 pos = _outWindow.Pos();
  return DecodeRun(params, s, pos, pos + 1) == kDecodeEnd;
}

// Decodes into the window up to limit, with the fast input wherever the
// block holds enough bytes for a whole symbol and the careful one between.
EDecodeResult CDecoder::DecodeRun(const CDecodeParams &params, CDecodeState &s, UInt32 &pos,
    UInt32 limit)
{
  CInBuffer &in = _rangeDecoder.Stream;
  Byte *const window = _outWindow.Buffer();
  const UInt32 windowSize = _outWindow.Size();
  EDecodeResult result;
  do
  {
    if (HoldsWholeSymbol(in.Cursor(), in.Limit()))
    {
      CFastInput fast = FastInputUpTo(in.Cursor(), in.Limit());
      result = DecodeSymbols(params, fast, s, window, windowSize, pos, limit);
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
  if (_remainLen == kStreamEnded)
    return S_OK;
  if (_remainLen == kStreamNotStarted)
  {
    _rangeDecoder.Init();
    InitModels();
    _remainLen = 0;
  }

  CDecodeParams params;
  params.models = &_models;
  params.literals = _literals;
  params.lc = _lc;
  params.lpMask = _lpMask;
  params.pbMask = _pbMask;
  params.dictLimit = _dictionarySize;

  CDecodeState s;
  s.range = _rangeDecoder.Range;
  s.code = _rangeDecoder.Code;
  s.position = _position;
  for (UInt32 i = 0; i < kRepDistCount; i++)
    s.reps[i] = _reps[i];
  s.state = _state;
  s.pendingLen = (UInt32)_remainLen;

  Byte *window = _outWindow.Buffer();
  const UInt32 windowSize = _outWindow.Size();
  EDecodeResult result = kDecodeOk;
  // Each run stops at the end of the window, so that the bytes it produced
  // are still in one piece for the caller's copy before the window flushes.
  while (size != 0 && result == kDecodeOk)
  {
    UInt32 start = _outWindow.Pos();
    UInt32 pos = start;
    UInt32 limit = windowSize - pos < size ? windowSize : pos + size;
    result = DecodeRun(params, s, pos, limit);
    if (result == kDecodeError)
    {
      // The bytes before the damage stay in the window for Code to flush;
      // the stored state is left as it was.
      _outWindow.Commit(pos);
      return S_FALSE;
    }
    UInt32 n = pos - start;
    if (buffer)
    {
      std::memcpy(buffer, window + start, n);
      buffer += n;
    }
    size -= n;
    _outWindow.Commit(pos);
  }

  // An end marker ends the stream even when the input ran out within it:
  // the bytes it lacks are past everything it says.
  if (result != kDecodeEnd)
  {
    // A size of 0 needs no stream at all; otherwise a valid stream never
    // needs a byte beyond its end, so running out of input before the end
    // means it was cut short, even where nothing was to be produced.
    const bool noStream = _outSize == 0 && _rangeDecoder.GetProcessedSize() == 0;
    if (_rangeDecoder.Stream.Finished() && !noStream)
      return S_FALSE;
    if (_outSize != kNoSizeLimit && s.position == _outSize)
    {
      if (!noStream && !StreamEndsAtSize(params, s))
        return S_FALSE;
      result = kDecodeEnd;
    }
  }

  _position = s.position;
  _rangeDecoder.Range = s.range;
  _rangeDecoder.Code = s.code;
  for (UInt32 i = 0; i < kRepDistCount; i++)
    _reps[i] = s.reps[i];
  _state = (Byte)s.state;
  _remainLen = result == kDecodeEnd ? kStreamEnded : (Int32)s.pendingLen;
  return S_OK;
}

STDMETHODIMP CDecoder::CodeReal(ISequentialInStream *inStream, ISequentialOutStream *outStream,
    const UInt64 *, const UInt64 *outSize, ICompressProgressInfo *progress)
{
  SetInStream(inStream);
  _outWindow.SetStream(outStream);
  SetOutStreamSize(outSize);
  _dataAfterEnd = false;

  // Runs on every exit: what was decoded reaches the output, both streams
  // are let go.
  struct CCleanup
  {
    CDecoder *decoder;
    bool flushed;
    ~CCleanup()
    {
      if (!flushed)
        decoder->_outWindow.Flush();
      decoder->_outWindow.ReleaseStream();
      decoder->ReleaseInStream();
    }
  } cleanup = {this, false};

  for (;;)
  {
    UInt32 chunk = kCodeChunkSize;
    if (_outSize != kNoSizeLimit && _outSize - _position < chunk)
      chunk = (UInt32)(_outSize - _position);
    RINOK(CodeSpec(nullptr, chunk));
    // Handing each chunk over at once, while it is still in the cache, costs
    // the copy into the output less than a whole window later.
    RINOK(_outWindow.Flush());
    const bool sizeReached = _outSize != kNoSizeLimit && _position >= _outSize;
    // An end marker before the size: nothing more to report.
    if (_remainLen == kStreamEnded && !sizeReached)
      break;
    if (progress)
    {
      UInt64 inProcessed = _rangeDecoder.GetProcessedSize();
      RINOK(progress->SetRatioInfo(&inProcessed, &_position));
    }
    if (sizeReached)
      break;
  }
  _dataAfterEnd = !_rangeDecoder.Stream.AtStreamEnd();
  cleanup.flushed = true;
  return _outWindow.Flush();
}

STDMETHODIMP CDecoder::Code(ISequentialInStream *inStream, ISequentialOutStream *outStream,
    const UInt64 *inSize, const UInt64 *outSize, ICompressProgressInfo *progress)
{
  try
  {
    return CodeReal(inStream, outStream, inSize, outSize, progress);
  }
  catch (const CInBufferException &e) { return e.result; }
  catch (const CLZOutWindowException &e) { return e.result; }
  catch (...) { return S_FALSE; }
}

STDMETHODIMP CDecoder::Read(void *data, UInt32 size, UInt32 *processedSize)
{
  try
  {
    if (_outSize != kNoSizeLimit && _outSize - _position < size)
      size = (UInt32)(_outSize - _position);
    UInt32 startPos = (UInt32)_position;
    HRESULT result = CodeSpec((Byte *)data, size);
    if (processedSize)
      *processedSize = (UInt32)_position - startPos;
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
