// The Patricia-trie family, written once over its constants and built for
// its five members at the end of this file. See Patricia.h for the design.
#include "compress/lz/Patricia.h"

#include <cassert>
#include <cstdint>
#include <cstring>

#include "common/Alloc.h"
#include "common/Compiler.h"

namespace NPatricia {

#define PATRICIA_TEMPLATE template <UInt32 kRootBytes, UInt32 kBits, UInt32 kByteBits, bool kRemoval>
#define PATRICIA_CLASS CPatricia<kRootBytes, kBits, kByteBits, kRemoval>

PATRICIA_TEMPLATE
PATRICIA_CLASS::CPatricia():
    maxDistance(0), maxMatchLen(0), rootSlots(nullptr), pairHeads(nullptr),
    nodes(nullptr), poolSize(0), freeHead(0), freeHigh(0), usedNodes(0), nodeBudget(0),
    removeRunMode(false), runMode(false), runSteps(0), scratchDistances(nullptr)
{
}

PATRICIA_TEMPLATE
PATRICIA_CLASS::~CPatricia()
{
  FreeMemory();
}

PATRICIA_TEMPLATE
void PATRICIA_CLASS::FreeMemory()
{
  MyFree(scratchDistances);
  scratchDistances = nullptr;
  BigFree(nodes);
  nodes = nullptr;
  poolSize = 0;
  BigFree(rootSlots);
  rootSlots = nullptr;
  BigFree(pairHeads);
  pairHeads = nullptr;
  // The H members size their window anew with their tables.
  if (kPairHeads)
    CLZInWindow::Free();
}

PATRICIA_TEMPLATE
STDMETHODIMP PATRICIA_CLASS::Create(UInt32 maxDist, UInt32 extraBefore,
    UInt32 maxLen, UInt32 extraAfter)
{
  FreeMemory();
  // Room to spare behind the history so that the block moves only every
  // half megabyte or dictionary, whichever is more.
  UInt64 spare = ((UInt64)maxDist + 0xFFFF) & ~(UInt64)0xFFFF;
  if (spare < 0x80000)
    spare = 0x80000;
  spare += 256;
  UInt64 behind = (UInt64)maxDist + extraBefore;
  UInt64 ahead = (UInt64)maxLen + extraAfter;
  // Sizes whose window does not fit in 32 bits, and searches too short to
  // reach past the root, cannot be served.
  if (behind + ahead + spare > 0xFFFFFFFF || maxLen < 2)
    return E_INVALIDARG;
  if (!CLZInWindow::Create((UInt32)behind, (UInt32)ahead, (UInt32)spare))
    return E_OUTOFMEMORY;
  maxDistance = maxDist;
  maxMatchLen = maxLen;

  rootSlots = (CDescendant *)BigAlloc((size_t)kNumRootSlots * sizeof(CDescendant));
  if (kPairHeads)
    pairHeads = (UInt32 *)BigAlloc((size_t)0x10000 * sizeof(UInt32));
  if (rootSlots == nullptr || (kPairHeads && pairHeads == nullptr))
  {
    FreeMemory();
    return E_OUTOFMEMORY;
  }

  // PAT2R holds at most one node per position of the history; the others
  // prune when the budget is reached, and a search takes at most two nodes
  // (one for the run's re-registration, one for itself) before the next
  // MovePos prunes, so the spare nodes always suffice.
  UInt64 budget = maxDist;
  if (!kRemoval)
    budget += (UInt64)maxDist * 4 / 8 + (kPairHeads ? 0x80000 : 1024);
  if (budget + 32 > ((UInt64)1 << 31))
    return E_INVALIDARG;
  nodeBudget = (UInt32)budget;
  UInt64 poolBytes = (budget + kSpareNodes) * sizeof(CNode);
  UInt32 numDistances = maxLen + 1 < 5 ? 5 : maxLen + 1;
  if (poolBytes <= SIZE_MAX)
    nodes = (CNode *)BigAlloc((size_t)poolBytes);
  if (nodes != nullptr)
    scratchDistances = (UInt32 *)MyAlloc((size_t)numDistances * sizeof(UInt32));
  if (nodes == nullptr || scratchDistances == nullptr)
  {
    FreeMemory();
    return E_OUTOFMEMORY;
  }
  poolSize = nodeBudget + kSpareNodes;
  return S_OK;
}

PATRICIA_TEMPLATE
STDMETHODIMP PATRICIA_CLASS::Init(ISequentialInStream *stream)
{
  RINOK(CLZInWindow::Init(stream));
  if (kPairHeads)
    memset(pairHeads, 0, (size_t)0x10000 * sizeof(UInt32));
  else
    for (UInt32 i = 0; i < kNumRootSlots; i++)
      rootSlots[i] = kDescendantEmpty;
  nodes[0].children[0] = 1;
  freeHead = 0;
  freeHigh = 0;
  usedNodes = 0;
  removeRunMode = false;
  runMode = false;
  runSteps = 0;
  return S_OK;
}

// The untouched part of the pool joins the free list one node at a time:
// taking the highest node handed out so far links the next one. That write
// lands on index usedNodes, so a node may be taken only while usedNodes + 2
// <= poolSize; Split, the only caller, checks that first.
PATRICIA_TEMPLATE
inline UInt32 PATRICIA_CLASS::TakeNode()
{
  assert(usedNodes + 2 <= poolSize);
  UInt32 n = freeHead;
  freeHead = nodes[n].children[0];
  usedNodes++;
  if (freeHead > freeHigh)
  {
    freeHigh = freeHead;
    nodes[freeHead].children[0] = freeHead + 1;
  }
  return n;
}

PATRICIA_TEMPLATE
inline void PATRICIA_CLASS::ReleaseNode(UInt32 n)
{
  assert(n < poolSize && usedNodes != 0);
  nodes[n].children[0] = freeHead;
  freeHead = n;
  usedNodes--;
}

PATRICIA_TEMPLATE
void PATRICIA_CLASS::RemoveNode(UInt32 n)
{
  CNode &node = nodes[n];
  for (UInt32 i = 0; i < kNumChildren; i++)
    if (IsNode(node.children[i]))
      RemoveNode(node.children[i]);
  ReleaseNode(n);
}

// Inserts a node in front of `old` (the content of *slot) at the first group
// where the current string and old differ. m counts the bits that agreed
// since *slot was entered, up to the low end of x = curBits XOR old's bits;
// equal groups are stripped from x first. oldNode is set when old is a node
// whose skip was being compared: it keeps what remains after the new branch.
PATRICIA_TEMPLATE
void PATRICIA_CLASS::Split(CDescendant *slot, CDescendant old, CNode *oldNode, UInt32 m,
    UInt32 curBits, UInt32 x, UInt32 t)
{
  assert(x != 0);
  while ((x & kChildMask) == 0)
  {
    x >>= kBits;
    curBits >>= kBits;
    m += kBits;
  }
  if (usedNodes + 2 > poolSize)
  {
    // Unreachable while the budget holds; should it ever fail, the older
    // strings are dropped rather than the pool overrun.
    if (IsNode(old))
      RemoveNode(old);
    *slot = kLeafFlag + t;
    return;
  }
  UInt32 n = TakeNode();
  CNode &node = nodes[n];
  node.lastPos = t;
  node.skipBits = m;
  for (UInt32 i = 0; i < kNumChildren; i++)
    node.children[i] = kDescendantEmpty;
  node.children[curBits & kChildMask] = kLeafFlag + t;
  node.children[(curBits ^ x) & kChildMask] = old;
  if (oldNode)
  {
    // The difference lies within the old node's skip.
    assert(oldNode->skipBits >= m + kBits);
    oldNode->skipBits -= m + kBits;
  }
  *slot = n;
}

// The whole limited string matches every string below node n (only possible
// near the end of the input, where the limit shrinks): the current position
// stands for all of them, and n's subtree goes back to the pool.
PATRICIA_TEMPLATE
void PATRICIA_CLASS::Cut(CDescendant *slot, UInt32 n, UInt32 t)
{
  *slot = kLeafFlag + t;
  RemoveNode(n);
}

// All bits loaded so far agree with the strings below node n: reports the
// whole bytes as a match (the node's most recent string is the nearest) and
// loads the next byte; at the limit cuts n off instead (false).
PATRICIA_TEMPLATE
template <bool kReport>
BREVAR_FORCE_INLINE bool PATRICIA_CLASS::NextByte(CDescent &s, CDescendant *slot, UInt32 n)
{
  if (kReport)
    s.distances[kRootBytes + s.k] = s.t - nodes[n].lastPos - 1;
  if (s.k == s.limitBytes)
  {
    Cut(slot, n, s.t);
    return false;
  }
  s.cb = origin[s.t + s.k];
  s.k++;
  s.left = kByteBits;
  return true;
}

// Compares node n's skip with the current string. The skip is compared
// against the node's most recent string, which agrees with every string
// below over it. Returns 0 when the whole skip agrees and the descent goes
// on at the node's branch group; otherwise the length the descent ends
// with, after a Split where they differ or a Cut at the limit.
PATRICIA_TEMPLATE
template <bool kReport>
BREVAR_FORCE_INLINE UInt32 PATRICIA_CLASS::MatchSkip(CDescent &s, CDescendant *slot, UInt32 n)
{
  CNode &node = nodes[n];
  UInt32 rem = node.skipBits;
  const Byte *last = origin + node.lastPos;
  UInt32 x = s.cb ^ ((UInt32)last[s.k - 1] >> (kByteBits - s.left));
  while (rem >= s.left)
  {
    if (x != 0)
    {
      Split(slot, n, &node, node.skipBits - rem, s.cb, x, s.t);
      return kRootBytes + s.k - 1;
    }
    rem -= s.left;
    if (!NextByte<kReport>(s, slot, n))
      return kRootBytes + s.limitBytes;
    x = s.cb ^ last[s.k - 1];
  }
  if ((x & (((UInt32)1 << rem) - 1)) != 0)
  {
    Split(slot, n, &node, node.skipBits - rem, s.cb, x, s.t);
    return kRootBytes + s.k - 1;
  }
  s.left -= rem;
  s.cb >>= rem;
  return 0;
}

// Compares the current string with the string of the leaf holding tail c,
// whole bytes from tail byte s.k on; m counts the bits that agreed since
// *slot was entered. The current string takes the slot: after a Split where
// they differ, or in place of the leaf when they agree up to the limit.
// Returns the length matched.
PATRICIA_TEMPLATE
template <bool kReport>
BREVAR_FORCE_INLINE UInt32 PATRICIA_CLASS::MatchLeaf(CDescent &s, CDescendant *slot, UInt32 c,
    UInt32 m)
{
  const Byte *win = origin;
  const UInt32 t = s.t;
  const UInt32 d = t - c - 1;
  for (UInt32 k = s.k; k < s.limitBytes; k++)
  {
    if (kReport)
      s.distances[kRootBytes + k] = d;
    const UInt32 x = (UInt32)win[t + k] ^ win[c + k];
    if (x != 0)
    {
      Split(slot, kLeafFlag + c, nullptr, m, win[t + k], x, t);
      return kRootBytes + k;
    }
    m += kByteBits;
  }
  if (kReport)
    s.distances[kRootBytes + s.limitBytes] = d;
  *slot = kLeafFlag + t;
  return kRootBytes + s.limitBytes;
}

// One descent from a root slot for the string with tail t: inserts it and,
// with kReport, writes distances[kRootBytes + k] at each byte boundary and
// enters run mode when the string equals the previous position's in full.
// Returns the length matched (kRootLen when nothing beyond the root bytes).
PATRICIA_TEMPLATE
template <bool kReport>
UInt32 PATRICIA_CLASS::Descend(CDescendant *rootSlot, UInt32 t, UInt32 lenLimit,
    UInt32 *distances)
{
  const CDescendant leaf = kLeafFlag + t;
  const UInt32 lowest = (kRemoval || t <= maxDistance) ? 0 : t - maxDistance;
  CDescent s = {t, lenLimit - kRootBytes, distances, 0, 0, 0};

  CDescendant e = *rootSlot;
  if (e == kDescendantEmpty)
  {
    *rootSlot = leaf;
    return kRootLen;
  }
  if (IsLeaf(e))
  {
    const UInt32 c = e - kLeafFlag;
    assert(c <= t && (!kRemoval || t - c <= maxDistance));
    if (!kRemoval && t - c - 1 >= maxDistance)
    {
      *rootSlot = leaf;
      return kRootLen;
    }
    return MatchLeaf<kReport>(s, rootSlot, c, 0);
  }

  UInt32 n = e;
  CDescendant *slot = rootSlot;
  for (;;)
  {
    CNode &node = nodes[n];
    // No string below is newer than the current one, and PAT2R's are all
    // within reach.
    assert(n < poolSize && node.lastPos <= t && (!kRemoval || t - node.lastPos <= maxDistance));
    if (!kRemoval && node.lastPos < lowest)
    {
      // Every string below is out of reach.
      RemoveNode(n);
      *slot = leaf;
      return s.k > 0 ? kRootBytes + s.k - 1 : kRootLen;
    }
    if (s.left == 0 && !NextByte<kReport>(s, slot, n))
      return lenLimit;
    if (node.skipBits != 0)
    {
      const UInt32 len = MatchSkip<kReport>(s, slot, n);
      if (len != 0)
        return len;
    }
    // The branch group.
    s.left -= kBits;
    slot = &node.children[s.cb & kChildMask];
    s.cb >>= kBits;
    // What was the newest string through here is at least every string below.
    [[maybe_unused]] const UInt32 newestBelow = node.lastPos;
    node.lastPos = t;
    e = *slot;
    if (IsNode(e))
    {
      assert(nodes[e].lastPos <= newestBelow);
      n = e;
      continue;
    }
    if (e == kDescendantEmpty)
    {
      *slot = leaf;
      return kRootBytes + s.k - 1;
    }
    const UInt32 c = e - kLeafFlag;
    assert(c <= newestBelow);
    if (!kRemoval && c < lowest)
    {
      *slot = leaf;
      return kRootBytes + s.k - 1;
    }
    // The rest of the loaded byte first, then whole bytes.
    UInt32 m = 0;
    if (s.left != 0)
    {
      const UInt32 x = s.cb ^ ((UInt32)origin[c + s.k - 1] >> (kByteBits - s.left));
      if (x != 0)
      {
        Split(slot, e, nullptr, 0, s.cb, x, t);
        return kRootBytes + s.k - 1;
      }
      m = s.left;
    }
    const UInt32 len = MatchLeaf<kReport>(s, slot, c, m);
    // The previous position's string in full: a run of one byte begins.
    if (kReport && len == lenLimit && c + 1 == t)
    {
      runMode = true;
      runSteps = 0;
    }
    return len;
  }
}

// Registers the previous position, whose string is the run's, as an ordinary
// insertion would: its leaf replaces the run's older one (refreshing every
// lastPos on the way), within the previous position's own length limit so
// that nothing past the input is read near its end.
PATRICIA_TEMPLATE
void PATRICIA_CLASS::ChangeLastMatch(UInt32 rootIndex)
{
  const UInt32 pos = curPos - 1;
  UInt32 lenLimit = fillPos - pos;
  if (lenLimit > maxMatchLen)
    lenLimit = maxMatchLen;
  Descend<false>(&rootSlots[rootIndex], pos + kRootBytes, lenLimit, nullptr);
}

PATRICIA_TEMPLATE
STDMETHODIMP_(UInt32) PATRICIA_CLASS::GetLongestMatch(UInt32 *distances)
{
  const UInt32 avail = fillPos - curPos;
  if (avail < kRootBytes)
    return 0;
  const UInt32 lenLimit = avail < maxMatchLen ? avail : maxMatchLen;
  const Byte *cur = origin + curPos;
  const UInt32 t = curPos + kRootBytes;
  const CDescendant leaf = kLeafFlag + t;
  UInt32 rootIndex;
  if (kPairHeads)
  {
    const UInt32 pair = ((UInt32)cur[0] << 8) | cur[1];
    rootIndex = (pair << 8) | cur[2];
    const UInt32 v = pairHeads[pair];
    pairHeads[pair] = curPos + 5;
    if (v <= 1)
    {
      // The pair's 256 root slots are cleared the first time it occurs.
      if (v == 0)
        for (UInt32 i = 0; i < 0x100; i++)
          rootSlots[(pair << 8) + i] = kDescendantEmpty;
      rootSlots[rootIndex] = leaf;
      return 0;
    }
    const UInt32 d2 = curPos + 4 - v;
    distances[2] = d2;
    if (d2 >= maxDistance)
    {
      // Every position with this pair, so with these three bytes, is out of reach.
      if (IsNode(rootSlots[rootIndex]))
        RemoveNode(rootSlots[rootIndex]);
      rootSlots[rootIndex] = leaf;
      return 0;
    }
    if (lenLimit == 2)
      return 2;
  }
  else
    rootIndex = ((UInt32)cur[0] << 8) | cur[1];

  if (runMode)
  {
    CDescendant &root = rootSlots[rootIndex];
    if (IsLeaf(root))
      runSteps = 0;
    else if (IsNode(root) && runSteps >= maxDistance - 1)
    {
      // Keep the run's string within reach.
      ChangeLastMatch(rootIndex);
      runSteps = 0;
    }
    if (cur[lenLimit - 1] == cur[lenLimit - 2])
    {
      // The run covers the whole string: distance 1 for every length.
      if (IsLeaf(root))
        root = leaf;
      else
        runSteps++;
      for (UInt32 i = kRootBytes; i <= lenLimit; i++)
        distances[i] = 0;
      return lenLimit;
    }
    // The run has ended; its last position must be in the trie. PAT2R also
    // registers it when the root slot holds a leaf: that leaf is an older
    // position of the run, which removal will pass over with the rest of
    // the run and so would otherwise keep forever.
    if (runSteps != 0 || (kRemoval && IsLeaf(root)))
      ChangeLastMatch(rootIndex);
    runMode = false;
  }
  return Descend<true>(&rootSlots[rootIndex], t, lenLimit, distances);
}

PATRICIA_TEMPLATE
STDMETHODIMP_(void) PATRICIA_CLASS::DummyLongestMatch()
{
  GetLongestMatch(scratchDistances);
}

PATRICIA_TEMPLATE
STDMETHODIMP PATRICIA_CLASS::MovePos()
{
  if (kRemoval)
  {
    if (curPos >= maxDistance)
      RemoveMatch();
    RINOK(CLZInWindow::Advance());
    if (curPos > kNormalizeAbove)
      Normalize();
    return S_OK;
  }
  RINOK(CLZInWindow::Advance());
  if (usedNodes >= nodeBudget)
    TestRemoveNodes();
  if (curPos > kNormalizeAbove)
    TestRemoveNodesAndNormalize();
  return S_OK;
}

// Drops the leaves below limit under slot and lowers the positions that stay
// by sub (0 when only pruning); a node left with one child is merged into it
// (the child absorbs the node's skip and branch group).
PATRICIA_TEMPLATE
void PATRICIA_CLASS::PruneDescendant(CDescendant &slot, UInt32 limit, UInt32 sub)
{
  if (slot == kDescendantEmpty)
    return;
  if (IsLeaf(slot))
  {
    if (slot < limit)
      slot = kDescendantEmpty;
    else
      slot -= sub;
    return;
  }
  const UInt32 n = slot;
  CNode &node = nodes[n];
  UInt32 numLeft = 0;
  CDescendant lastChild = kDescendantEmpty;
  for (UInt32 i = 0; i < kNumChildren; i++)
  {
    PruneDescendant(node.children[i], limit, sub);
    if (node.children[i] != kDescendantEmpty)
    {
      numLeft++;
      lastChild = node.children[i];
    }
  }
  if (numLeft >= 2)
  {
    node.lastPos -= sub;
    return;
  }
  if (numLeft == 1 && IsNode(lastChild))
    nodes[lastChild].skipBits += node.skipBits + kBits;
  slot = lastChild;
  ReleaseNode(n);
}

// Drops every position at or below base from the tries and lowers the rest
// by sub: sub = 0 prunes to keep the pool within its budget, sub = base also
// renumbers positions before they overflow.
PATRICIA_TEMPLATE
void PATRICIA_CLASS::PruneTries(UInt32 base, UInt32 sub)
{
  const UInt32 limit = kLeafFlag + base + kRootBytes;
  const UInt32 numGroups = kPairHeads ? 0x10000 : 1;
  const UInt32 groupSize = kNumRootSlots / numGroups;
  for (UInt32 g = 0; g < numGroups; g++)
  {
    if (kPairHeads && pairHeads[g] == 0)
      continue;
    CDescendant *slots = rootSlots + (size_t)g * groupSize;
    for (UInt32 i = 0; i < groupSize; i++)
      PruneDescendant(slots[i], limit, sub);
    if (kPairHeads && pairHeads[g] > 1)
      pairHeads[g] = pairHeads[g] < base + 5 ? 1 : pairHeads[g] - sub;
  }
}

PATRICIA_TEMPLATE
void PATRICIA_CLASS::TestRemoveNodes()
{
  PruneTries(curPos > maxDistance ? curPos - maxDistance : 0, 0);
}

PATRICIA_TEMPLATE
void PATRICIA_CLASS::TestRemoveNodesAndNormalize()
{
  const UInt32 sub = curPos - maxDistance;
  LowerPositions(sub);
  PruneTries(sub, sub);
}

// Removes the string of the position leaving the history, p = curPos -
// maxDistance, before the window advances.
PATRICIA_TEMPLATE
void PATRICIA_CLASS::RemoveMatch()
{
  const UInt32 p = curPos - maxDistance;
  const Byte *win = origin;
  const UInt32 avail = fillPos - p;
  // A search with fewer bytes than the root records nothing.
  if (avail < kRootBytes)
    return;
  // Inside a run whose positions were never inserted, one comparison per
  // position tells whether the run still covers p's whole string. The byte
  // after the string must exist for that; near the end of the input the
  // removal walks instead.
  const bool followedByByte = avail > maxMatchLen;
  if (removeRunMode)
  {
    if (followedByByte && win[p + maxMatchLen - 1] == win[p + maxMatchLen])
      return;
    removeRunMode = false;
  }
  const UInt32 lenLimit = avail < maxMatchLen ? avail : maxMatchLen;
  const CDescendant leaf = kLeafFlag + p + kRootBytes;
  CDescendant *slot = &rootSlots[((UInt32)win[p] << 8) | win[p + 1]];
  const CDescendant e = *slot;
  if (e == kDescendantEmpty)
    return;
  if (IsLeaf(e))
  {
    // Another leaf means a later identical string replaced p.
    if (e == leaf)
      *slot = kDescendantEmpty;
    return;
  }

  // Walk down along p's tail groups as its insertion did, skipping each
  // node's skip without comparing, to the first link that is not a node.
  const Byte *tail = win + p + kRootBytes;
  const UInt32 numGroups = (lenLimit - kRootBytes) * kGroupsPerByte;
  CDescendant *parentSlot = slot;
  UInt32 n = e;
  UInt32 group = 0;
  for (;;)
  {
    CNode &node = nodes[n];
    group += node.skipBits / kBits;
    if (group >= numGroups)
      break;
    const UInt32 g = ((UInt32)tail[group / kGroupsPerByte] >>
        ((group % kGroupsPerByte) * kBits)) & kChildMask;
    group++;
    CDescendant &child = node.children[g];
    if (IsNode(child))
    {
      parentSlot = &child;
      n = child;
      continue;
    }
    if (child != leaf)
      break;
    UInt32 numLeft = 0;
    CDescendant other = kDescendantEmpty;
    for (UInt32 i = 0; i < kNumChildren; i++)
      if (node.children[i] != kDescendantEmpty && i != g)
      {
        numLeft++;
        other = node.children[i];
      }
    // Every node of PAT2R branches: p's leaf has a sibling.
    assert(numLeft >= 1);
    if (numLeft >= 2)
      child = kDescendantEmpty;
    else if (numLeft == 1 && IsNode(other))
    {
      // The other child takes n's place in the pool slot that the parent
      // links to, absorbing n's skip and branch group.
      CNode &o = nodes[other];
      o.skipBits += node.skipBits + kBits;
      node = o;
      ReleaseNode(other);
    }
    else
    {
      *parentSlot = other;
      ReleaseNode(n);
    }
    return;
  }
  // p was not in the trie: a later identical string replaced it, or run
  // mode passed over it. In the second case the positions after it are
  // passed over too, for as long as the run covers their strings.
  if (followedByByte)
  {
    const Byte b = win[p];
    UInt32 i = 1;
    while (i <= maxMatchLen && win[p + i] == b)
      i++;
    if (i > maxMatchLen)
      removeRunMode = true;
  }
}

PATRICIA_TEMPLATE
void PATRICIA_CLASS::NormalizeDescendant(CDescendant &slot, UInt32 sub)
{
  if (slot == kDescendantEmpty)
    return;
  if (IsLeaf(slot))
  {
    slot -= sub;
    return;
  }
  CNode &node = nodes[slot];
  node.lastPos -= sub;
  for (UInt32 i = 0; i < kNumChildren; i++)
    NormalizeDescendant(node.children[i], sub);
}

PATRICIA_TEMPLATE
void PATRICIA_CLASS::Normalize()
{
  const UInt32 sub = curPos - maxDistance;
  LowerPositions(sub);
  for (UInt32 i = 0; i < kNumRootSlots; i++)
    NormalizeDescendant(rootSlots[i], sub);
}

PATRICIA_TEMPLATE
bool PATRICIA_CLASS::CheckSubtree(CDescendant d, UInt32 lowestTail, UInt32 &numNodes,
    UInt32 &newestTail) const
{
  newestTail = 0;
  if (d == kDescendantEmpty)
    return true;
  if (IsLeaf(d))
  {
    newestTail = d - kLeafFlag;
    return !kRemoval || newestTail >= lowestTail;
  }
  if (d >= poolSize || ++numNodes > usedNodes)
    return false;
  const CNode &node = nodes[d];
  UInt32 numChildren = 0;
  for (UInt32 i = 0; i < kNumChildren; i++)
  {
    UInt32 newest;
    if (!CheckSubtree(node.children[i], lowestTail, numNodes, newest))
      return false;
    if (node.children[i] != kDescendantEmpty)
      numChildren++;
    if (newest > newestTail)
      newestTail = newest;
  }
  if (node.lastPos < newestTail || (kRemoval && numChildren < 2))
    return false;
  newestTail = node.lastPos;
  return true;
}

PATRICIA_TEMPLATE
bool PATRICIA_CLASS::CheckTries() const
{
  const UInt32 lowestTail = (curPos > maxDistance ? curPos - maxDistance : 0) + kRootBytes;
  UInt32 numNodes = 0;
  const UInt32 numGroups = kPairHeads ? 0x10000 : 1;
  const UInt32 groupSize = kNumRootSlots / numGroups;
  for (UInt32 g = 0; g < numGroups; g++)
  {
    if (kPairHeads && pairHeads[g] == 0)
      continue;
    for (UInt32 i = 0; i < groupSize; i++)
    {
      UInt32 newest;
      if (!CheckSubtree(rootSlots[(size_t)g * groupSize + i], lowestTail, numNodes, newest))
        return false;
    }
  }
  return numNodes == usedNodes;
}

template class CPatricia<2, 2, 8, false>;
template class CPatricia<3, 2, 8, false>;
template class CPatricia<3, 3, 9, false>;
template class CPatricia<3, 4, 8, false>;
template class CPatricia<2, 2, 8, true>;

}
