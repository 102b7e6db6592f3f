// Coder interfaces: whole-stream coding, properties, and progress reports.
#ifndef BREVAR_COMPRESS_ICODER_H
#define BREVAR_COMPRESS_ICODER_H

#include "common/IStream.h"

extern const GUID IID_ICompressProgressInfo;
extern const GUID IID_ICompressCoder;
extern const GUID IID_ICompressCoder2;
extern const GUID IID_ICompressSetCoderProperties;
extern const GUID IID_ICompressWriteCoderProperties;
extern const GUID IID_ICompressSetDecoderProperties2;
extern const GUID IID_ICompressSetInStream;
extern const GUID IID_ICompressSetOutStream;
extern const GUID IID_ICompressSetOutStreamSize;
extern const GUID IID_ICompressFilter;
extern const GUID IID_ICompressGetInStreamProcessedSize;
extern const GUID IID_ICompressGetSubStreamSize;
extern const GUID IID_ICompressSetInStreamSize;
extern const GUID IID_ICryptoProperties;

struct ICompressProgressInfo: public IUnknown
{
  // Bytes consumed and produced so far; either pointer may be null. A
  // non-zero result asks the coder to stop and is returned from Code.
  STDMETHOD(SetRatioInfo)(const UInt64 *inSize, const UInt64 *outSize) PURE;
};

struct ICompressCoder: public IUnknown
{
  STDMETHOD(Code)(ISequentialInStream *inStream, ISequentialOutStream *outStream,
      const UInt64 *inSize, const UInt64 *outSize, ICompressProgressInfo *progress) PURE;
};

// Coder property identifiers accepted by the encoder's SetCoderProperties.
const UInt32 kPropDictSize = 0x400;
const UInt32 kPropPosBits = 0x440;
const UInt32 kPropLitContextBits = 0x441;
const UInt32 kPropLitPosBits = 0x442;
const UInt32 kPropFastBytes = 0x450;
const UInt32 kPropMatchFinder = 0x451;
const UInt32 kPropParseMode = 0x470;
const UInt32 kPropEndMarker = 0x490;
// Threads the encoder may use: 1 codes on the caller's thread alone, 2 or
// more also runs the match finder on a thread of its own.
const UInt32 kPropNumThreads = 0x4A0;

struct ICompressSetCoderProperties: public IUnknown
{
  STDMETHOD(SetCoderProperties)(const UInt32 *propIDs, const PROPVARIANT *properties,
      UInt32 numProperties) PURE;
};

struct ICompressWriteCoderProperties: public IUnknown
{
  STDMETHOD(WriteCoderProperties)(ISequentialOutStream *outStream) PURE;
};

struct ICompressSetDecoderProperties2: public IUnknown
{
  STDMETHOD(SetDecoderProperties2)(const Byte *data, UInt32 size) PURE;
};

struct ICompressSetInStream: public IUnknown
{
  STDMETHOD(SetInStream)(ISequentialInStream *inStream) PURE;
  STDMETHOD(ReleaseInStream)() PURE;
};

struct ICompressSetOutStream: public IUnknown
{
  STDMETHOD(SetOutStream)(ISequentialOutStream *outStream) PURE;
  STDMETHOD(ReleaseOutStream)() PURE;
};

struct ICompressSetOutStreamSize: public IUnknown
{
  STDMETHOD(SetOutStreamSize)(const UInt64 *outSize) PURE;
};

#endif
