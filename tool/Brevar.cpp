// The command-line driver: turns the arguments into one of the runs
// (benchmark, stream encoding, stream decoding, in-memory mode) and owns
// every message the tool prints and the exit code. Text goes to standard
// error only; standard output carries data, and only with -so.
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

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
#include "compress/LZMAEncoderSettings.h"
#include "compress/LZMAHeader.h"
#include "compress/lz/MatchFinders.h"
#include "tool/Brevar.h"
#include "tool/BrevarVersion.h"
#include "tool/Interrupt.h"
#include "tool/LzmaBench.h"
#include "tool/Messages.h"
#include "tool/ProgressLine.h"

using namespace NCommandLineParser;

namespace {

const char *kBanner = "\nbrevar " BREVAR_VERSION "  LZMA file compressor  2026-12-16\n";

// The usage text around the list of match finders, which comes from the
// finder table.
const char *kHelpBeforeFinders =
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
    "  -mf{MF_ID}: set Match Finder: [";
const char *kHelpAfterFinders =
    "  -eos:   write End Of Stream marker\n"
    "  -si:    Read data from stdin\n"
    "  -so:    Write data to stdout\n";
// The finder list wraps before a name that would pass this column, onto a
// line indented under the list.
const int kHelpListWidth = 66;
const char *kHelpListIndent = "              ";

AString LowerCase(const wchar_t *name)
{
  AString s;
  for (; *name; name++)
    s += (char)std::tolower((unsigned char)*name);
  return s;
}

const AString &HelpText()
{
  static const AString text = [] {
    AString help = kHelpBeforeFinders;
    int column = (int)std::strlen(std::strrchr(kHelpBeforeFinders, '\n') + 1);
    for (int i = 0; i < kNumMatchFinders; i++)
    {
      const AString name = LowerCase(kMatchFinders[i].name);
      if (i != 0)
      {
        // ", ", the name and the comma that would end the line.
        if (column + 2 + name.Length() + 1 > kHelpListWidth)
        {
          help += ",\n";
          help += kHelpListIndent;
          column = (int)std::strlen(kHelpListIndent);
        }
        else
        {
          help += ", ";
          column += 2;
        }
      }
      help += name;
      column += name.Length();
    }
    help += "], default: ";
    help += LowerCase(NCompress::NLZMA::kDefaultMatchFinder);
    help += "\n";
    help += kHelpAfterFinders;
    return help;
  }();
  return text;
}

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
using NCompress::NLZMA::kDefaultMatchFinder;
using NCompress::NLZMA::kPropertiesSize;
using NCompress::NLZMA::kSizeNotStored;

void PrintHelp()
{
  std::fputs(HelpText().Ptr(), stderr);
}

// Prints a message of the table on standard error.
void Fail(EMessage id)
{
  PrintMessage(stderr, id);
}

// Prints the error and the usage text, then leaves through main's catch-all.
[[noreturn]] void IncorrectCommand()
{
  Fail(kMsgIncorrectCommand);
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
  NC::NFile::NIO::CNameTarget outTarget;  // what outName reaches
  // The file written beside the output and renamed over it on success;
  // empty once renamed, and when the output is written in place.
  AString tempName;
  UInt32 newFileMode;  // the bits a new file gets without a regular input
  NInterrupt::COutputRemoval outputRemoval;

  // Set up by the mode before the output is opened.
  CMyComPtr<ICompressCoder> coder;
  NCompress::NLZMA::CEncoder *encoder;  // the coder of e, null for d
  NCompress::NLZMA::CDecoder *decoder;  // the coder of d, null for e
  UInt64 fileSize;  // e: the input's length or all ones; d: the size field
  bool eos;

  CRun(const CParser &p): parser(p), dictionaryGiven(false), dictionary(kBenchDictionaryDefault),
      numThreads(1), inFile(nullptr), outWatch(nullptr), outFile(nullptr), newFileMode(0666),
      encoder(nullptr),
      decoder(nullptr), fileSize(kSizeNotStored), eos(false) {}

  // A run that did not finish leaves no temporary file; an existing output
  // is untouched.
  ~CRun()
  {
    if (tempName.IsEmpty())
      return;
    outputRemoval.Withdraw();
    unlink(tempName);
  }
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

const int kStdOutHandle = 1;

// Opens the input, named or standard, and refuses a standard output that
// is the input file, or compressed data for a terminal. Returns 0 or the
// exit code of a failure.
int OpenInput(CRun &run, bool encodeMode)
{
  // Checked before anything is read: the bytes would be lost on the screen
  // and could upset the terminal.
  if (encodeMode && run.parser[kStdOut].present && isatty(kStdOutHandle))
  {
    Fail(kMsgTerminalOutput);
    return 1;
  }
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
      PrintMessage(stderr, kMsgCanNotOpenInput, nameA.Ptr());
      return 1;
    }
    inHandle = run.inFile->file.Handle();
  }
  if (run.parser[kStdOut].present && NC::NFile::NIO::IsSameRegularFile(inHandle, kStdOutHandle))
  {
    Fail(kMsgStdOutIsInput);
    return 1;
  }
  return 0;
}

