// The LZMA encoder as its callers see it: one coder object that takes the
// coder properties, writes the five property bytes and turns a whole input
// stream into one LZMA stream per Code call. Its state, the parsers and the
// match finder's thread live in CEncoderCore (LZMAEncoderCore.h), which
// callers never include.
#ifndef BREVAR_COMPRESS_LZMAENCODER_H
#define BREVAR_COMPRESS_LZMAENCODER_H

#include "common/MyUnknown.h"
#include "compress/ICoder.h"
#include "compress/LZMAEncoderSettings.h"
#include "compress/lz/IMatchFinder.h"

namespace NCompress {
namespace NLZMA {

class CEncoderCore;

class CEncoder:
  public ICompressCoder,
  public ICompressSetOutStream,
  public ICompressSetCoderProperties,
  public ICompressWriteCoderProperties,
  public CMyUnknownImp
{
  CEncoderCore *core;
public:
  CEncoder();
  virtual ~CEncoder();
  CEncoder(const CEncoder &) = delete;
  CEncoder &operator=(const CEncoder &) = delete;

  MY_UNKNOWN_IMP3(ICompressSetOutStream, ICompressSetCoderProperties,
      ICompressWriteCoderProperties)

  STDMETHOD(Code)(ISequentialInStream *inStream, ISequentialOutStream *outStream,
      const UInt64 *inSize, const UInt64 *outSize, ICompressProgressInfo *progress) override;
  // Codes with the given finder instead of one the encoder creates.
  STDMETHOD(InitMatchFinder)(IMatchFinder *matchFinder);
  STDMETHOD(SetCoderProperties)(const UInt32 *propIDs, const PROPVARIANT *properties,
      UInt32 numProperties) override;
  STDMETHOD(WriteCoderProperties)(ISequentialOutStream *outStream) override;
  STDMETHOD(SetOutStream)(ISequentialOutStream *outStream) override;
  STDMETHOD(ReleaseOutStream)() override;

  // Input bytes coded into the current (or last) stream. After a successful
  // Code this is exactly the number of bytes the input stream delivered, so
  // a caller that stored a size up front can check it against the truth.
  UInt64 GetProcessedInSize() const;
};

}}

#endif
