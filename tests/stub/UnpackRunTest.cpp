// The restore program on the emulated ARMv4T board: the decoder called on
// its own on a subset of the host's streams, with every access checked; and
// the whole loop, from the bytes on the serial line through uartrx and
// unpack to the entered image.

#include "PackedStreams.h"
#include "UnpackProgram.h"
#include "unpack.h"

#include <gtest/gtest.h>

#include <random>

namespace {

const uint32_t kStackBudget = 512;

uint32_t WorkFor(const CBytes &file)
{
  return BREVAR_UNPACK_WORK_SIZE(file[0] % 9 + file[0] / 9 % 5);
}

void ExpectClean(const CBoardResult &r, const std::string &what)
{
  EXPECT_EQ(r.error, UC_ERR_OK) << what << ": " << uc_strerror(r.error);
  for (const std::string &f : r.faults)
    ADD_FAILURE() << what << ": " << f;
  EXPECT_LE(r.stackDepth, kStackBudget) << what;
}

TEST(UnpackOnBoard, RestoresTheStreamsWithinItsBounds)
{
  for (const char *name : { "lc0-lp0-pb0", "lc1-lp1-pb1-eos", "lc4-lp4-pb4", "lc7-lp2-pb4-eos",
                            "empty", "empty-eos", "one-byte", "dictionary-1", "dictionary-2-eos",
                            "bt4-fast", "pat2r", "hc4", "random", "runs-fb255-eos" })
  {
    const CPackedCase &c = PackedCase(name);
    CBoardResult r = UnpackOnBoard(c.file, (uint32_t)c.data.size(), WorkFor(c.file), false);
    ExpectClean(r, name);
    EXPECT_EQ(r.code, kUnpackOk) << name;
    EXPECT_EQ(r.outSize, c.data.size()) << name;
    EXPECT_TRUE(r.out == c.data) << name;
  }
}

// The host build is held against brevar d on many more damaged streams; here
// the board build must give the same result as the host build.
TEST(UnpackOnBoard, DamagedStreamsGiveTheHostBuildsResult)
{
  std::mt19937 rng(28);
  for (const char *name : { "lc1-lp1-pb1-eos", "lc0-lp0-pb0", "dictionary-1" })
  {
    const CPackedCase &c = PackedCase(name);
    std::vector<CBytes> damaged;
    for (size_t n : { (size_t)5, (size_t)13, (size_t)16, c.file.size() / 2, c.file.size() - 1 })
      damaged.emplace_back(c.file.begin(), c.file.begin() + (ptrdiff_t)n);
    for (int i = 0; i < 6; i++)
    {
      CBytes f = c.file;
      f[14 + rng() % (f.size() - 14)] ^= (uint8_t)(1u << (rng() % 8));
      damaged.push_back(f);
    }
    CBytes lying = c.file;
    SetStoredSize(lying, c.data.size() - 1);
    damaged.push_back(lying);
    for (size_t i = 0; i < damaged.size(); i++)
    {
      const CBytes &f = damaged[i];
      const uint32_t capacity = (uint32_t)c.data.size() + 64;
      const uint32_t work = f.size() < 13 ? 64 : WorkFor(f);
      CBytes out(capacity), file = f;
      std::vector<uint16_t> models(work / 2);
      uint32_t hostSize = 0;
      int32_t host = brevar_unpack(file.data(), (uint32_t)file.size(), out.data(), capacity,
                                   models.data(), work, &hostSize);
      const std::string what = std::string(name) + " damaged copy " + std::to_string(i);
      CBoardResult r = UnpackOnBoard(f, capacity, work, false);
      ExpectClean(r, what);
      EXPECT_EQ(r.code, host) << what;
      EXPECT_EQ(r.outSize, hostSize) << what;
      EXPECT_TRUE(r.out == CBytes(out.begin(), out.begin() + hostSize)) << what;
    }
  }
}

TEST(UnpackOnBoard, SettingsBeyondTheWorkAreaAreRefused)
{
  const CPackedCase &c = PackedCase("lc8-lp4-pb4-eos");
  CBoardResult r = UnpackOnBoard(c.file, (uint32_t)c.data.size(), kWorkSpan, false);
  ExpectClean(r, c.name);
  EXPECT_EQ(r.code, kUnpackWorkTooSmall);
  EXPECT_EQ(r.outSize, 0u);
}

// The loop as the README tells it: the file goes through the modelled UART
// into uartrx, then unpack starts at its load address.
class UnpackLoop : public ::testing::Test
{
protected:
  struct CLoopResult
  {
    uint32_t status;
    uint32_t signature;
    uint32_t length;
    bool entered;
    std::vector<std::string> faults;
  };

