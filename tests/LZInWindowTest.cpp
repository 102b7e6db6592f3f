/*
 * Drives the sliding input window over streams that hand out their data in chunks of chosen size,
 * and compares what the window shows with the original input. The order of calls is Create for the
 * block, Init for the first fill, then one Advance per byte, with the HRESULT checked at each
 * step. A derived window counts the hooks around block moves, and a fixed generator supplies
 * repeatable data. The block is kept tiny so that long inputs force it to move many times.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "compress/lz/LZInWindow.h"
#include "tests/ChunkedInStream.h"

namespace {

// Counts both hooks separately, so that a test can check that they are called in pairs.
class CCountingWindow: public CLZInWindow
{
public:
  int NumMoves = 0;
  int NumBefore = 0;
  void BeforeMoveBlock() override { NumBefore++; }
  void AfterMoveBlock() override { NumMoves++; }
};

std::vector<Byte> MakeInput(size_t size)
{
  // A short alphabet, so that GetMatchLen meets real matches of all lengths.
  std::vector<Byte> data(size);
  // The fixed seed gives the same bytes on every run. The generator relies on UInt32 wrapping, and
  // the shift by 16 skips its low bits, which repeat after short periods.
  UInt32 x = 12345;
  for (size_t i = 0; i < size; i++)
  {
    x = x * 1103515245 + 12345;
    data[i] = (Byte)('a' + ((x >> 16) % 3));
  }
  return data;
}

// Together they make a block of 64 + 32 + 40 = 136 bytes.
const UInt32 kBehind = 64, kAhead = 32, kSpare = 40;

}

TEST(LZInWindow, EmptyInputEndsAtInit)
{
  std::vector<Byte> empty;
  CChunkedInStream stream(empty);
  CCountingWindow w;
  ASSERT_TRUE(w.Create(kBehind, kAhead, kSpare));
  ASSERT_EQ(w.Init(&stream), S_OK);
  // The end of an empty input is success, not an error: Init itself notices it and leaves nothing
  // to refill.
  EXPECT_TRUE(w.inputEnded);
  EXPECT_EQ(w.GetNumAvailableBytes(), 0u);
  EXPECT_EQ(w.refillPos, 0u);
}

// Walks whole inputs through the window with streams of several chunk sizes
// and checks, at every position, the bytes behind and ahead, the lookahead
// guarantee and GetMatchLen against a direct comparison of the input.
TEST(LZInWindow, WalkKeepsHistoryAndLookahead)
{
  // The sizes lie around the lookahead: 31 bytes end within the first fill, 32 fill the lookahead
  // exactly. The last chunk size lets one read deliver all that is asked for.
  const size_t sizes[] = { 1, 5, kAhead - 1, kAhead, 300, 20000 };
  const UInt32 chunks[] = { 1, 7, 0xFFFFFFFF };
  for (size_t size: sizes)
    for (UInt32 chunk: chunks)
    {
      SCOPED_TRACE(testing::Message() << "size " << size << " chunk " << chunk);
      std::vector<Byte> data = MakeInput(size);
      CChunkedInStream stream(data, chunk);
      CCountingWindow w;
      ASSERT_TRUE(w.Create(kBehind, kAhead, kSpare));
      ASSERT_EQ(w.Init(&stream), S_OK);
      if (size < kAhead)
      {
        // Everything arrives at Init, so the block never has to move.
        EXPECT_TRUE(w.inputEnded);
        EXPECT_EQ(w.refillPos, w.fillPos);
      }
      for (size_t pos = 0; pos < size; pos++)
      {
        ASSERT_EQ(w.curPos, pos);
        UInt32 avail = w.GetNumAvailableBytes();
        // At least 32 bytes are visible until fewer remain. For size 300 at position 280 both
        // bounds are 20, so the count must be exact there.
        ASSERT_GE(avail, std::min<size_t>(kAhead, size - pos));
        ASSERT_LE(avail, size - pos);
        ASSERT_EQ(*w.GetPointerToCurrentPos(), data[pos]);
        // Near the start there is less history than kBehind. The loop includes back itself, so
        // from position 64 on the byte 64 places behind must still be readable.
        UInt32 back = (UInt32)std::min<size_t>(kBehind, pos);
        for (UInt32 k = 0; k <= back; k++)
          ASSERT_EQ(w.GetIndexByte(-(Int32)k), data[pos - k]) << k;
        UInt32 ahead = std::min<UInt32>(avail, kAhead);
        ASSERT_EQ(w.GetIndexByte((Int32)ahead - 1), data[pos + ahead - 1]);
        // d is the distance minus one: 0 compares with the byte just before. Staying below back
        // keeps pos - d - 1 from going under 0.
        for (UInt32 d = 0; d < back; d += 3)
        {
          UInt32 expected = 0;
          while (expected < ahead && data[pos + expected] == data[pos + expected - d - 1])
            expected++;
          ASSERT_EQ(w.GetMatchLen(0, d, ahead), expected) << d;
        }
        ASSERT_EQ(w.Advance(), S_OK);
      }
      EXPECT_TRUE(w.inputEnded);
      EXPECT_EQ(w.GetNumAvailableBytes(), 0u);
      EXPECT_EQ(w.NumBefore, w.NumMoves);
      if (size >= 20000)
      {
        // With 64 bytes of history kept, a 136-byte block has room for at most 72 new bytes per
        // move, so 20000 bytes take more than 270 moves.
        EXPECT_GT(w.NumMoves, 100);
      }
    }
}

TEST(LZInWindow, OneBytePerReadFillsTheLookahead)
{
  std::vector<Byte> data = MakeInput(1000);
  CChunkedInStream stream(data, 1);
  CCountingWindow w;
  ASSERT_TRUE(w.Create(kBehind, kAhead, kSpare));
  ASSERT_EQ(w.Init(&stream), S_OK);
  // Init keeps reading until the lookahead is full and then stops: 32 one-byte reads give 32
  // bytes, and the end of the input has not been met.
  EXPECT_EQ(w.GetNumAvailableBytes(), kAhead);
  EXPECT_EQ(stream.NumCalls, kAhead);
  EXPECT_FALSE(w.inputEnded);
}

TEST(LZInWindow, MatchLenStopsAtEndOfInputAndAtLimit)
{
  std::vector<Byte> data = { 'x', 'a', 'b', 'a', 'b', 'a', 'b', 'a' };
  CChunkedInStream stream(data);
  CCountingWindow w;
  ASSERT_TRUE(w.Create(kBehind, kAhead, kSpare));
  ASSERT_EQ(w.Init(&stream), S_OK);
  // Three steps lead to index 3, where the five bytes "ababa" remain.
  ASSERT_EQ(w.Advance(), S_OK);
  ASSERT_EQ(w.Advance(), S_OK);
  ASSERT_EQ(w.Advance(), S_OK);
  // At "ababa" with "ab" two bytes back: five bytes match, whatever the limit.
  EXPECT_EQ(w.GetMatchLen(0, 1, 100), 5u);
  EXPECT_EQ(w.GetMatchLen(0, 1, 3), 3u);
  EXPECT_EQ(w.GetMatchLen(0, 1, 0), 0u);
  // Offset 1 starts at index 4 and compares "baba" with the bytes from index 2, so four match
  // before the input ends. The next check compares 'a' with the 'b' just before it and finds no
  // match.
  EXPECT_EQ(w.GetMatchLen(1, 1, 100), 4u);
  EXPECT_EQ(w.GetMatchLen(0, 0, 100), 0u);
}

TEST(LZInWindow, ReadErrorPassesThrough)
{
  std::vector<Byte> data = MakeInput(1000);
  {
    // This stream fails on the first fill, so Init returns the error. The one below gets through
    // Init and fails later, so the error has to come out of Advance.
    CChunkedInStream stream(data, 10, 0);
    CCountingWindow w;
    ASSERT_TRUE(w.Create(kBehind, kAhead, kSpare));
    EXPECT_EQ(w.Init(&stream), E_FAIL);
  }
  {
    CChunkedInStream stream(data, 0xFFFFFFFF, 500);
    CCountingWindow w;
    ASSERT_TRUE(w.Create(kBehind, kAhead, kSpare));
    ASSERT_EQ(w.Init(&stream), S_OK);
    HRESULT res = S_OK;
    for (int i = 0; i < 1000 && res == S_OK; i++)
      res = w.Advance();
    EXPECT_EQ(res, E_FAIL);
  }
}

TEST(LZInWindow, CreateReusesABlockOfTheSameSize)
{
  CCountingWindow w;
  ASSERT_TRUE(w.Create(kBehind, kAhead, kSpare));
  Byte *block = w.blockStart;
  // 65 + 32 + 39 is again 136, so the block stays where it is although its division changed.
  ASSERT_TRUE(w.Create(kBehind + 1, kAhead, kSpare - 1));
  EXPECT_EQ(w.blockStart, block);
  // One byte more makes 137, and the length must follow. The move threshold then lies at 137 - 32
  // = 105 bytes from the block start.
  ASSERT_TRUE(w.Create(kBehind, kAhead, kSpare + 1));
  EXPECT_EQ(w.blockLength, kBehind + kAhead + kSpare + 1);
  EXPECT_EQ(w.moveThreshold, w.blockStart + w.blockLength - kAhead);
}
