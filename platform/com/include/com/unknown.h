// The standard interfaces of the component model. Interfaces are abstract classes whose
// virtual functions are declared in slot order; they carry no virtual destructor (that would
// add slots) and are never deleted through an interface pointer: Release does that.
#pragma once

#include "com/types.h"

// Pointers are enough here. The full definitions are in com/oleauto.h, which itself includes this
// header, so including it from here would be circular.
struct VARIANT;
struct SAFEARRAY;
using VARIANTARG = VARIANT;

#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"
#endif

// These three functions fill the first slots of each interface derived from it. A pointer that
// QueryInterface hands out carries a reference the receiver must release; ComPtr::As relies on
// this and stores it without another AddRef.
struct IUnknown {
    static constexpr IID iid = com::MakeGuid("00000000-0000-0000-C000-000000000046");
    virtual HRESULT QueryInterface(REFIID riid, void** ppv) = 0;
    virtual ULONG AddRef() = 0;
    virtual ULONG Release() = 0;

    // Takes the identifier from the pointer's own type, so the two cannot disagree. A member
    // template is never virtual and adds no slot. A class that overrides the virtual
    // QueryInterface hides this overload unless it brings it back with a using declaration.
    template <class Q>
    HRESULT QueryInterface(Q** pp) { return QueryInterface(Q::iid, reinterpret_cast<void**>(pp)); }
};

// A non-null outer asks for aggregation; a class that does not support it answers
// CLASS_E_NOAGGREGATION.
struct IClassFactory : IUnknown {
    static constexpr IID iid = com::MakeGuid("00000001-0000-0000-C000-000000000046");
    virtual HRESULT CreateInstance(IUnknown* outer, REFIID riid, void** ppv) = 0;
    virtual HRESULT LockServer(BOOL lock) = 0;
};

// An object that answers this may be called directly from any thread: the runtime never
// routes calls to it through an apartment. Every server object of ours answers it.
struct IAgileObject : IUnknown {
    // Adds no functions of its own: a successful QueryInterface for this identifier is the whole
    // message.
    static constexpr IID iid = com::MakeGuid("94EA2B94-E9CC-49E0-C0FF-EE64CA8F5B90");
};

// Type information is not provided by this runtime (dispatch is served from member tables);
// the interface exists so that IDispatch keeps its shape.
struct ITypeInfo : IUnknown {
    static constexpr IID iid = com::MakeGuid("00020401-0000-0000-C000-000000000046");
};

// Filled in by IDispatch::Invoke when it returns DISP_E_EXCEPTION. The three strings then belong
// to the caller, who frees them with SysFreeString.
struct EXCEPINFO {
    WORD wCode;
    WORD wReserved;
    BSTR bstrSource;
    BSTR bstrDescription;
    BSTR bstrHelpFile;
    DWORD dwHelpContext;
    void* pvReserved;
    // When this is not null, the caller runs it on the structure before reading the strings; the
    // server has put off building them.
    HRESULT (*pfnDeferredFillIn)(EXCEPINFO*);
    SCODE scode;
};

// For a call f(a, b, c), rgvarg[0] is c and rgvarg[2] is a, so parameter i counted from 0 is at
// cArgs - 1 - i. Named arguments come first in rgvarg, and rgdispidNamedArgs[i] names rgvarg[i].
struct DISPPARAMS {
    VARIANTARG* rgvarg;           // arguments in reverse order: the last argument at index 0
    DISPID* rgdispidNamedArgs;
    UINT cArgs;
    UINT cNamedArgs;
};

// These are bits and may be combined: a script that cannot tell a method from a property read
// passes 0x3. Test them with &, not with ==.
inline constexpr WORD DISPATCH_METHOD = 0x1;
inline constexpr WORD DISPATCH_PROPERTYGET = 0x2;
inline constexpr WORD DISPATCH_PROPERTYPUT = 0x4;
inline constexpr WORD DISPATCH_PROPERTYPUTREF = 0x8;

