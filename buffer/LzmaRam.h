// Whole-buffer compression into the in-memory container (see
// LzmaRamDecode.h for its layout), optionally after the x86 branch filter.
#ifndef BREVAR_BUFFER_LZMARAM_H
#define BREVAR_BUFFER_LZMARAM_H

#include "buffer/LzmaRamDecode.h"
#include "common/IStream.h"
#include "common/MemoryStreams.h"
#include "compress/LZMAEncoderSettings.h"

enum ESzFilterMode
{
  kSzFilterNone = 0,
  kSzFilterX86 = 1,
  kSzFilterAuto = 2   // compress both ways and keep the smaller result
};

// Reads a caller-owned block; the encoder's input during one pass.
typedef CMemoryInStream CInStreamRam;

// Writes into a caller-owned block of fixed size; running out of room sets
// `overflow` and fails the write, which stops the encoder.
class COutStreamRam: public ISequentialOutStream, public CMyUnknownImp
{
  UInt32 size;
  Byte *data;
public:
  UInt32 position;
  bool overflow;

  MY_UNKNOWN_IMP
  virtual ~COutStreamRam() {}
  void Init(Byte *d, UInt32 s) { data = d; size = s; position = 0; overflow = false; }
  void Rewind(UInt32 pos) { position = pos; overflow = false; }
  STDMETHOD(Write)(const void *d, UInt32 s, UInt32 *processedSize) override;
  STDMETHOD(WritePart)(const void *d, UInt32 s, UInt32 *processedSize) override;
};

// The settings of the in-memory mode's encoders: the optimal parser with its
// match + literal + rep0 path, 64 fast bytes, the given dictionary.
NCompress::NLZMA::CEncoderSettings LzmaRamEncoderSettings(UInt32 dictionarySize);

// Compresses inBuffer into a container in outBuffer with the given
// dictionary; *outSizeProcessed receives the container length. Returns one
// of the kRam results and raises nothing. With two or more threads the auto
// mode runs its two ways side by side; the result is the same.
int LzmaRamEncode(const Byte *inBuffer, UInt32 inSize, Byte *outBuffer, UInt32 outSize,
    UInt32 *outSizeProcessed, UInt32 dictionarySize, ESzFilterMode filterMode,
    UInt32 numThreads = 1);

#endif
