// File and standard streams over real descriptors: opening rules, the
// interface faces, short transfers, interrupted calls and large offsets.
#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <pthread.h>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "common/FileStreams.h"

namespace {

// The result of mkdir is ignored, so a directory left by an earlier test or run is simply used
// again.
std::string TempPath(const char *name)
{
  mkdir(BREVAR_TEST_TMP, 0777);
  return std::string(BREVAR_TEST_TMP) + "/streams_" + name;
}

// Mode wb truncates, so calling this again on the same path replaces the old contents. A failed
// ASSERT leaves this helper alone; the calling test goes on.
void WriteFile(const std::string &path, const std::string &data)
{
  FILE *f = fopen(path.c_str(), "wb");
  ASSERT_NE(nullptr, f);
  fwrite(data.data(), 1, data.size(), f);
  fclose(f);
}

// Returns -1 when stat fails, which keeps a missing file apart from an empty one.
off_t FileSize(const std::string &path)
{
  struct stat st;
  return stat(path.c_str(), &st) == 0 ? st.st_size : -1;
}

TEST(FileStreamsTest, OpeningRules)
{
  // The holder owns the object through its reference count. The raw pointer beside it is needed
  // for Open and the file member, which the test reaches on the concrete class.
  CMyComPtr<IInStream> holder;
  CInFileStream *in = new CInFileStream;
  holder = in;
  EXPECT_FALSE(in->Open(TempPath("missing").c_str()));
  EXPECT_EQ(-1, in->file.Handle());

  // A directory opens, but reading it fails.
  ASSERT_TRUE(in->Open(BREVAR_TEST_TMP));
  char buf[4];
  // Preset to 99 so that the zero checked below proves that a failing Read stores its count.
  UInt32 n = 99;
  EXPECT_EQ(E_FAIL, in->Read(buf, 4, &n));
  EXPECT_EQ(0u, n);

  std::string path = TempPath("existing");
  WriteFile(path, "some bytes");
  {
    CMyComPtr<IOutStream> outHolder;
    COutFileStream *out = new COutFileStream;
    outHolder = out;
    // With false an existing file is refused and keeps its 10 bytes; with true it is opened and
    // cut to length 0.
    EXPECT_FALSE(out->Create(path.c_str(), false));
    EXPECT_EQ(10, FileSize(path));
    ASSERT_TRUE(out->Create(path.c_str(), true));
    EXPECT_EQ(0, FileSize(path));
    // Devices are opened but never truncated.
    EXPECT_TRUE(out->Create("/dev/null", true));
    // Origins run from 0 to 2 (start, current, end), so 3 is the first invalid one.
    EXPECT_EQ(STG_E_INVALIDFUNCTION, out->Seek(0, 3, nullptr));
    EXPECT_EQ(E_FAIL, out->SetSize(0));
  }

  std::string created = TempPath("created");
  // The file has to be absent, because a creation mode has no effect on a file that exists
  // already.
  unlink(created.c_str());
  // The umask belongs to the whole process, so the old value is put back right after the block.
  // With 022 set, a requested mode of 0666 becomes 0666 & ~022 = 0644, the value expected below.
  mode_t old = umask(022);
  {
    CMyComPtr<IOutStream> outHolder;
    COutFileStream *out = new COutFileStream;
    outHolder = out;
    ASSERT_TRUE(out->Create(created.c_str(), true));
  }
  umask(old);
  struct stat st;
  ASSERT_EQ(0, stat(created.c_str(), &st));
  EXPECT_EQ(0644u, st.st_mode & 0777);
}

// What the driver asks of an output before it writes: the permission bits
// it may narrow, and whether a name is the very file (not a link to it) that
// a signal may remove.
TEST(FileStreamsTest, OutputModesAndNames)
{
  std::string path = TempPath("modes");
  std::string link = TempPath("modes.link");
  // Leftovers must go first: symlink fails on an existing name, and an old file would keep its old
  // permissions instead of taking 0600.
  unlink(path.c_str());
  unlink(link.c_str());
  NC::NFile::NIO::COutFile out;
  ASSERT_TRUE(out.Open(path.c_str(), 0600));
  ASSERT_EQ(0, symlink(path.c_str(), link.c_str()));
  UInt32 mode = 0;
  ASSERT_TRUE(out.GetRegularFileMode(mode));
  EXPECT_EQ(0600u, mode);
  // fchmod ignores the umask, so the file really has 0666 here and NarrowMode has bits to take
  // away: the write bit of the group and both bits of others.
  ASSERT_EQ(0, fchmod(out.Handle(), 0666));
  EXPECT_TRUE(out.NarrowMode(0640));
  ASSERT_TRUE(out.GetRegularFileMode(mode));
  EXPECT_EQ(0640u, mode);
  EXPECT_FALSE(out.IsDirectory());
  // The link leads to the same file as the path, yet it is refused because the name itself is a
  // symbolic link. A name that does not exist is refused as well.
  EXPECT_TRUE(out.IsRegularFileNamed(path.c_str()));
  EXPECT_FALSE(out.IsRegularFileNamed(link.c_str()));
  EXPECT_FALSE(out.IsRegularFileNamed(TempPath("missing").c_str()));

  // Devices keep their mode and are never anyone's file to remove.
  NC::NFile::NIO::COutFile device;
  ASSERT_TRUE(device.Open("/dev/null"));
  EXPECT_FALSE(device.GetRegularFileMode(mode));
  // NarrowMode reports success although it changes nothing on a device, so stat has to show that
  // the mode is still 0666.
  EXPECT_TRUE(device.NarrowMode(0600));
  struct stat st;
  ASSERT_EQ(0, stat("/dev/null", &st));
  EXPECT_EQ(0666u, st.st_mode & 0777);
  EXPECT_FALSE(device.IsRegularFileNamed("/dev/null"));

  NC::NFile::NIO::CInFile dir;
  ASSERT_TRUE(dir.Open(BREVAR_TEST_TMP));
  EXPECT_TRUE(dir.IsDirectory());
  unlink(link.c_str());
  unlink(path.c_str());
}

TEST(FileStreamsTest, FacesSizesAndPositions)
{
  std::string path = TempPath("faces");
  // The file is opened while empty and filled later through the same path. Rewriting keeps the
  // same file, so the open descriptor sees the 10 new bytes.
  WriteFile(path, "");
  CInFileStream *in = new CInFileStream;
  CMyComPtr<IInStream> holder = in;
  ASSERT_TRUE(in->Open(path.c_str()));

  IStreamGetSize *sizeFace = nullptr;
  ASSERT_EQ(S_OK, in->QueryInterface(IID_IStreamGetSize, (void **)&sizeFace));
  CMyComPtr<IStreamGetSize> sizeHolder;
  // Attach takes over the reference that QueryInterface added, without adding another. Together
  // with the one in holder that makes the count of 2 checked next.
  sizeHolder.Attach(sizeFace);
  EXPECT_EQ(2u, in->refCount);
  UInt64 size = 99;
  EXPECT_EQ(S_OK, sizeFace->GetSize(&size));
  EXPECT_EQ(0u, size);
  // A non-null start value shows that a refused QueryInterface leaves the caller's pointer as it
  // was.
  void *none = &size;
  EXPECT_EQ(E_NOINTERFACE, in->QueryInterface(IID_ISequentialInStream, &none));
  EXPECT_EQ(E_NOINTERFACE, in->QueryInterface(IID_IUnknown, &none));
  EXPECT_EQ((void *)&size, none);

  WriteFile(path, "0123456789");
  UInt64 pos;
  // GetSize must not disturb the position: after moving to 3 and asking for the size, a relative
  // seek by 0 still reports 3.
  ASSERT_EQ(S_OK, in->Seek(3, 0, &pos));
  EXPECT_EQ(S_OK, in->GetSize(&size));
  EXPECT_EQ(10u, size);
  EXPECT_EQ(S_OK, in->Seek(0, 1, &pos));
  EXPECT_EQ(3u, pos);
  EXPECT_EQ(STG_E_INVALIDFUNCTION, in->Seek(0, 3, &pos));
  char buf[16];
  UInt32 n;
  // From position 3 of 10 bytes, 7 remain. The next read is at the end, which is success with a
  // count of 0 and not an error.
  EXPECT_EQ(S_OK, in->Read(buf, 16, &n));
  EXPECT_EQ(7u, n);
  EXPECT_EQ(S_OK, in->Read(buf, 16, &n));
  EXPECT_EQ(0u, n);
  EXPECT_EQ(S_OK, in->Read(buf, 16, nullptr));

  CStdInFileStream *stdIn = new CStdInFileStream;
  CMyComPtr<ISequentialInStream> stdHolder = stdIn;
  EXPECT_EQ(E_NOINTERFACE, stdIn->QueryInterface(IID_ISequentialInStream, &none));

  // A pipe has no length.
  int fds[2];
  ASSERT_EQ(0, pipe(fds));
  // Opening the /dev/fd name gives the stream a descriptor of its own, apart from the two closed
  // at the end.
  std::string alias = "/dev/fd/" + std::to_string(fds[0]);
  CInFileStream *piped = new CInFileStream;
  CMyComPtr<IInStream> pipedHolder = piped;
  ASSERT_TRUE(piped->Open(alias.c_str()));
  EXPECT_EQ(E_FAIL, piped->GetSize(&size));
  close(fds[0]);
  close(fds[1]);
}

TEST(FileStreamsTest, FilesBeyondTwoGigabytes)
{
  std::string path = TempPath("sparse");
  // 3 << 30 is 3221225472, more than a signed 32-bit offset can hold. The cast comes before the
  // shift because the shift would overflow in int.
  const off_t kSize = (off_t)3 << 30;
  {
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
    ASSERT_GE(fd, 0);
    // ftruncate sets the length and pwrite fills just the last three bytes, so the hole before
    // them needs no disk space where the file system supports sparse files.
    if (ftruncate(fd, kSize) != 0 || pwrite(fd, "xyz", 3, kSize - 3) != 3)
    {
      close(fd);
      unlink(path.c_str());
      GTEST_SKIP() << "no room for a sparse file";
    }
    close(fd);
  }
  CInFileStream *in = new CInFileStream;
  CMyComPtr<IInStream> holder = in;
  ASSERT_TRUE(in->Open(path.c_str()));
  UInt64 size;
  EXPECT_EQ(S_OK, in->GetSize(&size));
  EXPECT_EQ((UInt64)kSize, size);
  UInt64 pos;
  // Three bytes back from the end is 3221225469, so the read of 8 that follows can return 3.
  ASSERT_EQ(S_OK, in->Seek(-3, 2, &pos));
  EXPECT_EQ((UInt64)kSize - 3, pos);
  char buf[8];
  UInt32 n;
  ASSERT_EQ(S_OK, in->Read(buf, 8, &n));
  EXPECT_EQ(3u, n);
  EXPECT_EQ(0, memcmp(buf, "xyz", 3));
  unlink(path.c_str());
}

// Atomic because the handler changes it in the middle of whatever the interrupted thread is doing.
std::atomic<int> g_signals(0);
void CountSignal(int) { g_signals++; }

// Installs a handler without SA_RESTART, so blocked calls fail with EINTR.
struct CInterruptingSignal
{
  // The action that was in force before, put back by the destructor.
  struct sigaction old;
  CInterruptingSignal()
  {
    struct sigaction sa;
    // Zeroing also clears sa_flags, which is what leaves SA_RESTART out.
    memset(&sa, 0, sizeof(sa));
    sa.sa_handler = CountSignal;
    sigaction(SIGUSR1, &sa, &old);
  }
  ~CInterruptingSignal() { sigaction(SIGUSR1, &old, nullptr); }
};

TEST(FileStreamsTest, ShortAndInterruptedTransfers)
{
  // Has to outlive both threads below, since the default action of SIGUSR1 ends the process.
  CInterruptingSignal signal;
  int fds[2];
  ASSERT_EQ(0, pipe(fds));
  // The streams open the pipe ends under their own descriptors. The originals are closed only
  // after both are open, because the pipe would otherwise be gone.
  std::string readAlias = "/dev/fd/" + std::to_string(fds[0]);
  std::string writeAlias = "/dev/fd/" + std::to_string(fds[1]);
  CInFileStream *in = new CInFileStream;
  CMyComPtr<IInStream> inHolder = in;
  ASSERT_TRUE(in->Open(readAlias.c_str()));
  COutFileStream *out = new COutFileStream;
  CMyComPtr<IOutStream> outHolder = out;
  ASSERT_TRUE(out->Create(writeAlias.c_str(), true));
  close(fds[0]);
  close(fds[1]);

  // A read delivers what the pipe holds.
  ASSERT_EQ(3, write(out->file.Handle(), "abc", 3));
  char buf[8];
  UInt32 n;
  ASSERT_EQ(S_OK, in->Read(buf, 5, &n));
  EXPECT_EQ(3u, n);

  // A write far larger than the pipe holds completes although the reader
  // takes small pieces and the writer is interrupted again and again.
  const size_t kTotal = 1 << 20;
  std::vector<unsigned char> data(kTotal), got;
  // i * 7 alone repeats every 256 bytes. Adding i >> 9 shifts the pattern by one every 512 bytes
  // (byte 0 is 0, byte 512 is 1), so a lost or doubled piece shows up.
  for (size_t i = 0; i < kTotal; i++)
    data[i] = (unsigned char)(i * 7 + (i >> 9));
  // Taken before the thread starts, since pthread_self inside the lambda would name the reader.
  pthread_t writer = pthread_self();
  g_signals = 0;
  // Sends a signal before every read and takes at most 4096 bytes at a time, which makes at least
  // 256 rounds for the whole megabyte.
  std::thread reader([&]() {
    unsigned char chunk[4096];
    while (got.size() < kTotal)
    {
      pthread_kill(writer, SIGUSR1);
      usleep(200);
      UInt32 r;
      if (in->Read(chunk, sizeof(chunk), &r) != S_OK || r == 0)
        break;
      got.insert(got.end(), chunk, chunk + r);
    }
  });
  UInt32 written = 0;
  HRESULT res = out->Write(data.data(), (UInt32)kTotal, &written);
  // The vector got has no lock, so it may be compared only after the reader has finished.
  reader.join();
  EXPECT_EQ(S_OK, res);
  EXPECT_EQ(kTotal, written);
  EXPECT_TRUE(got == data);
  EXPECT_GT(g_signals.load(), 0);

  // A read blocked on an empty pipe survives a signal and returns the data.
  pthread_t blocked = pthread_self();
  // The roles are now swapped: the main thread reads. The first pause gives it time to block, the
  // signal interrupts it while the pipe is empty, and the byte follows 20 ms later.
  std::thread feeder([&]() {
    usleep(20000);
    pthread_kill(blocked, SIGUSR1);
    usleep(20000);
    UInt32 w;
    out->Write("z", 1, &w);
  });
  ASSERT_EQ(S_OK, in->Read(buf, 8, &n));
  feeder.join();
  EXPECT_EQ(1u, n);
  EXPECT_EQ('z', buf[0]);
}

}
