// A thin wrapper over POSIX descriptors. Offsets are 64-bit, so files of
// 2 GiB and more work; calls interrupted by a signal are retried.
#ifndef BREVAR_COMMON_C_FILEIO_H
#define BREVAR_COMMON_C_FILEIO_H

#include "common/Types.h"

namespace NC {
namespace NFile {
namespace NIO {

class CFileBase
{
protected:
  int _handle;  // -1 while no file is open
  // mode: the permission bits of a file that the call creates, less the
  // process's creation mask.
  bool OpenBinary(const char *name, int flags, UInt32 mode = 0666);

public:
  CFileBase(): _handle(-1) {}
  ~CFileBase() { Close(); }
  CFileBase(const CFileBase &) = delete;
  CFileBase &operator=(const CFileBase &) = delete;

  bool Close();
  int Handle() const { return _handle; }
  // The new position, or -1.
  Int64 Seek(Int64 offset, int origin) const;
  // Only a regular file or a block device has a length; for a pipe, a
  // terminal or a character device this returns false.
  bool GetLength(UInt64 &length) const;
  bool IsDirectory() const;
  // The permission bits of a regular file; false for any other kind.
  bool GetRegularFileMode(UInt32 &mode) const;
};

class CInFile: public CFileBase
{
public:
  bool Open(const char *name);
  // One transfer: fewer bytes than asked may arrive; 0 is the end, -1 an error.
  Int64 Read(void *data, UInt32 size);
};

class COutFile: public CFileBase
{
public:
  // Opens for writing, creating the file with the permission bits mode
  // (less the creation mask) if it is missing, without emptying it, so
  // that the caller can first check what it opened.
  bool Open(const char *name, UInt32 mode = 0666);
  // Gives a regular file exactly the permission bits mode; other kinds
  // (devices, pipes) are left alone. False only when the file keeps bits
  // beyond mode, that is, when it cannot be narrowed (owned by another user).
  bool NarrowMode(UInt32 mode);
  // Empties a regular file; other kinds (devices, pipes) are left alone.
  bool Truncate();
  // Whether name itself (not a symbolic link to it) is the regular file
  // open here, so that removing name removes exactly this file.
  bool IsRegularFileNamed(const char *name) const;
  // replaceExisting: create or empty; otherwise fail when the name exists.
  bool Create(const char *name, bool replaceExisting);
  // Writes every byte unless a real error occurs; returns the count written
  // (equal to size) or -1.
  Int64 Write(const void *data, UInt32 size);
};

// Read and write on any descriptor with the same rules as the classes above.
Int64 ReadDescriptor(int fd, void *data, UInt32 size);
Int64 WriteDescriptor(int fd, const void *data, UInt32 size);
// Whether two descriptors reach the same regular file (same device and
// inode), so that writing one would destroy the other's contents.
bool IsSameRegularFile(int fd1, int fd2);

}}}

#endif
