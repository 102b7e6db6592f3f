/*
 * Each conversion appends one character per input character; narrowing keeps the low 8 bits, so
 * the sign-extended 0xFFFFFFE9 becomes 0xE9 again.
 */
#include "common/StringConvert.h"

UString MultiByteToUnicodeString(const AString &s, unsigned int)
{
  UString result;
  for (int i = 0; i < s.Length(); i++)
    result += (wchar_t)(signed char)s[i];  // sign-extended: 0xE9 -> 0xFFFFFFE9
  return result;
}

AString UnicodeStringToMultiByte(const UString &s, unsigned int)
{
  AString result;
  for (int i = 0; i < s.Length(); i++)
    result += (char)(unsigned char)(s[i] & 0xFF);
  return result;
}
