// What every match finder shares around its window: the interface methods
// that only forward to CLZInWindow, QueryInterface (which answers only
// IID_IMatchFinderSetCallback), the reference count, and the move-callback
// plumbing. A family class derives from IMatchFinder, IMatchFinderSetCallback,
// CLZInWindow and CMyUnknownImp, declares a field
// `IMatchFinderCallback *moveCallback` (null at construction, released in its
// destructor) and puts MY_MATCH_FINDER_COMMON in its public section; it
// writes Init, MovePos, Create and the two searches itself.
#ifndef BREVAR_COMPRESS_LZ_MATCHFINDERCOMMON_H
#define BREVAR_COMPRESS_LZ_MATCHFINDERCOMMON_H

#include "common/MyUnknown.h"
#include "compress/lz/IMatchFinder.h"
#include "compress/lz/LZInWindow.h"

// Holds one reference to the new callback and drops the one to the old.
inline void ReplaceMoveCallback(IMatchFinderCallback *&held, IMatchFinderCallback *callback)
{
  if (callback)
    callback->AddRef();
  if (held)
    held->Release();
  held = callback;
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
    { ReplaceMoveCallback(moveCallback, callback); return S_OK; } \
  void BeforeMoveBlock() override \
    { if (moveCallback) moveCallback->OnBeforeMoveBlock(); } \
  void AfterMoveBlock() override \
    { if (moveCallback) moveCallback->OnAfterMoveBlock(); }

#endif
