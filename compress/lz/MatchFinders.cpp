#include "compress/lz/MatchFinders.h"

#include <new>

#include "compress/lz/BinTree.h"
#include "compress/lz/HashChain.h"
#include "compress/lz/Patricia.h"

IMatchFinder *CreateMatchFinder(int index)
{
  switch (index)
  {
    case 0: return new (std::nothrow) NBT2::CMatchFinderBinTree;
    case 1: return new (std::nothrow) NBT3::CMatchFinderBinTree;
    case 2: return new (std::nothrow) NBT4::CMatchFinderBinTree;
    case 3: return new (std::nothrow) NBT4B::CMatchFinderBinTree;
    case 4: return new (std::nothrow) NPat2::CPatricia;
    case 5: return new (std::nothrow) NPat2H::CPatricia;
    case 6: return new (std::nothrow) NPat3H::CPatricia;
    case 7: return new (std::nothrow) NPat4H::CPatricia;
    case 8: return new (std::nothrow) NPat2R::CPatricia;
    case 9: return new (std::nothrow) NHC3::CMatchFinderHC;
    case 10: return new (std::nothrow) NHC4::CMatchFinderHC;
    default: return nullptr;
  }
}