// GetIDsOfNames stores this for a name it does not know and returns DISP_E_UNKNOWNNAME.
inline constexpr DISPID DISPID_UNKNOWN = -1;
inline constexpr DISPID DISPID_VALUE = 0;
// Names the new value in a property put: that argument is rgvarg[0], and this identifier is its
// entry in rgdispidNamedArgs.
inline constexpr DISPID DISPID_PROPERTYPUT = -3;
// The member behind a "for each" loop: it returns an object that is then asked for IEnumVARIANT.
inline constexpr DISPID DISPID_NEWENUM = -4;

// A late-bound caller first turns a name into a number with GetIDsOfNames, then passes that number
// to Invoke, and may keep it for later calls. The order of the functions is the binary contract:
// moving one makes separately built callers reach the wrong slot.
struct IDispatch : IUnknown {
    static constexpr IID iid = com::MakeGuid("00020400-0000-0000-C000-000000000046");
    virtual HRESULT GetTypeInfoCount(UINT* pctinfo) = 0;
    virtual HRESULT GetTypeInfo(UINT iTInfo, LCID lcid, ITypeInfo** ppTInfo) = 0;
    virtual HRESULT GetIDsOfNames(REFIID riid, LPOLESTR* rgszNames, UINT cNames, LCID lcid,
                                  DISPID* rgDispId) = 0;
    // puArgErr receives an index into rgvarg, so it counts from the last argument: 0 in a call
    // with three arguments means the third.
    virtual HRESULT Invoke(DISPID dispIdMember, REFIID riid, LCID lcid, WORD wFlags,
                           DISPPARAMS* pDispParams, VARIANT* pVarResult, EXCEPINFO* pExcepInfo,
                           UINT* puArgErr) = 0;
};

// The reading side of an error object; ICreateErrorInfo is the writing side of the same object. A
// server fills it through the setters, queries it for IErrorInfo and passes that to SetErrorInfo.
// Strings returned here are freed by the caller.
struct IErrorInfo : IUnknown {
    static constexpr IID iid = com::MakeGuid("1CF2B120-547D-101B-8E65-08002B2BD119");
    virtual HRESULT GetGUID(GUID* pGUID) = 0;
    virtual HRESULT GetSource(BSTR* pBstrSource) = 0;
    virtual HRESULT GetDescription(BSTR* pBstrDescription) = 0;
    virtual HRESULT GetHelpFile(BSTR* pBstrHelpFile) = 0;
    virtual HRESULT GetHelpContext(DWORD* pdwHelpContext) = 0;
};

struct ICreateErrorInfo : IUnknown {
    static constexpr IID iid = com::MakeGuid("22F03340-547D-101B-8E65-08002B2BD119");
    virtual HRESULT SetGUID(REFGUID rguid) = 0;
    virtual HRESULT SetSource(LPOLESTR szSource) = 0;
    virtual HRESULT SetDescription(LPOLESTR szDescription) = 0;
    virtual HRESULT SetHelpFile(LPOLESTR szHelpFile) = 0;
    virtual HRESULT SetHelpContext(DWORD dwHelpContext) = 0;
};

// Asked before error information is used, since what the thread holds may stem from an earlier,
// unrelated call. The answer no is S_FALSE, which SUCCEEDED accepts, so compare with S_OK.
struct ISupportErrorInfo : IUnknown {
    static constexpr IID iid = com::MakeGuid("DF0B3D60-548F-101B-8E65-08002B2BD119");
    virtual HRESULT InterfaceSupportsErrorInfo(REFIID riid) = 0;
};

struct IEnumVARIANT : IUnknown {
    static constexpr IID iid = com::MakeGuid("00020404-0000-0000-C000-000000000046");
    // S_FALSE means fewer than celt items were delivered, yet those counted in pCeltFetched are
    // valid and the caller must clear them. A null pCeltFetched is allowed only when celt is 1.
    virtual HRESULT Next(ULONG celt, VARIANT* rgVar, ULONG* pCeltFetched) = 0;
    virtual HRESULT Skip(ULONG celt) = 0;
    virtual HRESULT Reset() = 0;
    virtual HRESULT Clone(IEnumVARIANT** ppEnum) = 0;
};

