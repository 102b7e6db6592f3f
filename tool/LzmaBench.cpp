/*
 * Times an LZMA encoder and decoder on generated data held in memory and prints speeds and
 * ratings. LzmaBenchmark builds one data block and its CRC, then in each iteration encodes the
 * block into a fixed-size buffer and passes that buffer to DecodeAndVerify, which keeps only a CRC
 * of the decoded bytes to compare. The progress object given to the encoder supplies the start
 * time of the encoding measurement, so it has to be cleared before each run. Sizes and times are
 * summed over the iterations for the closing average line.
 */
#include "tool/LzmaBench.h"

#include <cstring>
#include <ctime>
#include <memory>

#include "common/MemoryStreams.h"
#include "compress/LZMADecoder.h"
#include "compress/LZMAEncoder.h"
#include "compress/LZMAEncoderSettings.h"
#include "tool/Messages.h"

// With a fresh generator the output depends on size alone, since the seeds are constants. Each
// pass spends one bit on choosing a literal or a copy; the first byte is a literal either way,
// because nothing precedes it to copy.
void CBenchDataGenerator::Generate(Byte *data, UInt32 size)
{
  UInt32 pos = 0;
  while (pos < size)
  {
    if (bits.GetBits(1) == 0 || pos == 0)
    {
      data[pos++] = (Byte)bits.GetBits(8);
      continue;
    }
    UInt32 offset;
    // Near offsets have 0 to 15 random bits; far ones put such a number above 10 more bits,
    // reaching just under 2^25.
    if (bits.GetBits(1) == 0)
      offset = bits.GetBits(bits.GetBits(4));
    else
    {
      offset = bits.GetBits(bits.GetBits(4)) << 10;
      offset |= bits.GetBits(10);
    }
    // Halving brings the offset inside the bytes already written: at pos 5, offset 23 becomes 11,
    // 5, then 2, giving distance 3.
    while (offset >= pos)
      offset >>= 1;
    const UInt32 distance = offset + 1;
    UInt32 len;
    // The three length ranges meet without overlap: 2 to 5, 6 to 13 and 14 to 29.
    if (bits.GetBits(1) == 0)
      len = 2 + bits.GetBits(2);
    else if (bits.GetBits(1) == 0)
      len = 6 + bits.GetBits(3);
    else
      len = 14 + bits.GetBits(4);
    // Byte by byte: a copy may overlap the bytes it produces.
    for (; len > 0 && pos < size; len--, pos++)
      data[pos] = data[pos - distance];
  }
}

STDMETHODIMP CBenchmarkOutStream::Write(const void *d, UInt32 s, UInt32 *processedSize)
{
  // A count other than s means the data did not fit, which fails the coder's run.
  if (WriteToMemory(buffer, bufferSize, position, d, s, processedSize) != s)
  {
    PrintMessage(file, kMsgBenchBufferFull);
    return E_FAIL;
  }
  return S_OK;
}

STDMETHODIMP CBenchmarkOutStream::WritePart(const void *d, UInt32 s, UInt32 *processedSize)
{
  return Write(d, s, processedSize);
}

STDMETHODIMP CCrcOutStream::Write(const void *d, UInt32 s, UInt32 *processedSize)
{
  crc.Update(d, s);
  if (processedSize)
    *processedSize = s;
  return S_OK;
}

STDMETHODIMP CCrcOutStream::WritePart(const void *d, UInt32 s, UInt32 *processedSize)
{
  return Write(d, s, processedSize);
}

STDMETHODIMP CProgressInfo::SetRatioInfo(const UInt64 *processedIn, const UInt64 * /* processedOut */)
{
  // inSize doubles as the flag for a stamp already taken: later reports change nothing until the
  // caller zeroes it.
  if (*processedIn >= approvedStart && inSize == 0)
  {
    time = GetTimeCount();
    inSize = *processedIn;
  }
  return S_OK;
}

UInt64 GetTimeCount()
{
  // Ticks of kTimerFrequency per second whatever the unit of clock().
  const Int64 ticks = (Int64)std::clock();
  // With equal units the multiplication below is skipped, and with it the risk of overflowing on a
  // large tick count.
  if ((UInt64)CLOCKS_PER_SEC == kTimerFrequency)
    return (UInt64)ticks;
  return (UInt64)(ticks * (Int64)kTimerFrequency / (Int64)CLOCKS_PER_SEC);
}

// Steps inside a power of two are linear, not logarithmic: 1.5 MB stops at i = 20, j = 128 and
// returns 20 * 256 + 128 = 5248. Sizes up to 256 give the minimum, 2048; those beyond the last
// step give 8192.
UInt32 GetLogSize(UInt32 size)
{
  for (int i = kLogSubBits; i < 32; i++)
    for (UInt32 j = 0; j < (1u << kLogSubBits); j++)
      if (size <= (1u << i) + (j << (i - kLogSubBits)))
        return ((UInt32)i << kLogSubBits) + j;
  return 32 << kLogSubBits;
}

