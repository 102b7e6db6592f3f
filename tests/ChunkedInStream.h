// An in-memory input stream for the match-finder tests: it delivers at most
// `chunk` bytes per call, so tests can drive the window with streams that
// trickle, and it can fail once a given number of bytes has been read.
#ifndef BREVAR_TESTS_CHUNKEDINSTREAM_H
#define BREVAR_TESTS_CHUNKEDINSTREAM_H

#include <cstring>
#include <vector>

#include "common/IStream.h"

class CChunkedInStream: public ISequentialInStream, public CMyUnknownImp
{
  const std::vector<Byte> &_data;
  size_t _pos;
  UInt32 _chunk;
  size_t _failAt;
public:
  UInt32 NumCalls;

  CChunkedInStream(const std::vector<Byte> &data, UInt32 chunk = 0xFFFFFFFF,
      size_t failAt = (size_t)-1):
      _data(data), _pos(0), _chunk(chunk), _failAt(failAt), NumCalls(0) {}
  virtual ~CChunkedInStream() {}

  MY_UNKNOWN_IMP1(ISequentialInStream)

  STDMETHOD(Read)(void *data, UInt32 size, UInt32 *processedSize) override
    { return ReadPart(data, size, processedSize); }
  STDMETHOD(ReadPart)(void *data, UInt32 size, UInt32 *processedSize) override
  {
    NumCalls++;
    *processedSize = 0;
    if (_pos >= _failAt)
      return E_FAIL;
    size_t n = _data.size() - _pos;
    if (n > size)
      n = size;
    if (n > _chunk)
      n = _chunk;
    if (n != 0)
      memcpy(data, _data.data() + _pos, n);
    _pos += n;
    *processedSize = (UInt32)n;
    return S_OK;
  }
};

#endif
