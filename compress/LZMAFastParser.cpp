#include "compress/LZMAFastParser.h"

#include "compress/LZMAEncoder.h"

namespace NCompress {
namespace NLZMA {

HRESULT CEncoder::GetOptimumFast(UInt32 /* position */, UInt32 &backRes, UInt32 &lenRes)
{
  return ChooseFastStep(*this, backRes, lenRes);
}

void CFastStepChooser::Start(IMatchFinder *inner)
{
  CBaseState::Init();
  finder = inner;
  aheadCount = 0;
  haveSavedMatch = false;
  started = false;
}

HRESULT CFastStepChooser::Next(UInt32 &back, UInt32 &len)
{
  if (!started)
  {
    // The encoder codes the first byte as a literal after one search.
    started = true;
    UInt32 found;
    RINOK(ReadMatchDistancesOf(*this, found));
    back = kLiteralBack;
    len = 1;
    aheadCount--;
    return S_OK;
  }
  RINOK(ChooseFastStep(*this, back, len));
  if (back == kLiteralBack)
    UpdateLiteral();
  else if (back < kRepDistCount)
    UpdateRep(back);
  else
    UpdateMatch(back - kRepDistCount);
  aheadCount -= len;
  return S_OK;
}

}}
