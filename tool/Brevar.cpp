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
#include "common/Compiler.h"
#include "common/FileStreams.h"
#include "common/StringConvert.h"
#include "common/StringToInt.h"
#include "compress/ICoder.h"
#include "compress/LZMADecoder.h"
#include "compress/LZMAEncoder.h"
#include "tool/Brevar.h"
#include "tool/BrevarVersion.h"
#include "tool/Interrupt.h"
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

// Two threads when the process may run on two or more processors, except
// for a stream coded with the fast parser (-a0): there the finder's thread
// does most of the work either way, and measured on the benchmark corpus
// the second thread cost more CPU than it saved in wall time. -f86 runs
// whole passes side by side whatever the parser, and so keeps two.
UInt32 DefaultThreadCount(const CParser &parser)
{
  UInt32 algorithm;
  if (!parser[kFilter86].present && parser[kMode].present
      && GetNumber(parser[kMode].values[0], algorithm) && algorithm == 0)
    return 1;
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

// The output as the coders see it: a write that fails is remembered, so
// that a full disk is reported as a write error and never blamed on the
// archive or the coder.
class COutStreamWatch: public ISequentialOutStream, public CMyUnknownImp
{
public:
  CMyComPtr<ISequentialOutStream> stream;
  bool failed;

  COutStreamWatch(): failed(false) {}
  virtual ~COutStreamWatch() {}
  MY_UNKNOWN_IMP

  STDMETHOD(Write)(const void *data, UInt32 size, UInt32 *processedSize) override
  {
    HRESULT result = stream->Write(data, size, processedSize);
    if (result != S_OK)
      failed = true;
    return result;
  }
  STDMETHOD(WritePart)(const void *data, UInt32 size, UInt32 *processedSize) override
  {
    return Write(data, size, processedSize);
  }
};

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
  CMyComPtr<ISequentialOutStream> outStream;  // the watch over the output
  COutStreamWatch *outWatch;
  COutFileStream *outFile;  // the file behind the watch, null with -so
  AString outName;
  NInterrupt::COutputRemoval outputRemoval;

  // Set up by the mode before the output is opened.
  CMyComPtr<ICompressCoder> coder;
  NCompress::NLZMA::CEncoder *encoder;  // the coder of e, null for d
  NCompress::NLZMA::CDecoder *decoder;  // the coder of d, null for e
  UInt64 fileSize;  // e: the input's length or all ones; d: the size field
  bool eos;

  CRun(const CParser &p): parser(p), dictionaryGiven(false), dictionary(kBenchDictionaryDefault),
      numThreads(1), inFile(nullptr), outWatch(nullptr), outFile(nullptr), encoder(nullptr),
      decoder(nullptr), fileSize(kSizeNotStored), eos(false) {}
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

// Opens the input, named or standard, and refuses a standard output that
// is the input file. Returns 0 or the exit code of a failure.
int OpenInput(CRun &run)
{
  int inHandle = 0;
  if (run.parser[kStdIn].present)
    run.inStream = new CStdInFileStream;
  else
  {
    const CObjectVector<UString> &args = run.parser.plainArgs;
    if (args.Size() < 2)
      IncorrectCommand();
    run.inFile = new CInFileStream;
    run.inStream = run.inFile;
    AString nameA = UnicodeStringToMultiByte(args[1]);
    // A directory opens, but has nothing to read.
    if (!run.inFile->Open(nameA) || run.inFile->file.IsDirectory())
    {
      std::fprintf(stderr, "\nError: can not open input file %s\n", nameA.Ptr());
      return 1;
    }
    inHandle = run.inFile->file.Handle();
  }
  if (run.parser[kStdOut].present && NC::NFile::NIO::IsSameRegularFile(inHandle, 1))
  {
    Fail("\nError: standard output is the input file\n");
    return 1;
  }
  return 0;
}

// Opens the output once everything that could refuse the command has
// passed, so that a refused command creates and empties nothing. From here
// on a signal removes the output when it is a regular file named here.
// Returns 0 or the exit code of a failure.
int OpenOutput(CRun &run)
{
  NInterrupt::Install();
  run.outWatch = new COutStreamWatch;
  run.outStream = run.outWatch;
  if (run.parser[kStdOut].present)
  {
    run.outWatch->stream = new CStdOutFileStream;
    return 0;
  }
  run.outName = UnicodeStringToMultiByte(run.parser.plainArgs[run.inFile ? 2 : 1]);
  const char *name = run.outName;
  run.outFile = new COutFileStream;
  run.outWatch->stream = run.outFile;
  // A regular input passes its permission bits on, so that the output is
  // never readable by more users than the input.
  UInt32 mode = 0666;
  const bool inputMode = run.inFile && run.inFile->file.GetRegularFileMode(mode);

  NInterrupt::CHold hold;
  // Open without emptying, so that a name that reaches the input (the same
  // name, a link, a /dev/fd alias) is caught before anything is destroyed.
  if (!run.outFile->file.Open(name, mode))
  {
    std::fprintf(stderr, "\nError: can not open output file %s\n", name);
    return 1;
  }
  const int inHandle = run.inFile ? run.inFile->file.Handle() : 0;
  if (NC::NFile::NIO::IsSameRegularFile(inHandle, run.outFile->file.Handle()))
  {
    std::fprintf(stderr, "\nError: output file %s is the input file\n", name);
    return 1;
  }
  if ((inputMode && !run.outFile->file.NarrowMode(mode)) || !run.outFile->file.Truncate())
  {
    std::fprintf(stderr, "\nError: can not open output file %s\n", name);
    return 1;
  }
  // Only a file that the name itself is: never a device or a pipe, nor
  // what a symbolic link points to.
  if (run.outFile->file.IsRegularFileNamed(name))
    run.outputRemoval.Register(name);
  return 0;
}

// What the in-memory mode refuses before reading: standard input, an input
// too large for one buffer, a dictionary the encoder does not take.
int CheckInMemory(CRun &run, bool encodeMode)
{
  if (run.parser[kEOS].present || run.parser[kStdIn].present)
    throw "Can not use stdin in this mode";
  if (!run.inFile->file.GetLength(run.fileSize))
    run.fileSize = kSizeNotStored;
  if (run.fileSize > 0xF0000000)
    throw "File is too big";
  if (!encodeMode)
    return 0;
  if (!run.dictionaryGiven)
    run.dictionary = kEncodeDictionaryDefault;
  NCompress::NLZMA::CEncoder *encoderSpec = new NCompress::NLZMA::CEncoder;
  CMyComPtr<ICompressCoder> encoder = encoderSpec;
  const UInt32 propID = kPropDictSize;
  PROPVARIANT prop;
  prop.vt = VT_UI4;
  prop.ulVal = run.dictionary;
  if (encoderSpec->SetCoderProperties(&propID, &prop, 1) != S_OK)
  {
    std::fprintf(stderr, "\nEncoder error = %d\n", kRamFail);
    return 1;
  }
  return 0;
}

// The in-memory mode: the whole input in one buffer, coded with the x86
// filter chosen automatically, written with one write.
int RunInMemory(CRun &run, bool encodeMode)
{
  UInt32 inSize = (UInt32)run.fileSize;
  // The input is read whole and a restored output written whole: their
  // pages are taken at once. A compressed output fills only part of its
  // capacity, whose pages come as they are written.
  Byte *inBuffer = (Byte *)ZeroedBigAlloc(inSize, true);
  if (inBuffer == nullptr)
    throw "Can not allocate memory";
  // Frees the buffers on every way out, messages raised included.
  struct CBuffers
  {
    Byte *in;
    UInt32 inSize;
    Byte *out;
    UInt32 outSize;
    ~CBuffers()
    {
      ZeroedBigFree(out, outSize);
      ZeroedBigFree(in, inSize);
    }
  } buffers = { inBuffer, inSize, nullptr, 0 };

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
    buffers.out = (Byte *)ZeroedBigAlloc(capacity);
    buffers.outSize = capacity;
    if (buffers.out == nullptr)
      throw "Can not allocate memory";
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
    // A header may claim any size; pages are taken ahead only for what a
    // plausible ratio could fill, so a tiny damaged file costs no memory.
    buffers.out = (Byte *)ZeroedBigAlloc(size, size / 64 <= inSize);
    buffers.outSize = size;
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
  static_assert(kSizeFieldSize == 8, "the size field is one 64-bit number");
  SetLe64(field, size);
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

// Creates the encoder with every setting of the command line; a setting it
// rejects is an incorrect command.
void PrepareEncoder(CRun &run)
{
  NCompress::NLZMA::CEncoder *encoderSpec = new NCompress::NLZMA::CEncoder;
  run.coder = encoderSpec;
  run.encoder = encoderSpec;

  if (!run.dictionaryGiven)
    run.dictionary = kEncodeDictionaryDefault;
  UInt32 posStateBits = 2;
  UInt32 litContextBits = 3;
  UInt32 litPosBits = 0;
  UInt32 algorithm = 2;
  UInt32 numFastBytes = 128;
  run.eos = run.parser[kEOS].present || run.parser[kStdIn].present;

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
  if (run.inFile && !run.inFile->file.GetLength(run.fileSize))
  {
    run.fileSize = kSizeNotStored;
    run.eos = true;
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
  props[7].boolVal = run.eos ? VARIANT_TRUE : VARIANT_FALSE;
  props[8].vt = VT_UI4;
  props[8].ulVal = run.numThreads;
  if (encoderSpec->SetCoderProperties(propIDs, props, kNumProps) != S_OK)
    IncorrectCommand();
}

int Encode(CRun &run)
{
  run.encoder->WriteCoderProperties(run.outStream);
  UInt64 storedSize = run.eos ? kSizeNotStored : run.fileSize;
  Byte sizeField[kSizeFieldSize];
  WriteSizeField(sizeField, storedSize);
  for (unsigned i = 0; i < kSizeFieldSize && !run.outWatch->failed; i++)
    run.outStream->Write(&sizeField[i], 1, nullptr);
  if (run.outWatch->failed)
  {
    Fail("Write error");
    return 1;
  }

  CMyComPtr<ICompressProgressInfo> progress;
  CProgressLine *progressLine = CreateProgressLine(progress, true, run.fileSize);
  HRESULT result = run.coder->Code(run.inStream, run.outStream, nullptr, nullptr, progress);
  if (progressLine)
    progressLine->Erase();
  if (run.outWatch->failed)
  {
    Fail("Write error");
    return 1;
  }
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

// Reads the 13-byte header and gives the decoder its properties. Returns 0
// or the exit code of a failure.
int ReadHeader(CRun &run)
{
  NCompress::NLZMA::CDecoder *decoderSpec = new NCompress::NLZMA::CDecoder;
  run.coder = decoderSpec;
  run.decoder = decoderSpec;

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
  run.fileSize = GetLe64(sizeField);
  return 0;
}

int Decode(CRun &run)
{
  CMyComPtr<ICompressProgressInfo> progress;
  CProgressLine *progressLine = CreateProgressLine(progress, false, run.fileSize);
  HRESULT result = run.coder->Code(run.inStream, run.outStream, nullptr, &run.fileSize, progress);
  if (progressLine)
    progressLine->Erase();
  if (run.outWatch->failed)
  {
    Fail("Write error");
    return 1;
  }
  if (result != S_OK)
  {
    Fail("Decoder error");
    return 1;
  }
  // Padded images are common on boards: a warning, not an error.
  if (run.decoder->DataAfterEnd())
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
  run.numThreads = benchmark ? 1 : DefaultThreadCount(parser);
  if (parser[kThreads].present && (!GetNumber(SwitchValue(parser, kThreads), run.numThreads)
      || run.numThreads == 0))
    IncorrectCommand();

  // Every plain argument has a use: a surplus one is a slip (a wildcard
  // that matched more names, a forgotten switch), never something to ignore.
  if (benchmark)
  {
    if (args.Size() > 2)
      IncorrectCommand();
    return RunBenchmark(run);
  }

  bool encodeMode;
  if (MyStringCollateNoCase(command, L"e") == 0)
    encodeMode = true;
  else if (MyStringCollateNoCase(command, L"d") == 0)
    encodeMode = false;
  else
    IncorrectCommand();
  const int namesUsed = 1 + (parser[kStdIn].present ? 0 : 1) + (parser[kStdOut].present ? 0 : 1);
  if (args.Size() > namesUsed)
    IncorrectCommand();

  int result = OpenInput(run);
  if (result != 0)
    return result;
  if (args.Size() < namesUsed)
    IncorrectCommand();
  const bool inMemory = parser[kFilter86].present;
  if (inMemory)
    result = CheckInMemory(run, encodeMode);
  else if (encodeMode)
    PrepareEncoder(run);
  else
    result = ReadHeader(run);
  if (result == 0)
    result = OpenOutput(run);
  if (result == 0)
    result = inMemory ? RunInMemory(run, encodeMode) : encodeMode ? Encode(run) : Decode(run);
  // A file system may report a failed write only when the file is closed.
  if (result == 0 && run.outFile && !run.outFile->file.Close())
  {
    Fail("Write error");
    result = 1;
  }
  return result;
}
