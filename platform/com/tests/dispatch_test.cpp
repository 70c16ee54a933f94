// Late binding: members called by name through IDispatch, with argument coercion.
#include <gtest/gtest.h>

#include "com/com.h"
#include "testserver.h"

using com::ComPtr;
using com::Variant;

namespace {

// Holds one widget that is known only by its IDispatch, so a test reaches its members by name or
// dispatch id and not through the vtable of IWidget. The object lives from SetUp to TearDown, and
// each test gets a new one.
class DispatchTest : public ::testing::Test {
protected:
    void SetUp() override {
        CoInitializeEx(nullptr, COINIT_MULTITHREADED);
        // A fatal failure in SetUp makes the framework skip the test body, so the tests may use
        // disp without checking it.
        ASSERT_EQ(CoCreateInstance(CLSID_Widget, nullptr, CLSCTX_ALL, IID_IDispatch, disp.ReleaseAndGetVoidAddress()), S_OK);
    }
    void TearDown() override {
        // The fixture's member would otherwise be released by its destructor, which runs after
        // TearDown and so after CoUninitialize.
        disp.Reset();
        CoUninitialize();
    }
    // Arguments are given in the order in which the member declares them. They are taken by value,
    // so a test can write them as a braced list, and a call without a result simply leaves the
    // last parameter out.
    HRESULT Call(std::u16string_view name, WORD flags, std::vector<Variant> args, Variant* result = nullptr) {
        return com::InvokeByName(disp.Get(), name, flags, args, result);
    }
    ComPtr<IDispatch> disp;
};

}  // namespace

TEST_F(DispatchTest, NamesAreFoundWithoutRegardToCase) {
    for (const char16_t* name : {u"Value", u"value", u"VALUE"}) {
        DISPID id = 0;
        EXPECT_EQ(com::GetDispId(disp.Get(), name, id), S_OK) << (const char*)name;
        // The id starts at 0, so a 1 here shows that the lookup wrote it.
        EXPECT_EQ(id, 1);
    }
    DISPID id = 0;
    EXPECT_EQ(com::GetDispId(disp.Get(), u"Nothing", id), DISP_E_UNKNOWNNAME);
    // A failed lookup writes too: the 0 from above is replaced by DISPID_UNKNOWN.
    EXPECT_EQ(id, DISPID_UNKNOWN);
}

TEST_F(DispatchTest, PropertiesCoerceTheirArguments) {
    // One assignment and what is read back afterwards. The type that is put and the type that is
    // got differ on purpose, since the property's own type decides what is stored.
    struct Case {
        const char16_t* property;
        Variant put;
        VARTYPE gotType;
        double gotValue;
    };
    Case cases[] = {
        {u"Value", Variant(Variant(std::u16string_view(u"42"))), VT_I4, 42},
        {u"Value", Variant(2.5), VT_I4, 2},     // rounds half to even
        {u"Value", Variant(3.5), VT_I4, 4},
        {u"Flag", Variant(LONG(5)), VT_BOOL, -1},
        {u"Flag", Variant(LONG(0)), VT_BOOL, 0},
    };
    for (auto& c : cases) {
        // The put must come before the get within a row, and each row overwrites what an earlier
        // one left in the same property.
        ASSERT_EQ(Call(c.property, DISPATCH_PROPERTYPUT, {c.put}), S_OK);
        Variant got;
        ASSERT_EQ(Call(c.property, DISPATCH_PROPERTYGET, {}, &got), S_OK);
        EXPECT_EQ(got.vt, c.gotType);
        // The conversion is made on a copy, after the type check, so that one double column can
        // describe both kinds of property. A true flag is stored as -1 and not as 1: putting 5
        // into Flag reads back as -1.
        Variant asDouble(got);
        ASSERT_EQ(asDouble.ChangeType(VT_R8), S_OK);
        EXPECT_EQ(asDouble.dblVal, c.gotValue);
    }
    // Text that is no number cannot be coerced to the property's type, so the call fails instead
    // of storing a zero.
    EXPECT_EQ(Call(u"Value", DISPATCH_PROPERTYPUT, {Variant(std::u16string_view(u"abc"))}), DISP_E_TYPEMISMATCH);

    // Coercion also works towards text: the LONG 12 is stored as the string "12".
    ASSERT_EQ(Call(u"Name", DISPATCH_PROPERTYPUT, {Variant(LONG(12))}), S_OK);
    Variant name;
    ASSERT_EQ(Call(u"Name", DISPATCH_PROPERTYGET, {}, &name), S_OK);
    ASSERT_EQ(name.vt, VT_BSTR);
    EXPECT_EQ(std::u16string(name.bstrVal), u"12");
}

