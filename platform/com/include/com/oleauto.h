// Automation types: BSTR, VARIANT, SAFEARRAY, DATE and per-thread error information.
//
// BSTR: a 32-bit byte length stored just before the characters, the characters (UTF-16),
// then a zero character. A null BSTR is distinct from an empty one; every function accepts
// a null BSTR as the empty text except where a null is itself the answer.
#pragma once

#include <chrono>

#include "com/types.h"
#include "com/unknown.h"

// ---------------------------------------------------------------------------------------
// BSTR

BSTR SysAllocString(const OLECHAR* psz);                    // null in -> null out
BSTR SysAllocStringLen(const OLECHAR* pch, UINT cch);       // pch may be null: zeroed text
BSTR SysAllocStringByteLen(const char* psz, UINT len);      // raw bytes, byte length kept
int SysReAllocString(BSTR* pbstr, const OLECHAR* psz);      // TRUE on success
int SysReAllocStringLen(BSTR* pbstr, const OLECHAR* psz, UINT len);
void SysFreeString(BSTR bstr);                              // null is accepted
UINT SysStringLen(BSTR bstr);                               // characters; 0 for null
UINT SysStringByteLen(BSTR bstr);                           // bytes; 0 for null

namespace com {
// The one copy of a BSTR: the same bytes (embedded zeros and an odd byte length kept), null
// for null. Null also when memory runs out: a caller that passed a non-null BSTR checks.
BSTR CopyBstr(BSTR b);
}  // namespace com

// ---------------------------------------------------------------------------------------
// VARIANT

enum VARENUM : VARTYPE {
    VT_EMPTY = 0,
    VT_NULL = 1,
    VT_I2 = 2,
    VT_I4 = 3,
    VT_R4 = 4,
    VT_R8 = 5,
    VT_CY = 6,
    VT_DATE = 7,
    VT_BSTR = 8,
    VT_DISPATCH = 9,
    VT_ERROR = 10,
    VT_BOOL = 11,
    VT_VARIANT = 12,
    VT_UNKNOWN = 13,
    VT_DECIMAL = 14,
    VT_I1 = 16,
    VT_UI1 = 17,
    VT_UI2 = 18,
    VT_UI4 = 19,
    VT_I8 = 20,
    VT_UI8 = 21,
    VT_INT = 22,
    VT_UINT = 23,
    VT_VOID = 24,
    VT_HRESULT = 25,
    VT_ARRAY = 0x2000,
    VT_BYREF = 0x4000,
    VT_TYPEMASK = 0x0FFF,
};

struct CY {
    LONGLONG int64;
};

struct VARIANT {
    VARTYPE vt;
    WORD wReserved1;
    WORD wReserved2;
    WORD wReserved3;
    union {
        LONGLONG llVal;
        LONG lVal;
        BYTE bVal;
        SHORT iVal;
        FLOAT fltVal;
        DOUBLE dblVal;
        VARIANT_BOOL boolVal;
        SCODE scode;
        CY cyVal;
        DATE date;
        BSTR bstrVal;
        IUnknown* punkVal;
        IDispatch* pdispVal;
        SAFEARRAY* parray;
        CHAR cVal;
        USHORT uiVal;
        ULONG ulVal;
        ULONGLONG ullVal;
        INT intVal;
        UINT uintVal;
        BYTE* pbVal;
        SHORT* piVal;
        LONG* plVal;
        LONGLONG* pllVal;
        FLOAT* pfltVal;
        DOUBLE* pdblVal;
        VARIANT_BOOL* pboolVal;
        SCODE* pscode;
        CY* pcyVal;
        DATE* pdate;
        BSTR* pbstrVal;
        IUnknown** ppunkVal;
        IDispatch** ppdispVal;
        SAFEARRAY** pparray;
        VARIANT* pvarVal;
        void* byref;
        CHAR* pcVal;
        USHORT* puiVal;
        ULONG* pulVal;
        ULONGLONG* pullVal;
        INT* pintVal;
        UINT* puintVal;
    };
};

