// Interface identifiers and the property value record through which coder
// properties are passed.
#ifndef BREVAR_COMMON_MYWINDOWS_H
#define BREVAR_COMMON_MYWINDOWS_H

#include <cstring>

#include "common/Types.h"

struct GUID
{
  UInt32 Data1;
  UInt16 Data2;
  UInt16 Data3;
  Byte Data4[8];
};

inline bool operator==(const GUID &a, const GUID &b)
{
  return std::memcmp(&a, &b, sizeof(GUID)) == 0;
}
inline bool operator!=(const GUID &a, const GUID &b) { return !(a == b); }

typedef const GUID &REFGUID;
typedef const GUID &REFIID;

enum VARENUM
{
  VT_EMPTY = 0,
  VT_BSTR = 8,
  VT_BOOL = 11,
  VT_UI4 = 19
};

typedef wchar_t *BSTR;
typedef Int16 VARIANT_BOOL;
#define VARIANT_TRUE ((VARIANT_BOOL)-1)
#define VARIANT_FALSE ((VARIANT_BOOL)0)

// Only the subset the encoder's SetCoderProperties reads: a type tag and an
// 8-byte value.
struct tagPROPVARIANT
{
  UInt16 vt;
  UInt16 wReserved1;
  UInt16 wReserved2;
  UInt16 wReserved3;
  union
  {
    UInt32 ulVal;
    VARIANT_BOOL boolVal;
    BSTR bstrVal;
    UInt64 uhVal;
  };
};
typedef tagPROPVARIANT PROPVARIANT;

#endif