TEST_F(DispatchTest, MethodsTakeArgumentsInReverseOrder) {
    Variant sum;
    // The helper takes a first and b second, 2 and the text "1.25". The text is coerced to a
    // number, and the sum 3.25 comes back as a double.
    ASSERT_EQ(Call(u"Add", DISPATCH_METHOD, {Variant(LONG(2)), Variant(std::u16string_view(u"1.25"))}, &sum), S_OK);
    ASSERT_EQ(sum.vt, VT_R8);
    EXPECT_EQ(sum.dblVal, 3.25);

    // The raw form: the last argument comes first in the array.
    DISPID id = 0;
    ASSERT_EQ(com::GetDispId(disp.Get(), u"Add", id), S_OK);
    VARIANT args[2];
    args[0].vt = VT_R8;
    args[0].dblVal = 0.5;   // b
    args[1].vt = VT_I4;
    args[1].lVal = 10;      // a
    // Two positional arguments and no named ones. With a = 10 in the second slot and b = 0.5 in
    // the first, the result is 10.5.
    DISPPARAMS dp{args, nullptr, 2, 0};
    Variant r;
    ASSERT_EQ(disp->Invoke(id, IID_NULL, 0, DISPATCH_METHOD, &dp, &r, nullptr, nullptr), S_OK);
    EXPECT_EQ(r.dblVal, 10.5);

    // Starts at a value that is no valid index, so the 0 expected below must have been written by
    // Invoke.
    UINT argErr = 99;
    args[0].vt = VT_DISPATCH;
    args[0].pdispVal = nullptr;
    EXPECT_EQ(disp->Invoke(id, IID_NULL, 0, DISPATCH_METHOD, &dp, &r, nullptr, &argErr), DISP_E_TYPEMISMATCH);
    // The index counts in the array and not in the member's declaration: slot 0 holds b, the last
    // argument.
    EXPECT_EQ(argErr, 0u);
    dp.cArgs = 1;
    // The array now starts at a, which is a valid argument, so the count is the one thing wrong
    // with this call.
    dp.rgvarg = &args[1];
    EXPECT_EQ(disp->Invoke(id, IID_NULL, 0, DISPATCH_METHOD, &dp, &r, nullptr, nullptr), DISP_E_BADPARAMCOUNT);
    DISPID named = 0;
    // Two arguments, the first of them named. The member would accept two positional ones, so the
    // refusal is due to the name.
    DISPPARAMS withNames{args, &named, 2, 1};
    EXPECT_EQ(disp->Invoke(id, IID_NULL, 0, DISPATCH_METHOD, &withNames, &r, nullptr, nullptr), DISP_E_NONAMEDARGS);
    // The argument list still has the wrong length, yet the answer is about the member: an unknown
    // id leaves no signature to count against.
    EXPECT_EQ(disp->Invoke(999, IID_NULL, 0, DISPATCH_METHOD, &dp, &r, nullptr, nullptr), DISP_E_MEMBERNOTFOUND);
    // The interface id parameter is reserved and has to be IID_NULL. Id 1 is the Value property,
    // so the member itself exists and the interface id is what is refused.
    EXPECT_EQ(disp->Invoke(1, IID_IUnknown, 0, DISPATCH_PROPERTYGET, &dp, &r, nullptr, nullptr), DISP_E_UNKNOWNINTERFACE);
}

