// The small component server that the runtime's tests register and create.
#pragma once

#include "com/com.h"

#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"
#endif

struct IWidget : IDispatch {
    static constexpr IID iid = com::MakeGuid("6F1C6A10-3B51-4C33-9A1E-2D7A3E5B0101");
    virtual HRESULT get_Value(LONG* pVal) = 0;                        // dispid 1
    virtual HRESULT put_Value(LONG newVal) = 0;                       // dispid 1
    virtual HRESULT get_Name(BSTR* pVal) = 0;                         // dispid 2
    virtual HRESULT put_Name(BSTR newVal) = 0;                        // dispid 2
    virtual HRESULT Add(LONG a, DOUBLE b, DOUBLE* result) = 0;        // dispid 3, result is the return value
    virtual HRESULT MakeChild(IWidget** child) = 0;                   // dispid 4, an out argument
    virtual HRESULT get_Flag(VARIANT_BOOL* pVal) = 0;                 // dispid 5
    virtual HRESULT put_Flag(VARIANT_BOOL newVal) = 0;                // dispid 5
    virtual HRESULT Adopt(IWidget* other, LONG* otherValue) = 0;      // dispid 6, result is the return value
    virtual HRESULT Split(BSTR text, BSTR* head, LONG* length) = 0;   // dispid 7, two out arguments
    virtual HRESULT Fire(LONG value) = 0;                             // dispid 8: raises Changed(value)
};

const com::DispatchTable& DispatchTableFor(IWidget*);

// Events of a widget.
struct DWidgetEvents : IDispatch {
    static constexpr IID iid = com::MakeGuid("6F1C6A10-3B51-4C33-9A1E-2D7A3E5B0102");
};
inline constexpr DISPID DISPID_Changed = 1;

inline constexpr CLSID CLSID_Widget = com::MakeGuid("6F1C6A10-3B51-4C33-9A1E-2D7A3E5B0201");
inline constexpr CLSID CLSID_Failing = com::MakeGuid("6F1C6A10-3B51-4C33-9A1E-2D7A3E5B0202");
inline constexpr GUID LIBID_ComTestServer = com::MakeGuid("6F1C6A10-3B51-4C33-9A1E-2D7A3E5B0301");

#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif
