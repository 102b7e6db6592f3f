// A thin wrapper over POSIX descriptors. Offsets are 64-bit, so files of
// 2 GiB and more work; calls interrupted by a signal are retried.
#ifndef BREVAR_COMMON_C_FILEIO_H
#define BREVAR_COMMON_C_FILEIO_H

#include "common/String.h"
#include "common/Types.h"

namespace NC {
namespace NFile {
namespace NIO {

class CFileBase
{
protected:
  int handle;  // -1 while no file is open
  // mode: the permission bits of a file that the call creates, less the
  // process's creation mask.
  bool OpenBinary(const char *name, int flags, UInt32 mode = 0666);

public:
  CFileBase(): handle(-1) {}
  ~CFileBase() { Close(); }
  CFileBase(const CFileBase &) = delete;
  CFileBase &operator=(const CFileBase &) = delete;

  bool Close();
  int Handle() const { return handle; }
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
  // Creates a new file in the folder of target, exclusively and readable
  // by the owner only, under a hidden name that no other run can choose:
  // ".", target's last part (cut to fit a name's length limit), ".", six
  // random letters and digits, ".tmp". name receives it.
  bool CreateBeside(const char *target, AString &name);
  // Gives the file the owner and group of a file it replaces, as far as
  // the process may; what it may not set stays as created.
  void TakeOwnership(UInt32 owner, UInt32 group);
  // Gives the file exactly the permission bits mode.
  bool SetMode(UInt32 mode);
  // Gives the file the modification time of the file open as from, when
  // that is a regular file; its access time is left alone.
  bool CopyModificationTime(const CFileBase &from);
  // Writes every byte unless a real error occurs; returns the count written
  // (equal to size) or -1.
  Int64 Write(const void *data, UInt32 size);
};

// What a name reaches when it is opened, following symbolic links.
struct CNameTarget
{
  enum EKind
  {
    kMissing,       // nothing: the name can be created
    kDanglingLink,  // a symbolic link to nothing
    kRegular,       // a regular file
    kOther          // a directory, a device, a FIFO, a socket
  };
  EKind kind;
  AString path;     // the name itself, or the file a symbolic link resolves to
  UInt32 mode;      // permission bits, owner and group of a regular file
  UInt32 owner;
  UInt32 group;
};
// False only when the name cannot be examined at all.
bool ExamineName(const char *name, CNameTarget &target);
// Whether the process may open the file path for writing.
bool IsWritable(const char *path);
// Whether the regular file target.path is the file open as fd.
bool IsSameFile(const CNameTarget &target, int fd);

// Read and write on any descriptor with the same rules as the classes above.
Int64 ReadDescriptor(int fd, void *data, UInt32 size);
Int64 WriteDescriptor(int fd, const void *data, UInt32 size);
// Whether two descriptors reach the same regular file (same device and
// inode), so that writing one would destroy the other's contents.
bool IsSameRegularFile(int fd1, int fd2);

}}}

#endif