// Opens a named output for writing in place: a device, a pipe, or a file
// whose folder takes no file of ours beside it. A regular file named here
// is removed by a signal.
int OpenInPlace(CRun &run)
{
  const char *name = run.outName;
  // A regular input passes its permission bits on, so that the output is
  // never readable by more users than the input.
  UInt32 mode = 0666;
  const bool inputMode = run.inFile && run.inFile->file.GetRegularFileMode(mode);

  NInterrupt::CHold hold;
  // Open without emptying, so that a name that reaches the input (the same
  // name, a link, a /dev/fd alias) is caught before anything is destroyed.
  if (!run.outFile->file.Open(name, mode))
  {
    PrintMessage(stderr, kMsgCanNotOpenOutput, name);
    return 1;
  }
  const int inHandle = run.inFile ? run.inFile->file.Handle() : 0;
  if (NC::NFile::NIO::IsSameRegularFile(inHandle, run.outFile->file.Handle()))
  {
    PrintMessage(stderr, kMsgOutputIsInput, name);
    return 1;
  }
  if ((inputMode && !run.outFile->file.NarrowMode(mode)) || !run.outFile->file.Truncate())
  {
    PrintMessage(stderr, kMsgCanNotOpenOutput, name);
    return 1;
  }
  // Only a file that the name itself is: never a device or a pipe, nor
  // what a symbolic link points to.
  if (run.outFile->file.IsRegularFileNamed(name))
    run.outputRemoval.Register(name);
  return 0;
}

// Opens the output once everything that could refuse the command has
// passed, so that a refused command creates and empties nothing. A regular
// file, or a name that does not exist yet, is written as a new file beside
// it and replaced only when the run succeeds (FinishOutput), so that a
// failed run leaves an existing output as it was; a symbolic link is
// followed to the file it names, which is replaced while the link stays.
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

  using NC::NFile::NIO::CNameTarget;
  CNameTarget &target = run.outTarget;
  if (!NC::NFile::NIO::ExamineName(name, target))
  {
    PrintMessage(stderr, kMsgCanNotOpenOutput, name);
    return 1;
  }
  if (target.kind == CNameTarget::kDanglingLink)
  {
    PrintMessage(stderr, kMsgOutputLinkDangles, name);
    return 1;
  }
  if (target.kind == CNameTarget::kOther)
    return OpenInPlace(run);
  if (target.kind == CNameTarget::kRegular)
  {
    const int inHandle = run.inFile ? run.inFile->file.Handle() : 0;
    if (NC::NFile::NIO::IsSameFile(target, inHandle))
    {
      PrintMessage(stderr, kMsgOutputIsInput, name);
      return 1;
    }
    // The output is replaced, not written, but a file the user may not
    // write to is refused as ever.
    if (!NC::NFile::NIO::IsWritable(target.path))
    {
      PrintMessage(stderr, kMsgCanNotOpenOutput, name);
      return 1;
    }
  }
  const mode_t mask = umask(0);
  umask(mask);
  run.newFileMode = 0666 & ~(UInt32)mask;

  NInterrupt::CHold hold;
  if (run.outFile->file.CreateBeside(target.path, run.tempName))
  {
    run.outputRemoval.Register(run.tempName);
    return 0;
  }
  run.tempName.Empty();
  return OpenInPlace(run);
}