UInt64 MyMultDiv64(UInt64 value, UInt64 elapsed)
{
  if (elapsed == 0)
    elapsed = 1;
  return value * kTimerFrequency / elapsed;
}

namespace {

// Instructions the reference machine needs per compressed input byte; grows
// with the dictionary because deeper searches cost more.
UInt64 GetCompressRating(UInt32 dictionarySize, bool isBT4, UInt64 elapsed, UInt64 size)
{
  UInt64 numCommandsForOne;
  if (isBT4)
  {
    // t is the distance above the smallest dictionary LzmaBenchmark accepts for this match finder,
    // so the subtraction can't go below zero. For 8 MB with BT4, t = 4 * 256 = 1024 and the cost
    // is 2000 + 1088 = 3088.
    const UInt64 t = (UInt32)(GetLogSize(dictionarySize) - (19 << kLogSubBits));
    numCommandsForOne = 2000 + ((t * t * 68) >> (16));
  }
  else
  {
    const UInt64 t = (UInt32)(GetLogSize(dictionarySize) - (15 << kLogSubBits));
    numCommandsForOne = 1500 + ((t * t * 41) >> (16));
  }
  return MyMultDiv64(size * numCommandsForOne, elapsed);
}

UInt64 GetDecompressRating(UInt64 elapsed, UInt64 outSize, UInt64 inSize)
{
  return MyMultDiv64(outSize * 21 + inSize * 250, elapsed);
}

}

// size counts uncompressed bytes in both modes; compressedSize matters only when decompressing,
// the dictionary and match finder only when compressing. For example, 6291456 bytes in 2000000
// ticks print as 3072 KB/s.
void PrintResults(FILE *f, UInt32 dictionarySize, bool isBT4, UInt64 elapsed, UInt64 size,
    bool decompressMode, UInt64 compressedSize)
{
  const UInt64 speed = MyMultDiv64(size, elapsed);
  std::fprintf(f, "%6d KB/s  ", (int)(UInt32)(speed >> 10));
  const UInt64 rating = decompressMode ?
      GetDecompressRating(elapsed, size, compressedSize) :
      GetCompressRating(dictionarySize, isBT4, elapsed, size);
  std::fprintf(f, "%5d MIPS", (int)(UInt32)(rating / 1000000));
}

// failure is the step's own message; a user break names it after the
// break, an allocation failure replaces it.
void ThrowError(FILE *f, HRESULT result, EMessage failure)
{
  if (result == E_OUTOFMEMORY)
    PrintMessage(f, kMsgNoMemory);
  else if (result == E_ABORT)
  {
    // The message must begin with this prefix and end in one newline. For the encoder's message,
    // what is "Encoder Error\n", 14 characters long; precision 13 drops the newline, which the
    // break format supplies itself.
    const char *prefix = "\nError: ";
    const char *what = kMessages[failure].text + std::strlen(prefix);
    PrintMessage(f, kMsgBenchUserBreak, (int)std::strlen(what) - 1, what);
  }
  else
    PrintMessage(f, failure);
}

int DecodeAndVerify(FILE *f, NCompress::NLZMA::CDecoder *decoder, const CBenchDecodeJob &job,
    CCrcOutStream *crcStream, ISequentialOutStream *sink, UInt64 &elapsed)
{
  CBenchmarkInStream *inStreamSpec = new CBenchmarkInStream;
  CMyComPtr<ISequentialInStream> inStream = inStreamSpec;
  inStreamSpec->Init(job.packed, job.packedSize);
  // The caller reuses one CRC stream for several runs, so the register must start afresh here.
  crcStream->crc.Reset();
  if (decoder->SetDecoderProperties2(job.props, job.propsSize) != S_OK)
  {
    PrintMessage(f, kMsgBenchDecoderProperties);
    return 1;
  }
  const UInt64 outSize = job.unpackedSize;
  const UInt64 start = GetTimeCount();
  const HRESULT result = decoder->Code(inStream, sink, nullptr, &outSize, nullptr);
  // Each call overwrites elapsed, so after several runs the caller holds the time of the last.
  elapsed = GetTimeCount() - start;
  if (result != S_OK)
  {
    ThrowError(f, result, kMsgBenchDecodeError);
    return 1;
  }
  if (crcStream->crc.value != job.expectedCrc)
  {
    PrintMessage(f, kMsgBenchCrcError);
    return 1;
  }
  return 0;
}

