// What the decoder targets share: the compressed-file layout taken apart
// (five property bytes, the 8-byte size, the stream), tamed so that one run
// stays small, and an output stream that refuses to grow past a cap, so
// that a tiny input which expands enormously ends in a write error instead
// of minutes of decoding.
#ifndef BREVAR_FUZZ_FUZZDECODING_H
#define BREVAR_FUZZ_FUZZDECODING_H

#include <algorithm>
#include <cstring>
#include <vector>

#include "common/MyUnknown.h"
#include "compress/LZMADecoder.h"
#include "tests/CoderTestStreams.h"

const UInt64 kFuzzNoSize = (UInt64)(Int64)-1;
const size_t kFuzzHeaderSize = 13;
// Larger windows only cost allocation time: with at most kFuzzOutputCap
// bytes produced, no distance can reach further anyway.
const UInt32 kFuzzDictionaryCap = 1 << 18;
const size_t kFuzzOutputCap = 1 << 18;

struct CFuzzFile
{
  Byte props[5];
  UInt64 size;  // kFuzzNoSize: not stored, decode to the end marker
  std::vector<Byte> stream;
};

inline bool SplitFuzzFile(const uint8_t *data, size_t size, CFuzzFile &f)
{
  if (size < kFuzzHeaderSize)
    return false;
  std::memcpy(f.props, data, 5);
  UInt32 dict = 0;
  for (int i = 0; i < 4; i++)
    dict |= (UInt32)data[1 + i] << (8 * i);
  if (dict > kFuzzDictionaryCap)
    dict = kFuzzDictionaryCap;
  for (int i = 0; i < 4; i++)
    f.props[1 + i] = (Byte)(dict >> (8 * i));
  f.size = 0;
  for (int i = 0; i < 8; i++)
    f.size |= (UInt64)data[5 + i] << (8 * i);
  if (f.size != kFuzzNoSize && f.size > kFuzzOutputCap)
    f.size = kFuzzOutputCap;
  f.stream.assign(data + kFuzzHeaderSize, data + size);
  return true;
}

class CCappedOutStream: public ISequentialOutStream, public CMyUnknownImp
{
public:
  std::vector<Byte> data;
  virtual ~CCappedOutStream() {}
  MY_UNKNOWN_IMP1(ISequentialOutStream)

  STDMETHOD(Write)(const void *buf, UInt32 size, UInt32 *processed) override
  {
    if (processed)
      *processed = 0;
    if (data.size() + size > kFuzzOutputCap)
      return E_FAIL;
    data.insert(data.end(), (const Byte *)buf, (const Byte *)buf + size);
    if (processed)
      *processed = size;
    return S_OK;
  }
  STDMETHOD(WritePart)(const void *buf, UInt32 size, UInt32 *processed) override
    { return Write(buf, size, processed); }
};

// Decodes the whole file with Code, reading the input `inChunk` bytes at a
// time. Returns Code's result (or the properties' refusal) and the bytes
// that reached the output.
inline HRESULT DecodeWithCode(const CFuzzFile &f, UInt32 inChunk, std::vector<Byte> &out)
{
  CMyComPtr<NCompress::NLZMA::CDecoder> decoder(new NCompress::NLZMA::CDecoder);
  HRESULT res = decoder->SetDecoderProperties2(f.props, 5);
  if (res != S_OK)
    return res;
  CMyComPtr<CTestInStream> in(new CTestInStream(f.stream, inChunk));
  CMyComPtr<CCappedOutStream> sink(new CCappedOutStream);
  res = decoder->Code(in, sink, nullptr, &f.size, nullptr);
  out = sink->data;
  return res;
}

#endif
