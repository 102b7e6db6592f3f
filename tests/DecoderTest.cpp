/*
 * Feeds LZMA streams to three decoding paths, the decoder's Code, its pull-style Read and the
 * single-call LzmaDecode, and compares their results. CLzmaStreamBuilder writes a stream symbol by
 * symbol and keeps the bytes those symbols stand for in `data`, so expected output comes from the
 * builder and not from an encoder. The helpers set the properties, run one path and hand back
 * status and output as a CRun or CSingleRun. Tests often keep one CDecoder for many streams, so
 * state left by one run meets the next. Random symbols and damage come from fixed seeds, which
 * makes a failing case repeatable.
 */
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <algorithm>
#include <functional>
#include <random>

#include "buffer/LzmaDecode.h"
#include "compress/LZMADecoder.h"
#include "tests/LzmaStreamBuilder.h"

using NCompress::NLZMA::CDecoder;

namespace {

// Marks a stream without a stored size. The helpers turn it into a null size pointer, which is not
// the same as a pointer to 0: null lets the data run to the end marker, while 0 announces an empty
// output.
const UInt64 kNoSize = ~(UInt64)0;

struct CRun
{
  HRESULT result;
  std::vector<Byte> out;
  bool dataAfterEnd;
};

// Builds the five-byte header: the property byte, then the dictionary size with its lowest byte
// first. Props(0x5D, 1 << 16) gives 5D 00 00 01 00.
std::vector<Byte> Props(Byte b, UInt32 dict)
{
  return {b, (Byte)dict, (Byte)(dict >> 8), (Byte)(dict >> 16), (Byte)(dict >> 24)};
}

// Sets the properties before every run, so a decoder that served another stream starts with the
// right ones. `size` is a by-value copy whose address goes to Code. A failed property check is
// only recorded, and decoding still goes ahead.
CRun DecodeByCode(CDecoder *dec, const std::vector<Byte> &props, const std::vector<Byte> &stream,
    UInt64 size, UInt32 inChunk = 0xFFFFFFFF)
{
  CRun run;
  EXPECT_EQ(dec->SetDecoderProperties2(props.data(), (UInt32)props.size()), S_OK);
  CMyComPtr<CTestInStream> in(new CTestInStream(stream, inChunk));
  CMyComPtr<CTestOutStream> out(new CTestOutStream());
  run.result = dec->Code(in, out, nullptr, size == kNoSize ? nullptr : &size, nullptr);
  run.out = out->data;
  run.dataAfterEnd = dec->DataAfterEnd();
  return run;
}

// Pulls the output through Read in pieces of `piece` bytes until the stream
// ends, an error comes, or the stored size is reached.
CRun DecodeByRead(CDecoder *dec, const std::vector<Byte> &props, const std::vector<Byte> &stream,
    UInt64 size, UInt32 piece)
{
  // dataAfterEnd stays false on this path, because DataAfterEnd is not asked here; only results of
  // DecodeByCode may be compared on that field.
  CRun run{S_OK, {}, false};
  EXPECT_EQ(dec->SetDecoderProperties2(props.data(), (UInt32)props.size()), S_OK);
  CMyComPtr<CTestInStream> in(new CTestInStream(stream));
  dec->SetInStream(in);
  dec->SetOutStreamSize(size == kNoSize ? nullptr : &size);
  std::vector<Byte> buf(piece);
  for (;;)
  {
    UInt32 got = 0;
    // The end shows as S_OK with no bytes. For 11 bytes of output and a piece of 1 that takes
    // twelve calls, the last with `got` at 0. When a call fails, the loop leaves before the
    // insert, so whatever that call had already put into `buf` is not part of the result.
    run.result = dec->Read(buf.data(), piece, &got);
    if (run.result != S_OK)
      break;
    run.out.insert(run.out.end(), buf.begin(), buf.begin() + got);
    if (got == 0)
      break;
  }
  dec->ReleaseInStream();
  return run;
}

struct CSingleRun
{
  unsigned result;
  std::vector<Byte> out;
};

// Wraps LzmaDecode, which takes its model memory and output buffer from the caller. On success
// `out` is cut to the bytes produced; on failure it keeps its full `outSize`, which HostileInput
// relies on when it compares prefixes.
CSingleRun DecodeBySingleCall(Byte propByte, const std::vector<Byte> &stream, UInt32 outSize)
{
  int lc = 0, lp = 0, pb = 0;
  NCompress::NLZMA::SplitPropertyByte(propByte, lc, lp, pb);
  // LzmaDecodeModelBytes counts bytes while the vector holds 16-bit models, hence the halving here
  // and the doubling when the size is passed on.
  std::vector<UInt16> models(LzmaDecodeModelBytes(lc, lp) / 2);
  std::vector<Byte> out(outSize);
  // A start value that decoding would not leave by chance. The failure branch uses it to tell
  // whether `processed` was written: a data error on a stream of at least five bytes sets it to 0,
  // and other failures leave 12345 in place.
  UInt32 processed = 12345;
  CSingleRun run;
  run.result = LzmaDecode(models.data(), (unsigned)(models.size() * 2), lc, lp, pb, stream.data(),
      (unsigned)stream.size(), out.data(), outSize, &processed);
  if (run.result == kLzmaDecodeOk)
    out.resize(processed);
  else
    EXPECT_EQ(processed, run.result == kLzmaDecodeDataError && stream.size() >= 5 ? 0u : 12345u);
  run.out = out;
  return run;
}

// A mix of every symbol kind with distances valid for the dictionary:
// literals (plain and after matches), matches, long reps 0..3, short reps,
// lengths from all three length coders.
void AddRandomSymbols(CLzmaStreamBuilder &b, UInt32 dict, UInt32 seed, size_t count)
{
  std::mt19937 rng(seed);
  for (size_t i = 0; i < count; i++)
  {
    // An empty history forces a literal, since any copy would reach before the first byte. After
    // that, of ten kinds, 0 to 3 are literals, 4 and 5 matches, 6 to 8 long reps and 9 a short
    // rep. Reps need no distance check: their distances start at 0 or come from earlier valid
    // matches, and the history only grows.
    UInt32 kind = b.data.empty() ? 0 : rng() % 10;
    UInt32 lenClass = rng() % 3;
    // The three classes give lengths 2 to 9, 10 to 17 and 18 to 273, one range for each length
    // coder, with 273 the longest match the format has.
    UInt32 len = lenClass == 0 ? 2 + rng() % 8 : lenClass == 1 ? 10 + rng() % 8 : 18 + rng() % 256;
    if (kind < 4)
      b.Literal(rng() % 4 ? (Byte)('a' + rng() % 4) : (Byte)rng());
    else if (kind < 6)
    {
      // Distances count from 0, so the valid ones are 0 to avail - 1. With 300 bytes written and a
      // dictionary of 1000, avail is 300 and the farthest match starts at the first byte.
      UInt32 avail = (UInt32)std::min<size_t>(b.data.size(), dict);
      // Two draws in one expression would come in an order of the compiler's
      // choosing, and the streams would differ from build to build.
      UInt32 bits = rng() % 20;
      // Drawing the number of bits first spreads distances over all magnitudes; a plain uniform
      // draw would make short ones rare. With bits at 0 the mask is 0 and the distance is 0.
      UInt32 d = rng() & ((1u << bits) - 1);
      b.Match(d % avail, len);
    }
    else if (kind < 9)
      b.Rep((int)(rng() % 4), len);
    else
      b.ShortRep();
  }
}

struct CCase
{
  const char *name;
  UInt32 lc, lp, pb;
  UInt32 dict;
  bool endMarker;
  bool storeSize;
  std::function<void(CLzmaStreamBuilder &, UInt32 dict)> build;
};

std::vector<CCase> Cases()
{
  auto mixed = [](UInt32 seed, size_t count) {
    return [=](CLzmaStreamBuilder &b, UInt32 dict) { AddRandomSymbols(b, dict, seed, count); };
  };
  // The columns after the name are lc, lp, pb, dictionary, end marker and stored size. Each row
  // needs at least one of the two flags, or the decoder could not know where the data ends.
  return {
    {"literal then a 10-byte match", 3, 0, 2, 1 << 16, false, true,
        [](CLzmaStreamBuilder &b, UInt32) { b.Literal('x'); b.Match(0, 10); }},
    {"longest match of the previous byte", 3, 0, 2, 1 << 16, true, false,
        [](CLzmaStreamBuilder &b, UInt32) { b.Literal('z'); b.Match(0, 273); b.Rep(0, 273); }},
    {"defaults, stored size", 3, 0, 2, 1 << 16, false, true, mixed(1, 3000)},
    {"defaults, end marker", 3, 0, 2, 1 << 16, true, false, mixed(2, 3000)},
    {"end marker and stored size", 3, 0, 2, 1 << 16, true, true, mixed(3, 500)},
    {"lc lp pb zero", 0, 0, 0, 1 << 16, true, false, mixed(4, 3000)},
    {"lc lp pb at maxima", 8, 4, 4, 1 << 16, true, true, mixed(5, 3000)},
    {"lc max only", 8, 0, 0, 1 << 16, false, true, mixed(6, 2000)},
    {"lp pb max only", 0, 4, 4, 1 << 16, false, true, mixed(7, 2000)},
    {"dictionary below 4096", 3, 0, 2, 1000, true, false, mixed(8, 5000)},
    {"dictionary of one byte", 1, 1, 1, 0, false, true, mixed(9, 2000)},
    {"window wraps many times", 2, 0, 1, 4096, false, true, mixed(10, 40000)},
    {"every slot the dictionary allows", 3, 0, 2, 1 << 20, true, false,
        [](CLzmaStreamBuilder &b, UInt32) {
          std::mt19937 rng(11);
          // Writes more than a full dictionary of literals first, so that every distance up to
          // 2^20 - 1 points at real data.
          for (int i = 0; i < (1 << 20) + 1000; i++)
            b.Literal((Byte)rng());
          for (UInt32 slot = 0; slot < 40; slot++)
          {
            // Slots below 4 are the distance itself; higher ones add random extra bits to a base.
            // Slot 39 has base 3 << 18 = 786432 and 18 extra bits, so it reaches at most 1048575,
            // the last distance this dictionary allows. Slot 40 would start beyond it.
            UInt32 d = slot < 4 ? slot : NCompress::NLZMA::SlotBase(slot)
                + (rng() & ((1u << NCompress::NLZMA::SlotExtraBits(slot)) - 1));
            b.Match(d, 2 + slot % 5);
            b.Literal((Byte)rng());
          }
        }},
  };
}

}

// Pins the builder to fixed bytes before other tests rely on it. If builder and decoder shared one
// mistake, a round trip alone would not show it.
TEST(DecoderTest, ByteVectors)
{
  CLzmaStreamBuilder a;
  a.Literal('a');
  const std::vector<Byte> aStream = {0x00, 0x30, 0x7F, 0xFC, 0x00, 0x00};
  EXPECT_EQ(a.Finish(), aStream);
  CLzmaStreamBuilder empty;
  empty.EndMarker();
  const std::vector<Byte> markerStream = {0x00, 0x83, 0xFF, 0xFB, 0xFF, 0xFF, 0xC0, 0x00, 0x00, 0x00};
  EXPECT_EQ(empty.Finish(), markerStream);

  const std::vector<Byte> props = {0x5D, 0x00, 0x00, 0x80, 0x00};
  CMyComPtr<CDecoder> dec(new CDecoder());
  CRun r = DecodeByCode(dec, props, aStream, 1);
  EXPECT_EQ(r.result, S_OK);
  EXPECT_EQ(r.out, std::vector<Byte>{'a'});
  r = DecodeByCode(dec, props, markerStream, kNoSize);
  EXPECT_EQ(r.result, S_OK);
  EXPECT_TRUE(r.out.empty());

  CSingleRun s = DecodeBySingleCall(0x5D, aStream, 1);
  EXPECT_EQ(s.result, (unsigned)kLzmaDecodeOk);
  EXPECT_EQ(s.out, std::vector<Byte>{'a'});
  // Drops the sixth byte. The five that remain are used up starting the range decoder, so the
  // single literal cannot be completed.
  s = DecodeBySingleCall(0x5D, std::vector<Byte>(aStream.begin(), aStream.begin() + 5), 1);
  EXPECT_EQ(s.result, (unsigned)kLzmaDecodeDataError);
  // The buffer has room for 100 bytes, but the marker comes first, so the call succeeds with 0
  // bytes processed and the helper shrinks the output to nothing.
  s = DecodeBySingleCall(0x5D, markerStream, 100);
  EXPECT_EQ(s.result, (unsigned)kLzmaDecodeOk);
  EXPECT_TRUE(s.out.empty());
}