// Completes a named output after a successful run: the permission bits of
// a regular input (else those of the file replaced, or of a new file), the
// owner and group of the file replaced where the process may set them, and
// the input's modification time; then the temporary file takes the
// output's name. Returns 0 or the exit code of a failure.
int FinishOutput(CRun &run)
{
  NC::NFile::NIO::COutFile &file = run.outFile->file;
  UInt32 inputMode;
  const bool regularInput = run.inFile && run.inFile->file.GetRegularFileMode(inputMode);
  const bool beside = !run.tempName.IsEmpty();
  if (beside)
  {
    const bool replacing = run.outTarget.kind == NC::NFile::NIO::CNameTarget::kRegular;
    // Before the bits: a change of owner may clear some of them.
    if (replacing)
      file.TakeOwnership(run.outTarget.owner, run.outTarget.group);
    file.SetMode(regularInput ? inputMode : replacing ? run.outTarget.mode : run.newFileMode);
  }
  UInt32 outputMode;
  if (regularInput && file.GetRegularFileMode(outputMode))
    file.CopyModificationTime(run.inFile->file);
  // A file system may report a failed write only when the file is closed.
  if (!file.Close())
  {
    Fail(kMsgWriteError);
    return 1;
  }
  if (!beside)
    return 0;
  NInterrupt::CHold hold;
  if (rename(run.tempName, run.outTarget.path) != 0)
  {
    PrintMessage(stderr, kMsgCanNotReplaceOutput, run.outName.Ptr());
    return 1;
  }
  run.outputRemoval.Withdraw();
  run.tempName.Empty();
  return 0;
}

// What the in-memory mode refuses before reading: standard input, an input
// too large for one buffer, a dictionary the encoder does not take.
int CheckInMemory(CRun &run, bool encodeMode)
{
  if (run.parser[kEOS].present || run.parser[kStdIn].present)
    throw RaisedMessage(kMsgRamStdIn);
  if (!run.inFile->file.GetLength(run.fileSize))
    run.fileSize = kSizeNotStored;
  if (run.fileSize > 0xF0000000)
    throw RaisedMessage(kMsgRamTooBig);
  if (!encodeMode)
    return 0;
  if (!run.dictionaryGiven)
    run.dictionary = kEncodeDictionaryDefault;
  if (!NCompress::NLZMA::CheckEncoderSettings(LzmaRamEncoderSettings(run.dictionary)))
  {
    PrintMessage(stderr, kMsgRamEncoderError, kRamFail);
    return 1;
  }
  return 0;
}

