// Helpers for the encoder tests: an encoding wrapper over memory, a trace
// decoder that restores a stream and counts every kind of symbol it meets,
// and a brute-force match finder that reports the nearest match of every
// length, for checking the parsers against an exact search.
#ifndef BREVAR_TESTS_ENCODERTESTSUPPORT_H
#define BREVAR_TESTS_ENCODERTESTSUPPORT_H

#include <string>
#include <vector>

#include "compress/LZMAEncoder.h"
#include "compress/RangeCoder.h"
#include "tests/CoderTestStreams.h"

namespace NEncoderTest {

struct CSettings
{
  UInt32 dict = 1 << 16;
  UInt32 lc = 3, lp = 0, pb = 2;
  UInt32 mode = 2;
  UInt32 fb = 32;
  std::wstring mf = L"BT4";
  bool eos = false;
};

inline HRESULT SetProps(NCompress::NLZMA::CEncoder *enc, const CSettings &s)
{
  const UInt32 ids[8] = { kPropDictSize, kPropPosBits, kPropLitContextBits, kPropLitPosBits,
      kPropParseMode, kPropFastBytes, kPropMatchFinder, kPropEndMarker };
  PROPVARIANT v[8] = {};
  UInt32 vals[6] = { s.dict, s.pb, s.lc, s.lp, s.mode, s.fb };
  for (int i = 0; i < 6; i++)
  {
    v[i].vt = VT_UI4;
    v[i].ulVal = vals[i];
  }
  std::wstring name = s.mf;
  v[6].vt = VT_BSTR;
  v[6].bstrVal = &name[0];
  v[7].vt = VT_BOOL;
  v[7].boolVal = s.eos ? VARIANT_TRUE : VARIANT_FALSE;
  return enc->SetCoderProperties(ids, v, 8);
}

// Encodes `in` with an encoder that already has its properties; `out`
// receives the five property bytes followed by the stream.
inline HRESULT EncodeWith(NCompress::NLZMA::CEncoder *enc, const std::vector<Byte> &in,
    std::vector<Byte> &out, UInt32 inChunk = 0xFFFFFFFF)
{
  CMyComPtr<CTestInStream> inStream(new CTestInStream(in, inChunk));
  CMyComPtr<CTestOutStream> outStream(new CTestOutStream);
  RINOK(enc->WriteCoderProperties(outStream));
  HRESULT res = enc->Code(inStream, outStream, nullptr, nullptr, nullptr);
  out = outStream->data;
  return res;
}

inline HRESULT Encode(const std::vector<Byte> &in, const CSettings &s, std::vector<Byte> &out)
{
  CMyComPtr<NCompress::NLZMA::CEncoder> enc(new NCompress::NLZMA::CEncoder);
  RINOK(SetProps(enc, s));
  return EncodeWith(enc, in, out);
}

// What a trace decode saw.
struct CTrace
{
  std::vector<Byte> out;
  bool ok = false;             // decoded without a data error
  bool endMarker = false;
  UInt64 literals = 0;
  UInt64 matchedLiterals = 0;  // literals coded against a match byte
  UInt64 matches = 0;
  UInt64 shortReps = 0;
  UInt64 longReps[4] = {};
  UInt64 slots[64] = {};
  UInt64 lenCoders[2][3] = {}; // [match, rep][low, mid, high]
};

struct CTraceSource
{
  const Byte *p;
  const Byte *end;
  bool overrun;
  Byte TakeByte()
  {
    if (p < end)
      return *p++;
    overrun = true;
    return 0xFF;
  }
};

// Decodes a stream of the given properties: outSize bytes, or until the end
// marker when outSize is all ones. Written directly from the format, apart
// from the shared range-decoder arithmetic, so that it checks the encoder
// independently of the streaming decoder.
inline CTrace TraceDecode(const std::vector<Byte> &file, UInt64 outSize)
{
  using namespace NCompress::NRangeCoder;
  CTrace t;
  if (file.size() < 5)
    return t;
  UInt32 lc = 0, lp = 0, pb = 0;
  NCompress::NLZMA::SplitPropertyByte(file[0], lc, lp, pb);
  std::vector<UInt32> isMatch(12 * 16, kProbInit), isRep(12, kProbInit), g0(12, kProbInit),
      g1(12, kProbInit), g2(12, kProbInit), rep0Long(12 * 16, kProbInit),
      slot(4 * 64, kProbInit), special(114, kProbInit), align(16, kProbInit),
      lenCoders(2 * 514, kProbInit), lit((size_t)0x300 << (lc + lp), kProbInit);
  CTraceSource src = { file.data() + 5, file.data() + file.size(), false };
  UInt32 range = 0xFFFFFFFF, code = 0;
  for (int i = 0; i < 5; i++)
    code = (code << 8) | src.TakeByte();
  auto bit = [&](UInt32 &prob) { return DecodeBitWith<5>(prob, range, code, src); };
  auto tree = [&](UInt32 *probs, int levels)
  {
    UInt32 m = 1;
    for (int i = 0; i < levels; i++)
      m = (m << 1) | bit(probs[m]);
    return m - (1u << levels);
  };
  auto reverseTree = [&](UInt32 *probs, int levels)
  {
    UInt32 m = 1, s = 0;
    for (int i = 0; i < levels; i++)
    {
      UInt32 b = bit(probs[m]);
      m = (m << 1) | b;
      s |= b << i;
    }
    return s;
  };
  auto length = [&](int kind, UInt32 ps)
  {
    UInt32 *c = &lenCoders[kind * 514];
    if (bit(c[0]) == 0)
    {
      t.lenCoders[kind][0]++;
      return tree(c + 2 + ps * 8, 3);
    }
    if (bit(c[1]) == 0)
    {
      t.lenCoders[kind][1]++;
      return 8 + tree(c + 2 + 128 + ps * 8, 3);
    }
    t.lenCoders[kind][2]++;
    return 16 + tree(c + 2 + 256, 8);
  };
  const UInt32 nextLit[12] = {0, 0, 0, 0, 1, 2, 3, 4, 5, 6, 4, 5};
  UInt32 state = 0, reps[4] = {0, 0, 0, 0};
  std::vector<Byte> &out = t.out;
  while (outSize == (UInt64)(Int64)-1 || out.size() < outSize)
  {
    UInt32 pos = (UInt32)out.size();
    UInt32 ps = pos & ((1u << pb) - 1);
    if (bit(isMatch[state * 16 + ps]) == 0)
    {
      Byte prev = pos ? out.back() : 0;
      UInt32 *probs = &lit[(size_t)0x300 * (((pos & ((1u << lp) - 1)) << lc) + (prev >> (8 - lc)))];
      UInt32 sym = 1;
      if (state >= 7)
      {
        if (reps[0] >= pos)
          return t;
        UInt32 matchByte = out[pos - reps[0] - 1];
        t.matchedLiterals++;
        do
        {
          UInt32 matchBit = (matchByte >> 7) & 1;
          matchByte <<= 1;
          UInt32 b = bit(probs[0x100 + (matchBit << 8) + sym]);
          sym = (sym << 1) | b;
          if (b != matchBit)
            break;
        }
        while (sym < 0x100);
      }
      while (sym < 0x100)
        sym = (sym << 1) | bit(probs[sym]);
      out.push_back((Byte)sym);
      t.literals++;
      state = nextLit[state];
      continue;
    }
    UInt32 len;
    if (bit(isRep[state]) == 0)
    {
      len = 2 + length(0, ps);
      UInt32 ls = len - 2 < 3 ? len - 2 : 3;
      UInt32 s = tree(&slot[ls * 64], 6);
      UInt32 dist = s;
      if (s >= 4)
      {
        UInt32 bits = (s >> 1) - 1;
        dist = (2 | (s & 1)) << bits;
        if (s < 14)
          dist += reverseTree(special.data() + dist - s - 1, (int)bits);
        else
        {
          dist += DecodeDirectWith((int)bits - 4, range, code, src) << 4;
          dist += reverseTree(align.data(), 4);
        }
      }
      state = state < 7 ? 7 : 10;
      if (dist == 0xFFFFFFFF)
      {
        t.endMarker = true;
        break;
      }
      t.matches++;
      t.slots[s]++;
      reps[3] = reps[2];
      reps[2] = reps[1];
      reps[1] = reps[0];
      reps[0] = dist;
    }
    else
    {
      if (bit(g0[state]) == 0)
      {
        if (bit(rep0Long[state * 16 + ps]) == 0)
        {
          if (reps[0] >= pos)
            return t;
          out.push_back(out[pos - reps[0] - 1]);
          t.shortReps++;
          state = state < 7 ? 9 : 11;
          continue;
        }
        t.longReps[0]++;
      }
      else
      {
        UInt32 d;
        if (bit(g1[state]) == 0)
        {
          d = reps[1];
          t.longReps[1]++;
        }
        else
        {
          if (bit(g2[state]) == 0)
          {
            d = reps[2];
            t.longReps[2]++;
          }
          else
          {
            d = reps[3];
            reps[3] = reps[2];
            t.longReps[3]++;
          }
          reps[2] = reps[1];
        }
        reps[1] = reps[0];
        reps[0] = d;
      }
      len = 2 + length(1, ps);
      state = state < 7 ? 8 : 11;
    }
    if (reps[0] >= pos)
      return t;
    for (UInt32 i = 0; i < len; i++)
      out.push_back(out[out.size() - reps[0] - 1]);
    if (outSize != (UInt64)(Int64)-1 && out.size() > outSize)
      return t;
  }
  t.ok = !src.overrun;
  return t;
}

// Reports, for every length, the nearest earlier match by exhaustive search
// over the whole input, which it reads at Init.
class CExactMatchFinder: public IMatchFinder, public CMyUnknownImp
{
  std::vector<Byte> buf;
  UInt32 pos = 0;
  UInt32 maxDistance = 0;
  UInt32 maxMatchLen = 0;
public:
  // When set above the limit, searches cover this many bytes anyway and
  // may report such a length: the behaviour of a short-match head that
  // ignores a smaller limit, which the encoder must survive.
  UInt32 minSearchLen = 0;

