#include "buffer/BranchX86.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace {

struct CX86State
{
  UInt32 mask = 0;
  UInt32 pos = kX86InitialPrevPos;
};

UInt32 Convert(std::vector<Byte> &buf, UInt32 start, CX86State &state, bool encoding)
{
  return x86_Convert(buf.data(), (UInt32)buf.size(), start, &state.mask, &state.pos, encoding ? 1 : 0);
}

// Bytes dense in opcodes and in the 00/FF operand tops, so that every rule of
// the mask gets exercised, mixed with ordinary noise.
std::vector<Byte> BranchyData(std::mt19937 &rng, size_t size)
{
  static const Byte kPool[] = { 0xE8, 0xE9, 0x00, 0xFF };
  std::vector<Byte> v(size);
  for (Byte &b : v)
  {
    UInt32 r = rng();
    b = (r & 3) != 0 ? kPool[(r >> 2) & 3] : (Byte)(r >> 8);
  }
  return v;
}

// A state the converter can really be in: the one left by converting some
// random bytes that end right before `start`.
CX86State ReachedState(std::mt19937 &rng, UInt32 start)
{
  CX86State state;
  UInt32 len = 5 + rng() % 12;
  std::vector<Byte> prefix = BranchyData(rng, len);
  state.pos = start - len - 5;
  Convert(prefix, start - len, state, true);
  return state;
}

struct CVector
{
  std::vector<Byte> plain;
  std::vector<Byte> encoded;
  UInt32 result;
};

TEST(BranchX86, KnownVectors)
{
  const CVector kVectors[] = {
    { { 0xE8, 0, 0, 0, 0 }, { 0xE8, 5, 0, 0, 0 }, 5 },
    { { 0xE9, 0xFB, 0xFF, 0xFF, 0xFF }, { 0xE9, 0, 0, 0, 0 }, 5 },
    // Top operand byte 0x78: not a branch, scanning goes on at the next byte.
    { { 0xE8, 0x12, 0x34, 0x56, 0x78 }, { 0xE8, 0x12, 0x34, 0x56, 0x78 }, 1 },
    { { 0xE8, 0, 0, 0, 0, 0x90 }, { 0xE8, 5, 0, 0, 0, 0x90 }, 5 },
    // Opcode within the last four bytes is never examined.
    { { 0x90, 0x90, 0xE8, 0, 0, 0 }, { 0x90, 0x90, 0xE8, 0, 0, 0 }, 2 },
    { { 0xE8, 0, 0, 0 }, { 0xE8, 0, 0, 0 }, 0 },
    // An unconverted E8 one byte back (its top 0x12 is not 00/FF) makes the
    // second one keep its own operand byte 2 stable: 0x120000 + 6.
    { { 0xE8, 0xE8, 0, 0, 0x12, 0, 0x90, 0x90, 0x90 },
      { 0xE8, 0xE8, 6, 0, 0x12, 0, 0x90, 0x90, 0x90 }, 6 },
    // Two unconverted opcodes one and two bytes back forbid the third.
    { { 0xE8, 0xE8, 0xE8, 0, 0x12, 0x34, 0, 0, 0, 0 },
      { 0xE8, 0xE8, 0xE8, 0, 0x12, 0x34, 0, 0, 0, 0 }, 6 },
    // The second E8 lies inside the first one's operand and is skipped.
    { { 0xE8, 0xE8, 0, 0, 0, 0, 0, 0, 0, 0 }, { 0xE8, 0xED, 0, 0, 0, 0, 0, 0, 0, 0 }, 6 },
    // An unconverted opcode more than 5 bytes back no longer counts.
    { { 0xE8, 1, 2, 3, 4, 0x90, 0x90, 0xE8, 0, 0, 0, 0 },
      { 0xE8, 1, 2, 3, 4, 0x90, 0x90, 0xE8, 12, 0, 0, 0 }, 12 },
  };
  for (const CVector &v : kVectors)
  {
    std::vector<Byte> buf = v.plain;
    CX86State state;
    EXPECT_EQ(v.result, Convert(buf, 0, state, true));
    EXPECT_EQ(v.encoded, buf);
    CX86State back;
    EXPECT_EQ(v.result, Convert(buf, 0, back, false));
    EXPECT_EQ(v.plain, buf);
  }
}

TEST(BranchX86, ShortBufferLeavesStateAlone)
{
  std::vector<Byte> buf = { 0xE8, 0, 0, 0 };
  CX86State state;
  state.mask = 0x12;
  state.pos = 77;
  EXPECT_EQ(0u, Convert(buf, 1000, state, true));
  EXPECT_EQ(0x12u, state.mask);
  EXPECT_EQ(77u, state.pos);
}

TEST(BranchX86, ResultLeavesAtMostFourBytes)
{
  std::mt19937 rng(11);
  for (int round = 0; round < 300; round++)
  {
    UInt32 size = 5 + rng() % 40;
    std::vector<Byte> buf = BranchyData(rng, size);
    CX86State state;
    UInt32 r = Convert(buf, rng(), state, (round & 1) != 0);
    EXPECT_LE(size - 4, r);
    EXPECT_LE(r, size);
  }
}

TEST(BranchX86, DecodingUndoesEncodingFromAnyPositionAndState)
{
  std::mt19937 rng(1234);
  for (int round = 0; round < 400; round++)
  {
    UInt32 start = rng();
    std::vector<Byte> original = BranchyData(rng, rng() % 300);
    CX86State state = ReachedState(rng, start);
    CX86State decodeState = state;
    std::vector<Byte> buf = original;
    UInt32 encoded = Convert(buf, start, state, true);
    UInt32 decoded = Convert(buf, start, decodeState, false);
    ASSERT_EQ(encoded, decoded);
    ASSERT_EQ(state.mask, decodeState.mask);
    ASSERT_EQ(state.pos, decodeState.pos);
    ASSERT_EQ(original, buf) << "round " << round;
  }
}

// Converts a stream in pieces the way a streaming caller does: the unexamined
// tail of one call is presented again at the head of the next.
void ConvertPiecewise(std::vector<Byte> &buf, UInt32 start, std::mt19937 &rng, bool encoding)
{
  CX86State state;
  state.pos = start - 5;
  UInt32 done = 0;
  while (buf.size() - done >= 5)
  {
    UInt32 piece = std::min<UInt32>((UInt32)buf.size() - done, 1 + rng() % 64);
    done += x86_Convert(buf.data() + done, piece, start + done, &state.mask, &state.pos, encoding);
  }
  x86_Convert(buf.data() + done, (UInt32)buf.size() - done, start + done, &state.mask, &state.pos, encoding);
}

TEST(BranchX86, PiecewiseMatchesWholeBufferAndInverts)
{
  std::mt19937 rng(99);
  for (int round = 0; round < 20; round++)
  {
    UInt32 start = (round & 1) ? rng() : 0;
    std::vector<Byte> original = BranchyData(rng, 4000 + rng() % 100);
    std::vector<Byte> whole = original;
    CX86State state;
    state.pos = start - 5;
    UInt32 r = Convert(whole, start, state, true);

    std::vector<Byte> pieces = original;
    ConvertPiecewise(pieces, start, rng, true);
    ASSERT_TRUE(std::equal(whole.begin(), whole.begin() + r, pieces.begin()));

    ConvertPiecewise(pieces, start, rng, false);
    ASSERT_EQ(original, pieces);
  }
}

}