TEST_F(DispatchTest, OutArgumentsAreWrittenThroughReferences) {
    // Gives the parent a known value: the child made from it below reads 5, one more than this 4.
    ASSERT_EQ(Call(u"Value", DISPATCH_PROPERTYPUT, {Variant(LONG(4))}), S_OK);

    // A reference to a VARIANT receives the new object.
    VARIANT target;
    VariantInit(&target);
    ASSERT_EQ(Call(u"MakeChild", DISPATCH_METHOD, {com::ByRef(target)}), S_OK);
    ASSERT_EQ(target.vt, VT_DISPATCH);
    // Takes over the reference that the call wrote into target. From here on owned releases it,
    // and target must not be cleared as well.
    Variant owned = Variant::Attach(target);
    Variant childValue;
    std::vector<Variant> none;
    ASSERT_EQ(com::InvokeByName(owned.pdispVal, u"Value", DISPATCH_PROPERTYGET, none, &childValue), S_OK);
    EXPECT_EQ(childValue.lVal, 5);

    // A reference of the exact type, replacing (and releasing) what it held.
    IDispatch* slot = nullptr;
    Variant ref;
    ref.vt = VT_BYREF | VT_DISPATCH;
    ref.ppdispVal = &slot;
    ASSERT_EQ(Call(u"MakeChild", DISPATCH_METHOD, {ref}), S_OK);
    ASSERT_NE(slot, nullptr);
    // The same slot is passed a second time while it holds the first child. That child is released
    // by the call, which is why a single Release at the end is enough for two objects.
    ASSERT_EQ(Call(u"MakeChild", DISPATCH_METHOD, {ref}), S_OK);
    slot->Release();

    // Not a reference: refused before the member runs.
    EXPECT_EQ(Call(u"MakeChild", DISPATCH_METHOD, {Variant(LONG(0))}), DISP_E_TYPEMISMATCH);

    BSTR head = nullptr;
    LONG length = 0;
    Variant headRef, lengthRef;
    // The reference types match the parameters exactly, a BSTR and a LONG, so the results land
    // directly in the two locals.
    headRef.vt = VT_BYREF | VT_BSTR;
    headRef.pbstrVal = &head;
    lengthRef.vt = VT_BYREF | VT_I4;
    lengthRef.plVal = &length;
    // For "hello" the member writes the first character "h" and the length 5. Inputs and
    // references are mixed in one list, in declared order.
    ASSERT_EQ(Call(u"Split", DISPATCH_METHOD, {Variant(std::u16string_view(u"hello")), headRef, lengthRef}), S_OK);
    EXPECT_EQ(std::u16string(head), u"h");
    EXPECT_EQ(length, 5);
    // The string written through the reference belongs to the caller.
    SysFreeString(head);
}

TEST_F(DispatchTest, ObjectArgumentsAndMemberFailures) {
    ComPtr<IWidget> other;
    ASSERT_EQ(com::CreateInstance(CLSID_Widget, &other), S_OK);
    other->put_Value(77);
    Variant r;
    // The object travels as a plain IUnknown, and the member takes an interface of its own kind.
    // Reading 77 shows that it reached the other widget and not the one being called.
    ASSERT_EQ(Call(u"Adopt", DISPATCH_METHOD, {Variant(static_cast<IUnknown*>(other.Get()))}, &r), S_OK);
    EXPECT_EQ(r.lVal, 77);

    // The member's own failure: its HRESULT through the helper, DISP_E_EXCEPTION in raw form.
    EXPECT_EQ(Call(u"Adopt", DISPATCH_METHOD, {Variant()}, &r), E_POINTER);
    // The same failing call once more without the helper, to see what Invoke itself reports.
    DISPID id = 0;
    ASSERT_EQ(com::GetDispId(disp.Get(), u"Adopt", id), S_OK);
    VARIANT empty;
    VariantInit(&empty);
    DISPPARAMS dp{&empty, nullptr, 1, 0};
    EXCEPINFO ex{};
    EXPECT_EQ(disp->Invoke(id, IID_NULL, 0, DISPATCH_METHOD, &dp, &r, &ex, nullptr), DISP_E_EXCEPTION);
    // The return value only says that the member failed. The member's own code is found here.
    EXPECT_EQ(ex.scode, E_POINTER);
}

