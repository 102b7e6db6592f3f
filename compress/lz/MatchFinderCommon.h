// What every match finder shares around its window: the byte comparison
// that extends a match (also used by the window and the parsers), the
// interface methods that only forward to CLZInWindow, QueryInterface (which
// answers only IID_IMatchFinderSetCallback), the reference count, and the
// move-callback plumbing. A family class derives from IMatchFinder, IMatchFinderSetCallback,
// CLZInWindow and CMyUnknownImp, declares a field
// `CMyComPtr<IMatchFinderCallback> moveCallback` and puts MY_MATCH_FINDER_COMMON in its public section; it
// writes Init, MovePos, Create and the two searches itself.
#ifndef BREVAR_COMPRESS_LZ_MATCHFINDERCOMMON_H
#define BREVAR_COMPRESS_LZ_MATCHFINDERCOMMON_H

#include <cassert>

#include "common/Compiler.h"
#include "common/MyUnknown.h"
#include "compress/lz/IMatchFinder.h"

// Counts from len on while a[len] == b[len], up to limit: the common length
// of two byte strings that are known to agree on their first len bytes.
// Compares eight bytes at a time where the limit leaves room, and reads
// nothing at or beyond limit.
inline UInt32 ExtendMatchLen(const Byte *a, const Byte *b, UInt32 len, UInt32 limit)
{
  assert(len <= limit);
#if defined(__GNUC__) && BREVAR_LITTLE_ENDIAN
  while (len + 8 <= limit)
  {
    const UInt64 x = GetLe64(a + len), y = GetLe64(b + len);
    if (x != y)
      return len + ((UInt32)__builtin_ctzll(x ^ y) >> 3);
    len += 8;
  }
#endif
  while (len < limit && a[len] == b[len])
    len++;
  return len;
}

#define MY_MATCH_FINDER_COMMON \
  MY_UNKNOWN_IMP1(IMatchFinderSetCallback) \
  STDMETHOD_(void, ReleaseStream)() override {} \
  STDMETHOD_(Byte, GetIndexByte)(Int32 index) override \
    { return CLZInWindow::GetIndexByte(index); } \
  STDMETHOD_(UInt32, GetMatchLen)(Int32 index, UInt32 distance, UInt32 limit) override \
    { return CLZInWindow::GetMatchLen(index, distance, limit); } \
  STDMETHOD_(UInt32, GetNumAvailableBytes)() override \
    { return CLZInWindow::GetNumAvailableBytes(); } \
  STDMETHOD_(const Byte *, GetPointerToCurrentPos)() override \
    { return CLZInWindow::GetPointerToCurrentPos(); } \
  STDMETHOD(SetCallback)(IMatchFinderCallback *callback) override \
    { moveCallback = callback; return S_OK; } \
  void BeforeMoveBlock() override \
    { if (moveCallback) moveCallback->OnBeforeMoveBlock(); } \
  void AfterMoveBlock() override \
    { if (moveCallback) moveCallback->OnAfterMoveBlock(); }

#endif
