// Decimal text to 64-bit integers: digits only, no sign or spaces before the
// number, accumulated modulo 2^64. *end receives the first character that
// is not a digit.
#ifndef BREVAR_COMMON_STRINGTOINT_H
#define BREVAR_COMMON_STRINGTOINT_H

#include "common/Types.h"

UInt64 ConvertStringToUInt64(const char *s, const char **end);
UInt64 ConvertStringToUInt64(const wchar_t *s, const wchar_t **end);
Int64 ConvertStringToInt64(const char *s, const char **end);

#endif