namespace {

#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"
#endif
// An interface whose out argument is not a dispatch interface, and one that takes an array.
struct ILister : IDispatch {
    static constexpr IID iid = com::MakeGuid("6F1C6A10-3B51-4C33-9A1E-2D7A3E5B0190");
    virtual HRESULT Enumerate(IUnknown** items) = 0;       // dispid 1, an out argument
    virtual HRESULT CountOf(SAFEARRAY* a, LONG* n) = 0;    // dispid 2, the count is the result
};
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

// The pointer parameter is never read: its type alone picks this overload for the interface. The
// table is a local static, so it is built on the first call and shared by later ones.
const com::DispatchTable& DispatchTableFor(ILister*) {
    static const com::DispatchTable t{
        com::Method<&ILister::Enumerate>(u"Enumerate", 1),
        com::MethodRet<&ILister::CountOf>(u"CountOf", 2),
    };
    return t;
}

// Implements the interface once and also answers to IDispatch. The second map entry names ILister
// as the path to IDispatch, so both ids lead to the same dual interface.
class CLister : public com::ObjectRoot, public com::DispatchImpl<ILister> {
public:
    using Interfaces = com::InterfaceMap<com::Iface<ILister>, com::Iface<IDispatch, ILister>>;
    HRESULT Enumerate(IUnknown** items) override {
        if (!items) return E_POINTER;
        // Starts null, so the caller's slot is not filled with an undefined pointer if the
        // creation fails without writing anything.
        IEnumVARIANT* e = nullptr;
        HRESULT hr = com::CreateEnumVariant({Variant(LONG(1))}, &e);
        *items = e;
        return hr;
    }
    HRESULT CountOf(SAFEARRAY* a, LONG* n) override {
        if (!n) return E_POINTER;
        // With these defaults the formula below gives -1 - 0 + 1 = 0, so bounds that could not be
        // read count as no elements.
        LONG lower = 0, upper = -1;
        // No array and an empty array are told apart: null answers -1, an empty one 0, and bounds
        // 1..3 answer 3 - 1 + 1 = 3.
        if (a) {
            SafeArrayGetLBound(a, 1, &lower);
            SafeArrayGetUBound(a, 1, &upper);
        }
        *n = a ? upper - lower + 1 : -1;
        return S_OK;
    }
};

}  // namespace

