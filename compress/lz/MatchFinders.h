// The table of match finders: every part that names, counts, creates or
// sorts the finders (the encoder's -mf switch, the usage text, the tests,
// the fuzzers) reads it, so a finder is added or renamed in this one place.
// The usage text lists them in table order.
#ifndef BREVAR_COMPRESS_LZ_MATCHFINDERS_H
#define BREVAR_COMPRESS_LZ_MATCHFINDERS_H

#include "compress/lz/IMatchFinder.h"

enum EMatchFinderFamily
{
  kFamilyBinTree,
  kFamilyPatricia,
  kFamilyHashChain
};

struct CMatchFinderInfo
{
  const wchar_t *name;       // as -mf takes it, in capitals
  // A new object with no reference taken yet (the caller takes the first,
  // typically by storing it in a CMyComPtr), or null when out of memory.
  IMatchFinder *(*create)();
  int minMatchLen;           // the shortest match it reports
  EMatchFinderFamily family;
  bool bigTables;            // tens of MiB of tables, whatever the dictionary size
};

extern const CMatchFinderInfo kMatchFinders[];
extern const int kNumMatchFinders;

// The index of the finder with this name (case ignored), or -1.
int FindMatchFinder(const wchar_t *name);

// kMatchFinders[index].create(), or null for an index outside the table.
IMatchFinder *CreateMatchFinder(int index);

#endif
