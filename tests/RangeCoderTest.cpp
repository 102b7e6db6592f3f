/*
 * Checks the range coder at the level of single bits, trees and direct bits by encoding into
 * memory and decoding the result, and checks the price estimates beside it. One fixture drives an
 * encoder, the other a decoder, and only the finished bytes pass between them. Each side starts
 * its own models at kProbInit, so they stay in step only if symbols are decoded in the order, and
 * with the models, used for encoding.
 */
#include <gtest/gtest.h>

#include <random>

#include "compress/RangeCoderBit.h"
#include "tests/CoderTestStreams.h"

using namespace NCompress::NRangeCoder;

namespace {

// An encoder bound to a memory sink; Finish returns the coded bytes.
struct CEncoderFixture
{
  CMyComPtr<CTestOutStream> out;
  CEncoder enc;
  CEncoderFixture(): out(new CTestOutStream())
  {
    EXPECT_TRUE(enc.Create(1 << 16));
    enc.SetStream(out);
    enc.Init();
  }
  std::vector<Byte> Finish()
  {
    // The flush has to come first: the encoder holds back bytes that a carry could still change,
    // so out->data is incomplete before it.
    EXPECT_EQ(enc.FinishStream(), S_OK);
    return out->data;
  }
};

// A decoder over the given bytes (a block of bufferSize, refilled from a
// stream that hands over at most chunk bytes per read), decoding through the
// primitives the symbol loop uses, over 16-bit models as the loop keeps them.
struct CDecoderFixture
{
  CMyComPtr<CTestInStream> in;
  CDecoder dec;
  CDecoderFixture(const std::vector<Byte> &bytes, UInt32 bufferSize, UInt32 chunk = 0xFFFFFFFF):
      in(new CTestInStream(bytes, chunk))
  {
    EXPECT_TRUE(dec.Create(bufferSize));
    dec.SetStream(in);
    dec.Init();
  }
  // This and the other three readers advance the one range, code and stream in dec, so calls must
  // follow the order in which the values were encoded.
  UInt32 Bit(UInt16 &prob) { return DecodeBitWith<5>(prob, dec.range, dec.code, dec.stream); }
  template <int numBitLevels>
  UInt32 Tree(UInt16 *models)
    { return BitTreeDecodeWith<5, numBitLevels>(models, dec.range, dec.code, dec.stream); }
  UInt32 ReverseTree(UInt16 *models, int numBitLevels)
    { return ReverseBitTreeDecodeWith<5>(models, numBitLevels, dec.range, dec.code, dec.stream); }
  UInt32 Direct(int numBits) { return DecodeDirectWith(numBits, dec.range, dec.code, dec.stream); }
};

template <size_t n>
void InitModels(UInt16 (&models)[n])
{
  for (UInt16 &m : models)
    m = (UInt16)kProbInit;
}

}

TEST(RangeCoderTest, PriceTableTellingEntries)
{
  // Prices are in 1/64 bit for a probability of j in 512. Powers of two are exact: 128 in 512 is
  // 1/4, two bits, 128. Between them the entries follow a straight line, rounded down: 500 costs
  // 12 * 64 / 256 = 3.
  const struct { UInt32 j, price; } kCases[] = {
    {1, 576}, {2, 512}, {3, 480}, {4, 448}, {8, 384}, {16, 320}, {32, 256}, {64, 192},
    {128, 128}, {255, 64}, {256, 64}, {257, 63}, {384, 32}, {500, 3}, {510, 0}, {511, 0}};
  for (const auto &c : kCases)
    EXPECT_EQ(CPriceTables::ProbPrices[c.j], c.price) << "j=" << c.j;
  EXPECT_EQ(BitPrice(kProbInit, 0), 64u);
  EXPECT_EQ(BitPrice(kProbInit, 1), 64u);
  // The model holds the chance of a 0 out of 2048, so a 1 is priced from the rest, 2048 - 2000 =
  // 48. Both are divided by 4 to index the table.
  EXPECT_EQ(BitPrice(2000, 0), CPriceTables::ProbPrices[2000 >> 2]);
  EXPECT_EQ(BitPrice(2000, 1), CPriceTables::ProbPrices[48 >> 2]);
}

TEST(RangeCoderTest, EmptyStreamIsFiveZeroBytes)
{
  CEncoderFixture f;
  EXPECT_EQ(f.enc.ProcessedSize(), 0u);
  EXPECT_EQ(f.Finish(), std::vector<Byte>(5, 0));
}