// Code, Read one byte at a time and LzmaDecode agree with the symbols on
// every case. One decoder object serves all streams, as a reused one must.
TEST(DecoderTest, AllDecodersAgreeOnEverySymbolKind)
{
  CMyComPtr<CDecoder> dec(new CDecoder());
  for (const CCase &c : Cases())
  {
    SCOPED_TRACE(c.name);
    CLzmaStreamBuilder b(c.lc, c.lp, c.pb);
    // A dictionary size of 0 in the header still allows distance 0, like a size of 1. The builder
    // function gets 1 because AddRandomSymbols takes a remainder by the available history, and
    // min(size, 0) would make that a division by zero.
    c.build(b, c.dict == 0 ? 1 : c.dict);
    if (c.endMarker)
      b.EndMarker();
    std::vector<Byte> stream = b.Finish();
    std::vector<Byte> props = Props(b.PropertyByte(), c.dict);
    UInt64 size = c.storeSize ? b.data.size() : kNoSize;

    CRun code = DecodeByCode(dec, props, stream, size, 4093);
    EXPECT_EQ(code.result, S_OK);
    EXPECT_TRUE(code.out == b.data);

    // With one byte per call a match spans many calls, up to 273 of them, so the decoder has to
    // carry the unfinished part from one Read to the next.
    CRun read = DecodeByRead(dec, props, stream, size, 1);
    EXPECT_EQ(read.result, S_OK);
    EXPECT_TRUE(read.out == b.data);
    if (c.endMarker)
    {
      // Reading again after the end must succeed and give nothing, even though the helper has
      // already released the input stream. The 7 shows that `got` is really written.
      UInt32 got = 7;
      Byte byte;
      EXPECT_EQ(dec->Read(&byte, 1, &got), S_OK);
      EXPECT_EQ(got, 0u);
    }

    // With an end marker the buffer gets 100 spare bytes, so the decoder must stop at the marker
    // and report the true size. Without one the exact size has to be given, as nothing else stops
    // it.
    CSingleRun single = DecodeBySingleCall(b.PropertyByte(), stream,
        (UInt32)b.data.size() + (c.endMarker ? 100 : 0));
    EXPECT_EQ(single.result, (unsigned)kLzmaDecodeOk);
    EXPECT_TRUE(single.out == b.data);
  }
}

