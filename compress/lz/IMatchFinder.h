// The interfaces through which the encoder and a match finder meet. A match
// finder slides a window over the input and, per position, reports the
// nearest earlier occurrence for every match length (as distance - 1).
#ifndef BREVAR_COMPRESS_LZ_IMATCHFINDER_H
#define BREVAR_COMPRESS_LZ_IMATCHFINDER_H

#include "common/IStream.h"

extern const GUID IID_IMatchFinder;
extern const GUID IID_IMatchFinderSetCallback;
extern const GUID IID_IMatchFinderCallback;

struct IInWindowStream: public IUnknown
{
  STDMETHOD(Init)(ISequentialInStream *inStream) PURE;
  STDMETHOD_(void, ReleaseStream)() PURE;
  STDMETHOD(MovePos)() PURE;
  STDMETHOD_(Byte, GetIndexByte)(Int32 index) PURE;
  STDMETHOD_(UInt32, GetMatchLen)(Int32 index, UInt32 distance, UInt32 limit) PURE;
  STDMETHOD_(UInt32, GetNumAvailableBytes)() PURE;
  STDMETHOD_(const Byte *, GetPointerToCurrentPos)() PURE;
};

struct IMatchFinder: public IInWindowStream
{
  STDMETHOD(Create)(UInt32 maxDistance, UInt32 extraBefore,
      UInt32 maxMatchLen, UInt32 extraAfter) PURE;
  STDMETHOD_(UInt32, GetLongestMatch)(UInt32 *distances) PURE;
  STDMETHOD_(void, DummyLongestMatch)() PURE;
  // Enters num positions no search result is needed for and moves past
  // them: the same as DummyLongestMatch and MovePos num times, which is
  // what this default does. A finder may do it in one loop of its own.
  virtual HRESULT Skip(UInt32 num)
  {
    for (; num != 0; num--)
    {
      DummyLongestMatch();
      RINOK(MovePos());
    }
    return S_OK;
  }
};

struct IMatchFinderCallback: public IUnknown
{
  STDMETHOD(OnBeforeMoveBlock)() PURE;
  STDMETHOD(OnAfterMoveBlock)() PURE;
};

struct IMatchFinderSetCallback: public IUnknown
{
  STDMETHOD(SetCallback)(IMatchFinderCallback *callback) PURE;
};

// A plain C++ interface beside the COM-style ones, for a reader that keeps
// matches as runs (the length at which a distance ends, and the distance)
// rather than one word per length. A long match makes hundreds of equal
// words per position, and filling them only to scan them again costs more
// than the search. A finder that can report runs directly offers this:
// lengths 2 to kFilledMatchLengths (or the result, if smaller) come in
// distances exactly as from GetLongestMatch, and longer ones come as
// numRuns pairs (end length, distance) in runs, in increasing order.
const UInt32 kFilledMatchLengths = 4;

struct IMatchRunsReporter
{
  virtual UInt32 GetLongestMatchRuns(UInt32 *distances, UInt32 *runs, UInt32 &numRuns) = 0;
protected:
  ~IMatchRunsReporter() = default;
};

#endif
