// Hash-chain match finders: "HC3" and "HC4".
//
// For every value of a hash of the first bytes the finder keeps the newest
// position with that value, and every position keeps a link to the previous
// position with the same value: a chain through the history, newest first.
// A search follows at most 16 links and compares each candidate from its
// first byte (the hash does not guarantee equal bytes), so for every length
// it reports the nearest compared candidate reaching it. Small extra heads
// on the first two (and for HC4 three) bytes report the nearest short
// matches without a walk, as in the binary trees.
//
// Inserting a position costs a few table writes and no comparison, so
// positions the parser skips are almost free, and the chain needs one link
// per slot where a tree needs two. In exchange a search sees only the 16
// newest candidates: a longer match further down the chain is missed, so
// the hash chains suit the fast parser and the binary trees the optimal one.
#ifndef BREVAR_COMPRESS_LZ_HASHCHAIN_H
#define BREVAR_COMPRESS_LZ_HASHCHAIN_H

#include "compress/lz/CyclicMatchFinder.h"
#include "compress/lz/LZHash.h"

namespace NHashChain {

struct CHC3Params
{
  typedef NLZHash::CCrc3<16> THash;
  static const UInt32 kMinBytes = 3;
  static const bool kHasHash2 = true, kHasHash3 = false;
};

struct CHC4Params
{
  typedef NLZHash::CCrc4<20> THash;
  static const UInt32 kMinBytes = 4;
  static const bool kHasHash2 = true, kHasHash3 = true;
};

template <class P>
class CMatchFinderHC: public CCyclicMatchFinder
{
public:
  // Layout of `tables`: main heads, 2-byte heads, 3-byte heads (HC4 only),
  // then one chain link per slot.
  static const UInt32 kHash2Offset = P::THash::kMainSize;
  static const UInt32 kHash3Offset = kHash2Offset + NLZHash::kHash2Size;
  static const UInt32 kNumHeads = kHash3Offset + (P::kHasHash3 ? NLZHash::kHash3Size : 0);

  CMatchFinderHC(): CCyclicMatchFinder(kNumHeads, 1, 16) {}

  STDMETHOD_(UInt32, GetLongestMatch)(UInt32 *distances) override
    { return Search<true>(distances); }
  STDMETHOD_(void, DummyLongestMatch)() override { Search<false>(nullptr); }
  HRESULT Skip(UInt32 num) override;

private:
  // The one routine behind both entry points: both insert the position the
  // same way; only kReport = true compares candidates.
  template <bool kReport>
  UInt32 Search(UInt32 *distances);
};

extern template class CMatchFinderHC<CHC3Params>;
extern template class CMatchFinderHC<CHC4Params>;

}

namespace NHC3 { typedef NHashChain::CMatchFinderHC<NHashChain::CHC3Params> CMatchFinderHC; }
namespace NHC4 { typedef NHashChain::CMatchFinderHC<NHashChain::CHC4Params> CMatchFinderHC; }

#endif
