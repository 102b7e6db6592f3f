/*
 * Makes test inputs, packs them by running the built command-line program, and keeps the results
 * for the life of the process. A table row names a kind of data, a size and switches; Row turns it
 * into data through SampleData and into a file through Pack, once. PackedCase makes just the row
 * asked for, while PackedCases makes them all. RestoreWithBrevar runs the opposite direction on a
 * file from the caller. The programs exchange data through fixed file names in a folder of this
 * process, so these calls must not overlap within it.
 */
#include "PackedStreams.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

#include "common/Compiler.h"
#include "compress/LZMAHeader.h"

namespace {

std::string Scratch()
{
  // The results of both mkdir calls are ignored, since the folders usually exist already after the
  // first call.
  mkdir(BREVAR_TEST_TMP, 0777);
  // One folder per process: CTest runs the cases in parallel.
  static const std::string dir = std::string(BREVAR_TEST_TMP) + "/unpack-" + std::to_string(getpid());
  mkdir(dir.c_str(), 0777);
  return dir;
}

// A file that cannot be opened reads as empty, without an error.
CBytes ReadFile(const std::string &path)
{
  std::ifstream f(path, std::ios::binary);
  return CBytes(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

void WriteFile(const std::string &path, const CBytes &data)
{
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f.write((const char *)data.data(), (std::streamsize)data.size());
}

// Takes the exit code out of the wait status that system returns; -1 stands for a shell that could
// not be started or did not exit normally.
int Run(const std::string &command)
{
  int status = std::system(command.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void Append(CBytes &out, const std::string &s)
{
  out.insert(out.end(), s.begin(), s.end());
}

}

// Most kinds append whole pieces until at least n bytes are there, and the end of the function
// cuts off the excess. With n = 0 those loops do not run and the result is empty.
CBytes SampleData(EDataKind kind, size_t n, uint32_t seed)
{
  static const char *const kWords[] = {
    "the", "board", "restores", "what", "was", "sent", "over", "serial", "line", "and",
    "a", "of", "to", "in", "image", "memory", "bytes", "compressed", "is", "it",
    "window", "match", "literal", "distance", "when", "every", "setting", "header" };
  std::mt19937 rng(seed);
  CBytes out;
  switch (kind)
  {
    case EDataKind::kText:
      while (out.size() < n)
      {
        std::string word = kWords[rng() % (sizeof(kWords) / sizeof(kWords[0]))];
        Append(out, word);
        // Of 16 values, 0 ends a line, 1 gives a comma and the other 14 a plain space.
        unsigned r = rng() % 16;
        Append(out, r == 0 ? ".\n" : r == 1 ? ", " : " ");
      }
      break;
    case EDataKind::kHeaders:
      while (out.size() < n)
      {
        // Only 500 numbers and three templates, so the lines repeat with small differences.
        unsigned id = rng() % 500;
        switch (rng() % 3)
        {
          case 0: Append(out, "#define BOARD_REG_" + std::to_string(id) + " 0x" + std::to_string(rng() % 100000) + "u\n"); break;
          case 1: Append(out, "struct board_state_" + std::to_string(id) + " {\n  unsigned int flags;\n  long offset;\n};\n"); break;
          default: Append(out, "extern int board_call_" + std::to_string(id) + "(const char *name, unsigned long size);\n"); break;
        }
      }
      break;
    case EDataKind::kExecutable:
    {
      // Machine code: this test program's own image.
      CBytes self = ReadFile("/proc/self/exe");
      // Skips the first 4096 bytes and picks a start that leaves room for n. For an image of
      // 100000 bytes and n = 20000, the start lies between 4096 and 79999, so the copy ends by
      // 99999. An image too small for that is read from its beginning, and the min below keeps the
      // copy inside it.
      size_t start = self.size() > n + 4096 ? 4096 + rng() % (self.size() - n - 4096) : 0;
      out.assign(self.begin() + (ptrdiff_t)start, self.begin() + (ptrdiff_t)std::min(self.size(), start + n));
      break;
    }
    case EDataKind::kRandom:
      while (out.size() < n)
        out.push_back((uint8_t)rng());
      break;
    case EDataKind::kRuns:
      // Runs have 1 to 600 equal bytes. An LZMA match covers at most 273, so the longer runs need
      // several matches.
      while (out.size() < n)
        out.insert(out.end(), 1 + rng() % 600, (uint8_t)rng());
      break;
    case EDataKind::kMix:
      // Each part is made by a recursive call, which goes one level deep because kMix is not in
      // the list. The + 1 makes up for the rounded division: n = 16 gives five parts of 4 bytes,
      // 20 in all, later cut to 16.
      for (EDataKind part : { EDataKind::kText, EDataKind::kExecutable, EDataKind::kHeaders,
                              EDataKind::kRuns, EDataKind::kRandom })
      {
        CBytes chunk = SampleData(part, n / 5 + 1, seed + 1);
        out.insert(out.end(), chunk.begin(), chunk.end());
      }
      break;
  }
  // The min only lets this shorten the data; a plain resize to n could pad it with zeros.
  out.resize(std::min(out.size(), n));
  return out;
}

// The switches go into the shell command unquoted, so one string can hold several. A failed run is
// recorded as a test failure, but the function still returns whatever file is there.
CBytes Pack(const CBytes &data, const std::string &switches)
{
  const std::string in = Scratch() + "/plain", packed = Scratch() + "/packed";
  WriteFile(in, data);
  // Without this, a run that writes nothing would hand back the packed file of an earlier call.
  std::remove(packed.c_str());
  int code = Run(std::string(BREVAR_EXE) + " e " + in + " " + packed + " " + switches + " 2>/dev/null");
  EXPECT_EQ(code, 0) << "brevar e " << switches;
  return ReadFile(packed);
}

// The exit code is returned and not checked here, because callers may pass damaged files on which
// failure is the right outcome.
CRestored RestoreWithBrevar(const CBytes &file)
{
  const std::string in = Scratch() + "/file", out = Scratch() + "/restored";
  WriteFile(in, file);
  std::remove(out.c_str());
  CRestored r;
  // Through standard output: a failed restore to a named file leaves no
  // file, and the bytes decoded before the damage are what is compared.
  r.exitCode = Run(std::string(BREVAR_EXE) + " d " + in + " -so > " + out + " 2>/dev/null");
  r.out = ReadFile(out);
  return r;
}

// The size is a 64-bit little-endian number right after the properties. The at() call throws for a
// file shorter than the header, before the raw pointer is used.
uint64_t StoredSize(const CBytes &file)
{
  file.at(NCompress::NLZMA::kHeaderSize - 1);  // the whole header is there
  return GetLe64(file.data() + NCompress::NLZMA::kPropertiesSize);
}

// Changes only the header field. The compressed data stays as it was, so the two can be made to
// disagree.
void SetStoredSize(CBytes &file, uint64_t size)
{
  file.at(NCompress::NLZMA::kHeaderSize - 1);
  SetLe64(file.data() + NCompress::NLZMA::kPropertiesSize, size);
}

namespace {

// The name is the key for PackedCase and must be unique; it must not be empty either, as Row takes
// an empty name to mean not yet made.
struct CRow
  {
    const char *name;
    EDataKind kind;
    size_t size;
    const char *switches;
  };
  // A row's position is also the seed of its data, so inserting or moving a row changes the data
  // of those whose index shifts. Adding at the end leaves the others alone.
  static const CRow kRows[] = {
    // Every lc, lp and pb at least once, with and without the end marker.
    { "defaults", EDataKind::kText, 30000, "" },
    { "lc0-lp0-pb0", EDataKind::kHeaders, 20000, "-lc0 -lp0 -pb0" },
    { "lc1-lp1-pb1-eos", EDataKind::kExecutable, 20000, "-lc1 -lp1 -pb1 -eos" },
    { "lc2-lp2-pb2", EDataKind::kMix, 20000, "-lc2 -lp2 -pb2" },
    { "lc3-lp3-pb3-eos", EDataKind::kText, 20000, "-lc3 -lp3 -pb3 -eos" },
    { "lc4-lp4-pb4", EDataKind::kExecutable, 20000, "-lc4 -lp4 -pb4" },
    { "lc5-lp0-pb3-eos", EDataKind::kHeaders, 20000, "-lc5 -lp0 -pb3 -eos" },
    { "lc6-lp1-pb0", EDataKind::kMix, 20000, "-lc6 -lp1 -pb0" },
    { "lc7-lp2-pb4-eos", EDataKind::kText, 20000, "-lc7 -lp2 -pb4 -eos" },
    { "lc8-lp0-pb1", EDataKind::kExecutable, 20000, "-lc8 -lp0 -pb1" },
    { "lc8-lp4-pb4-eos", EDataKind::kMix, 20000, "-lc8 -lp4 -pb4 -eos" },
    // Empty input and a single byte.
    { "empty", EDataKind::kText, 0, "" },
    { "empty-eos", EDataKind::kText, 0, "-eos" },
    { "one-byte", EDataKind::kText, 1, "" },
    { "one-byte-eos", EDataKind::kText, 1, "-eos" },
    // Tiny and large dictionaries.
    { "dictionary-1", EDataKind::kRuns, 8000, "-d0" },
    { "dictionary-2-eos", EDataKind::kText, 8000, "-d1 -eos" },
    { "dictionary-4k", EDataKind::kMix, 30000, "-d12" },
    { "dictionary-32m-eos", EDataKind::kMix, 60000, "-d25 -eos" },
    // Every match finder and parser mode.
    { "bt2", EDataKind::kHeaders, 16000, "-mfbt2" },
    { "bt3-eos", EDataKind::kText, 16000, "-mfbt3 -eos" },
    { "bt4-fast", EDataKind::kMix, 16000, "-mfbt4 -a0" },
    { "bt4b-normal", EDataKind::kExecutable, 16000, "-mfbt4b -a1" },
    { "pat2r", EDataKind::kText, 16000, "-mfpat2r" },
    { "pat2-eos", EDataKind::kHeaders, 16000, "-mfpat2 -eos" },
    { "pat2h-fast", EDataKind::kMix, 16000, "-mfpat2h -a0" },
    { "pat3h", EDataKind::kExecutable, 16000, "-mfpat3h" },
    { "pat4h-eos", EDataKind::kText, 16000, "-mfpat4h -eos" },
    { "hc3-fast", EDataKind::kHeaders, 16000, "-mfhc3 -a0" },
    { "hc4", EDataKind::kMix, 16000, "-mfhc4 -fb32" },
    // The longest matches, and the kinds of data of the benchmark corpus.
    { "runs-fb255-eos", EDataKind::kRuns, 60000, "-fb255 -eos" },
    { "text", EDataKind::kText, 80000, "" },
    { "headers", EDataKind::kHeaders, 80000, "" },
    { "executable", EDataKind::kExecutable, 80000, "" },
    { "random", EDataKind::kRandom, 20000, "" },
    { "runs", EDataKind::kRuns, 80000, "" },
};
const size_t kRowCount = sizeof(kRows) / sizeof(kRows[0]);

// Each row packed when first asked for: most tests need one or two.
const CPackedCase &Row(size_t i)
{
  // Sized once and never grown, so the references Row returns stay valid.
  static std::vector<CPackedCase> cases(kRowCount);
  CPackedCase &c = cases[i];
  // The name is set before packing and marks the row as done, so a row whose packing failed is not
  // tried again.
  if (c.name.empty())
  {
    c.name = kRows[i].name;
    c.data = SampleData(kRows[i].kind, kRows[i].size, (uint32_t)i + 1);
    c.file = Pack(c.data, kRows[i].switches);
  }
  return c;
}

}

// Holds copies of the rows, so its elements are not the same objects that PackedCase returns. The
// first call runs the packer for every row not made before.
const std::vector<CPackedCase> &PackedCases()
{
  static std::vector<CPackedCase> cases;
  if (cases.empty())
    for (size_t i = 0; i < kRowCount; i++)
      cases.push_back(Row(i));
  return cases;
}

// Compares names in the plain table first, so looking up a row packs no other. An unknown name
// fails the test and yields the first row, because a reference has to be returned.
const CPackedCase &PackedCase(const std::string &name)
{
  for (size_t i = 0; i < kRowCount; i++)
    if (name == kRows[i].name)
      return Row(i);
  ADD_FAILURE() << "no packed case " << name;
  return Row(0);
}
