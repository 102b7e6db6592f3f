// Interface identifiers. Their values only have to be distinct within the
// process: the last byte numbers them.
#include "common/IStream.h"
#include "compress/ICoder.h"
#include "compress/lz/IMatchFinder.h"

// The extern is needed because a const object at namespace scope otherwise has internal linkage in
// C++; with the initialiser this is still a definition.
#define BREVAR_IID(name, n) \
  extern const GUID IID_ ## name = { 0x23170F69, 0x40C1, 0x278A, { 0, 0, 0, 0, 0, 0, 0, n } };

// Gaps are harmless, but a number used twice would make QueryInterface hand out a pointer to the
// wrong interface.
BREVAR_IID(IUnknown, 0x00)
BREVAR_IID(ISequentialInStream, 0x01)
BREVAR_IID(IInStream, 0x02)
BREVAR_IID(IStreamGetSize, 0x03)
BREVAR_IID(ISequentialOutStream, 0x04)
BREVAR_IID(IOutStream, 0x05)
BREVAR_IID(ICompressProgressInfo, 0x10)
BREVAR_IID(ICompressCoder, 0x11)
BREVAR_IID(ICompressSetCoderProperties, 0x13)
BREVAR_IID(ICompressWriteCoderProperties, 0x14)
BREVAR_IID(ICompressSetDecoderProperties2, 0x15)
BREVAR_IID(ICompressSetInStream, 0x16)
BREVAR_IID(ICompressSetOutStream, 0x17)
BREVAR_IID(ICompressSetOutStreamSize, 0x18)
BREVAR_IID(IMatchFinder, 0x21)
BREVAR_IID(IMatchFinderSetCallback, 0x22)
BREVAR_IID(IMatchFinderCallback, 0x23)
