// Byte-stream interfaces. Read/ReadPart may deliver fewer bytes than asked;
// a count of 0 with S_OK is the end of the stream.
#ifndef BREVAR_COMMON_ISTREAM_H
#define BREVAR_COMMON_ISTREAM_H

#include "common/MyUnknown.h"

// The QueryInterface macros paste IID_ onto an interface name, so each constant must keep exactly
// that spelling.
extern const GUID IID_ISequentialInStream;
extern const GUID IID_IInStream;
extern const GUID IID_IStreamGetSize;
extern const GUID IID_ISequentialOutStream;
extern const GUID IID_IOutStream;
extern const GUID IID_IOutStreamFlush;

struct ISequentialInStream: public IUnknown
{
  STDMETHOD(Read)(void *data, UInt32 size, UInt32 *processedSize) PURE;
  STDMETHOD(ReadPart)(void *data, UInt32 size, UInt32 *processedSize) PURE;
};

struct IInStream: public ISequentialInStream
{
  // The file streams answer an origin above 2 with STG_E_INVALIDFUNCTION, and store the position
  // only if newPosition is not null.
  STDMETHOD(Seek)(Int64 offset, UInt32 seekOrigin, UInt64 *newPosition) PURE;
};

// Kept apart from IInStream, so a source without a length need not implement it. A class with both
// has two IUnknown bases, which is why the macros cast to a named interface first.
struct IStreamGetSize: public IUnknown
{
  STDMETHOD(GetSize)(UInt64 *size) PURE;
};

struct ISequentialOutStream: public IUnknown
{
  STDMETHOD(Write)(const void *data, UInt32 size, UInt32 *processedSize) PURE;
  STDMETHOD(WritePart)(const void *data, UInt32 size, UInt32 *processedSize) PURE;
};

struct IOutStream: public ISequentialOutStream
{
  STDMETHOD(Seek)(Int64 offset, UInt32 seekOrigin, UInt64 *newPosition) PURE;
  STDMETHOD(SetSize)(Int64 newSize) PURE;
};

#endif
