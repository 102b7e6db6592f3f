/*
 * Start must come before the first Next, and each Next applies its step to the coder state and rep
 * distances that the following choice reads.
 */
#include "compress/LZMAFastParser.h"

namespace NCompress {
namespace NLZMA {

void CFastStepChooser::Start(IMatchFinder *inner)
{
  CBaseState::Init();
  cursor.finder = inner;
  cursor.aheadCount = 0;
  cursor.haveSavedMatch = false;
  started = false;
}

HRESULT CFastStepChooser::Next(UInt32 &back, UInt32 &len)
{
  if (!started)
  {
    // The encoder codes the first byte as a literal after one search.
    started = true;
    UInt32 found;
    RINOK(cursor.ReadMatchDistances(found));
    back = kLiteralBack;
    len = 1;
    cursor.aheadCount--;
    return S_OK;
  }
  RINOK(cursor.ChooseFastStep(repDists, back, len));
  if (back == kLiteralBack)
    UpdateLiteral();
  else if (back < kRepDistCount)
    UpdateRep(back);
  else
    UpdateMatch(back - kRepDistCount);
  // A literal chosen after a look-ahead leaves 2 - 1 = 1, the saved search's position; a match
  // leaves 0.
  cursor.aheadCount -= len;
  return S_OK;
}

}}
