/*
 * Maps match finder names to factories through one constant table. FindMatchFinder turns a name
 * into an index and CreateMatchFinder turns the index into an object, so the -1 of a failed lookup
 * can be passed straight on and gives null.
 */
#include "compress/lz/MatchFinders.h"

#include <new>

#include "compress/lz/BinTree.h"
#include "compress/lz/HashChain.h"
#include "compress/lz/Patricia.h"

namespace {

// Gives every finder class a factory of the same signature, as the table needs; nothrow turns a
// failed allocation into null.
template <class T>
IMatchFinder *Create()
{
  return new (std::nothrow) T;
}

}  // namespace

const CMatchFinderInfo kMatchFinders[] =
{
  { L"BT2", Create<NBT2::CMatchFinderBinTree>, 2, kFamilyBinTree, false },
  { L"BT3", Create<NBT3::CMatchFinderBinTree>, 3, kFamilyBinTree, true },
  { L"BT4", Create<NBT4::CMatchFinderBinTree>, 4, kFamilyBinTree, false },
  { L"BT4B", Create<NBT4B::CMatchFinderBinTree>, 4, kFamilyBinTree, true },
  { L"PAT2R", Create<NPat2R::CPatricia>, 2, kFamilyPatricia, false },
  { L"PAT2", Create<NPat2::CPatricia>, 2, kFamilyPatricia, false },
  { L"PAT2H", Create<NPat2H::CPatricia>, 3, kFamilyPatricia, true },
  { L"PAT3H", Create<NPat3H::CPatricia>, 3, kFamilyPatricia, true },
  { L"PAT4H", Create<NPat4H::CPatricia>, 3, kFamilyPatricia, true },
  { L"HC3", Create<NHC3::CMatchFinderHC>, 3, kFamilyHashChain, false },
  { L"HC4", Create<NHC4::CMatchFinderHC>, 4, kFamilyHashChain, false },
};
const int kNumMatchFinders = (int)(sizeof(kMatchFinders) / sizeof(kMatchFinders[0]));

int FindMatchFinder(const wchar_t *s)
{
  for (int m = 0; m < kNumMatchFinders; m++)
  {
    const wchar_t *name = kMatchFinders[m].name;
    for (int i = 0;; i++)
    {
      wchar_t c = s[i];
      if (c >= L'a' && c <= L'z')
        c -= 0x20;
      // The terminator is compared too: PAT2 leaves the PAT2R entry at index 4, where 0 meets R,
      // and matches the next one.
      if (c != name[i])
        break;
      if (c == 0)
        return m;
    }
  }
  return -1;
}

IMatchFinder *CreateMatchFinder(int index)
{
  if (index < 0 || index >= kNumMatchFinders)
    return nullptr;
  return kMatchFinders[index].create();
}
