/*
 * Presents open files and descriptors 0 and 1 as streams, turning byte counts and positions into
 * result codes. Every transfer ends in Finish and every seek goes through SeekFile, while the Part
 * variants forward to the full calls and so behave identically. The file streams must have their
 * file opened before use; the standard ones hold no file object and offer no seeking.
 */
#include "common/FileStreams.h"

using namespace NC::NFile::NIO;

static const int kStdInHandle = 0;
static const int kStdOutHandle = 1;

// Shared by every stream: store the count only when the caller asked for it.
static HRESULT Finish(Int64 n, UInt32 *processedSize)
{
  // Zeroed before the error test, so a caller whose transfer fails reads 0 and not a stale count.
  if (processedSize)
    *processedSize = 0;
  if (n < 0)
    return E_FAIL;
  if (processedSize)
    *processedSize = (UInt32)n;
  return S_OK;
}

static HRESULT SeekFile(const CFileBase &f, Int64 offset, UInt32 seekOrigin, UInt64 *newPosition)
{
  // Tested while still unsigned, so no origin above 2 reaches the conversion to int.
  if (seekOrigin > 2)
    return STG_E_INVALIDFUNCTION;
  Int64 pos = f.Seek(offset, (int)seekOrigin);
  if (pos == -1)
    return E_FAIL;
  if (newPosition)
    *newPosition = (UInt64)pos;
  return S_OK;
}

STDMETHODIMP CInFileStream::Read(void *data, UInt32 size, UInt32 *processedSize)
{
  return Finish(file.Read(data, size), processedSize);
}

STDMETHODIMP CInFileStream::ReadPart(void *data, UInt32 size, UInt32 *processedSize)
{
  return Read(data, size, processedSize);
}

STDMETHODIMP CInFileStream::Seek(Int64 offset, UInt32 seekOrigin, UInt64 *newPosition)
{
  return SeekFile(file, offset, seekOrigin, newPosition);
}

STDMETHODIMP CInFileStream::GetSize(UInt64 *size)
{
  // Unlike the optional counts and positions elsewhere here, size is dereferenced unconditionally
  // and must not be null.
  return file.GetLength(*size) ? S_OK : E_FAIL;
}

STDMETHODIMP CStdInFileStream::Read(void *data, UInt32 size, UInt32 *processedSize)
{
  return Finish(ReadDescriptor(kStdInHandle, data, size), processedSize);
}

STDMETHODIMP CStdInFileStream::ReadPart(void *data, UInt32 size, UInt32 *processedSize)
{
  return Read(data, size, processedSize);
}

STDMETHODIMP COutFileStream::Write(const void *data, UInt32 size, UInt32 *processedSize)
{
  return Finish(file.Write(data, size), processedSize);
}

STDMETHODIMP COutFileStream::WritePart(const void *data, UInt32 size, UInt32 *processedSize)
{
  return Write(data, size, processedSize);
}

STDMETHODIMP COutFileStream::Seek(Int64 offset, UInt32 seekOrigin, UInt64 *newPosition)
{
  return SeekFile(file, offset, seekOrigin, newPosition);
}

STDMETHODIMP COutFileStream::SetSize(Int64)
{
  return E_FAIL;
}

STDMETHODIMP CStdOutFileStream::Write(const void *data, UInt32 size, UInt32 *processedSize)
{
  return Finish(WriteDescriptor(kStdOutHandle, data, size), processedSize);
}

STDMETHODIMP CStdOutFileStream::WritePart(const void *data, UInt32 size, UInt32 *processedSize)
{
  return Write(data, size, processedSize);
}
