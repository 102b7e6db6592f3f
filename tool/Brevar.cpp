// The command-line driver: turns the arguments into one of the runs
// (benchmark, stream encoding, stream decoding, in-memory mode) and owns
// every message the tool prints and the exit code. Text goes to standard
// error only; standard output carries data, and only with -so.
#include <cstdio>
#include <cstdlib>

#include <sched.h>

#include "buffer/LzmaRam.h"
#include "buffer/LzmaRamDecode.h"
#include "common/Alloc.h"
#include "common/CommandLineParser.h"
#include "common/FileStreams.h"
#include "common/StringConvert.h"
#include "common/StringToInt.h"
#include "compress/ICoder.h"
#include "compress/LZMADecoder.h"
#include "compress/LZMAEncoder.h"
#include "tool/Brevar.h"
#include "tool/BrevarVersion.h"
#include "tool/LzmaBench.h"
#include "tool/ProgressLine.h"

using namespace NCommandLineParser;

namespace {

const char *kBanner = "\nbrevar " BREVAR_VERSION "  LZMA file compressor  2026-12-16\n";

const char *kHelpString =
    "\nUsage:  LZMA <e|d> inputFile outputFile [<switches>...]\n"
    "  e: encode file\n"
    "  d: decode file\n"
    "  b: Benchmark\n"
    "<Switches>\n"
    "  -a{N}:  set compression mode - [0, 2], default: 2 (max)\n"
    "  -d{N}:  set dictionary - [0,28], default: 23 (8MB)\n"
    "  -fb{N}: set number of fast bytes - [5, 255], default: 128\n"
    "  -lc{N}: set number of literal context bits - [0, 8], default: 3\n"
    "  -lp{N}: set number of literal pos bits - [0, 4], default: 0\n"
    "  -pb{N}: set number of pos bits - [0, 4], default: 2\n"
    "  -mf{MF_ID}: set Match Finder: [bt2, bt3, bt4, bt4b, pat2r, pat2,\n"
    "              pat2h, pat3h, pat4h, hc3, hc4], default: bt4\n"
    "  -eos:   write End Of Stream marker\n"
    "  -si:    Read data from stdin\n"
    "  -so:    Write data to stdout\n";

// Indexes into kSwitchForms; the parser reports results under these.
enum EKey
{
  kHelp1 = 0,
  kHelp2,
  kMode,
  kDictionary,
  kFastBytes,
  kLitContext,
  kLitPos,
  kPosBits,
  kMatchFinder,
  kEOS,
  kStdIn,
  kStdOut,
  kFilter86,
  kThreads
};

const CSwitchForm kSwitchForms[] =
{
  { L"?", kSwitchPlain, false, 0, 0, nullptr },
  { L"H", kSwitchPlain, false, 0, 0, nullptr },
  { L"A", kSwitchTailValue, false, 1, 0, nullptr },
  { L"D", kSwitchTailValue, false, 1, 0, nullptr },
  { L"FB", kSwitchTailValue, false, 1, 0, nullptr },
  { L"LC", kSwitchTailValue, false, 1, 0, nullptr },
  { L"LP", kSwitchTailValue, false, 1, 0, nullptr },
  { L"PB", kSwitchTailValue, false, 1, 0, nullptr },
  { L"MF", kSwitchTailValue, false, 1, 0, nullptr },
  { L"EOS", kSwitchPlain, false, 0, 0, nullptr },
  { L"SI", kSwitchPlain, false, 0, 0, nullptr },
  { L"SO", kSwitchPlain, false, 0, 0, nullptr },
  { L"F86", kSwitchPlain, false, 0, 0, nullptr },
  { L"MT", kSwitchTailValue, false, 1, 0, nullptr }
};
const int kNumSwitches = sizeof(kSwitchForms) / sizeof(kSwitchForms[0]);

const UInt32 kBenchDictionaryDefault = 1 << 21;
const UInt32 kEncodeDictionaryDefault = 1 << 23;
const UInt32 kBenchIterationsDefault = 10;
const unsigned kPropertiesSize = 5;
const unsigned kSizeFieldSize = 8;
const UInt64 kSizeNotStored = (UInt64)(Int64)-1;

void PrintHelp()
{
  std::fputs(kHelpString, stderr);
}

void Fail(const char *message)
{
  std::fputs(message, stderr);
}

// Prints the error and the usage text, then leaves through main's catch-all.
[[noreturn]] void IncorrectCommand()
{
  std::fprintf(stderr, "\nError: %s\n\n", "Incorrect command");
  PrintHelp();
  throw -1;
}

bool GetNumber(const wchar_t *s, UInt32 &value)
{
  value = 0;
  if (*s == 0)
    return false;
  const wchar_t *end;
  UInt64 result = ConvertStringToUInt64(s, &end);
  if (*end != 0 || result > 0xFFFFFFFF)
    return false;
  value = (UInt32)result;
  return true;
}

// Two threads when the process may run on two or more processors.
UInt32 DefaultThreadCount()
{
  cpu_set_t cpus;
  if (sched_getaffinity(0, sizeof(cpus), &cpus) != 0)
    return 1;
  return CPU_COUNT(&cpus) >= 2 ? 2 : 1;
}

const UString &SwitchValue(const CParser &parser, int key)
{
  return parser[key].values[0];
}

// Reads until size bytes have arrived, the input ends, or a real error
// occurs: a pipe may hand over the header in several pieces.
HRESULT ReadFully(ISequentialInStream *stream, void *data, UInt32 size, UInt32 *processedSize)
{
  *processedSize = 0;
  while (*processedSize < size)
  {
    UInt32 n;
    RINOK(stream->Read((Byte *)data + *processedSize, size - *processedSize, &n));
    if (n == 0)
      break;
    *processedSize += n;
  }
  return S_OK;
}

// Everything one run holds. The holders release on every way out, normal
// or by exception.
struct CRun
{
  const CParser &parser;
  bool dictionaryGiven;
  UInt32 dictionary;
  UString matchFinder;
  UInt32 numThreads;