// Streams that no encoder writes: each reaches before the first byte or
// beyond the dictionary, or ends without its marker.
TEST(DecoderTest, DamagedStreamsAreDataErrors)
{
  // Distances count from 0. After one literal, Match(1, 2) starts one byte before the data. With a
  // dictionary of 4 and nine literals, Match(4, 2) starts five bytes back: the byte exists, but
  // only distances 0 to 3 are allowed. LzmaDecode would find the byte in its output buffer, so
  // that row and the one for dictionary 0 skip it.
  const struct
  {
    const char *name;
    UInt32 dict;
    bool singleCallToo;  // LzmaDecode knows no dictionary limit
    std::function<void(CLzmaStreamBuilder &)> build;
  } kCases[] = {
    {"short rep first", 1 << 16, true, [](CLzmaStreamBuilder &b) { b.ShortRep(); }},
    {"long rep0 first", 1 << 16, true, [](CLzmaStreamBuilder &b) { b.Rep(0, 5); }},
    {"long rep3 first", 1 << 16, true, [](CLzmaStreamBuilder &b) { b.Rep(3, 5); }},
    {"match before the first byte", 1 << 16, true,
        [](CLzmaStreamBuilder &b) { b.Literal(1); b.Match(1, 2); }},
    {"match beyond the dictionary", 4, false,
        [](CLzmaStreamBuilder &b) { for (int i = 0; i < 9; i++) b.Literal((Byte)i); b.Match(4, 2); }},
    {"dictionary 0 allows distance 0 only", 0, false,
        [](CLzmaStreamBuilder &b) { b.Literal(1); b.Literal(2); b.Match(0, 3); b.Match(1, 2); }},
  };
  CMyComPtr<CDecoder> dec(new CDecoder());
  for (const auto &c : kCases)
  {
    SCOPED_TRACE(c.name);
    CLzmaStreamBuilder b;
    c.build(b);
    for (int i = 0; i < 20; i++)
      b.Literal('q');
    std::vector<Byte> stream = b.Finish();
    std::vector<Byte> props = Props(b.PropertyByte(), c.dict);
    EXPECT_EQ(DecodeByCode(dec, props, stream, 1000).result, S_FALSE);
    EXPECT_EQ(DecodeByRead(dec, props, stream, 1000, 1).result, S_FALSE);
    if (c.singleCallToo)
    {
      EXPECT_EQ(DecodeBySingleCall(b.PropertyByte(), stream, 1000).result,
          (unsigned)kLzmaDecodeDataError);
    }
  }

  // Without a stored size the marker must come before the input runs out.
  CLzmaStreamBuilder b;
  AddRandomSymbols(b, 1 << 16, 12, 100);
  std::vector<Byte> stream = b.Finish();
  CRun r = DecodeByCode(dec, Props(0x5D, 1 << 16), stream, kNoSize);
  EXPECT_EQ(r.result, S_FALSE);
  // What was decoded still reaches the output.
  ASSERT_GE(r.out.size(), b.data.size());
  // The decoder can go on past the last real symbol until the input is used up, so extra bytes may
  // follow the data. Only the prefix is compared, and the size check has to come first because
  // std::equal trusts that enough bytes are there.
  EXPECT_TRUE(std::equal(b.data.begin(), b.data.end(), r.out.begin()));
}

