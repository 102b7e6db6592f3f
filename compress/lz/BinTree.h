// Binary-tree match finders: "BT2", "BT3", "BT4" and "BT4B".
//
// For every value of a head index over the first bytes, the finder keeps a
// binary search tree of the earlier positions with that index, ordered by
// the bytes that follow each position. The head is the root and holds the
// newest position; every link points to an older position, so a walk from
// the root meets candidates at growing distances. A search descends from
// the root towards the current position's byte string, and on the way
// re-hangs every visited node under the current position, which becomes the
// new root: one walk both finds the nearest match of every length and
// inserts the position. A candidate that matches over the whole limit is
// replaced by the current position and leaves the tree, so a run of one
// byte keeps its tree one node deep.
//
// Each position owns a pair of links in a cyclic array of maxDistance + 1
// slots; a link to a position at that distance or more is stale (its slot
// has been reused) and ends the walk. The walk visits at most 255 nodes and
// compares each candidate from the shorter of the lengths known to match on
// its smaller and larger side, so no byte known to match is compared twice.
//
// Small extra heads on the first two and three bytes give the nearest short
// matches for the price of one table read, which a tree keyed on four bytes
// cannot give. BT2 and BT3 key the trees exactly on two or three bytes
// (BT3's 2^24 heads cost 64 MiB), BT4 and BT4B hash four bytes into 2^20 or
// 2^23 heads. The trees find more and longer matches than the hash chains
// and cost more per position; BT4 is the default.
#ifndef BREVAR_COMPRESS_LZ_BINTREE_H
#define BREVAR_COMPRESS_LZ_BINTREE_H

#include "compress/lz/LZHash.h"
#include "compress/lz/CyclicMatchFinder.h"

namespace NBinTree {

// kDirectBytes: how many first bytes the main heads key exactly (0 when
// they hash); the trees then compare from that byte on, and a limit within
// it needs no walk at all.
struct CBT2Params
{
  typedef NLZHash::CDirect2 THash;
  static const UInt32 kMinBytes = 2, kDirectBytes = 2;
  static const bool kHasHash2 = false, kHasHash3 = false;
};

struct CBT3Params
{
  typedef NLZHash::CDirect3 THash;
  static const UInt32 kMinBytes = 3, kDirectBytes = 3;
  static const bool kHasHash2 = true, kHasHash3 = false;
};

struct CBT4Params
{
  typedef NLZHash::CCrc4<20> THash;
  static const UInt32 kMinBytes = 4, kDirectBytes = 0;
  static const bool kHasHash2 = true, kHasHash3 = true;
};

struct CBT4BParams
{
  typedef NLZHash::CCrc4<23> THash;
  static const UInt32 kMinBytes = 4, kDirectBytes = 0;
  static const bool kHasHash2 = true, kHasHash3 = true;
};

template <class P>
class CMatchFinderBinTree: public CCyclicMatchFinder, public IMatchRunsReporter
{
public:
  // Layout of `tables`: main heads, 2-byte heads, 3-byte heads (those the
  // member has), then a pair of links per slot: first to the subtree of
  // smaller strings, second to the larger.
  static const UInt32 kHash2Offset = P::THash::kMainSize;
  static const UInt32 kHash3Offset = kHash2Offset + (P::kHasHash2 ? NLZHash::kHash2Size : 0);
  static const UInt32 kNumHeads = kHash3Offset + (P::kHasHash3 ? NLZHash::kHash3Size : 0);

  CMatchFinderBinTree(): CCyclicMatchFinder(kNumHeads, 2, 255) {}

  STDMETHOD_(UInt32, GetLongestMatch)(UInt32 *distances) override
    { return Search<kFill>(distances, nullptr, nullptr); }
  STDMETHOD_(void, DummyLongestMatch)() override { Search<kSkip>(nullptr, nullptr, nullptr); }
  UInt32 GetLongestMatchRuns(UInt32 *distances, UInt32 *runs, UInt32 &numRuns) override
    { return Search<kRuns>(distances, runs, &numRuns); }

private:
  // What a search reports: nothing (it only inserts the position, with the
  // very same walk), a distance per length, or runs beyond the first lengths.
  enum EReport { kSkip, kFill, kRuns };
  // The one search behind all three entry points.
  template <int kMode>
  UInt32 Search(UInt32 *distances, UInt32 *runs, UInt32 *numRuns);
};

extern template class CMatchFinderBinTree<CBT2Params>;
extern template class CMatchFinderBinTree<CBT3Params>;
extern template class CMatchFinderBinTree<CBT4Params>;
extern template class CMatchFinderBinTree<CBT4BParams>;

}

namespace NBT2 { typedef NBinTree::CMatchFinderBinTree<NBinTree::CBT2Params> CMatchFinderBinTree; }
namespace NBT3 { typedef NBinTree::CMatchFinderBinTree<NBinTree::CBT3Params> CMatchFinderBinTree; }
namespace NBT4 { typedef NBinTree::CMatchFinderBinTree<NBinTree::CBT4Params> CMatchFinderBinTree; }
namespace NBT4B { typedef NBinTree::CMatchFinderBinTree<NBinTree::CBT4BParams> CMatchFinderBinTree; }

#endif