  CMyComPtr<ISequentialInStream> inStream;
  CInFileStream *inFile;  // the file behind inStream, null with -si
  CMyComPtr<ISequentialOutStream> outStream;
  COutFileStream *outFile;  // the file behind outStream, null with -so

  CRun(const CParser &p): parser(p), dictionaryGiven(false), dictionary(kBenchDictionaryDefault),
      numThreads(1), inFile(nullptr), outFile(nullptr) {}
};

int RunBenchmark(const CRun &run)
{
  UInt32 iterations = kBenchIterationsDefault;
  if (run.parser.plainArgs.Size() > 1)
  {
    UInt32 n;
    if (GetNumber(run.parser.plainArgs[1], n))
      iterations = n;
  }
  bool isBT4 = MyStringCollateNoCase(run.matchFinder, L"BT4") == 0;
  return LzmaBenchmark(stderr, iterations, run.dictionary, isBT4, run.numThreads);
}

// Opens the input and creates the output, in this order, so that the output
// exists before any input is read. Returns 0 or the exit code of a failure.
int OpenStreams(CRun &run)
{
  const CObjectVector<UString> &args = run.parser.plainArgs;
  int nextArg = 1;
  int inHandle = 0;
  if (run.parser[kStdIn].present)
    run.inStream = new CStdInFileStream;
  else
  {
    if (args.Size() <= nextArg)
      IncorrectCommand();
    const UString &name = args[nextArg++];
    run.inFile = new CInFileStream;
    run.inStream = run.inFile;
    AString nameA = UnicodeStringToMultiByte(name);
    if (!run.inFile->Open(nameA))
    {
      std::fprintf(stderr, "\nError: can not open input file %s\n", nameA.Ptr());
      return 1;
    }
    inHandle = run.inFile->file.Handle();
  }

  if (run.parser[kStdOut].present)
  {
    run.outStream = new CStdOutFileStream;
    if (NC::NFile::NIO::IsSameRegularFile(inHandle, 1))
    {
      Fail("\nError: standard output is the input file\n");
      return 1;
    }
    return 0;
  }
  if (args.Size() <= nextArg)
    IncorrectCommand();
  AString nameA = UnicodeStringToMultiByte(args[nextArg]);
  run.outFile = new COutFileStream;
  run.outStream = run.outFile;
  // Open without emptying, so that a name that reaches the input (the same
  // name, a link, a /dev/fd alias) is caught before anything is destroyed.
  if (!run.outFile->file.Open(nameA))
  {
    std::fprintf(stderr, "\nError: can not open output file %s\n", nameA.Ptr());
    return 1;
  }
  if (NC::NFile::NIO::IsSameRegularFile(inHandle, run.outFile->file.Handle()))
  {
    std::fprintf(stderr, "\nError: output file %s is the input file\n", nameA.Ptr());
    return 1;
  }
  if (!run.outFile->file.Truncate())
  {
    std::fprintf(stderr, "\nError: can not open output file %s\n", nameA.Ptr());
    return 1;
  }
  return 0;
}

// The in-memory mode: the whole input in one buffer, coded with the x86
// filter chosen automatically, written with one write.
int RunInMemory(CRun &run, bool encodeMode)
{
  if (run.parser[kEOS].present || run.parser[kStdIn].present)
    throw "Can not use stdin in this mode";
  UInt64 fileSize = 0;
  if (!run.inFile->file.GetLength(fileSize))
    fileSize = kSizeNotStored;
  if (fileSize > 0xF0000000)
    throw "File is too big";
  UInt32 inSize = (UInt32)fileSize;
  Byte *inBuffer = (Byte *)MyAlloc(inSize);
  if (inBuffer == nullptr)
    throw "Can not allocate memory";
  // Frees the buffers on every way out, messages raised included.
  struct CBuffers
  {
    Byte *in;
    Byte *out;
    ~CBuffers() { MyFree(out); MyFree(in); }
  } buffers = { inBuffer, nullptr };

  // One read hands out at most about 2 GiB, so a large input takes several.
  UInt32 processed;
  if (ReadFully(run.inStream, inBuffer, inSize, &processed) != S_OK)
    throw "Can not read";
  if (processed != inSize)
    throw "Read size error";
  // The length is only what the file system reported: a file that grew
  // since, or one whose reported length means nothing (files under /proc
  // report 0), must not pass for read whole.
  Byte beyond;
  UInt32 beyondCount = 0;
  if (run.inStream->Read(&beyond, 1, &beyondCount) != S_OK)
    throw "Can not read";
  if (beyondCount != 0)
    throw "Read size error";

  UInt32 outSize;
  if (encodeMode)
  {
    UInt32 capacity = inSize / 20 * 21 + (1 << 16);
    buffers.out = (Byte *)MyAlloc(capacity);
    if (buffers.out == nullptr)
      throw "Can not allocate memory";
    if (!run.dictionaryGiven)
      run.dictionary = kEncodeDictionaryDefault;
    int res = LzmaRamEncode(inBuffer, inSize, buffers.out, capacity, &outSize, run.dictionary,
        kSzFilterAuto, run.numThreads);
    if (res != 0)
    {
      std::fprintf(stderr, "\nEncoder error = %d\n", res);
      return 1;
    }
  }
  else
  {
    UInt32 size;
    if (LzmaRamGetUncompressedSize(inBuffer, inSize, &size) != 0)
      throw "data error";
    buffers.out = (Byte *)MyAlloc(size);
    if (buffers.out == nullptr)
      throw "Can not allocate memory";
    if (LzmaRamDecompress(inBuffer, inSize, buffers.out, size, &outSize, malloc, free) != 0)
      throw "LzmaDecoder error";
  }
  if (run.outStream->Write(buffers.out, (UInt32)outSize, nullptr) != S_OK)
    throw "Can not write";
  return 0;
}

const int kStdErrHandle = 2;

// A progress line for the coder when standard error is a terminal; null
// otherwise. total is the uncompressed size of the job, or all ones.
CProgressLine *CreateProgressLine(CMyComPtr<ICompressProgressInfo> &holder, bool encoding,
    UInt64 total)
{
  if (!CProgressLine::IsTerminal(kStdErrHandle))
    return nullptr;
  CProgressLine *line = new CProgressLine(kStdErrHandle, encoding,
      total == kSizeNotStored ? CProgressLine::kSizeUnknown : total);
  holder = line;
  return line;
}

void WriteSizeField(Byte *field, UInt64 size)
{
  for (unsigned i = 0; i < kSizeFieldSize; i++)
    field[i] = (Byte)(size >> (8 * i));
}

// The stored size must match what the stream holds: when the input grew or
// shrank while it was read, the field is rewritten with the number of bytes
// actually coded. False when the output cannot be rewritten.
bool CorrectSizeField(CRun &run, UInt64 storedSize)
{
  UInt64 consumed;
  // The input was read from its start to its end, so the position is the
  // number of bytes coded.
  if (run.inFile->Seek(0, 1, &consumed) != S_OK)
    return false;
  if (consumed == storedSize)
    return true;
  if (!run.outFile)
    return false;
  Byte field[kSizeFieldSize];
  WriteSizeField(field, consumed);
  return run.outFile->Seek(kPropertiesSize, 0, nullptr) == S_OK
      && run.outFile->Write(field, kSizeFieldSize, nullptr) == S_OK
      && run.outFile->Seek(0, 2, nullptr) == S_OK;
}

int Encode(CRun &run)
{
  NCompress::NLZMA::CEncoder *encoderSpec = new NCompress::NLZMA::CEncoder;
  CMyComPtr<ICompressCoder> encoder = encoderSpec;

  if (!run.dictionaryGiven)
    run.dictionary = kEncodeDictionaryDefault;
  UInt32 posStateBits = 2;
  UInt32 litContextBits = 3;
  UInt32 litPosBits = 0;
  UInt32 algorithm = 2;
  UInt32 numFastBytes = 128;
  bool eos = run.parser[kEOS].present || run.parser[kStdIn].present;

  const struct { int key; UInt32 *value; } kNumbers[] =
  {
    { kMode, &algorithm },
    { kFastBytes, &numFastBytes },
    { kLitContext, &litContextBits },
    { kLitPos, &litPosBits },
    { kPosBits, &posStateBits }
  };
  for (const auto &number : kNumbers)
    if (run.parser[number.key].present && !GetNumber(SwitchValue(run.parser, number.key), *number.value))
      IncorrectCommand();

  // An input without a length (a pipe or terminal given by name) is coded
  // like standard input: size not stored, end marker written.
  UInt64 fileSize = kSizeNotStored;
  if (run.inFile && !run.inFile->file.GetLength(fileSize))
  {
    fileSize = kSizeNotStored;
    eos = true;
  }

  const UInt32 propIDs[] =
  {
    kPropDictSize,
    kPropPosBits,
    kPropLitContextBits,
    kPropLitPosBits,
    kPropParseMode,
    kPropFastBytes,
    kPropMatchFinder,
    kPropEndMarker,
    kPropNumThreads
  };
  const int kNumProps = sizeof(propIDs) / sizeof(propIDs[0]);
  PROPVARIANT props[kNumProps];
  const UInt32 numbers[] = { run.dictionary, posStateBits, litContextBits, litPosBits, algorithm,
      numFastBytes };
  for (int i = 0; i < 6; i++)
  {
    props[i].vt = VT_UI4;
    props[i].ulVal = numbers[i];
  }
  props[6].vt = VT_BSTR;
  props[6].bstrVal = const_cast<BSTR>(run.matchFinder.Ptr());
  props[7].vt = VT_BOOL;
  props[7].boolVal = eos ? VARIANT_TRUE : VARIANT_FALSE;
  props[8].vt = VT_UI4;
  props[8].ulVal = run.numThreads;
  if (encoderSpec->SetCoderProperties(propIDs, props, kNumProps) != S_OK)
    IncorrectCommand();
  encoderSpec->WriteCoderProperties(run.outStream);

  UInt64 storedSize = eos ? kSizeNotStored : fileSize;
  Byte sizeField[kSizeFieldSize];
  WriteSizeField(sizeField, storedSize);
  for (unsigned i = 0; i < kSizeFieldSize; i++)
    if (run.outStream->Write(&sizeField[i], 1, nullptr) != S_OK)
    {
      Fail("Write error");
      return 1;
    }

  CMyComPtr<ICompressProgressInfo> progress;
  CProgressLine *progressLine = CreateProgressLine(progress, true, fileSize);
  HRESULT result = encoder->Code(run.inStream, run.outStream, nullptr, nullptr, progress);
  if (progressLine)
    progressLine->Erase();
  if (result == E_OUTOFMEMORY)
  {
    Fail("\nError: Can not allocate memory\n");
    return 1;
  }
  if (result != S_OK)
  {
    std::fprintf(stderr, "\nEncoder error = %X\n", (unsigned)result);
    return 1;
  }
  if (storedSize != kSizeNotStored && !CorrectSizeField(run, storedSize))
  {
    Fail("\nError: the input file changed its size while it was compressed\n");
    return 1;
  }
  return 0;
}

int Decode(CRun &run)
{
  NCompress::NLZMA::CDecoder *decoderSpec = new NCompress::NLZMA::CDecoder;
  CMyComPtr<ICompressCoder> decoder = decoderSpec;

  Byte properties[kPropertiesSize];
  UInt32 processed;
  if (ReadFully(run.inStream, properties, kPropertiesSize, &processed) != S_OK
      || processed != kPropertiesSize)
  {
    Fail("Read error");
    return 1;
  }
  if (decoderSpec->SetDecoderProperties2(properties, kPropertiesSize) != S_OK)
  {
    Fail("SetDecoderProperties error");
    return 1;
  }
  Byte sizeField[kSizeFieldSize];
  if (ReadFully(run.inStream, sizeField, kSizeFieldSize, &processed) != S_OK
      || processed != kSizeFieldSize)
  {
    Fail("Read error");
    return 1;
  }
  UInt64 fileSize = 0;
  for (unsigned i = 0; i < kSizeFieldSize; i++)
    fileSize |= (UInt64)sizeField[i] << (8 * i);

  CMyComPtr<ICompressProgressInfo> progress;
  CProgressLine *progressLine = CreateProgressLine(progress, false, fileSize);
  HRESULT result = decoder->Code(run.inStream, run.outStream, nullptr, &fileSize, progress);
  if (progressLine)
    progressLine->Erase();
  if (result != S_OK)
  {
    Fail("Decoder error");
    return 1;
  }
  // Padded images are common on boards: a warning, not an error.
  if (decoderSpec->DataAfterEnd())
  {
    AString name = run.inFile ? UnicodeStringToMultiByte(run.parser.plainArgs[1]) : AString("standard input");
    std::fprintf(stderr, "\nWarning: %s: data after the end of the compressed stream was ignored\n",
        name.Ptr());
  }
  return 0;
}

}

