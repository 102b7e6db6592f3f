// Conversions between 8-bit and 32-bit strings. Each byte maps to one
// character and back, so any byte string (a file name) survives the round
// trip unchanged; the code page is accepted for the interface's sake only.
#ifndef BREVAR_COMMON_STRINGCONVERT_H
#define BREVAR_COMMON_STRINGCONVERT_H

#include "common/String.h"

UString MultiByteToUnicodeString(const AString &s, unsigned int codePage = 0);
AString UnicodeStringToMultiByte(const UString &s, unsigned int codePage = 0);

#endif
