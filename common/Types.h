// Scalar widths and result codes shared by every part of the codec.
#ifndef BREVAR_COMMON_TYPES_H
#define BREVAR_COMMON_TYPES_H

#include <cstddef>
#include <cstdint>

typedef unsigned char Byte;
typedef int16_t Int16;
typedef uint16_t UInt16;
typedef int32_t Int32;
typedef uint32_t UInt32;
typedef int64_t Int64;
typedef uint64_t UInt64;

// Result codes of the COM kind. Every caller treats any non-zero value,
// S_FALSE included, as a failure.
typedef int32_t HRESULT;
#define S_OK ((HRESULT)0x00000000L)
#define S_FALSE ((HRESULT)0x00000001L)
#define E_NOINTERFACE ((HRESULT)0x80004002L)
#define E_ABORT ((HRESULT)0x80004004L)
#define E_FAIL ((HRESULT)0x80004005L)
#define STG_E_INVALIDFUNCTION ((HRESULT)0x80030001L)
#define E_OUTOFMEMORY ((HRESULT)0x8007000EL)
#define E_INVALIDARG ((HRESULT)0x80070057L)

#define RINOK(x) { HRESULT result_ = (x); if (result_ != S_OK) return result_; }

#endif
