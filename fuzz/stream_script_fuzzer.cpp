// Fuzzes both decoders with streams that are valid by construction. The
// input is a script: four setting bytes (properties, dictionary, how the
// size is stored, damage), then one symbol per step (literals, literals
// set against the match byte, matches at chosen distances -- near, at the
// edge of the dictionary and of the data so far, at slot boundaries --
// short and long reps, lengths up to the largest). The range encoder turns
// the script into a stream whose bytes are known, so every run reaches
// deep states that random bytes seldom reach, and checks exact results:
//
// - intact: Code, Read in pieces and the single-call decoder (also cut
//   short by its output size) give exactly the script's bytes, and succeed;
// - a distance one past the limit at a chosen symbol: the streaming
//   decoders stop with a data error after exactly the bytes before it; the
//   single-call decoder, which knows no dictionary, errs only where the
//   distance reaches before the first byte;
// - a flipped bit or a cut at a chosen symbol: whatever the verdict, the
//   bytes of the symbols before the damage come out right, and a cut
//   stream that is accepted gives exactly the script's bytes.
#include <algorithm>
#include <memory>
#include <vector>

#include "fuzz/FuzzDecoding.h"
#include "fuzz/FuzzInput.h"
#include "tests/LzmaStreamBuilder.h"

namespace {

using NCompress::NLZMA::kMaxMatchLen;
using NCompress::NLZMA::kMinMatchLen;

enum EDamage { kIntact, kFlip, kCut, kBeyondLimit };

enum ESizeMode
{
  kMarkerOnly,     // no size stored, the end marker ends the stream
  kSizeOnly,       // the exact size stored, no end marker
  kSizeAndMarker,  // the exact size and an end marker after the last byte
  kMarkerEarly     // a larger size stored, the end marker ends the stream first
};

struct CSymbol
{
  enum EKind { kLiteral, kMatch, kRep, kShortRep } kind;
  UInt32 a;  // literal byte, match distance or rep index
  UInt32 len;
};

struct CScript
{
  Byte props;
  UInt32 dict;
  ESizeMode sizeMode;
  UInt64 extraSize;
  EDamage damage;
  size_t damageSymbol;  // damage at this symbol (clipped to the count)
  UInt32 damageBits;    // which bit to flip, or how far into the symbol to cut
  std::vector<CSymbol> symbols;
  size_t prefix;        // kBeyondLimit: the bytes before the damage symbol
};

// The script builds its stream twice per run (once more for the prefix of
// a damaged one), each time with fresh literal models: at lc + lp = 8 that
// took half of a run. This target is about matches, reps and lengths; the
// other decoder targets reach lc and lp up to 8.
const unsigned kScriptLiteralBitsCap = 4;

// Bounded by the output cap, so that a damaged stream that runs wild ends
// at a full output stream soon after the script's bytes.
const size_t kScriptDataCap = kFuzzOutputCap - kMaxMatchLen;

// Length byte: mostly short lengths, where most matches are; the low, mid
// and high length coders all occur, and the largest lengths are kept in
// reach of single-byte mutations.
UInt32 ScriptLength(uint8_t b)
{
  if (b < 0x80)
    return kMinMatchLen + (b & 15);
  if (b < 0xF0)
    return kMinMatchLen + b;
  return kMaxMatchLen - (b & 15);
}

// Resolves a distance class against the bytes that a match may reach
// (limit = min(data so far, dictionary) >= 1).
UInt32 ScriptDistance(unsigned kind, CFuzzReader &in, UInt32 limit)
{
  uint8_t b = in.Byte();
  switch (kind)
  {
    case 0: return b % limit;                     // near
    case 1: return limit - 1 - std::min<UInt32>(b & 3, limit - 1);  // at the edge
    case 2: return (UInt32)(b | (in.Byte() << 8)) % limit;          // anywhere
    default:                                      // around a slot boundary
    {
      UInt32 d = ((UInt32)1 << (b % 14)) - 1 + ((b >> 4) & 1);
      return d < limit ? d : limit - 1;
    }
  }
}

void Apply(CLzmaStreamBuilder &b, const CSymbol &s)
{
  switch (s.kind)
  {
    case CSymbol::kLiteral: b.Literal((Byte)s.a); break;
    case CSymbol::kMatch: b.Match(s.a, s.len); break;
    case CSymbol::kRep: b.Rep((int)s.a, s.len); break;
    case CSymbol::kShortRep: b.ShortRep(); break;
  }
}

CLzmaStreamBuilder *NewBuilder(Byte props)
{
  int lc, lp, pb;
  NCompress::NLZMA::SplitPropertyByte(props, lc, lp, pb);
  return new CLzmaStreamBuilder(lc, lp, pb);
}

// The stream of a script, with the end marker when the size mode asks for
// one.
std::vector<Byte> Finish(CLzmaStreamBuilder &b, const CScript &script)
{
  if (script.sizeMode != kSizeOnly)
    b.EndMarker();
  return b.Finish();
}

// Reads the script and plays it onto the builder, choosing each symbol so
// that the stream stays valid (the builder tracks the bytes and the rep
// distances that this needs). With kBeyondLimit the script ends at the
// damage symbol with a match one past the reachable distances.
std::unique_ptr<CLzmaStreamBuilder> ReadScript(const uint8_t *data, size_t size, CScript &script)
{
  CFuzzReader in = { data, size };
  script.props = TameProperties((Byte)(in.Byte() % NCompress::NLZMA::kPropertyByteLimit),
      kScriptLiteralBitsCap);
  uint8_t b = in.Byte();
  // Dictionaries from 1 byte to 8 KiB: below, at and above the smallest
  // window, and below or above the data, so that matches meet its limit.
  script.dict = ((UInt32)1 << (b % 14)) + ((b & 0x80) ? (b >> 4 & 7) : 0);
  b = in.Byte();
  script.sizeMode = (ESizeMode)(b & 3);
  script.extraSize = 1 + (b >> 2);
  b = in.Byte();
  script.damage = (b & 0xC0) == 0 ? (EDamage)(1 + b % 3) : kIntact;
  script.damageBits = b >> 2;
  script.damageSymbol = in.Byte();

  std::unique_ptr<CLzmaStreamBuilder> builder(NewBuilder(script.props));
  CLzmaStreamBuilder &bd = *builder;
  CFuzzRandom random(data, size);
  while (in.left != 0 && bd.data.size() < kScriptDataCap
      && !(script.damage == kBeyondLimit && script.symbols.size() >= script.damageSymbol))
  {
    const UInt32 pos = (UInt32)bd.data.size();
    const UInt32 limit = std::min(pos, script.dict);
    const uint8_t op = in.Byte();
    CSymbol s = { CSymbol::kLiteral, op, 0 };
    switch (op & 7)
    {
      case 0:
      case 1:
        s.a = in.Byte();
        break;
      case 2:
        // Against the match byte: equal to it, or differing in one bit, so
        // that the matched literal coder is left at every bit.
        if (pos > bd.reps[0])
          s.a = bd.data[pos - 1 - bd.reps[0]] ^ ((op & 0x80) ? 0 : 1u << (op >> 3 & 7));
        break;
      case 3:
      {
        // A run of literals from the generator, for bulk.
        for (UInt32 n = op >> 3; n != 0; n--)
        {
          script.symbols.push_back({ CSymbol::kLiteral, random.Next() & 0xFF, 0 });
          Apply(bd, script.symbols.back());
        }
        s.a = random.Next() & 0xFF;
        break;
      }
      case 4:
      case 5:
        if (limit != 0)
        {
          s.kind = CSymbol::kMatch;
          s.a = ScriptDistance(op >> 3 & 3, in, limit);
          s.len = ScriptLength(in.Byte());
        }
        break;
      case 6:
        // Reps reach as far as the distances they hold, all checked when
        // they were matches, or the initial 0 that needs one byte before.
        if (bd.reps[op >> 3 & 3] < pos)
        {
          s.kind = CSymbol::kRep;
          s.a = op >> 3 & 3;
          s.len = ScriptLength(in.Byte());
        }
        break;
      default:
        if (bd.reps[0] < pos)
          s.kind = CSymbol::kShortRep;
        break;
    }
    script.symbols.push_back(s);
    Apply(bd, s);
  }
  script.prefix = bd.data.size();
  if (script.damage == kBeyondLimit)
  {
    const UInt32 limit = std::min((UInt32)script.prefix, script.dict);
    script.symbols.push_back({ CSymbol::kMatch, limit, ScriptLength(in.Byte()) });
    Apply(bd, script.symbols.back());
  }
  return builder;
}

// Bytes produced by the first `count` symbols, and the length of the
// finished stream that codes just them: a decoder reads no byte at or
// beyond that length before it starts on the next symbol.
void PrefixOf(const CScript &script, size_t count, size_t &bytes, size_t &streamLength)
{
  std::unique_ptr<CLzmaStreamBuilder> b(NewBuilder(script.props));
  for (size_t i = 0; i < count; i++)
    Apply(*b, script.symbols[i]);
  bytes = b->data.size();
  streamLength = b->Finish().size();
}

// Code over the whole stream, reading it in pieces of `inChunk` bytes; a
// damaged stream without a stored size may run on to four times the cap.
HRESULT StreamingCode(const Byte *props, const std::vector<Byte> &stream, UInt64 size,
    UInt32 inChunk, std::vector<Byte> &out)
{
  CFuzzFile f;
  std::copy(props, props + 5, f.props);
  f.size = size;
  f.stream = stream;
  return DecodeWithCode(f, inChunk, out, 4 * kFuzzOutputCap);
}

// Read in pieces of sizes from the generator until it reports an error or
// gives nothing more.
HRESULT StreamingRead(const Byte *props, const std::vector<Byte> &stream, UInt64 size,
    CFuzzRandom &random, std::vector<Byte> &got)
{
  NCompress::NLZMA::CDecoder &decoder = FuzzDecoder(1);
  FUZZ_CHECK(decoder.SetDecoderProperties2(props, 5) == S_OK);
  CMyComPtr<CTestInStream> in(new CTestInStream(stream, 1 + random.Next() % 512));
  decoder.SetInStream(in);
  decoder.SetOutStreamSize(size == kFuzzNoSize ? nullptr : &size);
  std::vector<Byte> piece;
  for (;;)
  {
    UInt32 want = random.Next() % 2 ? 1 + random.Next() % 8 : 1 + random.Next() % 600;
    piece.resize(want);
    UInt32 processed = 0;
    HRESULT res = decoder.Read(piece.data(), want, &processed);
    if (res != S_OK)
      return res;
    FUZZ_CHECK(processed <= want);
    if (processed == 0)
      return S_OK;
    got.insert(got.end(), piece.begin(), piece.begin() + processed);
    FUZZ_CHECK(got.size() <= 4 * kFuzzOutputCap);
  }
}

bool StartsWith(const std::vector<Byte> &v, const Byte *p, size_t n)
{
  return v.size() >= n && std::equal(p, p + n, v.begin());
}

}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
  CScript script;
  std::unique_ptr<CLzmaStreamBuilder> builder = ReadScript(data, size, script);
  const std::vector<Byte> &expected = builder->data;
  const size_t prefix = script.prefix;
  std::vector<Byte> stream = Finish(*builder, script);
  CFuzzRandom random(data, size);

  Byte props[5] = { script.props };
  for (int i = 0; i < 4; i++)
    props[1 + i] = (Byte)(script.dict >> (8 * i));
  // Where the script's bytes end. A match beyond the limit copies nothing
  // in the expected bytes when nothing lies that far back, but the size
  // stored still counts its length, so that decoders meet it.
  size_t end = expected.size();
  if (script.damage == kBeyondLimit)
    end = prefix + script.symbols.back().len;
  UInt64 storedSize = kFuzzNoSize;
  if (script.sizeMode == kSizeOnly || script.sizeMode == kSizeAndMarker)
    storedSize = end;
  else if (script.sizeMode == kMarkerEarly)
    storedSize = end + script.extraSize;
  int lc, lp, pb;
  NCompress::NLZMA::SplitPropertyByte(script.props, lc, lp, pb);

  // The single-call decoder into an output of exactly outSize bytes.
  auto singleCall = [&](const std::vector<Byte> &in, UInt32 outSize, std::vector<Byte> &out,
      unsigned int &processed)
  {
    out.assign(outSize, 0);
    processed = 0;
    return LzmaDecode(FuzzModelBuffer(lc, lp).data(), LzmaDecodeModelBytes(lc, lp), lc, lp, pb,
        in.data(), (unsigned int)in.size(), out.data(), outSize, &processed);
  };
  // Room for the end marker to be found, or exactly the size without one.
  const UInt32 fullSize = (UInt32)end + (script.sizeMode == kSizeOnly ? 0 : 1 + random.Next() % 16);

  std::vector<Byte> out, direct;
  unsigned int processed;
  const UInt32 inChunk = random.Next() % 4 == 0 ? 1 + random.Next() % 64 : 0xFFFFFFFF;

  if (script.damage == kIntact)
  {
    FUZZ_CHECK(StreamingCode(props, stream, storedSize, inChunk, out) == S_OK);
    FUZZ_CHECK(out == expected);
    std::vector<Byte> got;
    FUZZ_CHECK(StreamingRead(props, stream, storedSize, random, got) == S_OK);
    FUZZ_CHECK(got == expected);
    FUZZ_CHECK(singleCall(stream, fullSize, direct, processed) == kLzmaDecodeOk);
    FUZZ_CHECK(processed == expected.size() && StartsWith(direct, expected.data(), processed));
    // Cut short by the output size, anywhere, even inside a match.
    const UInt32 cut = random.Next() % (expected.size() + 1);
    FUZZ_CHECK(singleCall(stream, cut, direct, processed) == kLzmaDecodeOk);
    FUZZ_CHECK(processed == cut && StartsWith(direct, expected.data(), cut));
    return 0;
  }

  if (script.damage == kBeyondLimit)
  {
    // The streaming decoders refuse the match and keep the bytes before it.
    FUZZ_CHECK(StreamingCode(props, stream, storedSize, inChunk, out) == S_FALSE);
    FUZZ_CHECK(out.size() == prefix && StartsWith(out, expected.data(), prefix));
    std::vector<Byte> got;
    FUZZ_CHECK(StreamingRead(props, stream, storedSize, random, got) == S_FALSE);
    FUZZ_CHECK(got.size() <= prefix && StartsWith(expected, got.data(), got.size()));
    // The single-call decoder has no dictionary: only the start of the
    // data limits it.
    const CSymbol &bad = script.symbols.back();
    unsigned int r = singleCall(stream, fullSize, direct, processed);
    FUZZ_CHECK(StartsWith(direct, expected.data(), prefix));
    if (bad.a >= prefix)
      FUZZ_CHECK(r == kLzmaDecodeDataError);
    else
      FUZZ_CHECK(r == kLzmaDecodeOk && processed == expected.size()
          && StartsWith(direct, expected.data(), processed));
    return 0;
  }

  // A flipped bit or a cut at the damage symbol: the symbols before it
  // come out right whatever the verdict.
  size_t goodBytes, at;
  PrefixOf(script, std::min(script.damageSymbol, script.symbols.size()), goodBytes, at);
  if (script.damage == kFlip)
  {
    at += script.damageBits >> 3;
    if (at < stream.size())
      stream[at] ^= (Byte)(1 << (script.damageBits & 7));
  }
  else
    stream.resize(std::min(stream.size(), at + (script.damageBits & 7)));

  HRESULT res = StreamingCode(props, stream, storedSize, inChunk, out);
  FUZZ_CHECK(res == S_OK || res == S_FALSE || res == E_FAIL);
  FUZZ_CHECK(StartsWith(out, expected.data(), goodBytes));
  unsigned int r = singleCall(stream, fullSize, direct, processed);
  FUZZ_CHECK(r == kLzmaDecodeOk || r == kLzmaDecodeDataError);
  FUZZ_CHECK(StartsWith(direct, expected.data(), goodBytes));
  if (script.damage == kCut)
  {
    // A cut stream that is accepted needed none of the missing bytes.
    if (res == S_OK)
      FUZZ_CHECK(out == expected);
    if (r == kLzmaDecodeOk)
      FUZZ_CHECK(processed == expected.size() && StartsWith(direct, expected.data(), processed));
  }
  return 0;
}
