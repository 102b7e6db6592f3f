#include "buffer/LzmaRam.h"

#include <cstring>
#include <memory>
#include <system_error>
#include <thread>

#include "buffer/BranchX86.h"
#include "common/Alloc.h"
#include "common/MemoryStreams.h"
#include "compress/LZMAEncoder.h"
#include "compress/LZMAHeader.h"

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

NCompress::NLZMA::CEncoderSettings LzmaRamEncoderSettings(UInt32 dictionarySize)
{
  NCompress::NLZMA::CEncoderSettings s;
  s.parseMode = 2;
  s.dictSize = dictionarySize;
  s.fastBytes = 64;
  return s;
}

namespace {

using NCompress::NLZMA::CEncoder;
using NCompress::NLZMA::SetEncoderSettings;

// One encoder with its output block: the header is written once, and each
// pass rewinds to just after it.
struct CRamPass
{
  CEncoder *encoderSpec;
  CMyComPtr<ICompressCoder> encoder;
  COutStreamRam *outSpec;
  CMyComPtr<ISequentialOutStream> out;
  HRESULT result;

  CRamPass(): encoderSpec(new CEncoder), encoder(encoderSpec), outSpec(new COutStreamRam),
      out(outSpec), result(S_OK) {}

  bool SetProperties(UInt32 dictionarySize)
  {
    return SetEncoderSettings(encoderSpec, LzmaRamEncoderSettings(dictionarySize)) == S_OK;
  }

  void Run(const Byte *data, UInt32 size)
  {
    outSpec->Rewind(kRamHeaderSize);
    CInStreamRam *inStreamSpec = new CInStreamRam;
    CMyComPtr<ISequentialInStream> inStream = inStreamSpec;
    inStreamSpec->Init(data, size);
    result = encoder->Code(inStream, out, nullptr, nullptr, nullptr);
  }
};

// What one finished pass leaves behind in the sequence of passes.
struct CPassOutcome
{
  int result;
  bool stop;   // no later pass runs
};

CPassOutcome Judge(const CRamPass &pass)
{
  if (pass.result == E_OUTOFMEMORY)
    return { kRamNoMemory, true };
  if (pass.outSpec->overflow)
    return { kRamOutOverflow, false };
  if (pass.result != S_OK)
    return { kRamFail, true };
  return { kRamOk, false };
}

// The auto mode's choice over a filtered and a plain pass that ran side by
// side: the result, the length and the bytes are those the passes leave
// when run one after the other (filtered, plain, filtered again if it was
// strictly smaller). The plain pass wrote into plainBlock.
int ChooseAutoResult(const CRamPass &filteredPass, const CRamPass &plainPass,
    const Byte *plainBlock, Byte *outBuffer, UInt32 *outSizeProcessed)
{
  const CRamPass *last = &filteredPass;
  bool bestIsFiltered = false;
  CPassOutcome outcome = Judge(filteredPass);
  int result = outcome.result;
  if (result != kRamNoMemory)
  {
    bestIsFiltered = true;
    if (!outcome.stop)
    {
      outcome = Judge(plainPass);
      result = outcome.result;
      last = &plainPass;
      if (result != kRamNoMemory)
      {
        // Ties go to the plain pass.
        if (plainPass.outSpec->position <= filteredPass.outSpec->position)
          bestIsFiltered = false;
        if (!outcome.stop && bestIsFiltered)
        {
          result = Judge(filteredPass).result;
          last = &filteredPass;
        }
      }
    }
  }
  const UInt32 length = last->outSpec->position;
  if (last == &plainPass && length > kRamHeaderSize)
    std::memcpy(outBuffer + kRamHeaderSize, plainBlock + kRamHeaderSize, length - kRamHeaderSize);
  *outSizeProcessed = length;
  if (bestIsFiltered)
    outBuffer[0] = 1;
  return result;
}

int Encode(const Byte *inBuffer, UInt32 inSize, Byte *outBuffer, UInt32 outSize,
    UInt32 *outSizeProcessed, UInt32 dictionarySize, ESzFilterMode filterMode, UInt32 numThreads)
{
  CRamPass first;
  if (!first.SetProperties(dictionarySize))
    return kRamFail;
  COutStreamRam *outStreamSpec = first.outSpec;
  outStreamSpec->Init(outBuffer, outSize);
  const Byte flag = 0;   // set once the winning pass is known
  outStreamSpec->Write(&flag, 1, nullptr);
  if (first.encoderSpec->WriteCoderProperties(first.out) != S_OK)
    return kRamOutOverflow;
  if (outStreamSpec->position != 6)
    return kRamFail;
  if (!NCompress::NLZMA::WriteSizeField(outStreamSpec, inSize))
    return kRamOutOverflow;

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

  if (filterMode == kSzFilterAuto && numThreads > 1)
  {
    // Both ways at once, the unfiltered one on a second encoder into a
    // block of its own; then the same choice as one after the other.
    std::unique_ptr<Byte, void (*)(void *)> secondBuffer((Byte *)MyAlloc(outSize), MyFree);
    CRamPass second;
    if (secondBuffer && second.SetProperties(dictionarySize))
    {
      std::memcpy(secondBuffer.get(), outBuffer, kRamHeaderSize);
      second.outSpec->Init(secondBuffer.get(), outSize);
      std::thread worker;
      try
      {
        worker = std::thread([&] { second.Run(inBuffer, inSize); });
      }
      catch (const std::system_error &)
      {
      }
      if (worker.joinable())
      {
        first.Run(filtered.get(), inSize);
        worker.join();
        return ChooseAutoResult(first, second, secondBuffer.get(), outBuffer, outSizeProcessed);
      }
    }
  }

  // Auto mode: filtered, unfiltered, and filtered once more only when that
  // was strictly smaller, so that the buffer ends up holding the winner.
  const int numPasses = (filterMode == kSzFilterAuto) ? 3 : 1;
  UInt32 minSize = 0;
  bool bestIsFiltered = false;
  int result = kRamOk;
  for (int i = 0; i < numPasses; i++)
  {
    const bool lastOfSeveral = numPasses > 1 && i == numPasses - 1;
    if (lastOfSeveral && !bestIsFiltered)
      break;
    const bool curFiltered = (filterMode != kSzFilterNone && i == 0) || lastOfSeveral;
    first.Run(curFiltered ? filtered.get() : inBuffer, inSize);
    const CPassOutcome outcome = Judge(first);
    result = outcome.result;
    if (result == kRamNoMemory)
      break;
    // Ties go to the later, unfiltered pass.
    if (i == 0 || outStreamSpec->position <= minSize)
    {
      minSize = outStreamSpec->position;
      bestIsFiltered = curFiltered;
    }
    if (outcome.stop)
      break;
  }
  *outSizeProcessed = outStreamSpec->position;
  if (bestIsFiltered)
    outBuffer[0] = 1;
  return result;
}

}

int LzmaRamEncode(const Byte *inBuffer, UInt32 inSize, Byte *outBuffer, UInt32 outSize,
    UInt32 *outSizeProcessed, UInt32 dictionarySize, ESzFilterMode filterMode, UInt32 numThreads)
{
  *outSizeProcessed = 0;
  if (outSize < kRamHeaderSize)
    return kRamOutOverflow;
  try
  {
    return Encode(inBuffer, inSize, outBuffer, outSize, outSizeProcessed, dictionarySize,
        filterMode, numThreads);
  }
  catch (...)
  {
    return kRamNoMemory;
  }
}