// With a stored size the stream must end exactly there: the last symbol
// complete and the range decoder flushed, or an end marker next. Input
// after the end is no error, but the decoder tells that it was there.
TEST(DecoderTest, StreamEndsWhereTheSizeSays)
{
  CLzmaStreamBuilder lit;  // ends with a literal
  AddRandomSymbols(lit, 1 << 16, 18, 300);
  lit.Literal('e');
  const std::vector<Byte> litStream = lit.Finish();
  const UInt64 litSize = lit.data.size();
  CLzmaStreamBuilder match;  // ends with a 5-byte match
  AddRandomSymbols(match, 1 << 16, 19, 300);
  match.Match(0, 5);
  const std::vector<Byte> matchStream = match.Finish();
  CLzmaStreamBuilder marked;  // the end marker after the data
  AddRandomSymbols(marked, 1 << 16, 20, 300);
  marked.EndMarker();
  const std::vector<Byte> markedStream = marked.Finish();
  const std::vector<Byte> markerOnly = {0x00, 0x83, 0xFF, 0xFB, 0xFF, 0xFF, 0xC0, 0x00, 0x00, 0x00};
  const std::vector<Byte> aStream = {0x00, 0x30, 0x7F, 0xFC, 0x00, 0x00};
  auto cat = [](std::vector<Byte> a, const std::vector<Byte> &b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
  };
  auto prefix = [](const std::vector<Byte> &a, UInt64 n) {
    return std::vector<Byte>(a.begin(), a.begin() + (size_t)n);
  };

  // On S_FALSE rows `out` and `dataAfterEnd` are not compared. A marker may come before the stored
  // size: with a size 9 too large the run still succeeds and gives the shorter data. One byte too
  // small fails, because a literal or the fifth byte of the match is left over. For size 0 either
  // no stream at all or a complete empty one is accepted, but not three bytes of one.
  const struct
  {
    const char *name;
    std::vector<Byte> stream;
    UInt64 size;
    HRESULT result;
    std::vector<Byte> out;  // on success
    bool dataAfterEnd;
  } kCases[] = {
    {"exact end after a literal", litStream, litSize, S_OK, lit.data, false},
    {"exact end after a match", matchStream, match.data.size(), S_OK, match.data, false},
    {"size one short of a literal", litStream, litSize - 1, S_FALSE, {}, false},
    {"size ends inside a match", matchStream, match.data.size() - 1, S_FALSE, {}, false},
    {"size one too large", litStream, litSize + 1, S_FALSE, {}, false},
    {"end marker at the size", markedStream, marked.data.size(), S_OK, marked.data, false},
    {"end marker before the size", markedStream, marked.data.size() + 9, S_OK, marked.data, false},
    {"end marker, no size", markedStream, kNoSize, S_OK, marked.data, false},
    {"garbage after the end", cat(litStream, {0x12, 0x34}), litSize, S_OK, lit.data, true},
    {"zero bytes after the end", cat(litStream, {0, 0, 0, 0, 0}), litSize, S_OK, lit.data, true},
    {"two streams", cat(litStream, litStream), litSize, S_OK, lit.data, true},
    {"two streams with end markers", cat(markedStream, markedStream), kNoSize, S_OK, marked.data,
        true},
    {"size 0 without a stream", {}, 0, S_OK, {}, false},
    {"size 0, stream of nothing", {0, 0, 0, 0, 0}, 0, S_OK, {}, false},
    {"size 0, end marker", markerOnly, 0, S_OK, {}, false},
    {"size 0, stream of a literal", aStream, 0, S_FALSE, {}, false},
    {"size 0, part of a stream", {0, 0, 0}, 0, S_FALSE, {}, false},
    {"size 0, garbage after the stream", {0, 0, 0, 0, 0, 9}, 0, S_OK, {}, true},
  };
  CMyComPtr<CDecoder> dec(new CDecoder());
  const std::vector<Byte> props = Props(0x5D, 1 << 16);
  for (const auto &c : kCases)
  {
    SCOPED_TRACE(c.name);
    CRun code = DecodeByCode(dec, props, c.stream, c.size);
    EXPECT_EQ(code.result, c.result);
    // Pieces of 7 bytes do not line up with symbols, so the stored size is usually met in the
    // middle of a call.
    CRun read = DecodeByRead(dec, props, c.stream, c.size, 7);
    EXPECT_EQ(read.result, c.result);
    if (c.result == S_OK)
    {
      EXPECT_TRUE(code.out == c.out);
      EXPECT_TRUE(read.out == c.out);
      EXPECT_EQ(code.dataAfterEnd, c.dataAfterEnd);
    }
    else
    {
      // Nothing past the size reaches the output, not even where a symbol
      // was decoded there.
      EXPECT_LE(code.out.size(), c.size);
      // The size 0 rows also pick lit.data, which does no harm: their output has at most 0 bytes,
      // so both prefixes are empty. The minimum below covers the size that is one too large, where
      // the output may be longer than the data.
      const std::vector<Byte> &data = c.stream == matchStream ? match.data : lit.data;
      const size_t n = std::min(code.out.size(), data.size());
      EXPECT_TRUE(prefix(code.out, n) == prefix(data, n));
    }
  }
}

