// The reference-counted object model: IUnknown, the count base, a holder
// that keeps the protocol on every exit path, and QueryInterface helpers.
#ifndef BREVAR_COMMON_MYUNKNOWN_H
#define BREVAR_COMMON_MYUNKNOWN_H

#include "common/MyWindows.h"

#define STDMETHOD(f) virtual HRESULT f
#define STDMETHOD_(t, f) virtual t f
#define STDMETHODIMP HRESULT
#define STDMETHODIMP_(t) t
#define PURE = 0

extern const GUID IID_IUnknown;

struct IUnknown
{
  STDMETHOD(QueryInterface)(REFGUID iid, void **face) PURE;
  STDMETHOD_(UInt32, AddRef)() PURE;
  STDMETHOD_(UInt32, Release)() PURE;
protected:
  ~IUnknown() = default;
};

// Holds the count; the concrete class implements AddRef/Release over it.
class CMyUnknownImp
{
public:
  UInt32 refCount;
  CMyUnknownImp(): refCount(0) {}
};

#define MY_QUERYINTERFACE_BEGIN STDMETHOD(QueryInterface)(REFGUID iid, void **outObject) override { \
    (void)iid; (void)outObject;
#define MY_QUERYINTERFACE_ENTRY(i) if (iid == IID_ ## i) \
    { *outObject = static_cast<void *>(static_cast<i *>(this)); AddRef(); return S_OK; }
#define MY_QUERYINTERFACE_END return E_NOINTERFACE; }

#define MY_ADDREF_RELEASE \
  STDMETHOD_(UInt32, AddRef)() override { return ++refCount; } \
  STDMETHOD_(UInt32, Release)() override \
    { if (--refCount != 0) return refCount; delete this; return 0; }

#define MY_UNKNOWN_IMP_SPEC(i) MY_QUERYINTERFACE_BEGIN i MY_QUERYINTERFACE_END MY_ADDREF_RELEASE

#define MY_UNKNOWN_IMP MY_QUERYINTERFACE_BEGIN MY_QUERYINTERFACE_END MY_ADDREF_RELEASE
#define MY_UNKNOWN_IMP1(i1) MY_UNKNOWN_IMP_SPEC(MY_QUERYINTERFACE_ENTRY(i1))
#define MY_UNKNOWN_IMP2(i1, i2) MY_UNKNOWN_IMP_SPEC( \
    MY_QUERYINTERFACE_ENTRY(i1) MY_QUERYINTERFACE_ENTRY(i2))
#define MY_UNKNOWN_IMP3(i1, i2, i3) MY_UNKNOWN_IMP_SPEC( \
    MY_QUERYINTERFACE_ENTRY(i1) MY_QUERYINTERFACE_ENTRY(i2) MY_QUERYINTERFACE_ENTRY(i3))
#define MY_UNKNOWN_IMP4(i1, i2, i3, i4) MY_UNKNOWN_IMP_SPEC( \
    MY_QUERYINTERFACE_ENTRY(i1) MY_QUERYINTERFACE_ENTRY(i2) MY_QUERYINTERFACE_ENTRY(i3) \
    MY_QUERYINTERFACE_ENTRY(i4))

// Holds one reference to an interface for as long as it lives; replacing or
// dropping the pointer releases the old one exactly once.
template <class T>
class CMyComPtr
{
  T *ptr;
public:
  CMyComPtr(): ptr(nullptr) {}
  CMyComPtr(T *p): ptr(p) { if (ptr) ptr->AddRef(); }
  CMyComPtr(const CMyComPtr<T> &other): ptr(other.ptr) { if (ptr) ptr->AddRef(); }
  ~CMyComPtr() { if (ptr) ptr->Release(); }
  void Release() { if (ptr) { ptr->Release(); ptr = nullptr; } }
  operator T *() const { return ptr; }
  T **operator&() { return &ptr; }
  T *operator->() const { return ptr; }
  T *operator=(T *p)
  {
    if (p) p->AddRef();
    if (ptr) ptr->Release();
    ptr = p;
    return p;
  }
  T *operator=(const CMyComPtr<T> &other) { return (*this = other.ptr); }
  bool operator!() const { return ptr == nullptr; }
  void Attach(T *p) { Release(); ptr = p; }
  T *Detach() { T *p = ptr; ptr = nullptr; return p; }
};

#endif
