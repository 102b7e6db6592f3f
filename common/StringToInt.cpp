/*
 * One digit loop serves both character widths, and the signed form handles a leading minus before
 * handing over to it.
 */
#include "common/StringToInt.h"

template <class T>
static UInt64 ConvertDigits(const T *s, const T **end)
{
  UInt64 value = 0;
  for (;; s++)
  {
    T c = *s;
    if (c < '0' || c > '9')
      break;
    value = value * 10 + (UInt64)(c - '0');
  }
  if (end)
    *end = s;
  return value;
}

UInt64 ConvertStringToUInt64(const char *s, const char **end) { return ConvertDigits(s, end); }
UInt64 ConvertStringToUInt64(const wchar_t *s, const wchar_t **end) { return ConvertDigits(s, end); }

Int64 ConvertStringToInt64(const char *s, const char **end)
{
  // The unsigned subtraction wraps: for the text -5 it gives 2^64 - 5, which converts to -5.
  if (*s == '-')
    return (Int64)(0 - ConvertStringToUInt64(s + 1, end));
  return (Int64)ConvertStringToUInt64(s, end);
}
