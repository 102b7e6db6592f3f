// Length coding, distance coding and the price tables the optimal parser
// reads instead of walking bit models.
#include "compress/LZMAEncoderCore.h"

namespace NCompress {
namespace NLZMA {

Byte g_FastPos[1 << 10];

// Fills g_FastPos before main runs: back values 0 and 1 are their own slots,
// then each slot s >= 2 covers 2^((s >> 1) - 1) consecutive values.
static class CFastPosInit
{
public:
  CFastPosInit()
  {
    // Slots 2 to 19 add 2 * (1 + 2 + ... + 256) = 1022 entries to these two, which fills the 1024
    // exactly. The slot limit and the table size must change together, or the writes run short or
    // past the end.
    int c = 0;
    g_FastPos[c++] = 0;
    g_FastPos[c++] = 1;
    for (Byte slot = 2; slot < 20; slot++)
    {
      UInt32 k = (UInt32)1 << SlotExtraBits(slot);
      for (UInt32 j = 0; j < k; j++)
        g_FastPos[c++] = slot;
    }
  }
} g_FastPosInit;

namespace NLength {

// Resets only the first numPosStates position states, so Encode and the price methods must be
// given a posState below that count. One loop bound serves both the low and the mid trees, which
// relies on their being the same size.
void CEncoder::Init(UInt32 numPosStates)
{
  firstChoice.Init();
  secondChoice.Init();
  for (UInt32 ps = 0; ps < numPosStates; ps++)
    for (UInt32 i = 0; i < kLowLenSymbols; i++)
    {
      lowTrees[ps][i].Init();
      midTrees[ps][i].Init();
    }
  for (UInt32 i = 0; i < kHighLenSymbols; i++)
    highTree[i].Init();
}

// One or two choice bits pick the tree, and the symbol is then coded relative to that tree's first
// value. With LZMA's eight low and eight mid symbols, symbol 10 goes out as 1, 0 and then 2 in the
// mid tree. The high tree is shared by every posState.
void CEncoder::Encode(NRangeCoder::CEncoder *rc, UInt32 symbol, UInt32 posState)
{
  if (symbol < kLowLenSymbols)
  {
    firstChoice.Encode(rc, 0);
    NRangeCoder::BitTreeEncode<kAdaptShift, kLowLenBits>(lowTrees[posState], rc, symbol);
    return;
  }
  firstChoice.Encode(rc, 1);
  if (symbol < kLowLenSymbols + kMidLenSymbols)
  {
    secondChoice.Encode(rc, 0);
    NRangeCoder::BitTreeEncode<kAdaptShift, kMidLenBits>(midTrees[posState], rc, symbol - kLowLenSymbols);
    return;
  }
  secondChoice.Encode(rc, 1);
  NRangeCoder::BitTreeEncode<kAdaptShift, kHighLenBits>(highTree, rc, symbol - kLowLenSymbols - kMidLenSymbols);
}

// Must take the same branches as Encode, or the parser weighs lengths by costs the coder does not
// pay. It reads the models without adapting them.
UInt32 CEncoder::GetPrice(UInt32 symbol, UInt32 posState) const
{
  if (symbol < kLowLenSymbols)
    return firstChoice.GetPrice0()
        + NRangeCoder::BitTreeGetPrice<kAdaptShift, kLowLenBits>(lowTrees[posState], symbol);
  UInt32 price = firstChoice.GetPrice1();
  if (symbol < kLowLenSymbols + kMidLenSymbols)
    return price + secondChoice.GetPrice0()
        + NRangeCoder::BitTreeGetPrice<kAdaptShift, kMidLenBits>(midTrees[posState], symbol - kLowLenSymbols);
  return price + secondChoice.GetPrice1() + NRangeCoder::BitTreeGetPrice<kAdaptShift, kHighLenBits>(
      highTree, symbol - kLowLenSymbols - kMidLenSymbols);
}

// Writes prices[0] to prices[numSymbols - 1]. The result is a snapshot, which goes stale as Encode
// adapts the models.
void CEncoder::FillPrices(UInt32 posState, UInt32 numSymbols, UInt32 *prices) const
{
  // The same sums as GetPrice, with the shared choice prices taken once.
  UInt32 a0 = firstChoice.GetPrice0();
  UInt32 a1 = firstChoice.GetPrice1();
  UInt32 b0 = a1 + secondChoice.GetPrice0();
  UInt32 b1 = a1 + secondChoice.GetPrice1();
  UInt32 i = 0;
  for (; i < kLowLenSymbols && i < numSymbols; i++)
    prices[i] = a0 + NRangeCoder::BitTreeGetPrice<kAdaptShift, kLowLenBits>(lowTrees[posState], i);
  for (; i < kLowLenSymbols + kMidLenSymbols && i < numSymbols; i++)
    prices[i] = b0 + NRangeCoder::BitTreeGetPrice<kAdaptShift, kMidLenBits>(midTrees[posState], i - kLowLenSymbols);
  for (; i < numSymbols; i++)
    prices[i] = b1 + NRangeCoder::BitTreeGetPrice<kAdaptShift, kHighLenBits>(highTree,
        i - kLowLenSymbols - kMidLenSymbols);
}

}

// The slot gives the top bits of v and the rest follows in one of three ways. With LZMA's usual
// constants, v = 1000 has slot 19, base 768 and 232 left over: 232 >> 4 = 14 goes out as four
// direct bits, and 232 & 15 = 8 through the align models.
void CEncoderCore::EncodeDistance(UInt32 v, UInt32 lenState)
{
  UInt32 slot = SlotOfDistance(v);
  NRangeCoder::BitTreeEncode<kAdaptShift, kSlotBits>(slotTrees[lenState], &rangeEncoder, slot);
  if (slot < kFirstTreeSlot)
    return;
  const UInt32 footerBits = SlotExtraBits(slot);
  const UInt32 base = SlotBase(slot);
  const UInt32 reduced = v - base;
  if (slot < kFirstDirectSlot)
  {
    // The slots' trees lie packed end to end in specialModels, and node numbers start at 1. Slot 6
    // (base 8, two bits) uses entries 2 to 4 and slot 7 (base 12) starts at 5. FillDistancesPrices
    // needs the same offset.
    NRangeCoder::ReverseBitTreeEncode<kAdaptShift>(specialModels + base - slot - 1,
        &rangeEncoder, footerBits, reduced);
    return;
  }
  rangeEncoder.EncodeDirect(reduced >> kAlignBits, footerBits - kAlignBits);
  NRangeCoder::ReverseBitTreeEncode<kAdaptShift>(alignModels, &rangeEncoder, kAlignBits,
      reduced & kAlignMask);
  // The align prices are renewed after kAlignTableSize distances that used the align models. The
  // fast parser reads no prices, so it skips the work.
  if (!useFastParser && --alignCountdown == 0)
    FillAlignPrices();
}

void CEncoderCore::FillPosSlotPrices()
{
  // The slots share their tree paths: price every node once, root down,
  // then each leaf from its parent. The sums equal those of walking each
  // slot's path on its own.
  const UInt32 kLeaves = kSlotCount;
  UInt32 nodePrices[kLeaves];
  // Rounded up so that an odd slotCount still gets its last slot. With 41 slots there are 21
  // parents, and the last one fills slot 40 only.
  UInt32 numParents = (slotCount + 1) >> 1;
  for (UInt32 ls = 0; ls < kDistLenStates; ls++)
  {
    const CBitModel *tree = slotTrees[ls];
    nodePrices[1] = 0;
    for (UInt32 m = 1; m < kLeaves / 2; m++)
    {
      nodePrices[2 * m] = nodePrices[m] + tree[m].GetPrice0();
      nodePrices[2 * m + 1] = nodePrices[m] + tree[m].GetPrice1();
    }
    UInt32 *row = slotPrices[ls];
    for (UInt32 i = 0; i < numParents; i++)
    {
      UInt32 parent = kLeaves / 2 + i;
      UInt32 slot = 2 * i;
      row[slot] = nodePrices[parent] + tree[parent].GetPrice0();
      if (slot + 1 < slotCount)
        row[slot + 1] = nodePrices[parent] + tree[parent].GetPrice1();
    }
    // Direct bits cost one full bit each, whatever the models say. The align bits are left out
    // because NewDistancePrice adds them from alignBitsPrices; counting them here would charge
    // them twice.
    for (UInt32 slot = kFirstDirectSlot; slot < slotCount; slot++)
      row[slot] += (SlotExtraBits(slot) - kAlignBits) << NRangeCoder::kPriceUnitBits;
  }
}

// Reads slotPrices, so FillPosSlotPrices has to run first for the sums to be current.
void CEncoderCore::FillDistancesPrices()
{
  // The low bits of a distance are coded alike in every length state: price
  // them once, then add each state's slot price.
  UInt32 lowPrices[kFullDistanceLimit];
  for (UInt32 v = kFirstTreeSlot; v < kFullDistanceLimit; v++)
  {
    const UInt32 slot = g_FastPos[v];
    const UInt32 base = SlotBase(slot);
    lowPrices[v] = NRangeCoder::ReverseBitTreeGetPrice<kAdaptShift>(
        specialModels + base - slot - 1, SlotExtraBits(slot), v - base);
  }
  for (UInt32 ls = 0; ls < kDistLenStates; ls++)
  {
    const UInt32 *slotRow = slotPrices[ls];
    UInt32 *row = distPrices[ls];
    UInt32 v;
    // These values are their own slots and have no low bits, so lowPrices is neither set nor read
    // for them.
    for (v = 0; v < kFirstTreeSlot; v++)
      row[v] = slotRow[v];
    for (; v < kFullDistanceLimit; v++)
      row[v] = slotRow[g_FastPos[v]] + lowPrices[v];
  }
}

void CEncoderCore::FillAlignPrices()
{
  for (UInt32 i = 0; i < kAlignTableSize; i++)
    alignBitsPrices[i] = NRangeCoder::ReverseBitTreeGetPrice<kAdaptShift>(alignModels, kAlignBits, i);
  // Restarts the countdown that EncodeDistance decrements, so a refresh from elsewhere also delays
  // the next one.
  alignCountdown = kAlignTableSize;
}

}}
