/*
 * Opens, examines, reads and writes files through POSIX descriptors, repeating opens, reads,
 * writes and truncations that a signal interrupts. A file object holds one descriptor, with -1 for
 * none, and opening another file through it closes the earlier one first. For replacing a file,
 * ExamineName finds what a name really leads to and CreateBeside makes a temporary in the same
 * folder, whose owner, mode and time can then be set through its descriptor.
 */
#include "common/C_FileIO.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

static_assert(sizeof(off_t) == 8, "64-bit file offsets are required");

namespace NC {
namespace NFile {
namespace NIO {

bool CFileBase::Close()
{
  if (handle == -1)
    return true;
  if (close(handle) != 0)
    return false;
  handle = -1;
  return true;
}

bool CFileBase::OpenBinary(const char *name, int flags, UInt32 mode)
{
  Close();
  do
    handle = open(name, flags, (mode_t)mode);
  while (handle == -1 && errno == EINTR);
  return handle != -1;
}

Int64 CFileBase::Seek(Int64 offset, int origin) const
{
  return (Int64)lseek(handle, (off_t)offset, origin);
}

bool CFileBase::GetLength(UInt64 &length) const
{
  struct stat st;
  if (fstat(handle, &st) != 0)
    return false;
  if (S_ISREG(st.st_mode))
  {
    length = (UInt64)st.st_size;
    return true;
  }
  // Pipes, terminals and other character devices have no length to report.
  if (!S_ISBLK(st.st_mode))
    return false;
  // st_size does not give a block device's capacity, so it is found by seeking to the end; the
  // offset is then put back for later reads.
  off_t here = lseek(handle, 0, SEEK_CUR);
  off_t end = lseek(handle, 0, SEEK_END);
  if (here == -1 || end == -1 || lseek(handle, here, SEEK_SET) == -1)
    return false;
  length = (UInt64)end;
  return true;
}

bool CFileBase::IsDirectory() const
{
  struct stat st;
  return fstat(handle, &st) == 0 && S_ISDIR(st.st_mode);
}

// Leaves out the set-user-ID, set-group-ID and sticky bits.
static const mode_t kPermissionBits = 0777;

bool CFileBase::GetRegularFileMode(UInt32 &mode) const
{
  struct stat st;
  if (fstat(handle, &st) != 0 || !S_ISREG(st.st_mode))
    return false;
  mode = st.st_mode & kPermissionBits;
  return true;
}

bool CInFile::Open(const char *name) { return OpenBinary(name, O_RDONLY); }

Int64 CInFile::Read(void *data, UInt32 size) { return ReadDescriptor(handle, data, size); }

bool COutFile::Open(const char *name, UInt32 mode) { return OpenBinary(name, O_WRONLY | O_CREAT, mode); }

bool COutFile::NarrowMode(UInt32 mode)
{
  struct stat st;
  if (fstat(handle, &st) != 0)
    return false;
  if (!S_ISREG(st.st_mode) || (st.st_mode & kPermissionBits) == mode)
    return true;
  // A refused fchmod still counts as success if the file grants nothing beyond mode: 0600 with
  // 0644 wanted passes, 0644 with 0600 wanted fails.
  return fchmod(handle, (mode_t)mode) == 0 || (st.st_mode & kPermissionBits & ~(mode_t)mode) == 0;
}

bool COutFile::Truncate()
{
  struct stat st;
  if (fstat(handle, &st) != 0)
    return false;
  // Devices and pipes have nothing to cut, so they pass as already empty.
  if (!S_ISREG(st.st_mode))
    return true;
  int r;
  do
    r = ftruncate(handle, 0);
  while (r != 0 && errno == EINTR);
  return r == 0;
}

bool COutFile::IsRegularFileNamed(const char *name) const
{
  struct stat named, open;
  // lstat does not follow links, so a symbolic link to the open file does not match. Device and
  // inode together identify a file.
  return lstat(name, &named) == 0 && fstat(handle, &open) == 0 && S_ISREG(named.st_mode)
      && named.st_dev == open.st_dev && named.st_ino == open.st_ino;
}

bool COutFile::Create(const char *name, bool replaceExisting)
{
  // O_EXCL makes the open fail if the name exists, even as a dangling link.
  if (!replaceExisting)
    return OpenBinary(name, O_WRONLY | O_CREAT | O_EXCL);
  if (!Open(name))
    return false;
  if (Truncate())
    return true;
  Close();
  return false;
}

bool COutFile::CreateBeside(const char *target, AString &name)
{
  Close();
  const char *slash = std::strrchr(target, '/');
  const char *last = slash ? slash + 1 : target;
  // Keeps the trailing slash and is empty for a bare name: "dir/a.txt" gives
  // "dir/.a.txt.XXXXXX.tmp".
  AString folder = AString(target).Left((int)(last - target));
  // The hidden prefix and the random tail must fit a name's limit.
  const int kTailLength = 12;  // ".XXXXXX.tmp" and the leading dot
  // With a NAME_MAX of 255 the base keeps up to 243 bytes, and the 12 added ones fill the limit
  // exactly.
  const int lastRoom = NAME_MAX - kTailLength;
  AString base(last);
  if (base.Length() > lastRoom)
    base = base.Left(lastRoom);
  name = folder;
  name += '.';
  name += base;
  name += ".XXXXXX.tmp";
  // mkostemps fills the six Xs and creates the file with O_EXCL, mode 0600.
  AString buffer = name;
  char *path = const_cast<char *>(buffer.Ptr());
  // The 4 is the length of ".tmp", the suffix that follows the Xs.
  do
    handle = mkostemps(path, 4, O_CLOEXEC);
  while (handle == -1 && errno == EINTR);
  if (handle == -1)
    return false;
  name = buffer.Ptr();
  return true;
}

void COutFile::TakeOwnership(UInt32 owner, UInt32 group)
{
  // Giving a file to another owner normally needs privilege; without it the owner stays (-1 means
  // unchanged) and the group alone is tried. Failure of that is ignored.
  if (fchown(handle, (uid_t)owner, (gid_t)group) != 0)
    (void)!fchown(handle, (uid_t)-1, (gid_t)group);
}

bool COutFile::SetMode(UInt32 mode) { return fchmod(handle, (mode_t)mode) == 0; }

bool COutFile::CopyModificationTime(const CFileBase &from)
{
  struct stat st;
  if (fstat(from.Handle(), &st) != 0 || !S_ISREG(st.st_mode))
    return false;
  struct timespec times[2];
  times[0].tv_sec = 0;
  // Leaves the access time alone; only the modification time in times[1] is set.
  times[0].tv_nsec = UTIME_OMIT;
  times[1] = st.st_mtim;
  return futimens(handle, times) == 0;
}

bool ExamineName(const char *name, CNameTarget &target)
{
  target.path = name;
  target.mode = target.owner = target.group = 0;
  struct stat st;
  if (lstat(name, &st) != 0)
  {
    target.kind = CNameTarget::kMissing;
    // A missing name is a valid answer; false means that the name could not be examined, for
    // example for lack of search permission.
    return errno == ENOENT;
  }
  if (S_ISLNK(st.st_mode))
  {
    // From here st describes the link's end, so the mode, owner and group stored below are those
    // of the file reached and not of the link.
    if (stat(name, &st) != 0)
    {
      target.kind = CNameTarget::kDanglingLink;
      return errno == ENOENT;
    }
    // A link to a regular file is replaced at its end; a name under /proc
    // that only looks like a link (/dev/stdout on a pipe) has no path and
    // is written as it is.
    char *resolved = S_ISREG(st.st_mode) ? realpath(name, nullptr) : nullptr;
    if (resolved == nullptr)
    {
      target.kind = CNameTarget::kOther;
      return true;
    }
    target.path = resolved;
    std::free(resolved);
  }
  target.kind = S_ISREG(st.st_mode) ? CNameTarget::kRegular : CNameTarget::kOther;
  target.mode = st.st_mode & kPermissionBits;
  target.owner = st.st_uid;
  target.group = st.st_gid;
  return true;
}

bool IsWritable(const char *path)
{
  int fd;
  // Tries a real open and lets the kernel decide. Without O_CREAT or O_TRUNC it neither creates
  // nor empties the file, and O_NOCTTY keeps a terminal from becoming the controlling one.
  do
    fd = open(path, O_WRONLY | O_NOCTTY | O_CLOEXEC);
  while (fd == -1 && errno == EINTR);
  if (fd == -1)
    return false;
  close(fd);
  return true;
}

bool IsSameFile(const CNameTarget &target, int fd)
{
  struct stat a, b;
  return target.kind == CNameTarget::kRegular && stat(target.path, &a) == 0 && fstat(fd, &b) == 0
      && a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

Int64 COutFile::Write(const void *data, UInt32 size) { return WriteDescriptor(handle, data, size); }

Int64 ReadDescriptor(int fd, void *data, UInt32 size)
{
  for (;;)
  {
    // May return fewer bytes than asked for, and 0 at the end of the input; callers that need a
    // full block must call again.
    ssize_t n = read(fd, data, size);
    if (n >= 0 || errno != EINTR)
      return (Int64)n;
  }
}

Int64 WriteDescriptor(int fd, const void *data, UInt32 size)
{
  const char *p = (const char *)data;
  UInt32 left = size;
  // A single write may take only part of the data, so the rest is offered again. The caller sees
  // either the full size or -1, never a partial count.
  while (left != 0)
  {
    ssize_t n = write(fd, p, left);
    if (n < 0)
    {
      if (errno == EINTR)
        continue;
      return -1;
    }
    // A regular write never returns 0 for a non-zero request; treat it as
    // an error rather than spinning.
    if (n == 0)
      return -1;
    p += n;
    left -= (UInt32)n;
  }
  return (Int64)size;
}

bool IsSameRegularFile(int fd1, int fd2)
{
  struct stat a, b;
  if (fstat(fd1, &a) != 0 || fstat(fd2, &b) != 0)
    return false;
  // Testing one type is enough, since equal device and inode mean the same file.
  return S_ISREG(a.st_mode) && a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

}}}