  static CLoopResult SendAndRestore(const CBytes &file)
  {
    CLoopResult r{};
    CUnpackBoard board(7);
    EXPECT_EQ(board.SetupError(), nullptr) << board.SetupError();
    const CBytes image = ReadBinary(UNPACK_BIN);
    board.Write(kUartRxAddress, ReadBinary(UARTRX_BIN));
    board.Write(kUnpackAddress, image);
    board.Send(file);
    board.Allow({ kFileStart, kFileSpan, true });
    board.Run(kUartRxAddress, 0xFFFFFFF0, 100 + 16 * (uint64_t)file.size());
    EXPECT_EQ(board.Pending(), 0u) << "uartrx did not take every byte";

    // From here on: the image's literals, the work area, 512 bytes of stack,
    // the status word and the two words the payload writes.
    board.Allow({ kWorkArea, kWorkSpan, true });
    board.Allow({ kUnpackAddress, (uint32_t)image.size(), false });
    board.Allow({ kStatusWord, 12, true });
    board.SetDestination(kDestination, kDestinationSpan);
    board.SetStack(kStackTop - kStackBudget, kStackTop);
    board.WatchEntry(kDestination, kDestination + 0x1000);
    board.Run(kUnpackAddress, 0xFFFFFFF0, 50000000);
    r.status = board.Read32(kStatusWord);
    r.signature = board.Read32(kStatusWord + 4);
    r.length = board.Read32(kStatusWord + 8);
    r.entered = board.Entered();
    r.faults = board.Faults();
    return r;
  }
};

TEST_F(UnpackLoop, RestoresTheImageSentThroughUartRxAndEntersIt)
{
  const CBytes payload = ReadBinary(PAYLOAD_BIN);
  ASSERT_GT(payload.size(), 1000u);
  for (const char *switches : { "", "-eos -lc0 -lp2 -pb0" })
  {
    CBytes file = Pack(payload, switches);
    EXPECT_LT(file.size(), payload.size() / 2) << switches;
    CLoopResult r = SendAndRestore(file);
    for (const std::string &f : r.faults)
      ADD_FAILURE() << switches << ": " << f;
    EXPECT_EQ(r.status, 0u) << switches;
    EXPECT_TRUE(r.entered) << switches;
    EXPECT_EQ(r.signature, 0x5AFEB007u) << switches;
    EXPECT_EQ(r.length, payload.size()) << switches;
  }
}

TEST_F(UnpackLoop, ADamagedFileLeavesItsCodeAndIsNeverEntered)
{
  const CBytes payload = ReadBinary(PAYLOAD_BIN);
  const CBytes file = Pack(payload, "");
  CBytes cut(file.begin(), file.begin() + (ptrdiff_t)file.size() / 2);
  CBytes flipped = file;
  flipped[file.size() / 3] ^= 0x10;
  CBytes tooWide = Pack(payload, "-lc8 -lp3");
  CBytes badProperties = file;
  badProperties[0] = 230;
  struct
  {
    const char *what;
    CBytes file;
    uint32_t status;
  } const kCases[] = {
    // The rest of the file area holds noise, which the decoder reads on
    // past the cut: its verdict is a data error either way.
    { "cut in half", cut, kUnpackDataError },
    { "one bit flipped", flipped, kUnpackDataError },
    { "lc + lp above 9", tooWide, kUnpackWorkTooSmall },
    { "property byte 230", badProperties, kUnpackHeaderError },
  };
  for (const auto &c : kCases)
  {
    CLoopResult r = SendAndRestore(c.file);
    for (const std::string &f : r.faults)
      ADD_FAILURE() << c.what << ": " << f;
    EXPECT_EQ(r.status, c.status) << c.what;
    EXPECT_FALSE(r.entered) << c.what;
    EXPECT_NE(r.signature, 0x5AFEB007u) << c.what;
  }
}

}
