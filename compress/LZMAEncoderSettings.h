// The encoder's settings as one value, and the one check of them that every
// caller uses: the command line, the in-memory mode and the benchmark each
// report a rejected setting in its own words, but what is rejected is decided
// here, and the encoder's SetCoderProperties applies the same limits.
#ifndef BREVAR_COMPRESS_LZMAENCODERSETTINGS_H
#define BREVAR_COMPRESS_LZMAENCODERSETTINGS_H

#include "common/MyWindows.h"
#include "common/Types.h"
#include "compress/ICoder.h"
#include "compress/LZMA.h"

namespace NCompress {
namespace NLZMA {

// Largest dictionary: 2^kDicLogSizeMax bytes.
const int kDicLogSizeMax = 28;

inline bool IsValidDictSize(UInt32 v) { return v >= 1 && v <= ((UInt32)1 << kDicLogSizeMax); }
inline bool IsValidFastBytes(UInt32 v) { return v >= kMinMatchLen && v <= kMaxMatchLen; }
inline bool IsValidPosBits(UInt32 v) { return v <= 4; }
inline bool IsValidLitPosBits(UInt32 v) { return v <= 4; }
inline bool IsValidLitContextBits(UInt32 v) { return v <= 8; }
inline bool IsValidNumThreads(UInt32 v) { return v != 0; }

// The finder a new encoder uses.
const wchar_t *const kDefaultMatchFinder = L"BT4";

// Every property the encoder takes; the defaults are a new encoder's, so
// setting them all is the same as setting only those that differ.
struct CEncoderSettings
{
  UInt32 dictSize = (UInt32)1 << 20;
  UInt32 posBits = 2;
  UInt32 litContextBits = 3;
  UInt32 litPosBits = 0;
  UInt32 parseMode = 1;   // 0 fast, 1 optimal, 2 optimal with match + literal + rep0
  UInt32 fastBytes = 32;
  const wchar_t *matchFinder = kDefaultMatchFinder;
  bool endMarker = false;
  UInt32 numThreads = 1;
};

// True when an encoder takes every one of the settings.
bool CheckEncoderSettings(const CEncoderSettings &s);

// Hands every setting to the encoder with one SetCoderProperties call.
HRESULT SetEncoderSettings(ICompressSetCoderProperties *encoder, const CEncoderSettings &s);

}}

#endif