TEST(LateBinding, ReferencesMustFitWhatIsWrittenThroughThem) {
    ComPtr<ILister> lister;
    // The extra parentheses keep the comma between the template arguments from splitting the
    // macro's arguments.
    ASSERT_EQ((com::CreateObject<CLister, ILister>(&lister)), S_OK);
    ComPtr<IDispatch> disp(lister.Get());

    // A plain object is never written into a dispatch slot, where its caller would call
    // members that it does not have.
    IDispatch* dispatchSlot = nullptr;
    Variant toDispatch;
    toDispatch.vt = VT_BYREF | VT_DISPATCH;
    toDispatch.ppdispVal = &dispatchSlot;
    std::vector<Variant> args{toDispatch};
    // The interface map and the table are in order; what does not fit is the slot's type, an
    // IDispatch reference for a parameter that yields an IUnknown. The slot has to stay null.
    EXPECT_EQ(com::InvokeByName(disp.Get(), u"Enumerate", DISPATCH_METHOD, args), DISP_E_TYPEMISMATCH);
    EXPECT_EQ(dispatchSlot, nullptr);

    IUnknown* unknownSlot = nullptr;
    Variant toUnknown;
    toUnknown.vt = VT_BYREF | VT_UNKNOWN;
    toUnknown.ppunkVal = &unknownSlot;
    args = {toUnknown};
    // The same member with a slot of the matching type. The enumerator arrives with one reference,
    // which the test releases.
    ASSERT_EQ(com::InvokeByName(disp.Get(), u"Enumerate", DISPATCH_METHOD, args), S_OK);
    ASSERT_NE(unknownSlot, nullptr);
    unknownSlot->Release();

    // An array passed by a reference that leads nowhere arrives as no array.
    Variant emptyRef;
    emptyRef.vt = VT_BYREF | VT_ARRAY | VT_I4;
    // The reference itself is null, one level above a null array. CountOf sees a null array in
    // this case and answers -1.
    emptyRef.pparray = nullptr;
    args = {emptyRef};
    Variant count;
    ASSERT_EQ(com::InvokeByName(disp.Get(), u"CountOf", DISPATCH_METHOD, args, &count), S_OK);
    EXPECT_EQ(count.lVal, -1);
    // Bounds 1..3. The lower bound differs from zero, so a count taken from the upper bound alone
    // would also give 3, but one that ignored the lower bound would give 4.
    SAFEARRAY* three = SafeArrayCreateVector(VT_I4, 1, 3);
    Variant byRef;
    byRef.vt = VT_BYREF | VT_ARRAY | VT_I4;
    byRef.pparray = &three;
    args = {byRef};
    ASSERT_EQ(com::InvokeByName(disp.Get(), u"CountOf", DISPATCH_METHOD, args, &count), S_OK);
    EXPECT_EQ(count.lVal, 3);
    // Passing the array by reference leaves it with the caller, who destroys it after the call.
    SafeArrayDestroy(three);
}

namespace {

#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"
#endif
// Two members that fail with whatever code they are given. They differ in whether they leave error
// information behind, which is what the test below compares.
struct IFaulty : IDispatch {
    static constexpr IID iid = com::MakeGuid("6F1C6A10-3B51-4C33-9A1E-2D7A3E5B0191");
    virtual HRESULT Break(LONG code) = 0;   // dispid 1: fails with `code` and says why
    virtual HRESULT Fail(LONG code) = 0;    // dispid 2: fails with `code` and says nothing
};
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

const com::DispatchTable& DispatchTableFor(IFaulty*) {
    static const com::DispatchTable t{
        com::Method<&IFaulty::Break>(u"Break", 1),
        com::Method<&IFaulty::Fail>(u"Fail", 2),
    };
    return t;
}

// Posts error information as a server's method does when it fails.
void PostErrorInfo(const char16_t* source, const char16_t* description, const char16_t* helpFile, DWORD context) {
    ComPtr<ICreateErrorInfo> create;
    ASSERT_EQ(CreateErrorInfo(&create), S_OK);
    create->SetSource(const_cast<LPOLESTR>(source));
    create->SetDescription(const_cast<LPOLESTR>(description));
    create->SetHelpFile(const_cast<LPOLESTR>(helpFile));
    create->SetHelpContext(context);
    ComPtr<IErrorInfo> info;
    ASSERT_EQ(create->QueryInterface(IID_IErrorInfo, info.ReleaseAndGetVoidAddress()), S_OK);
    // The thread takes a reference of its own, so the object outlives the local pointers that are
    // released when this function returns.
    SetErrorInfo(0, info.Get());
}

// The information is posted before the code is returned, because the caller collects it from the
// thread after the member has come back.
class CFaulty : public com::ObjectRoot, public com::DispatchImpl<IFaulty> {
public:
    using Interfaces = com::InterfaceMap<com::Iface<IFaulty>, com::Iface<IDispatch, IFaulty>>;
    HRESULT Break(LONG code) override {
        PostErrorInfo(u"Faulty.Lamp", u"The lamp is broken", u"/usr/share/help/lamp.html", 42);
        return code;
    }
    HRESULT Fail(LONG code) override { return code; }
};

// Shows a null string as a visible word, so a missing text cannot pass for an empty one in a
// comparison. The length comes from the string's prefix and not from a search for the terminator.
std::u16string Text(BSTR b) { return b ? std::u16string(b, SysStringLen(b)) : u"<null>"; }

}  // namespace

