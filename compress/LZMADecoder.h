// The streaming LZMA decoder. Driven as a coder (Code pulls from an input
// stream and pushes into an output stream) or as an input stream itself
// (Read pulls decoded bytes into the caller's buffer). Decoding is
// resumable: every call leaves the whole state in the object, so the next
// one continues exactly where the last stopped, even inside a match.
#ifndef BREVAR_COMPRESS_LZMADECODER_H
#define BREVAR_COMPRESS_LZMADECODER_H

#include "common/MyUnknown.h"
#include "compress/ICoder.h"
#include "compress/LZMADecoderLoop.h"
#include "compress/LZOutWindow.h"
#include "compress/RangeCoder.h"

namespace NCompress {
namespace NLZMA {

class CDecoder:
  public ICompressCoder,
  public ICompressSetDecoderProperties2,
  public ICompressSetInStream,
  public ICompressSetOutStreamSize,
  public ISequentialInStream,
  public CMyUnknownImp
{
  CLZOutWindow outWindow;
  NRangeCoder::CDecoder rangeDecoder;
  CModels models;
  CProb *literals;
  UInt32 lc;
  UInt32 lp;
  UInt32 lpMask;
  UInt32 dictionarySize;  // never 0
  UInt32 pbMask;
  UInt64 outSize;         // all ones: no limit, decode to the end marker
  UInt64 position;        // bytes produced since the stream started
  UInt32 reps[kRepDistCount];
  Byte state;
  // > 0: bytes of the current match still to come; 0: between symbols;
  // kStreamEnded: the stream ended (end marker, or the stored size reached
  // where the stream ends); kStreamNotStarted: models not yet set.
  Int32 remainLen;
  bool dataAfterEnd;

  static const Int32 kStreamEnded = -1;
  static const Int32 kStreamNotStarted = -2;

  void InitModels();
  EDecodeResult DecodeRun(const CDecodeParams &params, CDecodeState &s, UInt32 &pos, UInt32 limit);
  bool StreamEndsAtSize(const CDecodeParams &params, CDecodeState &s);
  HRESULT CodeSpec(Byte *buffer, UInt32 size);
public:
  CDecoder();
  virtual ~CDecoder();

  MY_UNKNOWN_IMP4(ICompressSetDecoderProperties2, ICompressSetInStream, ICompressSetOutStreamSize,
      ISequentialInStream)

  STDMETHOD(Code)(ISequentialInStream *inStream, ISequentialOutStream *outStream,
      const UInt64 *inSize, const UInt64 *size, ICompressProgressInfo *progress) override;
  STDMETHOD(CodeReal)(ISequentialInStream *inStream, ISequentialOutStream *outStream,
      const UInt64 *inSize, const UInt64 *size, ICompressProgressInfo *progress);
  STDMETHOD(SetDecoderProperties2)(const Byte *data, UInt32 size) override;
  STDMETHOD(GetInStreamProcessedSize)(UInt64 *value);
  STDMETHOD(SetInStream)(ISequentialInStream *inStream) override;
  STDMETHOD(ReleaseInStream)() override;
  STDMETHOD(SetOutStreamSize)(const UInt64 *size) override;
  STDMETHOD(Read)(void *data, UInt32 size, UInt32 *processedSize) override;
  STDMETHOD(ReadPart)(void *data, UInt32 size, UInt32 *processedSize) override;

  // After a successful Code: whether the input went on after the end of the
  // stream (GetInStreamProcessedSize tells where that end was).
  bool DataAfterEnd() const { return dataAfterEnd; }
};

}}

#endif