  virtual ~CExactMatchFinder() {}
  MY_UNKNOWN_IMP

  STDMETHOD(Init)(ISequentialInStream *stream) override
  {
    buf.clear();
    pos = 0;
    Byte chunk[4096];
    for (;;)
    {
      UInt32 n = 0;
      RINOK(stream->ReadPart(chunk, sizeof(chunk), &n));
      if (n == 0)
        return S_OK;
      buf.insert(buf.end(), chunk, chunk + n);
    }
  }
  STDMETHOD_(void, ReleaseStream)() override {}
  STDMETHOD(MovePos)() override { pos++; return S_OK; }
  STDMETHOD_(Byte, GetIndexByte)(Int32 index) override { return buf[pos + index]; }
  STDMETHOD_(UInt32, GetMatchLen)(Int32 index, UInt32 distance, UInt32 limit) override
  {
    UInt32 p = pos + index;
    if (p + limit > buf.size())
      limit = (UInt32)buf.size() - p;
    UInt32 i = 0;
    while (i < limit && buf[p + i] == buf[p + i - distance - 1])
      i++;
    return i;
  }
  STDMETHOD_(UInt32, GetNumAvailableBytes)() override { return (UInt32)buf.size() - pos; }
  STDMETHOD_(const Byte *, GetPointerToCurrentPos)() override { return buf.data() + pos; }
  STDMETHOD(Create)(UInt32 maxDist, UInt32, UInt32 maxLen, UInt32) override
  {
    maxDistance = maxDist;
    maxMatchLen = maxLen;
    return S_OK;
  }
  STDMETHOD_(UInt32, GetLongestMatch)(UInt32 *distances) override
  {
    UInt32 avail = (UInt32)buf.size() - pos;
    if (avail < 2)
      return 0;
    UInt32 limit = maxMatchLen < minSearchLen ? minSearchLen : maxMatchLen;
    if (limit > avail)
      limit = avail;
    UInt32 best = 0;
    for (UInt32 d = 1; d <= pos && d <= maxDistance && best < limit; d++)
    {
      UInt32 len = 0;
      while (len < limit && buf[pos + len] == buf[pos + len - d])
        len++;
      for (; best < len; best++)
        distances[best + 1] = d - 1;
    }
    return best < 2 ? 0 : best;
  }
  STDMETHOD_(void, DummyLongestMatch)() override {}
};

}

#endif
