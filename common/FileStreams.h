// Streams over named files and over the standard input and output. Reads
// are one transfer each (a pipe may deliver fewer bytes than asked); writes
// continue until every byte is written or a real error occurs.
#ifndef BREVAR_COMMON_FILESTREAMS_H
#define BREVAR_COMMON_FILESTREAMS_H

#include "common/C_FileIO.h"
#include "common/IStream.h"

class CInFileStream: public IInStream, public IStreamGetSize, public CMyUnknownImp
{
public:
  NC::NFile::NIO::CInFile file;

  MY_UNKNOWN_IMP2(IInStream, IStreamGetSize)
  virtual ~CInFileStream() {}

  bool Open(const char *name) { return file.Open(name); }

  STDMETHOD(Read)(void *data, UInt32 size, UInt32 *processedSize) override;
  STDMETHOD(ReadPart)(void *data, UInt32 size, UInt32 *processedSize) override;
  STDMETHOD(Seek)(Int64 offset, UInt32 seekOrigin, UInt64 *newPosition) override;
  // E_FAIL when the file has no length (a pipe, a terminal).
  STDMETHOD(GetSize)(UInt64 *size) override;
};

class CStdInFileStream: public ISequentialInStream, public CMyUnknownImp
{
public:
  MY_UNKNOWN_IMP
  virtual ~CStdInFileStream() {}

  STDMETHOD(Read)(void *data, UInt32 size, UInt32 *processedSize) override;
  STDMETHOD(ReadPart)(void *data, UInt32 size, UInt32 *processedSize) override;
};

class COutFileStream: public IOutStream, public CMyUnknownImp
{
public:
  NC::NFile::NIO::COutFile file;

  MY_UNKNOWN_IMP1(IOutStream)
  virtual ~COutFileStream() {}

  bool Create(const char *name, bool replaceExisting) { return file.Create(name, replaceExisting); }

  STDMETHOD(Write)(const void *data, UInt32 size, UInt32 *processedSize) override;
  STDMETHOD(WritePart)(const void *data, UInt32 size, UInt32 *processedSize) override;
  STDMETHOD(Seek)(Int64 offset, UInt32 seekOrigin, UInt64 *newPosition) override;
  STDMETHOD(SetSize)(Int64 newSize) override;
};

class CStdOutFileStream: public ISequentialOutStream, public CMyUnknownImp
{
public:
  MY_UNKNOWN_IMP
  virtual ~CStdOutFileStream() {}

  STDMETHOD(Write)(const void *data, UInt32 size, UInt32 *processedSize) override;
  STDMETHOD(WritePart)(const void *data, UInt32 size, UInt32 *processedSize) override;
};

#endif
