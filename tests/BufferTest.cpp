#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <numeric>
#include <string>

#include "common/Alloc.h"
#include "common/CRC.h"
#include "compress/InBuffer.h"
#include "compress/OutBuffer.h"
#include "tests/CoderTestStreams.h"

TEST(CRCTest, TableAndCheckValue)
{
  EXPECT_EQ(CCRC::Table[0], 0u);
  EXPECT_EQ(CCRC::Table[1], 0x77073096u);
  EXPECT_EQ(CCRC::Table[255], 0x2D02EF8Du);

  CCRC whole;
  whole.Update("123456789", 9);
  EXPECT_EQ(whole.GetDigest(), 0xCBF43926u);

  CCRC parts;
  parts.Update("1234", 4);
  parts.Update("", 0);
  parts.Update("56789", 5);
  EXPECT_EQ(parts.value, whole.value);

  CCRC a, b;
  a.UpdateUInt32(0x04030201);
  const Byte bytes[] = {1, 2, 3, 4};
  b.Update(bytes, 4);
  EXPECT_EQ(a.value, b.value);
  a.UpdateUInt16(0x0605);
  a.UpdateUInt64(0x0E0D0C0B0A090807ull);
  for (Byte v = 5; v <= 14; v++)
    b.UpdateByte(v);
  EXPECT_EQ(a.value, b.value);
}

TEST(InBufferTest, EmptyStreamReadsAsFFAndAsksOnce)
{
  CMyComPtr<CTestInStream> in(new CTestInStream());
  CInBuffer buf;
  ASSERT_TRUE(buf.Create(16));
  buf.SetStream(in);
  buf.Init();
  EXPECT_EQ(buf.TakeByte(), 0xFF);
  EXPECT_TRUE(buf.Finished());
  EXPECT_EQ(buf.TakeByte(), 0xFF);
  EXPECT_EQ(buf.TakeByte(), 0xFF);
  EXPECT_EQ(in->calls, 1u);
  EXPECT_EQ(buf.BytesDone(), 0u);
}

TEST(InBufferTest, ShortReadsCountExactlyTheBytesHandedOut)
{
  std::vector<Byte> data(10);
  std::iota(data.begin(), data.end(), 1);
  CMyComPtr<CTestInStream> in(new CTestInStream(data, 3));
  CInBuffer buf;
  ASSERT_TRUE(buf.Create(1 << 20));
  buf.SetStream(in);
  buf.Init();
  for (int i = 0; i < 10; i++)
  {
    EXPECT_EQ(buf.TakeByte(), data[i]);
    EXPECT_EQ(buf.BytesDone(), (UInt64)i + 1);
  }
  EXPECT_FALSE(buf.Finished());
  EXPECT_EQ(in->calls, 4u);
  EXPECT_EQ(buf.TakeByte(), 0xFF);
  EXPECT_TRUE(buf.Finished());
  EXPECT_EQ(buf.BytesDone(), 10u);

  // A new stream starts counting afresh.
  CMyComPtr<CTestInStream> again(new CTestInStream({7}));
  buf.SetStream(again);
  buf.Init();
  EXPECT_EQ(buf.TakeByte(), 7);
  EXPECT_EQ(buf.BytesDone(), 1u);
}

TEST(InBufferTest, StreamErrorIsRaisedWithItsCode)
{
  CMyComPtr<CTestInStream> in(new CTestInStream({1, 2}));
  in->failWith = E_ABORT;
  CInBuffer buf;
  ASSERT_TRUE(buf.Create(4));
  buf.SetStream(in);
  buf.Init();
  try
  {
    buf.TakeByte();
    FAIL() << "no exception";
  }
  catch (const CInBufferException &e)
  {
    EXPECT_EQ(e.result, E_ABORT);
  }
}

TEST(OutBufferTest, FullBlockIsWrittenAtItsLastByte)
{
  CMyComPtr<CTestOutStream> out(new CTestOutStream());
  COutBuffer buf;
  ASSERT_TRUE(buf.Create(4));
  buf.SetStream(out);
  buf.Init();
  for (Byte b = 1; b <= 3; b++)
    buf.PutByte(b);
  EXPECT_EQ(out->calls, 0u);
  EXPECT_EQ(buf.BytesDone(), 3u);
  buf.PutByte(4);
  EXPECT_EQ(out->calls, 1u);
  EXPECT_EQ(buf.Flush(), S_OK);
  EXPECT_EQ(out->calls, 1u);
  buf.PutByte(5);
  EXPECT_EQ(buf.BytesDone(), 5u);
  EXPECT_EQ(buf.Flush(), S_OK);
  EXPECT_EQ(out->data, (std::vector<Byte>{1, 2, 3, 4, 5}));
}

TEST(OutBufferTest, ShortWriteAndStreamErrorFail)
{
  CMyComPtr<CTestOutStream> out(new CTestOutStream());
  out->accept = 1;
  COutBuffer buf;
  ASSERT_TRUE(buf.Create(3));
  buf.SetStream(out);
  buf.Init();
  buf.PutByte(1);
  buf.PutByte(2);
  EXPECT_EQ(buf.Flush(), E_FAIL);
  EXPECT_EQ(buf.BytesDone(), 2u);  // the bytes stay waiting
  try
  {
    buf.PutByte(3);
    FAIL() << "no exception";
  }
  catch (const COutBufferException &e)
  {
    EXPECT_EQ(e.result, E_FAIL);
  }
  out->failWith = E_ABORT;
  EXPECT_EQ(buf.Flush(), E_ABORT);
}

// The address space this process has mapped, in KiB.
static long MappedKiB()
{
  std::ifstream status("/proc/self/status");
  std::string key;
  long value = -1;
  while (status >> key)
    if (key == "VmSize:" && status >> value)
      break;
  return value;
}

// The mapped blocks: zero where fresh, usable to their last byte at sizes
// that are not whole pages, and returned whole: a trim or free that missed
// part of a mapping would show as address space that grows per round.
TEST(AllocTest, MappedBlocksAreZeroWholeAndReturned)
{
  const size_t sizes[] = {1, 4096, 65535, 65536 + 1, (2u << 20) - 1, 2u << 20, (5u << 20) + 123};
  long before = 0;
  for (int round = 0; round < 40; round++)
  {
    if (round == 1)
      before = MappedKiB();
    for (size_t size : sizes)
    {
      for (int populated = 0; populated < 2; populated++)
      {
        Byte *p = (Byte *)ZeroedBigAlloc(size, populated != 0);
        ASSERT_NE(p, nullptr) << size;
        if (!populated)
        {
          ASSERT_TRUE(p[0] == 0 && p[size / 2] == 0 && p[size - 1] == 0) << size;
        }
        std::memset(p, 0xA5, size);
        ZeroedBigFree(p, size);
      }
    }
  }
  // The C library may keep a heap of a few MiB for the small blocks; a lost
  // tail of a mapping would cost up to 2 MiB in every round. The address
  // sanitizer holds freed blocks back on purpose, so there only the mapped
  // blocks' use is checked.
#if !defined(__SANITIZE_ADDRESS__)
  EXPECT_LT(MappedKiB() - before, 8192) << "mapped blocks are not returned whole";
#else
  (void)before;
#endif
}