TEST(LateBinding, AFailingMemberHandsItsErrorInformationToTheCaller) {
    ComPtr<IFaulty> faulty;
    ASSERT_EQ((com::CreateObject<CFaulty, IFaulty>(&faulty)), S_OK);
    ComPtr<IDispatch> disp(faulty.Get());
    VARIANT code;
    code.vt = VT_I4;
    // The HRESULT is passed as an ordinary LONG argument, and both members return it unchanged, so
    // the same argument list serves both raw calls.
    code.lVal = E_ACCESSDENIED;
    DISPPARAMS dp{&code, nullptr, 1, 0};

    // Raw: DISP_E_EXCEPTION with everything the member said.
    EXCEPINFO ex{};
    EXPECT_EQ(disp->Invoke(1, IID_NULL, 0, DISPATCH_METHOD, &dp, nullptr, &ex, nullptr), DISP_E_EXCEPTION);
    EXPECT_EQ(ex.scode, E_ACCESSDENIED);
    EXPECT_EQ(Text(ex.bstrSource), u"Faulty.Lamp");
    EXPECT_EQ(Text(ex.bstrDescription), u"The lamp is broken");
    EXPECT_EQ(Text(ex.bstrHelpFile), u"/usr/share/help/lamp.html");
    EXPECT_EQ(ex.dwHelpContext, 42u);
    // Invoke hands the three strings over, and the caller frees them.
    SysFreeString(ex.bstrSource);
    SysFreeString(ex.bstrDescription);
    SysFreeString(ex.bstrHelpFile);

    // A member that says nothing is not handed an earlier failure's words.
    PostErrorInfo(u"Stale", u"an earlier failure", u"", 0);
    // The strings were freed just above, so the structure is cleared before it is used again.
    // Without that the null checks below would look at old pointers.
    ex = EXCEPINFO{};
    EXPECT_EQ(disp->Invoke(2, IID_NULL, 0, DISPATCH_METHOD, &dp, nullptr, &ex, nullptr), DISP_E_EXCEPTION);
    EXPECT_EQ(ex.scode, E_ACCESSDENIED);
    // The stale information is still the thread's when the call begins, so null here means it was
    // kept out of this failure.
    EXPECT_EQ(ex.bstrSource, nullptr);
    EXPECT_EQ(ex.bstrDescription, nullptr);

    // Through the client helper: the member's code, and its words as the thread's error
    // information.
    std::vector<Variant> args{Variant(LONG(E_ACCESSDENIED))};
    // The helper turns DISP_E_EXCEPTION back into the member's own code, and the texts move from
    // the EXCEPINFO to the thread.
    EXPECT_EQ(com::InvokeByName(disp.Get(), u"Break", DISPATCH_METHOD, args), E_ACCESSDENIED);
    IErrorInfo* raw = nullptr;
    ASSERT_EQ(GetErrorInfo(0, &raw), S_OK);
    // GetErrorInfo already handed over a reference, so the pointer is attached and no further one
    // is taken.
    ComPtr<IErrorInfo> info = ComPtr<IErrorInfo>::Attach(raw);
    com::Bstr description;
    ASSERT_EQ(info->GetDescription(&description), S_OK);
    EXPECT_EQ(description.View(), u"The lamp is broken");
}

