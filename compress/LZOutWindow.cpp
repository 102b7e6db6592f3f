#include "compress/LZOutWindow.h"

#include "common/Alloc.h"

CLZOutWindow::~CLZOutWindow()
{
  Free();
  ReleaseStream();
}

bool CLZOutWindow::Create(UInt32 windowSize)
{
  if (windowSize == 0)
    windowSize = 1;
  if (_buffer != nullptr && _windowSize == windowSize)
    return true;
  _pos = _streamPos = 0;
  Free();
  _windowSize = windowSize;
  // Far match sources are read at random over the whole window: it goes
  // where huge pages are offered.
  _buffer = (Byte *)ZeroedBigAlloc(windowSize);
  return _buffer != nullptr;
}

void CLZOutWindow::Free()
{
  ZeroedBigFree(_buffer, _windowSize);
  _buffer = nullptr;
}

void CLZOutWindow::SetStream(ISequentialOutStream *stream)
{
  ReleaseStream();
  _stream = stream;
  _stream->AddRef();
}

void CLZOutWindow::ReleaseStream()
{
  if (_stream)
  {
    _stream->Release();
    _stream = nullptr;
  }
}

HRESULT CLZOutWindow::Flush()
{
  UInt32 size = _pos - _streamPos;
  if (size != 0 && _stream)
  {
    UInt32 processed = 0;
    RINOK(_stream->Write(_buffer + _streamPos, size, &processed));
    if (processed != size)
      return E_FAIL;
  }
  if (_pos == _windowSize)
    _pos = 0;
  _streamPos = _pos;
  return S_OK;
}