// Flags of VariantChangeType(Ex).
inline constexpr USHORT VARIANT_NOVALUEPROP = 0x01;
inline constexpr USHORT VARIANT_ALPHABOOL = 0x02;

void VariantInit(VARIANT* pvarg);
// Frees what the variant owns (BSTR, interface, array) and makes it VT_EMPTY.
// By-reference variants own nothing. DISP_E_BADVARTYPE for an unknown type.
HRESULT VariantClear(VARIANT* pvarg);
// Deep copy: a new BSTR, an AddRef, a copied array. Doubles are copied bit for bit.
HRESULT VariantCopy(VARIANT* pvargDest, const VARIANT* pvargSrc);
// As VariantCopy, but a by-reference source is copied as the value it points at.
HRESULT VariantCopyInd(VARIANT* pvarDest, const VARIANT* pvargSrc);
// Converts between the scalar types, BSTR, BOOL, DATE, DISPATCH/UNKNOWN; numbers are
// written and read as text in the invariant (C) form. DISP_E_TYPEMISMATCH, DISP_E_OVERFLOW.
// pvargDest may equal pvarSrc; on failure it is left as it was. VT_CY is carried but not
// converted (DISP_E_BADVARTYPE); VT_DECIMAL is not supported.
HRESULT VariantChangeType(VARIANT* pvargDest, const VARIANT* pvarSrc, USHORT wFlags, VARTYPE vt);
HRESULT VariantChangeTypeEx(VARIANT* pvargDest, const VARIANT* pvarSrc, LCID lcid, USHORT wFlags,
                            VARTYPE vt);

// ---------------------------------------------------------------------------------------
// SAFEARRAY

struct SAFEARRAYBOUND {
    ULONG cElements;
    LONG lLbound;
};

inline constexpr USHORT FADF_AUTO = 0x0001;
inline constexpr USHORT FADF_STATIC = 0x0002;
inline constexpr USHORT FADF_FIXEDSIZE = 0x0010;
inline constexpr USHORT FADF_BSTR = 0x0100;
inline constexpr USHORT FADF_UNKNOWN = 0x0200;
inline constexpr USHORT FADF_DISPATCH = 0x0400;
inline constexpr USHORT FADF_VARIANT = 0x0800;
inline constexpr USHORT FADF_HAVEVARTYPE = 0x0080;

// rgsabound holds cDims bounds; as everywhere, the bounds are stored with the last
// dimension first (rgsabound[0] is dimension cDims). Dimension numbers in the API count from 1.
struct SAFEARRAY {
    USHORT cDims;
    USHORT fFeatures;
    ULONG cbElements;
    ULONG cLocks;
    void* pvData;
    VARTYPE vt;                 // element type (kept here rather than before the block)
    SAFEARRAYBOUND rgsabound[1];
};

