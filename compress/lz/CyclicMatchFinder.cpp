/*
 * Create sizes the window and the table block, Init prepares both for a stream, and Normalize
 * rebases positions when MovePos reaches the limit. Create must succeed before Init, which clears
 * the heads through tables. A failed Create releases window and tables together.
 */
#include "compress/lz/CyclicMatchFinder.h"

#include <cstdint>
#include <cstring>

#include "common/Alloc.h"

CCyclicMatchFinder::~CCyclicMatchFinder()
{
  FreeMemory();
}

void CCyclicMatchFinder::FreeThisClassMemory()
{
  BigFree(tables);
  tables = nullptr;
}

void CCyclicMatchFinder::FreeMemory()
{
  FreeThisClassMemory();
  CLZInWindow::Free();
}

STDMETHODIMP CCyclicMatchFinder::Create(UInt32 maxDistance, UInt32 extraBefore,
    UInt32 maxLen, UInt32 extraAfter)
{
  UInt64 behind = (UInt64)maxDistance + extraBefore;
  UInt64 ahead = (UInt64)maxLen + extraAfter;
  UInt64 spare = (behind + ahead) / 2 + 256;
  // A window whose size does not fit the 32-bit block length cannot exist.
  if (behind + ahead + spare > 0xFFFFFFFF)
  {
    FreeMemory();
    return E_INVALIDARG;
  }
  if (!CLZInWindow::Create((UInt32)behind, (UInt32)ahead, (UInt32)spare))
  {
    FreeMemory();
    return E_OUTOFMEMORY;
  }
  // Bounds cyclicSize by 0x7FFFFF00, so Normalize at 0x7FFFFFFF subtracts at least 255.
  if ((UInt64)maxDistance + 256 >= ((UInt64)1 << 31))
  {
    FreeMemory();
    return E_INVALIDARG;
  }
  maxMatchLen = maxLen;
  UInt32 newCyclicSize = maxDistance + 1;
  if (tables != nullptr && cyclicSize == newCyclicSize)
    return S_OK;
  FreeThisClassMemory();
  cyclicSize = newCyclicSize;
  UInt64 numBytes = ((UInt64)numHeads + (UInt64)linksPerSlot * cyclicSize) * sizeof(UInt32);
  // A size beyond size_t leaves tables null and ends as out of memory below.
  if (numBytes <= SIZE_MAX)
    tables = (UInt32 *)BigAlloc((size_t)numBytes);
  if (tables == nullptr)
  {
    FreeMemory();
    return E_OUTOFMEMORY;
  }
  return S_OK;
}

STDMETHODIMP CCyclicMatchFinder::Init(ISequentialInStream *stream)
{
  RINOK(CLZInWindow::Init(stream));
  // Links are never read before they are written, so only heads are cleared.
  memset(tables, 0, (size_t)numHeads * sizeof(UInt32));
  cyclicPos = 0;
  // Position 0 means "none": the first byte becomes position 1.
  origin--;
  // Positions rise by one to offset the lowered origin, so they still address the same bytes.
  refillPos++;
  curPos++;
  fillPos++;
  return S_OK;
}

void CCyclicMatchFinder::Normalize()
{
  // With cyclicSize 0x1001 and curPos 0x7FFFFFFF, sub is 0x7FFFEFFE: an entry equal to sub is
  // stale and becomes 0, sub + 1 becomes 1.
  UInt32 sub = curPos - cyclicSize;
  UInt32 *p = tables;
  UInt32 *end = tables + numHeads + (size_t)linksPerSlot * cyclicSize;
  for (; p != end; p++)
  {
    UInt32 v = *p;
    *p = v <= sub ? 0 : v - sub;
  }
  LowerPositions(sub);
}