// Neither the memory of an earlier stream in a reused window nor that of the
// allocator can reach the output.
TEST(DecoderTest, NoStaleBytesReachTheOutput)
{
  CMyComPtr<CDecoder> dec(new CDecoder());
  CLzmaStreamBuilder first;
  // Writes 5000 bytes through a 4096-byte dictionary, so the window is filled all the way round
  // before the damaged streams reuse it under the same properties.
  for (int i = 0; i < 5000; i++)
    first.Literal((Byte)(i * 7 + 1));
  std::vector<Byte> props = Props(0x5D, 4096);
  ASSERT_EQ(DecodeByCode(dec, props, first.Finish(), 5000).result, S_OK);

  for (int index = 0; index < 4; index++)
  {
    CLzmaStreamBuilder damaged;
    // As the first symbol, a rep has nothing behind it. Accepting it would copy 273 bytes of the
    // earlier stream into the output, whichever of the four distances is named.
    damaged.Rep(index, 273);
    std::vector<Byte> stream = damaged.Finish();
    CRun r = DecodeByCode(dec, props, stream, 273);
    EXPECT_EQ(r.result, S_FALSE);
    EXPECT_TRUE(r.out.empty());
    EXPECT_EQ(DecodeByRead(dec, props, stream, 273, 300).result, S_FALSE);
  }

  // Tests the window by itself. Each distance must read as 0 before anything is written. The
  // second round repeats this after the first has filled its window with 0xAA and freed it, since
  // the allocator may hand the same memory back.
  CLZOutWindow window;
  for (int round = 0; round < 2; round++)
  {
    ASSERT_TRUE(window.Create(1 << 16));
    for (UInt32 d = 0; d < (1 << 16); d++)
      ASSERT_EQ(window.ByteAtDistance(d), 0) << d;
    for (UInt32 i = 0; i < (1 << 16) - 1; i++)
      window.AppendByte(0xAA);
    window.Free();
  }
}

// A header may announce a 4 GiB dictionary for a tiny stream; the window's
// pages are only touched where bytes are written.
TEST(DecoderTest, HugeDictionaryCostsNoEagerMemory)
{
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the sanitizer marks the shadow of every allocated byte up front";
#endif
  // ru_maxrss is the peak resident size of the process, so the difference is how far this decode
  // raised the peak. The limit of 64 * 1024 KiB is 64 MiB, against the 4 GiB that touching every
  // page would take.
  struct rusage before, after;
  getrusage(RUSAGE_SELF, &before);
  CMyComPtr<CDecoder> dec(new CDecoder());
  CRun r = DecodeByCode(dec, Props(0x5D, 0xFFFFFFFF), {0x00, 0x30, 0x7F, 0xFC, 0x00, 0x00}, 1);
  EXPECT_EQ(r.result, S_OK);
  EXPECT_EQ(r.out, std::vector<Byte>{'a'});
  getrusage(RUSAGE_SELF, &after);
  EXPECT_LT(after.ru_maxrss - before.ru_maxrss, 64 * 1024);  // KiB
}