TEST(RangeCoderTest, CarryReachesCacheAndPendingBytes)
{
  for (int carry = 0; carry < 2; carry++)
  {
    CEncoderFixture f;
    f.enc.low = 0x12345678;
    f.enc.ShiftByteOut();  // writes the initial 0x00, holds 0x12
    for (int i = 0; i < 3; i++)
    {
      f.enc.low = 0xFF000000;
      f.enc.ShiftByteOut();  // held back: a carry may still reach it
    }
    EXPECT_EQ(f.enc.ProcessedSize(), 4u);
    // Bit 32 of low is the carry: it turns the held 0x12 into 0x13 and the three 0xFF into 0x00.
    // With 0x20000000 there is none, and the held bytes go out unchanged.
    f.enc.low = carry ? 0x100000000ull : 0x20000000;
    f.enc.ShiftByteOut();
    std::vector<Byte> bytes = f.Finish();
    ASSERT_GE(bytes.size(), 5u);
    std::vector<Byte> head(bytes.begin(), bytes.begin() + 5);
    if (carry)
      EXPECT_EQ(head, (std::vector<Byte>{0x00, 0x13, 0x00, 0x00, 0x00}));
    else
      EXPECT_EQ(head, (std::vector<Byte>{0x00, 0x12, 0xFF, 0xFF, 0xFF}));
  }
}

TEST(RangeCoderTest, ModelsSaturateAndStayCodable)
{
  CEncoderFixture f;
  CBitEncoder<5> zeros, ones;
  zeros.Init();
  ones.Init();
  for (int i = 0; i < 200; i++)
  {
    zeros.Encode(&f.enc, 0);
    ones.Encode(&f.enc, 1);
  }
  // Each update moves the model by 1/32 of the remaining distance and stops once that is below 32:
  // 2048 - 2017 = 31, and 31 >> 5 = 0. So neither symbol ever becomes impossible to code.
  EXPECT_EQ(zeros.prob, 2017u);
  EXPECT_EQ(ones.prob, 31u);
  zeros.Encode(&f.enc, 1);
  ones.Encode(&f.enc, 0);
  std::vector<Byte> bytes = f.Finish();
  EXPECT_EQ(bytes[0], 0);

  CDecoderFixture d(bytes, 1 << 16);
  UInt16 dz = (UInt16)kProbInit, d1 = (UInt16)kProbInit;
  for (int i = 0; i < 200; i++)
  {
    ASSERT_EQ(d.Bit(dz), 0u);
    ASSERT_EQ(d.Bit(d1), 1u);
  }
  // The decoder's models adapt exactly as the encoder's did.
  EXPECT_EQ(dz, 2017u);
  EXPECT_EQ(d1, 31u);
  EXPECT_EQ(d.Bit(dz), 1u);
  EXPECT_EQ(d.Bit(d1), 0u);
  EXPECT_FALSE(d.dec.stream.Finished());
}

