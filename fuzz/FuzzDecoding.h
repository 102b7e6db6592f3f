// What the decoder targets share: the compressed-file layout taken apart
// (five property bytes, the 8-byte size, the stream), tamed so that one run
// stays small, and an output stream that refuses to grow past a cap, so
// that a tiny input which expands enormously ends in a write error instead
// of minutes of decoding.
//
// The caps decide the speed of every decoder target: the fuzzer favours
// inputs that decode all the way to the cap, so a run costs about the cap's
// worth of decoding. A few thousand symbols reach every decoder state, and
// an output twice the smallest window still wraps it.
#ifndef BREVAR_FUZZ_FUZZDECODING_H
#define BREVAR_FUZZ_FUZZDECODING_H

#include <algorithm>
#include <cstring>
#include <vector>

#include "buffer/LzmaDecode.h"
#include "common/MyUnknown.h"
#include "compress/LZMADecoder.h"
#include "compress/LZMAHeader.h"
#include "tests/CoderTestStreams.h"

const UInt64 kFuzzNoSize = (UInt64)(Int64)-1;
// Larger windows only cost allocation time: with at most kFuzzOutputCap
// bytes produced, no distance can reach much further anyway.
const UInt32 kFuzzDictionaryCap = 1 << 12;
const size_t kFuzzOutputCap = 1 << 13;
const unsigned kFuzzLiteralBitsCap = 8;

// With lc + lp above 8 every stream starts by clearing 1.5 to 6 MiB of
// literal models, which would cost more than all the rest of a run; lc is
// lowered to keep the sum at 8. Every lc and every lp still occurs, and the
// code that indexes the literal coders is the same for all sums. Invalid
// property bytes stay as they are.
inline Byte TameProperties(Byte props, unsigned literalBitsCap = kFuzzLiteralBitsCap)
{
  unsigned lc, lp, pb;
  if (NCompress::NLZMA::SplitPropertyByte(props, lc, lp, pb) && lc + lp > literalBitsCap)
    return NCompress::NLZMA::MakePropertyByte(lc - (lc + lp - literalBitsCap), lp, pb);
  return props;
}

struct CFuzzFile
{
  Byte props[5];
  UInt64 size;  // kFuzzNoSize: not stored, decode to the end marker
  std::vector<Byte> stream;
};

inline bool SplitFuzzFile(const uint8_t *data, size_t size, CFuzzFile &f)
{
  using namespace NCompress::NLZMA;
  if (size < kHeaderSize)
    return false;
  std::memcpy(f.props, data, kPropertiesSize);
  f.props[0] = TameProperties(data[0]);
  UInt32 dict = GetDictionarySize(data);
  if (dict > kFuzzDictionaryCap)
    dict = kFuzzDictionaryCap;
  SetDictionarySize(f.props, dict);
  f.size = GetLe64(data + kPropertiesSize);
  if (f.size != kFuzzNoSize && f.size > kFuzzOutputCap)
    f.size = kFuzzOutputCap;
  f.stream.assign(data + kHeaderSize, data + size);
  return true;
}

class CCappedOutStream: public ISequentialOutStream, public CMyUnknownImp
{
public:
  std::vector<Byte> data;
  size_t cap;
  explicit CCappedOutStream(size_t c): cap(c) {}
  virtual ~CCappedOutStream() {}
  MY_UNKNOWN_IMP1(ISequentialOutStream)

  STDMETHOD(Write)(const void *buf, UInt32 size, UInt32 *processed) override
  {
    if (processed)
      *processed = 0;
    if (data.size() + size > cap)
      return E_FAIL;
    data.insert(data.end(), (const Byte *)buf, (const Byte *)buf + size);
    if (processed)
      *processed = size;
    return S_OK;
  }
  STDMETHOD(WritePart)(const void *buf, UInt32 size, UInt32 *processed) override
    { return Write(buf, size, processed); }
};

// One decoder per role that lives as long as the process: a new one per
// run would allocate its 1 MiB input buffer and clear its window every
// time, which costs more than the decoding. Reusing it also checks that
// nothing of one stream leaks into the next.
inline NCompress::NLZMA::CDecoder &FuzzDecoder(int role)
{
  static CMyComPtr<NCompress::NLZMA::CDecoder> decoders[2];
  if (!decoders[role])
    decoders[role] = new NCompress::NLZMA::CDecoder;
  return *decoders[role];
}

// Decodes the whole file with Code, reading the input `inChunk` bytes at a
// time. Returns Code's result (or the properties' refusal) and the bytes
// that reached the output, at most `cap` of them.
inline HRESULT DecodeWithCode(const CFuzzFile &f, UInt32 inChunk, std::vector<Byte> &out,
    size_t cap = kFuzzOutputCap)
{
  NCompress::NLZMA::CDecoder &decoder = FuzzDecoder(0);
  HRESULT res = decoder.SetDecoderProperties2(f.props, 5);
  if (res != S_OK)
    return res;
  CMyComPtr<CTestInStream> in(new CTestInStream(f.stream, inChunk));
  CMyComPtr<CCappedOutStream> sink(new CCappedOutStream(cap));
  res = decoder.Code(in, sink, nullptr, &f.size, nullptr);
  out.swap(sink->data);
  return res;
}

// A model buffer for the single-call decoder, kept between runs and grown
// as the properties ask; its contents are the decoder's business.
inline std::vector<uint16_t> &FuzzModelBuffer(int lc, int lp)
{
  static std::vector<uint16_t> models;
  const size_t words = LzmaDecodeModelBytes(lc, lp) / 2;
  if (models.size() < words)
    models.resize(words);
  return models;
}

#endif
