// Compressed files for the board decoder's tests, made by the built brevar
// (`brevar e`), and the verdict of `brevar d` on any file, which is what the
// board decoder must match.

#ifndef BREVAR_TESTS_STUB_PACKEDSTREAMS_H
#define BREVAR_TESTS_STUB_PACKEDSTREAMS_H

#include <cstdint>
#include <string>
#include <vector>

typedef std::vector<uint8_t> CBytes;

enum class EDataKind { kText, kHeaders, kExecutable, kRandom, kRuns, kMix };

// n bytes of the kind, the same for the same seed.
CBytes SampleData(EDataKind kind, size_t n, uint32_t seed);

// The file `brevar e` writes for data with these switches ("-lc2 -eos").
CBytes Pack(const CBytes &data, const std::string &switches);

struct CRestored
{
  int exitCode;
  CBytes out;  // what `brevar d` wrote, also when it failed
};
CRestored RestoreWithBrevar(const CBytes &file);

struct CPackedCase
{
  std::string name;
  CBytes data;
  CBytes file;
};

// The table: every lc, lp and pb, stored size and end marker, empty input,
// tiny and large dictionaries, every match finder and parser mode, and each
// kind of data. Made once per process.
const std::vector<CPackedCase> &PackedCases();
// One row of the table, by name.
const CPackedCase &PackedCase(const std::string &name);

// The stored size field of a file, or all ones.
uint64_t StoredSize(const CBytes &file);
void SetStoredSize(CBytes &file, uint64_t size);

#endif
