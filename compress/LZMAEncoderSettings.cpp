/*
 * Tests a settings value against the encoder's limits and, separately, passes it on as one
 * property array. The second step does not run the first: a caller that skips the check learns of
 * a rejected setting from the returned HRESULT.
 */
#include "compress/LZMAEncoderSettings.h"

#include "compress/lz/MatchFinders.h"

namespace NCompress {
namespace NLZMA {

bool CheckEncoderSettings(const CEncoderSettings &s)
{
  // The null test must stay ahead of the finder lookup, which takes the name.
  return IsValidDictSize(s.dictSize) && IsValidPosBits(s.posBits)
      && IsValidLitContextBits(s.litContextBits) && IsValidLitPosBits(s.litPosBits)
      && IsValidFastBytes(s.fastBytes) && s.matchFinder && FindMatchFinder(s.matchFinder) >= 0
      && IsValidNumThreads(s.numThreads);
}

HRESULT SetEncoderSettings(ICompressSetCoderProperties *encoder, const CEncoderSettings &s)
{
  const UInt32 propIDs[] =
  {
    kPropDictSize,
    kPropPosBits,
    kPropLitContextBits,
    kPropLitPosBits,
    kPropParseMode,
    kPropFastBytes,
    kPropMatchFinder,
    kPropEndMarker,
    kPropNumThreads
  };
  const UInt32 kNumProps = sizeof(propIDs) / sizeof(propIDs[0]);
  const UInt32 numbers[] = { s.dictSize, s.posBits, s.litContextBits, s.litPosBits, s.parseMode,
      s.fastBytes };
  const UInt32 kNumNumbers = sizeof(numbers) / sizeof(numbers[0]);
  PROPVARIANT props[kNumProps];
  // props is matched to propIDs by index, so numbers must keep the order of the first six IDs.
  for (UInt32 i = 0; i < kNumNumbers; i++)
  {
    props[i].vt = VT_UI4;
    props[i].ulVal = numbers[i];
  }
  props[6].vt = VT_BSTR;
  // Borrows the caller's string, which is not an allocated BSTR and is not freed here.
  props[6].bstrVal = const_cast<BSTR>(s.matchFinder);
  props[7].vt = VT_BOOL;
  props[7].boolVal = s.endMarker ? VARIANT_TRUE : VARIANT_FALSE;
  props[8].vt = VT_UI4;
  props[8].ulVal = s.numThreads;
  return encoder->SetCoderProperties(propIDs, props, kNumProps);
}

}}
