// The built-in benchmark: compresses generated data with the tool's own
// encoder, decodes it back twice with a CRC check, and reports speeds and
// machine-independent ratings.
#ifndef BREVAR_TOOL_LZMABENCH_H
#define BREVAR_TOOL_LZMABENCH_H

#include <cstdio>

#include "common/CRC.h"
#include "common/IStream.h"
#include "common/MemoryStreams.h"
#include "compress/ICoder.h"
#include "tool/Messages.h"

namespace NCompress { namespace NLZMA { class CDecoder; } }

const UInt32 kBenchBufferExtra = 0x600000;  // test data = dictionary + this
const UInt32 kBenchPackedExtra = 1024;      // packed buffer = test data / 2 + this
const int kBenchDecodeRuns = 2;
const UInt64 kTimerFrequency = 1000000;     // ticks per second of GetTimeCount
const int kLogSubBits = 8;

// A pair of multiply-with-carry generators.
class CMwcGenerator
{
  UInt32 a1;
  UInt32 a2;
public:
  CMwcGenerator(): a1(362436069), a2(521288629) {}
  UInt32 GetRnd()
  {
    a1 = 36969 * (a1 & 0xFFFF) + (a1 >> 16);
    a2 = 18000 * (a2 & 0xFFFF) + (a2 >> 16);
    return (a1 << 16) ^ a2;
  }
};

// Hands out random words bit by bit; bits left over from one word become
// the high part of a result that needs a new word.
class CRandomBits
{
  CMwcGenerator rnd;
  UInt32 value;
  int numBits;
public:
  CRandomBits(): value(0), numBits(0) {}
  UInt32 GetBits(int n)   // 0 <= n <= 15
  {
    UInt32 result;
    if (numBits > n)
    {
      result = value & ((1u << n) - 1);
      value >>= n;
      numBits -= n;
      return result;
    }
    const int m = n - numBits;
    result = value << m;
    const UInt32 w = rnd.GetRnd();
    result |= w & ((1u << m) - 1);
    value = w >> m;
    numBits = 32 - m;
    return result;
  }
};

// Deterministic, moderately compressible test data: random literals mixed
// with short copies from near and far back.
class CBenchDataGenerator
{
  CRandomBits bits;
public:
  void Generate(Byte *data, UInt32 size);
};

// The encoder's input: the generated block.
typedef CMemoryInStream CBenchmarkInStream;

// Collects the encoder's output in a buffer of its own; a write that does not
// fit is reported on the report stream and fails.
class CBenchmarkOutStream: public ISequentialOutStream, public CMyUnknownImp
{
  UInt32 bufferSize;
  FILE *file;
public:
  UInt32 position;
  Byte *buffer;

  MY_UNKNOWN_IMP
  CBenchmarkOutStream(UInt32 size, FILE *f):
      bufferSize(size), file(f), position(0), buffer(new Byte[size]) {}
  virtual ~CBenchmarkOutStream() { delete[] buffer; }
  STDMETHOD(Write)(const void *d, UInt32 s, UInt32 *processedSize) override;
  STDMETHOD(WritePart)(const void *d, UInt32 s, UInt32 *processedSize) override;
};

// Swallows the decoder's output, keeping only its CRC.
class CCrcOutStream: public ISequentialOutStream, public CMyUnknownImp
{
public:
  CCRC crc;

  MY_UNKNOWN_IMP
  virtual ~CCrcOutStream() {}
  STDMETHOD(Write)(const void *d, UInt32 s, UInt32 *processedSize) override;
  STDMETHOD(WritePart)(const void *d, UInt32 s, UInt32 *processedSize) override;
};

// Stamps the time at which the encoder first reports having read
// approvedStart bytes, so that filling the dictionary is not timed.
class CProgressInfo: public ICompressProgressInfo, public CMyUnknownImp
{
public:
  UInt64 approvedStart;
  UInt64 inSize;
  UInt64 time;

  MY_UNKNOWN_IMP
  explicit CProgressInfo(UInt64 start): approvedStart(start), inSize(0), time(0) {}
  virtual ~CProgressInfo() {}
  STDMETHOD(SetRatioInfo)(const UInt64 *processedIn, const UInt64 *processedOut) override;
};

UInt64 GetTimeCount();
// Fixed-point log2 with kLogSubBits fraction bits, rounded up.
UInt32 GetLogSize(UInt32 size);
// value * kTimerFrequency / elapsed; elapsed 0 counts as 1.
UInt64 MyMultDiv64(UInt64 value, UInt64 elapsed);
void PrintResults(FILE *f, UInt32 dictionarySize, bool isBT4, UInt64 elapsed, UInt64 size,
    bool decompressMode, UInt64 compressedSize);
// Prints the failure of a benchmark step; failure is its message in the
// tool's message table.
void ThrowError(FILE *f, HRESULT result, EMessage failure);

// What one verified decoding run needs besides the decoder.
struct CBenchDecodeJob
{
  const Byte *props;
  UInt32 propsSize;
  const Byte *packed;
  UInt32 packedSize;
  UInt32 unpackedSize;
  UInt32 expectedCrc;   // CRC register of the original data
};

// Decodes the job's stream into `sink`, which must pass every byte on to
// `crcStream`, then compares the CRC register with the expected one. Prints
// the failure line and returns 1 on any error; otherwise returns 0 and sets
// `elapsed` to the time of the decoder's Code call.
int DecodeAndVerify(FILE *f, NCompress::NLZMA::CDecoder *decoder, const CBenchDecodeJob &job,
    CCrcOutStream *crcStream, ISequentialOutStream *sink, UInt64 &elapsed);

// Runs the benchmark and prints its report on f. Returns 0 after a complete
// run (or none at all, for 0 iterations) and 1 after any error. With two or
// more threads the encoder runs its match finder on a thread of its own.
int LzmaBenchmark(FILE *f, UInt32 numIterations, UInt32 dictionarySize, bool isBT4,
    UInt32 numThreads = 1);

#endif
