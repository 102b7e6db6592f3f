// The 13-byte header of a compressed file: five property bytes (the first
// holds lc, lp and pb, the next four the dictionary size) and the
// uncompressed size in eight bytes, all little-endian. The property bytes
// are written by the encoder (WriteCoderProperties) and read by the decoder
// (SetDecoderProperties2); the size field is written and read here.
#ifndef BREVAR_COMPRESS_LZMAHEADER_H
#define BREVAR_COMPRESS_LZMAHEADER_H

#include "common/Compiler.h"
#include "common/IStream.h"
#include "compress/LZMA.h"

namespace NCompress {
namespace NLZMA {

const UInt32 kSizeFieldSize = 8;
const UInt32 kHeaderSize = kPropertiesSize + kSizeFieldSize;
// All ones in the size field: the size is not stored and the stream ends
// with an end marker.
const UInt64 kSizeNotStored = ~(UInt64)0;

inline UInt32 GetDictionarySize(const Byte *properties) { return GetLe32(properties + 1); }
inline void SetDictionarySize(Byte *properties, UInt32 size) { SetLe32(properties + 1, size); }

// Writes the size field, one byte per write; false when a write fails.
inline bool WriteSizeField(ISequentialOutStream *stream, UInt64 size)
{
  Byte field[kSizeFieldSize];
  SetLe64(field, size);
  for (UInt32 i = 0; i < kSizeFieldSize; i++)
    if (stream->Write(&field[i], 1, nullptr) != S_OK)
      return false;
  return true;
}

// Reads until size bytes have arrived, the input ends, or a real error
// occurs: a pipe may hand over the header in several pieces.
inline HRESULT ReadFully(ISequentialInStream *stream, void *data, UInt32 size,
    UInt32 *processedSize)
{
  *processedSize = 0;
  while (*processedSize < size)
  {
    UInt32 n;
    RINOK(stream->Read((Byte *)data + *processedSize, size - *processedSize, &n));
    if (n == 0)
      break;
    *processedSize += n;
  }
  return S_OK;
}

// Reads the property bytes, or the size field that follows them; false on
// a read error or when the input ends first.
inline bool ReadProperties(ISequentialInStream *stream, Byte (&properties)[kPropertiesSize])
{
  UInt32 n;
  return ReadFully(stream, properties, kPropertiesSize, &n) == S_OK && n == kPropertiesSize;
}
inline bool ReadSizeField(ISequentialInStream *stream, UInt64 &size)
{
  Byte field[kSizeFieldSize];
  UInt32 n;
  if (ReadFully(stream, field, kSizeFieldSize, &n) != S_OK || n != kSizeFieldSize)
    return false;
  size = GetLe64(field);
  return true;
}

}}

#endif
