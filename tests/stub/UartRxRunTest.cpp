// Runs the built stub on the emulated board and watches the bus.

#include "EmulatedBoard.h"
#include "StubCode.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>

namespace {

const uint32_t kRamDest = 0x8000;

// Generous for any sane loop: a few instructions per status poll and per
// byte, plus a long stretch of idle polling once everything has arrived.
uint64_t Budget(const std::vector<CIncoming> &words)
{
  uint64_t count = 100 + 20000;
  for (const CIncoming &w : words)
    count += 8 * ((uint64_t)w.Gap + 2);
  return count;
}

std::vector<CIncoming> RandomWords(std::mt19937 &rng, size_t n, unsigned maxGap)
{
  std::vector<CIncoming> words(n);
  for (CIncoming &w : words)
  {
    w.Word = rng() & 0xFF;
    // A third of the bytes come back to back, the rest after a random pause.
    w.Gap = rng() % 3 == 0 ? 0 : rng() % (maxGap + 1);
  }
  return words;
}

bool IsUartRead(const CBusAccess &a, uint32_t offset)
{
  return a.Kind == CBusAccess::kUartRead && a.Address == kUartBase + offset && a.Size == 4;
}

// Parameter: the address the stub's bytes are loaded at.
class UartRx : public ::testing::TestWithParam<uint32_t>
{
protected:
  // Runs the stub until it has had time to take every word and then idle.
  std::unique_ptr<CEmulatedBoard> Receive(const std::vector<CIncoming> &words, uint32_t seed)
  {
    std::vector<uint8_t> code = StubCode();
    EXPECT_EQ(code.size(), kCodeSize);
    auto board = std::make_unique<CEmulatedBoard>(GetParam(), code, seed);
    EXPECT_EQ(board->SetupError(), nullptr) << board->SetupError();
    if (board->SetupError())
      return board;
    board->Send(words);
    EXPECT_EQ(board->Run(Budget(words)), UC_ERR_OK) << "stopped at pc " << std::hex << board->Pc();
    EXPECT_EQ(board->Pending(), 0u);
    return board;
  }

  // After configuring, the stub only polls the status, reads data words and
  // stores bytes; the i-th byte store goes to kRamDest + i and follows a data
  // read.  Returns the stored bytes in order.
  static std::vector<uint8_t> StoredBytes(const std::vector<CBusAccess> &log)
  {
    std::vector<uint8_t> stored;
    for (size_t i = 2; i < log.size(); i++)
    {
      const CBusAccess &a = log[i];
      if (a.Kind == CBusAccess::kRamWrite)
      {
        EXPECT_EQ(a.Size, 1u) << "access " << i;
        EXPECT_EQ(a.Address, kRamDest + stored.size()) << "access " << i;
        EXPECT_TRUE(IsUartRead(log[i - 1], kUartData)) << "access " << i;
        stored.push_back((uint8_t)a.Value);
      }
      else
        EXPECT_TRUE(IsUartRead(a, kUartLineStatus) || IsUartRead(a, kUartData))
            << "access " << i << " kind " << a.Kind << " at " << std::hex << a.Address;
    }
    return stored;
  }