// Makes an object run; in-process objects of this system are running once created.
struct IRunnableObject : IUnknown {
    static constexpr IID iid = com::MakeGuid("00000126-0000-0000-C000-000000000046");
    virtual HRESULT GetRunningClass(CLSID* lpClsid) = 0;
    virtual HRESULT Run(void* pbc) = 0;
    virtual BOOL IsRunning() = 0;
    virtual HRESULT LockRunning(BOOL fLock, BOOL fLastUnlockCloses) = 0;
    virtual HRESULT SetContainedObject(BOOL fContained) = 0;
};

// Connection points ----------------------------------------------------------------------

struct CONNECTDATA {
    // An entry delivered by IEnumConnections::Next carries a reference that the receiver releases.
    IUnknown* pUnk;
    DWORD dwCookie;
};

// Declared ahead because a connection point leads back to its container, while the container is
// defined after it.
struct IConnectionPointContainer;

struct IEnumConnections : IUnknown {
    static constexpr IID iid = com::MakeGuid("B196B287-BAB4-101A-B69C-00AA00341D07");
    virtual HRESULT Next(ULONG cConnections, CONNECTDATA* rgcd, ULONG* pcFetched) = 0;
    virtual HRESULT Skip(ULONG cConnections) = 0;
    virtual HRESULT Reset() = 0;
    virtual HRESULT Clone(IEnumConnections** ppEnum) = 0;
};

struct IConnectionPoint : IUnknown {
    static constexpr IID iid = com::MakeGuid("B196B286-BAB4-101A-B69C-00AA00341D07");
    virtual HRESULT GetConnectionInterface(IID* pIID) = 0;
    virtual HRESULT GetConnectionPointContainer(IConnectionPointContainer** ppCPC) = 0;
    // The connection point keeps a reference to the sink until Unadvise. A sink that also holds
    // the source forms a cycle, and neither is freed until the connection is ended.
    virtual HRESULT Advise(IUnknown* pUnkSink, DWORD* pdwCookie) = 0;
    // A cookie has meaning only for the connection point whose Advise returned it.
    virtual HRESULT Unadvise(DWORD dwCookie) = 0;
    virtual HRESULT EnumConnections(IEnumConnections** ppEnum) = 0;
};

struct IEnumConnectionPoints : IUnknown {
    static constexpr IID iid = com::MakeGuid("B196B285-BAB4-101A-B69C-00AA00341D07");
    virtual HRESULT Next(ULONG cConnections, IConnectionPoint** ppCP, ULONG* pcFetched) = 0;
    virtual HRESULT Skip(ULONG cConnections) = 0;
    virtual HRESULT Reset() = 0;
    virtual HRESULT Clone(IEnumConnectionPoints** ppEnum) = 0;
};

// The client's way to events: query the source for this interface, find the point for the sink's
// interface identifier, then call Advise on it.
struct IConnectionPointContainer : IUnknown {
    static constexpr IID iid = com::MakeGuid("B196B284-BAB4-101A-B69C-00AA00341D07");
    virtual HRESULT EnumConnectionPoints(IEnumConnectionPoints** ppEnum) = 0;
    virtual HRESULT FindConnectionPoint(REFIID riid, IConnectionPoint** ppCP) = 0;
};

#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

// These names are references to the constants inside the interfaces, not copies, so each
// identifier's text is written once.
inline constexpr const IID& IID_IUnknown = IUnknown::iid;
inline constexpr const IID& IID_IClassFactory = IClassFactory::iid;
inline constexpr const IID& IID_IDispatch = IDispatch::iid;
inline constexpr const IID& IID_IErrorInfo = IErrorInfo::iid;
inline constexpr const IID& IID_ICreateErrorInfo = ICreateErrorInfo::iid;
inline constexpr const IID& IID_ISupportErrorInfo = ISupportErrorInfo::iid;
inline constexpr const IID& IID_IEnumVARIANT = IEnumVARIANT::iid;
inline constexpr const IID& IID_IConnectionPoint = IConnectionPoint::iid;
inline constexpr const IID& IID_IConnectionPointContainer = IConnectionPointContainer::iid;
inline constexpr const IID& IID_IEnumConnections = IEnumConnections::iid;
inline constexpr const IID& IID_IEnumConnectionPoints = IEnumConnectionPoints::iid;
inline constexpr const IID& IID_IAgileObject = IAgileObject::iid;