const CSwitchForm *DriverSwitchForms(int &numSwitches)
{
  numSwitches = kNumSwitches;
  return kSwitchForms;
}

int main2(int numArguments, const char *arguments[])
{
  std::fputs(kBanner, stderr);
  if (numArguments == 1)
  {
    PrintHelp();
    return 0;
  }

  CObjectVector<UString> commandStrings;
  for (int i = 1; i < numArguments; i++)
    commandStrings.Add(MultiByteToUnicodeString(AString(arguments[i])));

  CParser parser(kNumSwitches);
  try
  {
    parser.ParseStrings(kSwitchForms, commandStrings);
  }
  catch (...)
  {
    IncorrectCommand();
  }

  // Help wins over everything that parses.
  if (parser[kHelp1].present || parser[kHelp2].present)
  {
    PrintHelp();
    return 0;
  }
  const CObjectVector<UString> &args = parser.plainArgs;
  if (args.Size() < 1)
    IncorrectCommand();
  const UString &command = args[0];

  CRun run(parser);
  if (parser[kDictionary].present)
  {
    UInt32 n;
    if (!GetNumber(SwitchValue(parser, kDictionary), n))
      IncorrectCommand();
    run.dictionary = (UInt32)1 << (n % 32);
    run.dictionaryGiven = true;
  }
  run.matchFinder = L"BT4";
  if (parser[kMatchFinder].present)
    run.matchFinder = SwitchValue(parser, kMatchFinder);

  // Compression uses a second core when it may; the benchmark rates one
  // core unless told otherwise.
  const bool benchmark = MyStringCollateNoCase(command, L"b") == 0;
  run.numThreads = benchmark ? 1 : DefaultThreadCount();
  if (parser[kThreads].present && (!GetNumber(SwitchValue(parser, kThreads), run.numThreads)
      || run.numThreads == 0))
    IncorrectCommand();

  if (benchmark)
    return RunBenchmark(run);

  bool encodeMode;
  if (MyStringCollateNoCase(command, L"e") == 0)
    encodeMode = true;
  else if (MyStringCollateNoCase(command, L"d") == 0)
    encodeMode = false;
  else
    IncorrectCommand();

  int result = OpenStreams(run);
  if (result != 0)
    return result;
  if (parser[kFilter86].present)
    return RunInMemory(run, encodeMode);
  return encodeMode ? Encode(run) : Decode(run);
}