namespace {

// A member that tells which table entry was called.
LONG g_called = -1;
// Each N makes a function of its own, so the function stored in a table row can leave that row's
// number in g_called. The arguments are ignored, which lets the test pass a null object.
template <LONG N>
HRESULT Answer(void*, DISPPARAMS*, VARIANT*, UINT*, VARTYPE) {
    g_called = N;
    return S_OK;
}

}  // namespace

TEST(LateBinding, TheTableFindsEveryNameAndMemberWhereverItStands) {
    using com::DispKind;
    // The number given to Answer equals the row's position, counted from 0, so a recorded call
    // names its row. Names and ids are repeated in places: three kinds share id 7, and two members
    // differ in the case of one letter only.
    const com::DispatchTable table{
        {u"A", 1, DispKind::Method, &Answer<0>, VT_EMPTY},
        {u"Abcdefgh", 2, DispKind::Get, &Answer<1>, VT_EMPTY},    // eight characters: the whole head
        {u"Abcdefghi", 3, DispKind::Get, &Answer<2>, VT_EMPTY},   // one past it
        {u"AbcdefghiJkl", 4, DispKind::Method, &Answer<3>, VT_EMPTY},
        {u"Ab_cd", 5, DispKind::Method, &Answer<4>, VT_EMPTY},
        {u"At[1]", 6, DispKind::Method, &Answer<5>, VT_EMPTY},
        {u"Both", 7, DispKind::Get, &Answer<6>, VT_EMPTY},
        {u"Both", 7, DispKind::Method, &Answer<7>, VT_EMPTY},
        {u"Both", 7, DispKind::PutRef, &Answer<8>, VT_EMPTY},
        {u"Same", 8, DispKind::Put, &Answer<9>, VT_EMPTY},
        {u"same", 9, DispKind::Method, &Answer<10>, VT_EMPTY},   // a second member of that name
    };
    struct Lookup {
        const char16_t* name;
        DISPID id;   // DISPID_UNKNOWN: not found
    };
    // "SAME" matches two rows without regard to case and must give 8, the id of the row that
    // stands first.
    const Lookup lookups[] = {
        {u"A", 1}, {u"a", 1}, {u"ABCDEFGH", 2}, {u"abcdefgh", 2}, {u"Abcdefghi", 3}, {u"ABCDEFGHI", 3},
        {u"abcdefghijkl", 4}, {u"AB_CD", 5}, {u"at[1]", 6}, {u"SAME", 8},
        // Prefixes, extensions and near misses of each length around the head.
        {u"", DISPID_UNKNOWN}, {u"Ab", DISPID_UNKNOWN}, {u"Abcdefg", DISPID_UNKNOWN}, {u"Abcdefghij", DISPID_UNKNOWN},
        {u"AbcdefghiJk", DISPID_UNKNOWN}, {u"AbcdefghiJklm", DISPID_UNKNOWN}, {u"AbcdefghiJkm", DISPID_UNKNOWN},
        // Characters that differ from a name's only in bit 5 but are no letters of it.
        {u"Ab\x7F" u"cd", DISPID_UNKNOWN}, {u"At{1]", DISPID_UNKNOWN}, {u"At[1}", DISPID_UNKNOWN},
        {u"\u0100", DISPID_UNKNOWN},
    };
    for (const auto& l : lookups) {
        LPOLESTR name = const_cast<LPOLESTR>(l.name);
        // Starts at 0, which no row uses, so both a found id and DISPID_UNKNOWN must have been
        // written.
        DISPID id = 0;
        EXPECT_EQ(table.GetIDsOfNames(&name, 1, &id), l.id == DISPID_UNKNOWN ? DISP_E_UNKNOWNNAME : S_OK)
            << std::string(l.name, l.name + std::char_traits<char16_t>::length(l.name));
        EXPECT_EQ(id, l.id);
    }

    // Invoke calls the first member in table order whose kind is among the flags; an
    // assignment finds the other kind of put.
    struct Call {
        DISPID id;
        WORD flags;
        LONG entry;   // -1: DISP_E_MEMBERNOTFOUND
    };
    // Id 7 has a Get in row 6 and a Method in row 7. With both flags set, row 6 wins because it
    // comes first. A plain put on id 7 finds the PutRef in row 8, and a PutRef on id 8 finds the
    // Put in row 9.
    const Call calls[] = {
        {7, DISPATCH_PROPERTYGET, 6},          {7, DISPATCH_METHOD, 7},
        {7, DISPATCH_METHOD | DISPATCH_PROPERTYGET, 6},
        {7, DISPATCH_PROPERTYPUTREF, 8},       {7, DISPATCH_PROPERTYPUT, 8},
        {8, DISPATCH_PROPERTYPUTREF, 9},       {8, DISPATCH_PROPERTYGET, -1},
        {1, DISPATCH_PROPERTYGET, -1},         {99, DISPATCH_METHOD, -1},
        {2, DISPATCH_PROPERTYGET, 1},          {4, DISPATCH_METHOD, 3},
    };
    for (const auto& c : calls) {
        Variant value(LONG(1));
        // An assignment carries its new value as a named argument with this reserved id. The other
        // kinds of call here pass no arguments at all.
        DISPID putId = DISPID_PROPERTYPUT;
        const bool put = c.flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF);
        DISPPARAMS dp{put ? &value : nullptr, put ? &putId : nullptr, put ? 1u : 0u, put ? 1u : 0u};
        Variant result;
        // Reset before each call, so that a row number left by the previous one cannot satisfy the
        // check, and a refused call must leave the -1.
        g_called = -1;
        EXPECT_EQ(table.Invoke(nullptr, c.id, c.flags, &dp, &result, nullptr, nullptr),
                  c.entry < 0 ? DISP_E_MEMBERNOTFOUND : S_OK)
            << c.id << "/" << c.flags;
        EXPECT_EQ(g_called, c.entry) << c.id << "/" << c.flags;
    }
}

