// Patricia-trie match finders: PAT2, PAT2H, PAT3H, PAT4H and PAT2R.
//
// The history is kept in compressed digital tries, one per value of the
// first R bytes of a position (the root bytes). The key of a position is its
// tail, the bytes from p + R up to the match-length limit; every tail byte
// counts as W bits and is consumed in groups of B bits from its low end, so a
// node has F = 2^B children. Bits that every string below a node shares are
// stored once as the node's skip. Leaves and nodes name positions by their
// tail position t = p + R, never by address.
//
// Every node remembers the most recent tail whose descent passed through it
// (lastPos). One descent therefore both inserts the current position and
// yields, at each byte boundary it reaches, the nearest earlier position that
// agrees for that many bytes: the nearest match of every length, not only of
// the longest, at a cost set by the branch points met and not by how many
// earlier positions share a prefix.
//
// Runs of one repeated byte would insert the same long string at every
// position. Once a search meets the previous position matching in full, run
// mode answers each further position of the run in constant time (distance 1
// for every length) without touching the trie, re-registering the previous
// position only often enough to keep the run's string within reach, and
// registering the run's last position when the run ends.
//
// Two ways of keeping the tries within reach:
//  - PAT2, PAT2H, PAT3H, PAT4H let strings out of reach linger: searches test
//    ages and drop dead subtrees on the way, and when the node pool reaches
//    its budget MovePos prunes every trie. The H members add a table of the
//    most recent position of every two-byte value, which answers length 2
//    and tells when a whole pair is out of reach.
//  - PAT2R removes each position's string exactly when the position leaves
//    the history, so its tries hold only positions within reach, its pool
//    needs one node per position of the history and its searches test no
//    ages. Inside a run, the positions that run mode never inserted are
//    passed over with one byte comparison each; this is sound only because
//    the run's last position is always registered when the run ends, so no
//    position inside the run is ever left in the trie for removal to miss.
//
// Compared with the binary trees, a Patricia search reports the nearest
// distance for every length rather than for the lengths a bounded walk
// happens to improve, at the price of a larger node pool (PAT2R: one 24-byte
// node per position of the history; the others about 1.5 per position).
#ifndef BREVAR_COMPRESS_LZ_PATRICIA_H
#define BREVAR_COMPRESS_LZ_PATRICIA_H

#include "compress/lz/LZInWindow.h"
#include "compress/lz/MatchFinderCommon.h"

