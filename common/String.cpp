/*
 * Orders narrow and wide strings by character value, returning -1, 0 or 1, with optional case
 * folding for wide ones. Both wide comparisons share one template, and the equality operators use
 * its case-sensitive form.
 */
#include "common/String.h"

#include <cctype>
#include <cstdint>

wchar_t MyCharUpper(wchar_t c)
{
  // toupper is only defined on the byte range; wider characters stay as
  // they are.
  if (c < 0 || c > 0xFF)
    return c;
  return (wchar_t)std::toupper((int)c);
}

int MyStringCompare(const char *a, const char *b)
{
  for (;;)
  {
    // Where char is signed, byte 0xE9 would otherwise count as -23 and sort before ASCII.
    unsigned char ca = (unsigned char)*a++;
    unsigned char cb = (unsigned char)*b++;
    if (ca < cb) return -1;
    if (ca > cb) return 1;
    if (ca == 0) return 0;
  }
}

template <bool kFold>
static int CompareWide(const wchar_t *a, const wchar_t *b)
{
  for (;;)
  {
    wchar_t wa = *a++;
    wchar_t wb = *b++;
    if (kFold)
    {
      wa = MyCharUpper(wa);
      wb = MyCharUpper(wb);
    }
    int32_t ca = (int32_t)wa;
    int32_t cb = (int32_t)wb;
    if (ca < cb) return -1;
    if (ca > cb) return 1;
    // Testing one side is enough, since both are equal here; "ab" against "abc" has already
    // returned -1 on 0 < 99.
    if (ca == 0) return 0;
  }
}

int MyStringCompare(const wchar_t *a, const wchar_t *b) { return CompareWide<false>(a, b); }
int MyStringCollateNoCase(const wchar_t *a, const wchar_t *b) { return CompareWide<true>(a, b); }

bool operator==(const UString &a, const UString &b) { return MyStringCompare(a, b) == 0; }
bool operator==(const UString &a, const wchar_t *b) { return MyStringCompare(a, b) == 0; }