TEST(EnumVariants, WalkSkipResetAndClone) {
    IEnumVARIANT* raw = nullptr;
    ASSERT_EQ(com::CreateEnumVariant({Variant(LONG(1)), Variant(LONG(2)), Variant(LONG(3))}, &raw), S_OK);
    // The creation returned a reference that belongs to the caller, so it is attached without
    // adding one.
    ComPtr<IEnumVARIANT> e = ComPtr<IEnumVARIANT>::Attach(raw);
    VARIANT v[2];
    ULONG got = 0;
    ASSERT_EQ(e->Next(2, v, &got), S_OK);
    EXPECT_EQ(got, 2u);
    EXPECT_EQ(v[0].lVal, 1);
    EXPECT_EQ(v[1].lVal, 2);
    // The elements handed out are the caller's copies. They are cleared before the array is filled
    // again by the next call.
    VariantClear(&v[0]);
    VariantClear(&v[1]);
    ComPtr<IEnumVARIANT> copy;
    // The clone is taken after two of the three elements. It is then moved by its own Skip and
    // Reset, independently of the original.
    ASSERT_EQ(e->Clone(&copy), S_OK);
    EXPECT_EQ(e->Next(2, v, &got), S_FALSE) << "only one left";
    EXPECT_EQ(got, 1u);
    EXPECT_EQ(v[0].lVal, 3);
    VariantClear(&v[0]);
    // There are three elements in total, so skipping five runs past the end from any position.
    EXPECT_EQ(copy->Skip(5), S_FALSE);
    ASSERT_EQ(copy->Reset(), S_OK);
    // The count pointer may be null when a single element is asked for.
    ASSERT_EQ(copy->Next(1, v, nullptr), S_OK);
    EXPECT_EQ(v[0].lVal, 1);
    VariantClear(&v[0]);
}