int LzmaBenchmark(FILE *f, UInt32 numIterations, UInt32 dictionarySize, bool isBT4,
    UInt32 numThreads)
{
  if (numIterations == 0)
    return 0;
  // These minimums are also the zero points of GetCompressRating; a smaller dictionary would make
  // its unsigned difference wrap.
  if (dictionarySize < (1 << 15) || (isBT4 && dictionarySize < (1 << 19)))
  {
    PrintMessage(f, kMsgBenchDictionary);
    return 1;
  }
  std::fprintf(f, "\n       Compressing                Decompressing\n\n");

  NCompress::NLZMA::CEncoder *encoderSpec = new NCompress::NLZMA::CEncoder;
  CMyComPtr<ICompressCoder> encoder = encoderSpec;
  NCompress::NLZMA::CDecoder *decoderSpec = new NCompress::NLZMA::CDecoder;
  CMyComPtr<ICompressCoder> decoder = decoderSpec;
  CBenchmarkOutStream *propStreamSpec = new CBenchmarkOutStream(10, f);
  CMyComPtr<ISequentialOutStream> propStream = propStreamSpec;

  NCompress::NLZMA::CEncoderSettings settings;
  settings.dictSize = dictionarySize;
  settings.matchFinder = isBT4 ? L"BT4" : L"BT2";
  settings.numThreads = numThreads;
  if (!NCompress::NLZMA::CheckEncoderSettings(settings)
      || NCompress::NLZMA::SetEncoderSettings(encoderSpec, settings) != S_OK)
  {
    PrintMessage(f, kMsgBenchIncorrectCommand);
    return 1;
  }
  encoderSpec->WriteCoderProperties(propStream);

  // The data must exceed the dictionary, or nothing would be left to time after the stamp. An 8 MB
  // dictionary gives 14 MB of data and a packed buffer of 7 MB plus 1024 bytes.
  const UInt32 bufferSize = dictionarySize + kBenchBufferExtra;
  const UInt32 packedSize = bufferSize / 2 + kBenchPackedExtra;
  std::unique_ptr<Byte[]> data(new Byte[bufferSize]);
  CBenchDataGenerator().Generate(data.get(), bufferSize);
  CCRC dataCrc;
  dataCrc.Update(data.get(), bufferSize);

  CProgressInfo *progressSpec = new CProgressInfo(dictionarySize);
  CMyComPtr<ICompressProgressInfo> progress = progressSpec;
  UInt64 totalInSize = 0, totalEncodeTime = 0, totalDecodeTime = 0, totalCompressedSize = 0;

  for (UInt32 i = 0; i < numIterations; i++)
  {
    progressSpec->inSize = 0;
    progressSpec->time = 0;
    CBenchmarkInStream *inStreamSpec = new CBenchmarkInStream;
    CMyComPtr<ISequentialInStream> inStream = inStreamSpec;
    inStreamSpec->Init(data.get(), bufferSize);
    CBenchmarkOutStream *outStreamSpec = new CBenchmarkOutStream(packedSize, f);
    CMyComPtr<ISequentialOutStream> outStream = outStreamSpec;

    HRESULT result = encoder->Code(inStream, outStream, nullptr, nullptr, progress);
    // Meaningful only if a stamp was taken; the inSize check below rejects a run without one.
    const UInt64 encodeTime = GetTimeCount() - progressSpec->time;
    const UInt32 compressedSize = outStreamSpec->position;
    if (result != S_OK)
    {
      ThrowError(f, result, kMsgBenchEncoderError);
      return 1;
    }
    if (progressSpec->inSize == 0)
    {
      PrintMessage(f, kMsgBenchNoProgress);
      return 1;
    }

    CCrcOutStream *crcStreamSpec = new CCrcOutStream;
    CMyComPtr<ISequentialOutStream> crcStream = crcStreamSpec;
    // The job borrows its pointers, so both output streams must outlive the decoding runs.
    const CBenchDecodeJob job = { propStreamSpec->buffer, propStreamSpec->position,
        outStreamSpec->buffer, compressedSize, bufferSize, dataCrc.value };
    UInt64 decodeTime = 0;
    for (int j = 0; j < kBenchDecodeRuns; j++)
      if (DecodeAndVerify(f, decoderSpec, job, crcStreamSpec, crcStream, decodeTime) != 0)
        return 1;

    // Only what was encoded after the time stamp counts for the speed.
    const UInt64 benchSize = bufferSize - progressSpec->inSize;
    PrintResults(f, dictionarySize, isBT4, encodeTime, benchSize, false, 0);
    std::fprintf(f, "     ");
    PrintResults(f, dictionarySize, isBT4, decodeTime, bufferSize, true, compressedSize);
    std::fprintf(f, "\n");

    // benchSize is at most kBenchBufferExtra, because the stamp comes no earlier than
    // dictionarySize bytes.
    totalInSize += benchSize;
    totalEncodeTime += encodeTime;
    totalDecodeTime += decodeTime;
    totalCompressedSize += compressedSize;
  }
  std::fprintf(f, "---------------------------------------------------\n");
  // The average divides total bytes by total time rather than averaging the printed speeds. One
  // decoding time per iteration was added, hence one bufferSize per iteration below.
  PrintResults(f, dictionarySize, isBT4, totalEncodeTime, totalInSize, false, 0);
  std::fprintf(f, "     ");
  PrintResults(f, dictionarySize, isBT4, totalDecodeTime, (UInt64)numIterations * bufferSize,
      true, totalCompressedSize);
  std::fprintf(f, "    Average\n");
  return 0;
}