// Random bits, normal and reverse trees and direct bits, in a random mix,
// come back unchanged; the prices of the trees equal the sum of their bits.
TEST(RangeCoderTest, RandomMixRoundTrips)
{
  enum { kBit, kTree6, kTree8, kReverse, kDirect };
  struct COp { int kind; UInt32 value; int bits; int model; };
  std::mt19937 rng(1234);
  std::vector<COp> ops;
  for (int i = 0; i < 20000; i++)
  {
    COp op;
    op.kind = (int)(rng() % 5);
    op.model = (int)(rng() % 4);
    // Reverse trees get 0 to 4 bits to fit their 16 models, direct runs 1 to 26. The other kinds
    // have a fixed width and leave this at 0.
    op.bits = op.kind == kDirect ? 1 + (int)(rng() % 26) : op.kind == kReverse ? (int)(rng() % 5) : 0;
    // Skewed values so that the models adapt far from one half.
    UInt32 r = rng();
    switch (op.kind)
    {
      // Four times in five the bit equals the low bit of the model number, which pulls models 0
      // and 2 towards 0 and models 1 and 3 towards 1.
      case kBit: op.value = (r % 10) < 8 ? (UInt32)op.model & 1 : 1 - ((UInt32)op.model & 1); break;
      case kTree6: op.value = r % 64 < 40 ? 5 : r % 64; break;
      case kTree8: op.value = r & 0xFF; break;
      case kReverse: op.value = r & ((1u << op.bits) - 1); break;
      default: op.value = r & (UInt32)((1ull << op.bits) - 1); break;
    }
    ops.push_back(op);
  }

  CEncoderFixture f;
  CBitEncoder<5> bits[4];
  CBitTreeEncoder<5, 6> tree6[4];
  CBitTreeEncoder<5, 8> tree8[4];
  CBitEncoder<5> reverse[4][16];
  for (int m = 0; m < 4; m++)
  {
    bits[m].Init();
    tree6[m].Init();
    tree8[m].Init();
    for (auto &r : reverse[m])
      r.Init();
  }
  for (const COp &op : ops)
  {
    switch (op.kind)
    {
      case kBit: bits[op.model].Encode(&f.enc, op.value); break;
      case kTree6:
      {
        // Walks the tree from the top bit: value 5 is 000101 and visits models 1, 2, 4, 8, 17 and
        // 34. The price must be compared before Encode, which adapts those models.
        UInt32 sum = 0, m = 1;
        for (int i = 5; i >= 0; i--)
        {
          UInt32 b = (op.value >> i) & 1;
          sum += tree6[op.model].models[m].GetPrice(b);
          m = (m << 1) | b;
        }
        ASSERT_EQ(tree6[op.model].GetPrice(op.value), sum);
        tree6[op.model].Encode(&f.enc, op.value);
        break;
      }
      case kTree8: tree8[op.model].Encode(&f.enc, op.value); break;
      case kReverse:
      {
        // The same walk from the lowest bit: value 6 in 3 bits reads 0, 1, 1 and visits models 1,
        // 2 and 5.
        UInt32 sum = 0, m = 1, s = op.value;
        for (int i = 0; i < op.bits; i++, s >>= 1)
        {
          sum += reverse[op.model][m].GetPrice(s & 1);
          m = (m << 1) | (s & 1);
        }
        ASSERT_EQ(ReverseBitTreeGetPrice(reverse[op.model], (UInt32)op.bits, op.value), sum);
        ReverseBitTreeEncode(reverse[op.model], &f.enc, op.bits, op.value);
        break;
      }
      default: f.enc.EncodeDirect(op.value, op.bits); break;
    }
  }
  std::vector<Byte> bytes = f.Finish();
  EXPECT_EQ(bytes[0], 0);
  EXPECT_LE(f.enc.ProcessedSize(), bytes.size());

  // The coded data is larger than this block, so decoding also crosses refills.
  CDecoderFixture d(bytes, 4096, 1000);
  UInt16 dbits[4];
  UInt16 dtree6[4][1 << 6];
  UInt16 dtree8[4][1 << 8];
  UInt16 dreverse[4][16];
  InitModels(dbits);
  for (int m = 0; m < 4; m++)
  {
    InitModels(dtree6[m]);
    InitModels(dtree8[m]);
    InitModels(dreverse[m]);
  }
  for (size_t i = 0; i < ops.size(); i++)
  {
    const COp &op = ops[i];
    UInt32 got;
    switch (op.kind)
    {
      case kBit: got = d.Bit(dbits[op.model]); break;
      case kTree6: got = d.Tree<6>(dtree6[op.model]); break;
      case kTree8: got = d.Tree<8>(dtree8[op.model]); break;
      case kReverse: got = d.ReverseTree(dreverse[op.model], op.bits); break;
      default: got = d.Direct(op.bits); break;
    }
    ASSERT_EQ(got, op.value) << "op " << i;
  }
  EXPECT_FALSE(d.dec.stream.Finished());
  EXPECT_LE(d.dec.GetProcessedSize(), bytes.size());
  EXPECT_EQ(ReverseBitTreeGetPrice(reverse[0], 0, 0), 0u);
}

TEST(RangeCoderTest, ShortInputDecodesOnFFBytes)
{
  CDecoderFixture d({0, 0x30}, 4);
  // Setting up the decoder has already asked for more than the two bytes there are; bytes supplied
  // after the end are not counted as processed.
  EXPECT_TRUE(d.dec.stream.Finished());
  EXPECT_EQ(d.dec.GetProcessedSize(), 2u);
  d.Direct(26);
  EXPECT_EQ(d.dec.GetProcessedSize(), 2u);
}