// rgsabound lists the bounds first dimension first (the descriptor keeps them reversed).
// Null for an element type of no fixed size, no dimension, an upper bound beyond a LONG or
// a size that does not fit memory.
SAFEARRAY* SafeArrayCreate(VARTYPE vt, UINT cDims, const SAFEARRAYBOUND* rgsabound);
SAFEARRAY* SafeArrayCreateVector(VARTYPE vt, LONG lLbound, ULONG cElements);
HRESULT SafeArrayDestroy(SAFEARRAY* psa);        // DISP_E_ARRAYISLOCKED while locked; null is S_OK
UINT SafeArrayGetDim(SAFEARRAY* psa);
UINT SafeArrayGetElemsize(SAFEARRAY* psa);
HRESULT SafeArrayGetVartype(SAFEARRAY* psa, VARTYPE* pvt);
HRESULT SafeArrayGetLBound(SAFEARRAY* psa, UINT nDim, LONG* plLbound);   // DISP_E_BADINDEX
HRESULT SafeArrayGetUBound(SAFEARRAY* psa, UINT nDim, LONG* plUbound);
HRESULT SafeArrayLock(SAFEARRAY* psa);
HRESULT SafeArrayUnlock(SAFEARRAY* psa);        // E_UNEXPECTED when not locked
HRESULT SafeArrayAccessData(SAFEARRAY* psa, void** ppvData);
HRESULT SafeArrayUnaccessData(SAFEARRAY* psa);
// rgIndices holds one index per dimension, the first dimension first.
HRESULT SafeArrayPtrOfIndex(SAFEARRAY* psa, const LONG* rgIndices, void** ppvData);
HRESULT SafeArrayGetElement(SAFEARRAY* psa, const LONG* rgIndices, void* pv);   // copies (BSTR, AddRef)
// pv is the value itself for BSTR, IUnknown and IDispatch elements, a VARIANT* for variants,
// else a pointer to the value.
HRESULT SafeArrayPutElement(SAFEARRAY* psa, const LONG* rgIndices, void* pv);   // copies
HRESULT SafeArrayCopy(SAFEARRAY* psa, SAFEARRAY** ppsaOut);
HRESULT SafeArrayRedim(SAFEARRAY* psa, const SAFEARRAYBOUND* psaboundNew);     // last dimension

// ---------------------------------------------------------------------------------------
// DATE: days since 1899-12-30 00:00; the fraction is the time of day, and for a negative
// date the fraction counts forward from the day's start (-1.25 is 1899-12-29 06:00).
// Years 100 to 9999.

struct SYSTEMTIME {
    WORD wYear;
    WORD wMonth;
    WORD wDayOfWeek;   // 0 Sunday
    WORD wDay;
    WORD wHour;
    WORD wMinute;
    WORD wSecond;
    WORD wMilliseconds;
};

// As the automation conversions do: milliseconds are ignored on the way in and the value is
// rounded to the nearest second on the way out (wMilliseconds is 0). TRUE on success.
int SystemTimeToVariantTime(const SYSTEMTIME* lpSystemTime, DATE* pvtime);
int VariantTimeToSystemTime(DATE vtime, SYSTEMTIME* lpSystemTime);
// The local clock, with milliseconds.
void GetLocalTime(SYSTEMTIME* lpSystemTime);
void GetSystemTime(SYSTEMTIME* lpSystemTime);

namespace com {
// Conversions that keep milliseconds (the fraction carries them).
bool SystemTimeToDate(const SYSTEMTIME& st, DATE& out);
bool DateToSystemTime(DATE d, SYSTEMTIME& out);
// The local clock as a DATE, with milliseconds.
DATE LocalNowAsDate();
// The local time of an instant read from the clock earlier (sys::Now()), with milliseconds:
// what GetLocalTime gave at that instant, converted now.
void LocalTimeAt(std::chrono::system_clock::time_point instant, SYSTEMTIME& out);
}  // namespace com

// ---------------------------------------------------------------------------------------
// Error information of the calling thread.

HRESULT SetErrorInfo(ULONG dwReserved, IErrorInfo* perrinfo);
// Takes the thread's error information (the thread no longer has it). S_FALSE when none.
HRESULT GetErrorInfo(ULONG dwReserved, IErrorInfo** pperrinfo);
HRESULT CreateErrorInfo(ICreateErrorInfo** pperrinfo);

// ---------------------------------------------------------------------------------------
// Message texts of the standard codes: our stand-in for the system's message service.
namespace com {
// The system's text for a standard HRESULT, ending with "\r\n" as the system gives it;
// the empty text for a code the system does not know.
std::string SystemMessageText(HRESULT hr);
}  // namespace com

// Task memory (the allocator shared across component boundaries).
void* CoTaskMemAlloc(std::size_t cb);
void* CoTaskMemRealloc(void* pv, std::size_t cb);
void CoTaskMemFree(void* pv);