namespace NPatricia {

// One link of a trie: a node index, empty, or a leaf holding a tail position.
typedef UInt32 CDescendant;
const CDescendant kDescendantEmpty = 0x7FFFFFFF;
const CDescendant kLeafFlag = 0x80000000;

template <UInt32 kNumChildren>
struct CTrieNode
{
  UInt32 lastPos;                        // tail of the most recent string through here
  UInt32 skipBits;                       // bits all strings below share before branching
  CDescendant children[kNumChildren];    // children[0] links the free list in a free node
};

// kRootBytes: R (2, or 3 with the pair-head table); kBits: B; kByteBits: W
// (8, or 9 so that three 3-bit groups make a byte); kRemoval: PAT2R.
template <UInt32 kRootBytes, UInt32 kBits, UInt32 kByteBits, bool kRemoval>
class CPatricia:
  public IMatchFinder,
  public IMatchFinderSetCallback,
  public CMyUnknownImp,
  public CLZInWindow
{
  static_assert(kRootBytes == 2 || kRemoval == false, "removal is built for two root bytes");
  static_assert(kByteBits % kBits == 0, "a byte must split into whole groups");

  static const UInt32 kNumChildren = (UInt32)1 << kBits;
  static const UInt32 kChildMask = kNumChildren - 1;
  static const UInt32 kGroupsPerByte = kByteBits / kBits;
  static const bool kPairHeads = (kRootBytes == 3);
  static const UInt32 kNumRootSlots = (UInt32)1 << (8 * kRootBytes);
  // Length already known once the search passes the root: the pair heads
  // have answered length 2; without them nothing is known.
  static const UInt32 kRootLen = kPairHeads ? 2 : 0;
  static const UInt32 kNormalizeAbove = kPairHeads ? 0x7FFFFFFB : 0x7FFFFFFC;
  static const UInt32 kSpareNodes = 12;

  typedef CTrieNode<kNumChildren> CNode;

  UInt32 maxDistance;
  UInt32 maxMatchLen;
  CDescendant *rootSlots;
  UInt32 *pairHeads;          // H members: 0 = pair's root slots not cleared since Init,
                              // 1 = none within reach, else most recent position + 5
  CNode *nodes;
  UInt32 poolSize;            // nodes allocated: budget + kSpareNodes
  UInt32 freeHead;
  UInt32 freeHigh;
  UInt32 usedNodes;
  UInt32 nodeBudget;          // pruning threshold (the pool of PAT2R has no pruning)
  bool removeRunMode;
  bool runMode;
  UInt32 runSteps;
  UInt32 *scratchDistances;
  CMyComPtr<IMatchFinderCallback> moveCallback;

  static bool IsNode(CDescendant d) { return d < kDescendantEmpty; }
  static bool IsLeaf(CDescendant d) { return d >= kLeafFlag; }

  void FreeMemory();
  UInt32 TakeNode();
  void ReleaseNode(UInt32 n);
  void RemoveNode(UInt32 n);
  void Split(CDescendant *slot, CDescendant old, CNode *oldNode, UInt32 m,
      UInt32 curBits, UInt32 x, UInt32 t);
  void Cut(CDescendant *slot, UInt32 n, UInt32 t);
  // Where a descent stands: the tail t of its string, the tail bytes up to
  // the length limit, where it reports, and k tail bytes loaded, the last
  // one's unconsumed `left` bits kept low in cb.
  struct CDescent
  {
    UInt32 t;
    UInt32 limitBytes;
    UInt32 *distances;
    UInt32 k;
    UInt32 left;
    UInt32 cb;
  };
  template <bool kReport>
  bool NextByte(CDescent &s, CDescendant *slot, UInt32 n);
  template <bool kReport>
  UInt32 MatchSkip(CDescent &s, CDescendant *slot, UInt32 n);
  template <bool kReport>
  UInt32 MatchLeaf(CDescent &s, CDescendant *slot, UInt32 c, UInt32 m);
  template <bool kReport>
  UInt32 Descend(CDescendant *rootSlot, UInt32 t, UInt32 lenLimit, UInt32 *distances);
  void ChangeLastMatch(UInt32 rootIndex);

  // Pruning and normalisation of the lingering kind.
  void PruneDescendant(CDescendant &slot, UInt32 limit, UInt32 sub);
  void PruneTries(UInt32 base, UInt32 sub);
  void TestRemoveNodes();
  void TestRemoveNodesAndNormalize();

  // Exact removal (PAT2R).
  void RemoveMatch();
  void NormalizeDescendant(CDescendant &slot, UInt32 sub);
  void Normalize();

  bool CheckSubtree(CDescendant d, UInt32 lowestTail, UInt32 &numNodes, UInt32 &newestTail) const;

public:
  CPatricia();
  virtual ~CPatricia();

  MY_MATCH_FINDER_COMMON

  STDMETHOD(Init)(ISequentialInStream *stream) override;
  STDMETHOD(MovePos)() override;
  STDMETHOD(Create)(UInt32 maxDistance, UInt32 extraBefore,
      UInt32 maxMatchLen, UInt32 extraAfter) override;
  STDMETHOD_(UInt32, GetLongestMatch)(UInt32 *distances) override;
  STDMETHOD_(void, DummyLongestMatch)() override;

  // Nodes in use now, and the most the pool may ever hold (for tests and
  // the long-run check).
  UInt32 GetUsedNodes() const { return usedNodes; }
  UInt32 GetNodeCapacity() const { return poolSize; }
  // Walks every trie and checks what the design relies on: the nodes reached
  // are exactly those in use, every node's lastPos is at least every leaf
  // below it, and for PAT2R every node has two children or more and every
  // leaf lies within reach. Slow; for tests.
  bool CheckTries() const;
};

extern template class CPatricia<2, 2, 8, false>;
extern template class CPatricia<3, 2, 8, false>;
extern template class CPatricia<3, 3, 9, false>;
extern template class CPatricia<3, 4, 8, false>;
extern template class CPatricia<2, 2, 8, true>;

}

namespace NPat2 { class CPatricia final: public NPatricia::CPatricia<2, 2, 8, false> {}; }
namespace NPat2H { class CPatricia final: public NPatricia::CPatricia<3, 2, 8, false> {}; }
namespace NPat3H { class CPatricia final: public NPatricia::CPatricia<3, 3, 9, false> {}; }
namespace NPat4H { class CPatricia final: public NPatricia::CPatricia<3, 4, 8, false> {}; }
namespace NPat2R { class CPatricia final: public NPatricia::CPatricia<2, 2, 8, true> {}; }

#endif