// Padded images are common on boards: a warning, not an error.
void WarnDataAfterEnd(const CRun &run)
{
  AString name = run.inFile ? UnicodeStringToMultiByte(run.parser.plainArgs[1])
      : AString("standard input");
  PrintMessage(stderr, kMsgDataAfterEnd, name.Ptr());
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
    throw RaisedMessage(kMsgRamNoMemory);
  // Frees the buffers on every way out, messages raised included.
  struct CBuffers
  {
    Byte *in;
    UInt32 inSize;
    Byte *out;
    size_t outSize;
    ~CBuffers()
    {
      ZeroedBigFree(out, outSize);
      ZeroedBigFree(in, inSize);
    }
  } buffers = { inBuffer, inSize, nullptr, 0 };

  // One read hands out at most about 2 GiB, so a large input takes several.
  UInt32 processed;
  if (NCompress::NLZMA::ReadFully(run.inStream, inBuffer, inSize, &processed) != S_OK)
    throw RaisedMessage(kMsgRamCanNotRead);
  if (processed != inSize)
    throw RaisedMessage(kMsgRamReadSize);
  // The length is only what the file system reported: a file that grew
  // since, or one whose reported length means nothing (files under /proc
  // report 0), must not pass for read whole.
  Byte beyond;
  UInt32 beyondCount = 0;
  if (run.inStream->Read(&beyond, 1, &beyondCount) != S_OK)
    throw RaisedMessage(kMsgRamCanNotRead);
  if (beyondCount != 0)
    throw RaisedMessage(kMsgRamReadSize);

  UInt32 outSize;
  if (encodeMode)
  {
    UInt32 capacity = inSize / 20 * 21 + (1 << 16);
    buffers.out = (Byte *)ZeroedBigAlloc(capacity);
    buffers.outSize = capacity;
    if (buffers.out == nullptr)
      throw RaisedMessage(kMsgRamNoMemory);
    int res = LzmaRamEncode(inBuffer, inSize, buffers.out, capacity, &outSize, run.dictionary,
        kSzFilterAuto, run.numThreads);
    if (res != 0)
    {
      PrintMessage(stderr, kMsgRamEncoderError, res);
      return 1;
    }
  }
  else
  {
    UInt32 size;
    if (LzmaRamGetUncompressedSize(inBuffer, inSize, &size) != 0)
      throw RaisedMessage(kMsgRamDataError);
    // A header may claim any size; pages are taken ahead only for what a
    // plausible ratio could fill, so a tiny damaged file costs no memory.
    // The byte past the output is where the decoder tests the stream's end.
    const size_t room = (size_t)size + 1;
    buffers.out = (Byte *)ZeroedBigAlloc(room, size / 64 <= inSize);
    buffers.outSize = room;
    if (buffers.out == nullptr)
      throw RaisedMessage(kMsgRamNoMemory);
    UInt32 consumed;
    if (LzmaRamDecompressWhole(inBuffer, inSize, buffers.out, size, &outSize, &consumed, malloc,
        free) != 0)
      throw RaisedMessage(kMsgRamDecoderError);
    if (consumed != inSize)
      WarnDataAfterEnd(run);
  }
  if (run.outStream->Write(buffers.out, (UInt32)outSize, nullptr) != S_OK)
    throw RaisedMessage(kMsgRamCanNotWrite);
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
  return run.outFile->Seek(kPropertiesSize, 0, nullptr) == S_OK
      && NCompress::NLZMA::WriteSizeField(run.outFile, consumed)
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
  NCompress::NLZMA::CEncoderSettings settings;
  settings.dictSize = run.dictionary;
  settings.parseMode = 2;
  settings.fastBytes = 128;
  run.eos = run.parser[kEOS].present || run.parser[kStdIn].present;

  const struct { int key; UInt32 *value; } kNumbers[] =
  {
    { kMode, &settings.parseMode },
    { kFastBytes, &settings.fastBytes },
    { kLitContext, &settings.litContextBits },
    { kLitPos, &settings.litPosBits },
    { kPosBits, &settings.posBits }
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
  settings.matchFinder = run.matchFinder.Ptr();
  settings.endMarker = run.eos;
  settings.numThreads = run.numThreads;
  if (!NCompress::NLZMA::CheckEncoderSettings(settings)
      || NCompress::NLZMA::SetEncoderSettings(encoderSpec, settings) != S_OK)
    IncorrectCommand();
}

int Encode(CRun &run)
{
  run.encoder->WriteCoderProperties(run.outStream);
  UInt64 storedSize = run.eos ? kSizeNotStored : run.fileSize;
  if (!NCompress::NLZMA::WriteSizeField(run.outStream, storedSize) || run.outWatch->failed)
  {
    Fail(kMsgWriteError);
    return 1;
  }

  CMyComPtr<ICompressProgressInfo> progress;
  CProgressLine *progressLine = CreateProgressLine(progress, true, run.fileSize);
  HRESULT result = run.coder->Code(run.inStream, run.outStream, nullptr, nullptr, progress);
  if (progressLine)
    progressLine->Erase();
  if (run.outWatch->failed)
  {
    Fail(kMsgWriteError);
    return 1;
  }
  if (result == E_OUTOFMEMORY)
  {
    Fail(kMsgNoMemory);
    return 1;
  }
  if (result != S_OK)
  {
    PrintMessage(stderr, kMsgEncoderError, (unsigned)result);
    return 1;
  }
  if (storedSize != kSizeNotStored && !CorrectSizeField(run, storedSize))
  {
    Fail(kMsgInputChangedSize);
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
  if (!NCompress::NLZMA::ReadProperties(run.inStream, properties))
  {
    Fail(kMsgReadError);
    return 1;
  }
  if (decoderSpec->SetDecoderProperties2(properties, kPropertiesSize) != S_OK)
  {
    Fail(kMsgDecoderProperties);
    return 1;
  }
  if (!NCompress::NLZMA::ReadSizeField(run.inStream, run.fileSize))
  {
    Fail(kMsgReadError);
    return 1;
  }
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
    Fail(kMsgWriteError);
    return 1;
  }
  if (result != S_OK)
  {
    Fail(kMsgDecoderError);
    return 1;
  }
  if (run.decoder->DataAfterEnd())
    WarnDataAfterEnd(run);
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
  run.matchFinder = kDefaultMatchFinder;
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

  int result = OpenInput(run, encodeMode);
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
  if (result == 0 && run.outFile)
    result = FinishOutput(run);
  return result;
}