  // Memory may differ from its initial state only in kRamDest ..
  // kRamDest + expected.size() - 1, and there it holds `expected`.  (A byte
  // equal to the one it overwrote leaves no trace here; the store log has
  // already shown that it was written.)
  static void ExpectOnlyImageChanged(const CEmulatedBoard &board, const std::vector<uint8_t> &expected)
  {
    for (const std::pair<uint32_t, uint8_t> &c : board.ChangedBytes())
    {
      uint32_t index = c.first - kRamDest;
      if (c.first < kRamDest || index >= expected.size())
        ADD_FAILURE() << "changed byte at " << std::hex << c.first;
      else
        EXPECT_EQ(c.second, expected[index]) << "byte " << index;
    }
  }
};

TEST_P(UartRx, SetsDivisorThenLineFormatBeforeAnythingElse)
{
  std::mt19937 rng(1);
  auto board = Receive(RandomWords(rng, 20, 10), 1);
  const std::vector<CBusAccess> &log = board->Log();
  ASSERT_GE(log.size(), 3u);
  EXPECT_EQ(log[0].Kind, CBusAccess::kUartWrite);
  EXPECT_EQ(log[0].Address, kUartBase + kUartDivisor);
  EXPECT_EQ(log[0].Size, 4u);
  EXPECT_EQ(log[0].Value, 217u);
  EXPECT_EQ(log[1].Kind, CBusAccess::kUartWrite);
  EXPECT_EQ(log[1].Address, kUartBase + kUartLineControl);
  EXPECT_EQ(log[1].Size, 4u);
  EXPECT_EQ(log[1].Value, 3u);
  // Nothing else is ever written to the UART, and FIFO control and interrupt
  // enable are not even read.
  for (size_t i = 2; i < log.size(); i++)
  {
    EXPECT_NE(log[i].Kind, CBusAccess::kUartWrite) << "access " << i;
    EXPECT_NE(log[i].Address, kUartBase + kUartInterruptEnable) << "access " << i;
    EXPECT_NE(log[i].Address, kUartBase + kUartFifoControl) << "access " << i;
  }
}

TEST_P(UartRx, StoresBytesInArrivalOrderAndChangesNothingElse)
{
  std::mt19937 rng(2);
  std::vector<CIncoming> words = RandomWords(rng, 700, 40);
  auto board = Receive(words, 2);

  std::vector<uint8_t> sent;
  for (const CIncoming &w : words)
    sent.push_back((uint8_t)w.Word);
  EXPECT_EQ(StoredBytes(board->Log()), sent);
  ExpectOnlyImageChanged(*board, sent);

  // Every one of the 17 words is live code.
  EXPECT_EQ(board->Executed().size(), kCodeSize / 4);
  for (uint32_t pc : board->Executed())
    EXPECT_LT(pc - GetParam(), kCodeSize) << std::hex << pc;
}

// The data register's upper bits may hold anything (line flags, FIFO
// counts); only the byte itself reaches RAM, and its neighbours stay intact.
TEST_P(UartRx, StoresOnlyTheLowByteOfTheDataWord)
{
  const std::vector<CIncoming> words = {
    { 0xFFFFFF00, 0 }, { 0x12345678, 3 }, { 0x800000A5, 0 }, { 0x000001FF, 1 }, { 0xDEADBE3C, 0 },
  };
  auto board = Receive(words, 3);
  const std::vector<uint8_t> expected = { 0x00, 0x78, 0xA5, 0xFF, 0x3C };
  EXPECT_EQ(StoredBytes(board->Log()), expected);
  ExpectOnlyImageChanged(*board, expected);
}

TEST_P(UartRx, PollsForeverAndWritesNothingWhenNoByteArrives)
{
  auto board = Receive({}, 4);
  const std::vector<CBusAccess> &log = board->Log();
  ASSERT_GE(log.size(), 2u);
  for (size_t i = 2; i < log.size(); i++)
    EXPECT_TRUE(IsUartRead(log[i], kUartLineStatus)) << "access " << i;
  // Thousands of status reads in the budget: the stub is still spinning, not
  // stalled or gone elsewhere.
  EXPECT_GT(log.size(), 1000u);
  EXPECT_LT(board->Pc() - GetParam(), kCodeSize);
  ExpectOnlyImageChanged(*board, {});
}

// At its link address, and at an unrelated, not page-aligned address where
// nothing is mapped at the link address, so any absolute reference to the
// image itself would fault.
INSTANTIATE_TEST_SUITE_P(LoadAddress, UartRx, ::testing::Values(kLinkAddress, 0x00204A40u),
                         [](const ::testing::TestParamInfo<uint32_t> &info)
                         {
                           char name[16];
                           snprintf(name, sizeof(name), "At%08X", info.param);
                           return std::string(name);
                         });

}
