// Memory streams for coder tests: an input that hands out its bytes in
// chunks of a chosen size and can fail on demand, and an output that
// collects bytes and can accept short or fail.
#ifndef BREVAR_TESTS_CODERTESTSTREAMS_H
#define BREVAR_TESTS_CODERTESTSTREAMS_H

#include <algorithm>
#include <cstring>
#include <vector>

#include "common/IStream.h"
#include "common/MyUnknown.h"

class CTestInStream: public ISequentialInStream, public CMyUnknownImp
{
public:
  std::vector<Byte> data;
  size_t pos = 0;
  UInt32 chunk = 0xFFFFFFFF;  // most bytes per call
  HRESULT failWith = S_OK;    // returned instead of data once set
  unsigned calls = 0;

  explicit CTestInStream(std::vector<Byte> d = {}, UInt32 c = 0xFFFFFFFF): data(std::move(d)), chunk(c) {}
  virtual ~CTestInStream() {}
  MY_UNKNOWN_IMP1(ISequentialInStream)

  STDMETHOD(Read)(void *buf, UInt32 size, UInt32 *processed) override
  {
    calls++;
    if (processed)
      *processed = 0;
    if (failWith != S_OK)
      return failWith;
    size_t n = std::min<size_t>({(size_t)size, (size_t)chunk, data.size() - pos});
    if (n)
      std::memcpy(buf, data.data() + pos, n);
    pos += n;
    if (processed)
      *processed = (UInt32)n;
    return S_OK;
  }
  STDMETHOD(ReadPart)(void *buf, UInt32 size, UInt32 *processed) override
    { return Read(buf, size, processed); }
};

class CTestOutStream: public ISequentialOutStream, public CMyUnknownImp
{
public:
  std::vector<Byte> data;
  UInt32 accept = 0xFFFFFFFF;  // most bytes taken per call
  HRESULT failWith = S_OK;
  unsigned calls = 0;

  virtual ~CTestOutStream() {}
  MY_UNKNOWN_IMP1(ISequentialOutStream)

  STDMETHOD(Write)(const void *buf, UInt32 size, UInt32 *processed) override
  {
    calls++;
    if (processed)
      *processed = 0;
    if (failWith != S_OK)
      return failWith;
    UInt32 n = std::min(size, accept);
    data.insert(data.end(), (const Byte *)buf, (const Byte *)buf + n);
    if (processed)
      *processed = n;
    return S_OK;
  }
  STDMETHOD(WritePart)(const void *buf, UInt32 size, UInt32 *processed) override
    { return Write(buf, size, processed); }
};

#endif