TEST(DecoderTest, PropertiesAndLifecycle)
{
  CMyComPtr<CDecoder> dec(new CDecoder());
  // The property byte is (pb * 5 + lp) * 9 + lc. The maxima 4, 4 and 8 give (20 + 4) * 9 + 8 =
  // 224, so 225 is the first value out of range. The next check passes a valid byte but only four
  // of the five header bytes.
  const Byte bad[] = {225, 0, 0, 1, 0};
  EXPECT_EQ(dec->SetDecoderProperties2(bad, 5), E_INVALIDARG);
  const Byte good[] = {224, 0, 0, 1, 0};
  EXPECT_EQ(dec->SetDecoderProperties2(good, 4), E_INVALIDARG);
  EXPECT_EQ(dec->SetDecoderProperties2(good, 5), S_OK);

  // The decoder does not answer for IUnknown or ICompressCoder, so callers use the class itself
  // for those calls. A successful query adds a reference, which has to be released by hand because
  // `face` is a raw pointer.
  void *face = nullptr;
  EXPECT_EQ(dec->QueryInterface(IID_IUnknown, &face), E_NOINTERFACE);
  EXPECT_EQ(dec->QueryInterface(IID_ICompressCoder, &face), E_NOINTERFACE);
  ASSERT_EQ(dec->QueryInterface(IID_ISequentialInStream, &face), S_OK);
  static_cast<ISequentialInStream *>(face)->Release();

  // A stored size of 0 still starts the range decoder on the first five bytes.
  CMyComPtr<CTestInStream> in(new CTestInStream({0, 0, 0, 0, 0, 9, 9}));
  CMyComPtr<CTestOutStream> out(new CTestOutStream());
  UInt64 zero = 0, consumed = 0;
  EXPECT_EQ(dec->Code(in, out, nullptr, &zero, nullptr), S_OK);
  EXPECT_TRUE(out->data.empty());
  EXPECT_EQ(dec->GetInStreamProcessedSize(&consumed), S_OK);
  EXPECT_EQ(consumed, 5u);

  // Stream errors surface with their codes.
  CLzmaStreamBuilder b;
  AddRandomSymbols(b, 1 << 16, 13, 2000);
  std::vector<Byte> stream = b.Finish();
  // The stream was built with the builder's default properties, so the 224 set above has to be
  // replaced before decoding.
  EXPECT_EQ(dec->SetDecoderProperties2(Props(0x5D, 1 << 16).data(), 5), S_OK);
  CMyComPtr<CTestInStream> failing(new CTestInStream(stream));
  failing->failWith = E_ABORT;
  UInt64 size = b.data.size();
  EXPECT_EQ(dec->Code(failing, out, nullptr, &size, nullptr), E_ABORT);
  CMyComPtr<CTestInStream> in2(new CTestInStream(stream));
  CMyComPtr<CTestOutStream> shortOut(new CTestOutStream());
  // The output takes fewer bytes than it is given without reporting an error itself; Code must
  // turn that short write into E_FAIL.
  shortOut->accept = 10;
  EXPECT_EQ(dec->Code(in2, shortOut, nullptr, &size, nullptr), E_FAIL);
}

namespace {

// Records each report and replies with `answer`, so a test can make the decoder stop by setting a
// failure code. Both pointers are dereferenced, so a caller has to pass both sizes.
class CProgress: public ICompressProgressInfo, public CMyUnknownImp
{
public:
  std::vector<std::pair<UInt64, UInt64>> calls;
  HRESULT answer = S_OK;
  virtual ~CProgress() {}
  MY_UNKNOWN_IMP1(ICompressProgressInfo)
  STDMETHOD(SetRatioInfo)(const UInt64 *inSize, const UInt64 *outSize) override
  {
    calls.push_back({*inSize, *outSize});
    return answer;
  }
};

}

TEST(DecoderTest, ProgressIsReportedPerChunkAndCanStop)
{
  CLzmaStreamBuilder b;
  // Half of the symbols are matches or long reps of about 55 bytes on average, so 20000 symbols
  // give roughly 558000 bytes. That has to exceed 2 * 2^18 = 524288 to span three chunks; a
  // smaller count would fail the size check below.
  AddRandomSymbols(b, 1 << 16, 14, 20000);
  std::vector<Byte> stream = b.Finish();
  ASSERT_GT(b.data.size(), 2u << 18);
  CMyComPtr<CDecoder> dec(new CDecoder());
  ASSERT_EQ(dec->SetDecoderProperties2(Props(0x5D, 1 << 16).data(), 5), S_OK);
  CMyComPtr<CProgress> progress(new CProgress());
  CMyComPtr<CTestInStream> in(new CTestInStream(stream));
  CMyComPtr<CTestOutStream> out(new CTestOutStream());
  UInt64 size = b.data.size();
  EXPECT_EQ(dec->Code(in, out, nullptr, &size, progress), S_OK);
  // One report per started chunk of 2^18 output bytes, so the count is the size divided by 262144
  // and rounded up. For 600000 bytes: (600000 + 262143) >> 18 = 3. The last report carries the
  // full input and output sizes.
  ASSERT_EQ(progress->calls.size(), (size + (1 << 18) - 1) >> 18);
  EXPECT_EQ(progress->calls[0].second, 1u << 18);
  EXPECT_EQ(progress->calls.back(), std::make_pair((UInt64)stream.size(), size));

  progress->calls.clear();
  progress->answer = E_ABORT;
  CMyComPtr<CTestInStream> in2(new CTestInStream(stream));
  CMyComPtr<CTestOutStream> out2(new CTestOutStream());
  EXPECT_EQ(dec->Code(in2, out2, nullptr, &size, progress), E_ABORT);
  // The refusal takes effect at the first report: there is no second one, and the output holds
  // exactly the chunk written before it.
  EXPECT_EQ(progress->calls.size(), 1u);
  EXPECT_EQ(out2->data.size(), 1u << 18);
}

