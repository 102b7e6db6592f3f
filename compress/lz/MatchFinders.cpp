#include "compress/lz/MatchFinders.h"

#include <new>

#include "compress/lz/BinTree.h"
#include "compress/lz/HashChain.h"

IMatchFinder *CreateMatchFinder(int index)
{
  switch (index)
  {
    case 0: return new (std::nothrow) NBT2::CMatchFinderBinTree;
    case 1: return new (std::nothrow) NBT3::CMatchFinderBinTree;
    case 2: return new (std::nothrow) NBT4::CMatchFinderBinTree;
    case 3: return new (std::nothrow) NBT4B::CMatchFinderBinTree;
    case 9: return new (std::nothrow) NHC3::CMatchFinderHC;
    case 10: return new (std::nothrow) NHC4::CMatchFinderHC;
    default: return nullptr;
  }
}
