// The encoder object: properties, creation of its match finder and buffers,
// the reset before every stream, and the block loop that codes the parsers'
// decisions.
#include "compress/LZMAEncoder.h"

#include <cstring>
#include <new>

#include "common/Alloc.h"
#include "common/Compiler.h"
#include "compress/LZMAEncoderCore.h"
#include "compress/LZMAEncoderSettings.h"
#include "compress/LZMAFastParser.h"
#include "compress/lz/MatchFinders.h"
#include "compress/lz/ThreadedMatchFinder.h"

namespace NCompress {
namespace NLZMA {

// Turns an input stream into an LZMA stream, with CEncoder forwarding its calls to the
// CEncoderCore it owns. Properties are set first; SetStreams then has Create build or reuse the
// finder and literal table before Init resets the models. CodeReal calls CodeOneBlock until it
// reports the end, and Code turns exceptions into result codes. In the block loop a parser picks a
// step (a literal, a rep or a match) and the range encoder writes it. The finder runs ahead of the
// coded position by aheadCount bytes, so the byte to code next is at index -aheadCount.
CEncoderCore::CEncoderCore():
  threadedFinder(nullptr),
  useFastParser(false),
  tryMatchLitRep(false),
  pathEnd(0),
  pathCursor(0),
  alignCountdown(0),
  slotCount(40),
  pbBits(2),
  pbMask(3),
  litPosBits(0),
  litContextBits(3),
  dictSize(1 << 20),
  dictSizeCreated(0xFFFFFFFF),
  fastBytesCreated(0xFFFFFFFF),
  lastPriceFillPos(0),
  codedPos(0),
  streamDone(false),
  pendingInStream(nullptr),
  finderIndex(FindMatchFinder(kDefaultMatchFinder)),
  wantEndMarker(false),
  streamBound(false),
  numThreads(1)
{
  fastBytes = 32;
  // Price tables are filled per stream; zero the parts that a tiny
  // dictionary leaves unfilled so that their content never depends on an
  // earlier stream.
  for (UInt32 ls = 0; ls < kDistLenStates; ls++)
    for (UInt32 s = 0; s < kMaxSlotCount; s++)
      slotPrices[ls][s] = 0;
  // Every node a path reads is written earlier in the same path; clearing
  // them once only keeps memory checkers from seeing stale garbage copied.
  memset(pathNodes, 0, sizeof(pathNodes));
  memset(pathPrices, 0, sizeof(pathPrices));
}

// The literal table is a raw allocation owned here; the finder is only referenced, so dropping the
// reference is enough.
CEncoderCore::~CEncoderCore()
{
  MyFree(literalCoders.table);
  ReleaseFinder();
}

void CEncoderCore::HoldFinder(IMatchFinder *matchFinder)
{
  // Assigning takes the new reference before the old one is dropped, so
  // handing in the finder already held is safe.
  finderHolder = matchFinder;
  // finder must name the same object that finderHolder keeps alive, so the two are set together.
  finder = matchFinder;
}

// A null finder makes the next Create build a new one. threadedFinder names the same object and
// would dangle if it were kept.
void CEncoderCore::ReleaseFinder()
{
  HoldFinder(nullptr);
  threadedFinder = nullptr;
}

// Entries take effect one at a time, in order: when one is rejected, those before it stay applied.
// Most only store a value, which Create or SetStreams picks up for the next stream.
HRESULT CEncoderCore::SetCoderProperties(const UInt32 *propIDs,
    const PROPVARIANT *properties, UInt32 numProperties)
{
  for (UInt32 i = 0; i < numProperties; i++)
  {
    const PROPVARIANT &prop = properties[i];
    switch (propIDs[i])
    {
      case kPropFastBytes:
      {
        if (prop.vt != VT_UI4)
          return E_INVALIDARG;
        UInt32 v = prop.ulVal;
        if (!IsValidFastBytes(v))
          return E_INVALIDARG;
        fastBytes = v;
        break;
      }
      case kPropParseMode:
      {
        if (prop.vt != VT_UI4)
          return E_INVALIDARG;
        UInt32 v = prop.ulVal;
        // Mode 0 takes the fast parser, 1 the optimal one, and 2 or more the optimal one with
        // tryMatchLitRep set.
        useFastParser = (v == 0);
        tryMatchLitRep = (v > 1);
        break;
      }
      case kPropMatchFinder:
      {
        if (prop.vt != VT_BSTR)
          return E_INVALIDARG;
        int index = FindMatchFinder(prop.bstrVal);
        if (index < 0)
          return E_INVALIDARG;
        if (finder && index != finderIndex)
        {
          // The next Create builds and sizes the newly named finder.
          ReleaseFinder();
          dictSizeCreated = 0xFFFFFFFF;
        }
        finderIndex = index;
        break;
      }
      case kPropDictSize:
      {
        if (prop.vt != VT_UI4)
          return E_INVALIDARG;
        UInt32 v = prop.ulVal;
        if (!IsValidDictSize(v))
          return E_INVALIDARG;
        dictSize = v;
        int i;
        // Finds the smallest i with v <= 2^i; there are two slots per doubling of the distance.
        // For v = 2^20, i is 20 and slotCount 40, the constructor's default; one byte more gives
        // 21 and 42.
        for (i = 0; i < kDicLogSizeMax; i++)
          if (v <= ((UInt32)1 << i))
            break;
        slotCount = (UInt32)i * 2;
        break;
      }
      case kPropPosBits:
      {
        if (prop.vt != VT_UI4)
          return E_INVALIDARG;
        UInt32 v = prop.ulVal;
        if (!IsValidPosBits(v))
          return E_INVALIDARG;
        pbBits = v;
        pbMask = ((UInt32)1 << v) - 1;
        break;
      }
      case kPropLitPosBits:
      {
        if (prop.vt != VT_UI4)
          return E_INVALIDARG;
        UInt32 v = prop.ulVal;
        if (!IsValidLitPosBits(v))
          return E_INVALIDARG;
        litPosBits = v;
        break;
      }
      case kPropLitContextBits:
      {
        if (prop.vt != VT_UI4)
          return E_INVALIDARG;
        UInt32 v = prop.ulVal;
        if (!IsValidLitContextBits(v))
          return E_INVALIDARG;
        litContextBits = v;
        break;
      }
      case kPropEndMarker:
      {
        if (prop.vt != VT_BOOL)
          return E_INVALIDARG;
        // A true VARIANT_BOOL has all 16 bits set, so another nonzero value, such as 1, counts as
        // false here.
        wantEndMarker = ((UInt16)prop.boolVal == 0xFFFF);
        break;
      }
      case kPropNumThreads:
      {
        if (prop.vt != VT_UI4 || !IsValidNumThreads(prop.ulVal))
          return E_INVALIDARG;
        const UInt32 v = prop.ulVal;
        // Only the change between one thread and several needs another finder; going from 2 to 4
        // keeps the present one.
        if (finder && (v > 1) != (numThreads > 1))
        {
          // The next Create builds the finder with or without its thread.
          ReleaseFinder();
          dictSizeCreated = 0xFFFFFFFF;
        }
        numThreads = v;
        break;
      }
      default:
        return E_INVALIDARG;
    }
  }
  return S_OK;
}

HRESULT CEncoderCore::WriteCoderProperties(ISequentialOutStream *outStream)
{
  Byte props[kPropertiesSize];
  // The header a decoder needs before the data: the packed lc, lp and pb, then the dictionary
  // size, low byte first. A size of 2^20 is stored as 00 00 10 00.
  props[0] = MakePropertyByte(litContextBits, litPosBits, pbBits);
  SetLe32(props + 1, dictSize);
  return outStream->Write(props, kPropertiesSize, nullptr);
}

HRESULT CEncoderCore::SetOutStream(ISequentialOutStream *outStream)
{
  rangeEncoder.SetStream(outStream);
  return S_OK;
}

HRESULT CEncoderCore::ReleaseOutStream()
{
  rangeEncoder.ReleaseStream();
  return S_OK;
}

// With finder set, Create builds none of its own. The null threadedFinder makes NextStep run the
// parser in this object instead of taking steps from a finder thread.
HRESULT CEncoderCore::InitMatchFinder(IMatchFinder *matchFinder)
{
  threadedFinder = nullptr;
  HoldFinder(matchFinder);
  return S_OK;
}

HRESULT CEncoderCore::Create()
{
  if (!rangeEncoder.Create(1 << 20))
    return E_OUTOFMEMORY;
  if (!finder)
  {
    CMyComPtr<IMatchFinder> single = CreateMatchFinder(finderIndex);
    if (!single)
      return E_OUTOFMEMORY;
    if (numThreads > 1)
    {
      // threadedFinder is a second pointer to the object that finder names, kept for TakeStep and
      // SetStepChooser. If the allocation fails, finder is still null and a later Create starts
      // over.
      threadedFinder = new (std::nothrow) CThreadedMatchFinder(single);
      if (!threadedFinder)
        return E_OUTOFMEMORY;
      HoldFinder(threadedFinder);
    }
    else
      HoldFinder(single);
  }
  UInt32 sum = litContextBits + litPosBits;
  // The table holds 2^(lc+lp) coders, so only the sum matters: going from lc 3, lp 0 to lc 2, lp 1
  // keeps the same 8 coders, and just the fields below change.
  if (!literalCoders.table
      || sum != literalCoders.litContextBits + literalCoders.litPosBits)
  {
    MyFree(literalCoders.table);
    literalCoders.table = (CLiteralEncoder2 *)MyAlloc(
        (size_t)sizeof(CLiteralEncoder2) << sum);
  }
  literalCoders.litContextBits = litContextBits;
  literalCoders.litPosBits = litPosBits;
  literalCoders.posMask = ((UInt32)1 << litPosBits) - 1;
  if (!literalCoders.table)
    return E_OUTOFMEMORY;

  // The finder keeps its buffers from stream to stream as long as neither size has changed.
  if (dictSize == dictSizeCreated && fastBytes == fastBytesCreated)
    return S_OK;
  RINOK(finder->Create(dictSize, kNumPathNodes, fastBytes, kMaxMatchLen - fastBytes));
  // Recorded only after success, so that a failed call is not taken for a finished one next time.
  dictSizeCreated = dictSize;
  fastBytesCreated = fastBytes;
  return S_OK;
}

// Puts the models and parser state back to their starting values, as the decoder does at the start
// of a stream. Create must have run before, since the literal table and its masks are set there.
HRESULT CEncoderCore::Init()
{
  CBaseState::Init();
  rangeEncoder.Init();
  for (UInt32 st = 0; st < kStateCount; st++)
  {
    // Only pbMask + 1 position states can occur, 4 with pbBits 2; the rest of each row is never
    // used with this setting.
    for (UInt32 ps = 0; ps <= pbMask; ps++)
    {
      matchFlags[st][ps].Init();
      longRep0Flags[st][ps].Init();
    }
    repFlags[st].Init();
    rep0Flags[st].Init();
    rep1Flags[st].Init();
    rep2Flags[st].Init();
  }
  literalCoders.Init();
  for (UInt32 ls = 0; ls < kDistLenStates; ls++)
    for (UInt32 i = 1; i < kSlotCount; i++)
      slotTrees[ls][i].Init();
  for (UInt32 i = 0; i < kSpecialModelCount; i++)
    specialModels[i].Init();
  for (UInt32 i = 1; i < kAlignTableSize; i++)
    alignModels[i].Init();
  matchLenCoder.Init(pbMask + 1);
  repLenCoder.Init(pbMask + 1);

  // Drops matches and path decisions left over from an earlier stream, which would refer to bytes
  // of other input.
  haveSavedMatch = false;
  pathEnd = 0;
  pathCursor = 0;
  aheadCount = 0;
  return S_OK;
}

// The order matters: Init needs the table from Create, and the prices are filled only after Init
// has reset the models. The two sizes are ignored.
HRESULT CEncoderCore::SetStreams(ISequentialInStream *inStream, ISequentialOutStream *outStream,
    const UInt64 * /* inSize */, const UInt64 * /* outSize */)
{
  // Only remembered here; the first CodeOneBlock binds it to the finder, after the step chooser
  // has been set.
  pendingInStream = inStream;
  streamDone = false;
  RINOK(Create());
  if (threadedFinder)
  {
    // The fast parser needs only the finder, so it runs on its thread.
    fastChooser.cursor.fastBytes = fastBytes;
    threadedFinder->SetStepChooser(useFastParser ? &fastChooser : nullptr);
  }
  RINOK(SetOutStream(outStream));
  RINOK(Init());
  if (!useFastParser)
  {
    FillPosSlotPrices();
    FillDistancesPrices();
    FillAlignPrices();
  }
  matchLenCoder.SetTableSize(fastBytes);
  matchLenCoder.UpdateAll(pbMask + 1);
  repLenCoder.SetTableSize(fastBytes);
  repLenCoder.UpdateAll(pbMask + 1);
  lastPriceFillPos = 0;
  codedPos = 0;
  return S_OK;
}

// The finder's thread has already chosen the step and moved over its len bytes. Adding len keeps
// aheadCount as the block loop expects it, which subtracts the same len once the step is coded.
HRESULT CEncoderCore::TakeChosenStep(UInt32 &back, UInt32 &len)
{
  RINOK(threadedFinder->TakeStep(back, len));
  aheadCount += len;
  return S_OK;
}

// Moves the finder over the first byte and discards what it found. No match is possible at
// position 0: even distance value 0 needs one earlier byte, and the decoder rejects it there.
HRESULT CEncoderCore::FirstStep()
{
  // The first byte is always a literal; the finder searches it all the same.
  UInt32 back, len;
  if (threadedFinder && useFastParser)
    return TakeChosenStep(back, len);
  return ReadMatchDistances(len);
}

// Whatever the source, a step covers len bytes and back tells its kind: kLiteralBack with len 1 is
// a literal, 0 to 3 a rep index, and larger values a distance value plus kRepDistCount. So back 9
// means distance value 5, a copy from 6 bytes back.
HRESULT CEncoderCore::NextStep(UInt32 position, UInt32 &back, UInt32 &len)
{
  if (threadedFinder && useFastParser)
    return TakeChosenStep(back, len);
  if (useFastParser)
    return GetOptimumFast(position, back, len);
  return GetOptimum(position, back, len);
}

void CEncoderCore::WriteEndMarker(UInt32 posState)
{
  if (!wantEndMarker)
    return;
  matchFlags[state][posState].Encode(&rangeEncoder, 1);
  repFlags[state].Encode(&rangeEncoder, 0);
  state = kMatchNextStates[state];
  // A match of the shortest length whose distance value is all ones: the
  // last slot with every extra bit set. The rep distances and the align
  // countdown stay as they are.
  matchLenCoder.Encode(&rangeEncoder, 0, posState);
  const UInt32 slot = kSlotCount - 1;
  NRangeCoder::BitTreeEncode<kAdaptShift, kSlotBits>(slotTrees[GetLenState(kMinMatchLen)],
      &rangeEncoder, slot);
  const UInt32 footerBits = SlotExtraBits(slot);
  // For the last slot, 63, the base is 0xC0000000 and reduced is 0x3FFFFFFF, 30 one bits: 26 go
  // out as direct bits and the low 4 through the align models.
  const UInt32 reduced = kEndMarkerDistance - SlotBase(slot);
  rangeEncoder.EncodeDirect(reduced >> kAlignBits, footerBits - kAlignBits);
  NRangeCoder::ReverseBitTreeEncode<kAdaptShift>(alignModels, &rangeEncoder, kAlignBits,
      reduced & kAlignMask);
}

// Ends the stream. Clearing streamBound keeps ReleaseStreams from releasing the input a second
// time.
HRESULT CEncoderCore::Flush(UInt32 position)
{
  if (finder && streamBound)
  {
    finder->ReleaseStream();
    streamBound = false;
  }
  WriteEndMarker(position & pbMask);
  return rangeEncoder.FinishStream();
}

// Codes until the input ends or at least kBlockInputBytes have been taken. Finished stays 1 unless
// the block limit is what stopped it.
HRESULT CEncoderCore::CodeOneBlock(UInt64 *inSize, UInt64 *outSize, int *finished)
{
  if (pendingInStream)
  {
    RINOK(finder->Init(pendingInStream));
    // Set only once Init has succeeded, so a finder that failed to bind its input is not asked to
    // release it.
    streamBound = true;
    pendingInStream = nullptr;
  }

  *finished = 1;
  if (streamDone)
    return S_OK;
  // Assumes the end until the block limit proves otherwise. An error return thus leaves it set,
  // and a further call codes nothing.
  streamDone = true;
  UInt64 blockStart = codedPos;

  if (codedPos == 0)
  {
    // Empty input has no first literal; the output is just the optional end marker and the range
    // coder's tail.
    if (finder->GetNumAvailableBytes() == 0)
      return Flush(0);
    RINOK(FirstStep());
    matchFlags[state][0].Encode(&rangeEncoder, 0);
    UpdateLiteral();
    // The finder has already passed this byte: with aheadCount 1 it is at index -1.
    Byte b = finder->GetIndexByte(0 - (Int32)aheadCount);
    literalCoders.GetSubCoder(0, prevByte)->Encode(&rangeEncoder, b);
    aheadCount--;
    codedPos = 1;
    prevByte = b;
  }
  if (finder->GetNumAvailableBytes() == 0)
    return Flush((UInt32)codedPos);

  for (;;)
  {
    UInt32 pos = (UInt32)codedPos;
    UInt32 posState = pos & pbMask;
    UInt32 back, len;
    RINOK(NextStep(pos, back, len));

    if (len == 1 && back == kLiteralBack)
    {
      matchFlags[state][posState].Encode(&rangeEncoder, 0);
      Byte b = finder->GetIndexByte(0 - (Int32)aheadCount);
      CLiteralEncoder2 *sub = literalCoders.GetSubCoder(pos, prevByte);
      // After a match or rep, the literal is coded against the byte at rep distance 0, as the
      // decoder's DecodeMatchedLiteral expects. With repDists[0] 5 and aheadCount 1 that byte is
      // at index -7, six before the current one.
      if (IsLiteralState())
        sub->Encode(&rangeEncoder, b);
      else
        sub->EncodeMatched(&rangeEncoder,
            finder->GetIndexByte(0 - (Int32)repDists[0] - 1 - (Int32)aheadCount), b);
      // The state may change only after the flag and the literal are coded, because the decoder
      // picks their models by the old state.
      UpdateLiteral();
      prevByte = b;
    }
    else
    {
      matchFlags[state][posState].Encode(&rangeEncoder, 1);
      if (back < kRepDistCount)
      {
        repFlags[state].Encode(&rangeEncoder, 1);
        if (back == 0)
        {
          rep0Flags[state].Encode(&rangeEncoder, 0);
          // A rep of distance 0 with length 1 is a short rep: flag 0 and no length follows. Longer
          // ones send flag 1 and then the length.
          longRep0Flags[state][posState].Encode(&rangeEncoder, len == 1 ? 0 : 1);
        }
        else
        {
          rep0Flags[state].Encode(&rangeEncoder, 1);
          if (back == 1)
            rep1Flags[state].Encode(&rangeEncoder, 0);
          else
          {
            rep1Flags[state].Encode(&rangeEncoder, 1);
            // The last flag separates rep 2 (0) from rep 3 (1).
            rep2Flags[state].Encode(&rangeEncoder, back - 2);
          }
        }
        if (len == 1)
          UpdateShortRep();
        else
        {
          repLenCoder.Encode(&rangeEncoder, len - kMinMatchLen, posState);
          UpdateRep(back);
        }
      }
      else
      {
        repFlags[state].Encode(&rangeEncoder, 0);
        matchLenCoder.Encode(&rangeEncoder, len - kMinMatchLen, posState);
        // Removes the offset that keeps distances apart from rep indexes; v is the distance less
        // one, the form the rep distances are kept in.
        const UInt32 v = back - kRepDistCount;
        EncodeDistance(v, GetLenState(len));
        UpdateMatch(v);
      }
      // The last byte of the match, the context for a following literal. With len 3 and aheadCount
      // 5 the match starts at index -5 and ends at -3.
      prevByte = finder->GetIndexByte((Int32)len - 1 - (Int32)aheadCount);
    }
    aheadCount -= len;
    codedPos += len;
    // Prices drift as the models adapt, so they are refilled at intervals. They steer the optimal
    // parser's choices only; the fast parser goes without.
    if (!useFastParser && codedPos - lastPriceFillPos >= kPriceRefreshInterval)
    {
      FillPosSlotPrices();
      FillDistancesPrices();
      lastPriceFillPos = codedPos;
    }
    // While aheadCount is not 0 the finder has passed bytes that are still uncoded. Its count of
    // available bytes leaves them out, so testing for the end now could drop them.
    if (aheadCount != 0)
      continue;
    *inSize = codedPos;
    *outSize = rangeEncoder.ProcessedSize();
    if (finder->GetNumAvailableBytes() == 0)
      return Flush((UInt32)codedPos);
    if (codedPos - blockStart >= kBlockInputBytes)
    {
      // Lets the next call go on from codedPos with the models as they are.
      streamDone = false;
      *finished = 0;
      return S_OK;
    }
  }
}

// Runs after success and failure alike. After a normal end Flush has already released the input,
// so only the output is left.
void CEncoderCore::ReleaseStreams()
{
  if (finder && streamBound)
  {
    finder->ReleaseStream();
    streamBound = false;
  }
  ReleaseOutStream();
}

HRESULT CEncoderCore::CodeReal(ISequentialInStream *inStream, ISequentialOutStream *outStream,
    const UInt64 *inSize, const UInt64 *outSize, ICompressProgressInfo *progress)
{
  // Releases both streams on every way out, exceptions included.
  struct CReleaser
  {
    CEncoderCore *encoder;
    ~CReleaser() { encoder->ReleaseStreams(); }
  } releaser = { this };

  streamBound = false;
  RINOK(SetStreams(inStream, outStream, inSize, outSize));
  for (;;)
  {
    UInt64 processedIn, processedOut;
    int finished;
    RINOK(CodeOneBlock(&processedIn, &processedOut, &finished));
    // The counts are filled in whenever finished is 0, but an early end can leave them unset, so
    // they are read only past this test.
    if (finished != 0)
      return S_OK;
    // A failure code from the progress callback stops the coding and is returned to the caller.
    if (progress)
      RINOK(progress->SetRatioInfo(&processedIn, &processedOut));
  }
}

// Keeps exceptions from crossing the interface. A COutBufferException hands back the result it
// carries, anything else becomes E_FAIL; by then CodeReal's releaser has let go of the streams.
HRESULT CEncoderCore::Code(ISequentialInStream *inStream, ISequentialOutStream *outStream,
    const UInt64 *inSize, const UInt64 *outSize, ICompressProgressInfo *progress)
{
  try
  {
    return CodeReal(inStream, outStream, inSize, outSize, progress);
  }
  catch (const COutBufferException &e)
  {
    return e.result;
  }
  catch (...)
  {
    return E_FAIL;
  }
}

CEncoder::CEncoder(): core(new CEncoderCore) {}

// core is a plain owning pointer, created in the constructor and freed only here.
CEncoder::~CEncoder() { delete core; }

STDMETHODIMP CEncoder::Code(ISequentialInStream *inStream, ISequentialOutStream *outStream,
    const UInt64 *inSize, const UInt64 *outSize, ICompressProgressInfo *progress)
{
  return core->Code(inStream, outStream, inSize, outSize, progress);
}

STDMETHODIMP CEncoder::InitMatchFinder(IMatchFinder *matchFinder)
{
  return core->InitMatchFinder(matchFinder);
}

STDMETHODIMP CEncoder::SetCoderProperties(const UInt32 *propIDs, const PROPVARIANT *properties,
    UInt32 numProperties)
{
  return core->SetCoderProperties(propIDs, properties, numProperties);
}

STDMETHODIMP CEncoder::WriteCoderProperties(ISequentialOutStream *outStream)
{
  return core->WriteCoderProperties(outStream);
}

STDMETHODIMP CEncoder::SetOutStream(ISequentialOutStream *outStream)
{
  return core->SetOutStream(outStream);
}

STDMETHODIMP CEncoder::ReleaseOutStream()
{
  return core->ReleaseOutStream();
}

UInt64 CEncoder::GetProcessedInSize() const
{
  return core->GetProcessedInSize();
}

}}