// Every truncation point is a data error for every decoder; random damage
// never crashes, and the decoders agree on what it decodes to.
TEST(DecoderTest, HostileInput)
{
  CMyComPtr<CDecoder> dec(new CDecoder());
  // A stored size, an end marker, and a stored size of 0 (whose stream is
  // only the five bytes that start the range decoder).
  for (int kind = 0; kind < 3; kind++)
  {
    bool marker = kind == 1;
    CLzmaStreamBuilder b;
    if (kind != 2)
      AddRandomSymbols(b, 1 << 16, 15, 60);
    if (marker)
      b.EndMarker();
    std::vector<Byte> stream = b.Finish();
    std::vector<Byte> props = Props(0x5D, 1 << 16);
    UInt64 size = marker ? kNoSize : b.data.size();
    for (size_t cut = 0; cut < stream.size(); cut++)
    {
      SCOPED_TRACE(cut);
      std::vector<Byte> part(stream.begin(), stream.begin() + cut);
      CRun code = DecodeByCode(dec, props, part, size);
      CRun read = DecodeByRead(dec, props, part, size, 1);
      EXPECT_EQ(code.result, read.result);
      // The two leniencies: a stored size of 0 needs no stream at all, and
      // an end marker ends the stream even when its last bytes are missing.
      if (kind == 2 && cut == 0)
        EXPECT_EQ(code.result, S_OK);
      else if (code.result == S_OK)
      {
        EXPECT_TRUE(marker);
        EXPECT_TRUE(code.out == b.data);
        EXPECT_TRUE(read.out == b.data);
      }
      else
        EXPECT_EQ(code.result, S_FALSE);
      // LzmaDecode stops once its output is full and does not check how the stream ends. Ten bytes
      // of extra room make it decode on into the cut, where it must fail.
      EXPECT_NE(DecodeBySingleCall(0x5D, part, (UInt32)b.data.size() + 10).result,
          (unsigned)kLzmaDecodeOk);
    }
  }

  CLzmaStreamBuilder b;
  AddRandomSymbols(b, 1 << 16, 16, 400);
  std::vector<Byte> stream = b.Finish();
  std::vector<Byte> props = Props(0x5D, 1 << 16);
  std::mt19937 rng(17);
  int errors = 0;
  for (int round = 0; round < 300; round++)
  {
    std::vector<Byte> damaged = stream;
    // Changes one to three bytes. The XOR value is never 0, so each hit alters its byte, though a
    // second hit on the same place can undo the first.
    for (int flips = 1 + (int)(rng() % 3); flips > 0; flips--)
      damaged[rng() % damaged.size()] ^= (Byte)(1 + rng() % 255);
    CRun code = DecodeByCode(dec, props, damaged, b.data.size());
    CRun read = DecodeByRead(dec, props, damaged, b.data.size(), 1 + rng() % 700);
    CSingleRun single = DecodeBySingleCall(0x5D, damaged, (UInt32)b.data.size());
    SCOPED_TRACE(round);
    EXPECT_EQ(code.result, read.result);
    // The single-call decoder stops at the size without asking whether the
    // stream ends there, so it may accept what the others refuse.
    if (code.result == S_OK)
    {
      EXPECT_EQ(single.result, (unsigned)kLzmaDecodeOk);
      EXPECT_TRUE(read.out == code.out);
      EXPECT_TRUE(single.out == code.out);
    }
    else
    {
      // Read loses the bytes of the call that failed; Code flushes them.
      EXPECT_EQ(code.result, S_FALSE);
      // The outputs nest as prefixes: Read gives the least, Code adds what it flushed, and the
      // single-call buffer is at least as long because the helper leaves it at full size on
      // failure.
      ASSERT_LE(read.out.size(), code.out.size());
      EXPECT_TRUE(std::equal(read.out.begin(), read.out.end(), code.out.begin()));
      ASSERT_LE(code.out.size(), single.out.size());
      EXPECT_TRUE(std::equal(code.out.begin(), code.out.end(), single.out.begin()));
    }
    errors += code.result != S_OK;
  }
  // More than half of the 300 rounds must be refused. Otherwise the damage would hardly reach the
  // error branch above, and the test would pass without checking much.
  EXPECT_GT(errors, 150);
}
