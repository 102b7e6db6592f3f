#include "buffer/LzmaRam.h"

#include <cstring>
#include <memory>

#include "buffer/BranchX86.h"
#include "common/Alloc.h"
#include "common/MemoryStreams.h"
#include "compress/LZMAEncoder.h"

STDMETHODIMP COutStreamRam::Write(const void *d, UInt32 s, UInt32 *processedSize)
{
  if (WriteToMemory(data, size, position, d, s, processedSize) != s)
  {
    overflow = true;
    return E_FAIL;
  }
  return S_OK;
}

STDMETHODIMP COutStreamRam::WritePart(const void *d, UInt32 s, UInt32 *processedSize)
{
  return Write(d, s, processedSize);
}

namespace {

int Encode(const Byte *inBuffer, UInt32 inSize, Byte *outBuffer, UInt32 outSize,
    UInt32 *outSizeProcessed, UInt32 dictionarySize, ESzFilterMode filterMode)
{
  using NCompress::NLZMA::CEncoder;
  CEncoder *encoderSpec = new CEncoder;
  CMyComPtr<ICompressCoder> encoder = encoderSpec;

  const UInt32 propIDs[] = { kPropParseMode, kPropDictSize, kPropFastBytes };
  const UInt32 propValues[] = { 2, dictionarySize, 64 };
  const UInt32 kNumProps = sizeof(propIDs) / sizeof(propIDs[0]);
  PROPVARIANT props[kNumProps];
  for (UInt32 i = 0; i < kNumProps; i++)
  {
    props[i].vt = VT_UI4;
    props[i].ulVal = propValues[i];
  }
  if (encoderSpec->SetCoderProperties(propIDs, props, kNumProps) != S_OK)
    return kRamFail;

  COutStreamRam *outStreamSpec = new COutStreamRam;
  CMyComPtr<ISequentialOutStream> outStream = outStreamSpec;
  outStreamSpec->Init(outBuffer, outSize);
  const Byte flag = 0;   // set once the winning pass is known
  outStreamSpec->Write(&flag, 1, nullptr);
  if (encoderSpec->WriteCoderProperties(outStream) != S_OK)
    return kRamOutOverflow;
  if (outStreamSpec->position != 6)
    return kRamFail;
  for (int i = 0; i < 8; i++)
  {
    const Byte b = (Byte)(i < 4 ? inSize >> (8 * i) : 0);
    if (outStreamSpec->Write(&b, 1, nullptr) != S_OK)
      return kRamOutOverflow;
  }

  std::unique_ptr<Byte, void (*)(void *)> filtered(nullptr, MyFree);
  if (filterMode != kSzFilterNone)
  {
    filtered.reset((Byte *)MyAlloc(inSize));
    if (!filtered)
      return kRamNoMemory;
    if (inSize != 0)
      std::memcpy(filtered.get(), inBuffer, inSize);
    // The unexamined tail of at most 4 bytes stays as it is; the decoder's
    // single call leaves the same tail alone.
    UInt32 mask = 0, pos = kX86InitialPrevPos;
    x86_Convert(filtered.get(), inSize, 0, &mask, &pos, 1);
  }

  // Auto mode: filtered, unfiltered, and filtered once more only when that
  // was strictly smaller, so that the buffer ends up holding the winner.
  const UInt32 startPos = kRamHeaderSize;
  const int numPasses = (filterMode == kSzFilterAuto) ? 3 : 1;
  UInt32 minSize = 0;
  bool bestIsFiltered = false;
  int result = kRamOk;
  for (int i = 0; i < numPasses; i++)
  {
    const bool lastOfSeveral = numPasses > 1 && i == numPasses - 1;
    if (lastOfSeveral && !bestIsFiltered)
      break;
    outStreamSpec->Rewind(startPos);
    const bool curFiltered = (filterMode != kSzFilterNone && i == 0) || lastOfSeveral;
    CInStreamRam *inStreamSpec = new CInStreamRam;
    CMyComPtr<ISequentialInStream> inStream = inStreamSpec;
    inStreamSpec->Init(curFiltered ? filtered.get() : inBuffer, inSize);
    const HRESULT r = encoder->Code(inStream, outStream, nullptr, nullptr, nullptr);
    result = kRamOk;
    if (r == E_OUTOFMEMORY)
    {
      result = kRamNoMemory;
      break;
    }
    // Ties go to the later, unfiltered pass.
    if (i == 0 || outStreamSpec->position <= minSize)
    {
      minSize = outStreamSpec->position;
      bestIsFiltered = curFiltered;
    }
    if (outStreamSpec->overflow)
      result = kRamOutOverflow;
    else if (r != S_OK)
    {
      result = kRamFail;
      break;
    }
  }
  *outSizeProcessed = outStreamSpec->position;
  if (bestIsFiltered)
    outBuffer[0] = 1;
  return result;
}

}

int LzmaRamEncode(const Byte *inBuffer, UInt32 inSize, Byte *outBuffer, UInt32 outSize,
    UInt32 *outSizeProcessed, UInt32 dictionarySize, ESzFilterMode filterMode)
{
  *outSizeProcessed = 0;
  if (outSize < kRamHeaderSize)
    return kRamOutOverflow;
  try
  {
    return Encode(inBuffer, inSize, outBuffer, outSize, outSizeProcessed, dictionarySize, filterMode);
  }
  catch (...)
  {
    return kRamNoMemory;
  }
}
