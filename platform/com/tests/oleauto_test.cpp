// Automation types: BSTR, VARIANT (copies, conversions), SAFEARRAY, DATE, message texts.
// Reference dates were computed outside this code (Python's datetime).

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <limits>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "com/bstr.h"
#include "com/oleauto.h"
#include "com/safearray.h"
#include "com/variant.h"
#include "system/clock.h"

using com::Bstr;
using com::SafeArray;
using com::Variant;

namespace {

// Kept as an integer because a NaN is not equal even to itself, so the tests can only recognise it
// by its bits.
constexpr std::uint64_t kMarkerBits = 0xFFF8000500000001ull;   // a quiet NaN with a payload
const double kMarker = std::bit_cast<double>(kMarkerBits);

// Comparing bits is stricter than comparing doubles: it finds a NaN with the same payload equal
// and tells -0.0 from 0.0.
std::uint64_t Bits(double d) { return std::bit_cast<std::uint64_t>(d); }

// An object on the test's stack that counts its references; it answers IDispatch only when
// asked to.
class Counted : public IDispatch {
public:
    // With false the object has an identity but no IDispatch, which is how the tests get a failing
    // conversion between object types.
    explicit Counted(bool dispatch = true) : m_dispatch(dispatch) {}
    HRESULT QueryInterface(REFIID riid, void** ppv) override {
        if (!ppv) return E_POINTER;
        *ppv = nullptr;
        if (riid == IID_IUnknown || (m_dispatch && riid == IID_IDispatch)) {
            *ppv = static_cast<IDispatch*>(this);
            // A successful query takes a reference for the caller, while a refused one returns
            // null and leaves the count alone.
            AddRef();
            return S_OK;
        }
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return ++refs; }
    // Nothing is deleted at zero, because the object lives on the stack. A test can therefore read
    // the count after the last wrapper has gone.
    ULONG Release() override { return --refs; }
    HRESULT GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
    HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
    HRESULT Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override {
        return E_NOTIMPL;
    }
    // Starts at 0 and not at 1: the object has no owner at first, so the number equals the
    // references held by variants and arrays.
    ULONG refs = 0;

private:
    bool m_dispatch;
};

// A variant of any plain numeric type holding x.
Variant Num(VARTYPE vt, long double x) {
    // The value arrives as a long double so that one parameter can serve integers and
    // floating-point numbers alike. Where that type has a 64-bit mantissa, it holds even
    // 18446744073709551615 exactly, which a double would round to 2^64.
    Variant v;
    v.vt = vt;
    switch (vt) {
    case VT_I1: v.cVal = static_cast<CHAR>(x); break;
    case VT_I2: v.iVal = static_cast<SHORT>(x); break;
    case VT_I4: v.lVal = static_cast<LONG>(x); break;
    case VT_INT: v.intVal = static_cast<INT>(x); break;
    case VT_I8: v.llVal = static_cast<LONGLONG>(x); break;
    case VT_UI1: v.bVal = static_cast<BYTE>(x); break;
    case VT_UI2: v.uiVal = static_cast<USHORT>(x); break;
    case VT_UI4: v.ulVal = static_cast<ULONG>(x); break;
    case VT_UINT: v.uintVal = static_cast<UINT>(x); break;
    case VT_UI8: v.ullVal = static_cast<ULONGLONG>(x); break;
    case VT_R4: v.fltVal = static_cast<float>(x); break;
    case VT_R8: v.dblVal = static_cast<double>(x); break;
    case VT_DATE: v.date = static_cast<double>(x); break;
    case VT_ERROR: v.scode = static_cast<SCODE>(x); break;
    // The number goes into the raw 64-bit field, which counts ten-thousandths, so 10000 stands for
    // one unit of currency.
    case VT_CY: v.cyVal.int64 = static_cast<LONGLONG>(x); break;
    // The failure is recorded but does not leave the function, so a variant with the requested
    // type and no value is still returned.
    default: ADD_FAILURE() << "not a number type " << vt;
    }
    return v;
}
Variant R8(double d) { return Variant(d); }
Variant Text(const char16_t* s) { return Variant(s); }
Variant Bool(bool b) { return Variant(b); }
// For these two the type is the whole content, so no field of the union is set.
Variant Of(VARTYPE vt) {   // VT_EMPTY or VT_NULL
    Variant v;
    v.vt = vt;
    return v;
}

std::string Show(const VARIANT& v) {
    std::string s = "vt=" + std::to_string(v.vt);
    if (v.vt == VT_BSTR)
        return s + (v.bstrVal ? " \"" + com::Utf16ToUtf8(std::u16string_view(v.bstrVal, SysStringLen(v.bstrVal))) + "\""
                              : " null");
    char buf[32];
    // The widest field is printed whatever the type, so the number is the raw content of the union
    // and not the value as its type would read it.
    std::snprintf(buf, sizeof buf, " bits=%016llx", static_cast<unsigned long long>(v.ullVal));
    return s + buf;
}

// Same type and value: texts by content (null apart from empty), the rest by their bytes.
::testing::AssertionResult Same(const VARIANT& a, const VARIANT& b) {
    // For types other than text the full eight bytes are compared. Two variants that hold a small
    // number are therefore the same only if the unused bytes agree as well, and objects and arrays
    // are compared by pointer.
    bool same = a.vt == b.vt;
    if (same && a.vt == VT_BSTR)
        same = (a.bstrVal == nullptr) == (b.bstrVal == nullptr) && SysStringByteLen(a.bstrVal) == SysStringByteLen(b.bstrVal) &&
               std::memcmp(a.bstrVal ? a.bstrVal : u"", b.bstrVal ? b.bstrVal : u"", SysStringByteLen(a.bstrVal)) == 0;
    else if (same)
        same = a.ullVal == b.ullVal;
    if (same) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << Show(a) << " vs " << Show(b);
}

}  // namespace

// ---------------------------------------------------------------------------------------
// GUID, BSTR

TEST(Guid, TextIsBracedUpperCase) {
    // The input is lower case without braces, while the output is upper case with them. Parsing
    // the output gives the same id, so both forms are accepted.
    constexpr GUID g = com::MakeGuid("1cf2b120-547d-101b-8e65-08002b2bd119");
    EXPECT_EQ(com::GuidToString(g), "{1CF2B120-547D-101B-8E65-08002B2BD119}");
    EXPECT_EQ(com::GuidToU16String(g), u"{1CF2B120-547D-101B-8E65-08002B2BD119}");
    EXPECT_EQ(com::GuidToString(GUID_NULL), "{00000000-0000-0000-0000-000000000000}");
    GUID back{};
    ASSERT_TRUE(com::ParseGuid(com::GuidToString(g), back));
    EXPECT_EQ(back, g);
}

TEST(BstrAlloc, LayoutNullAndEmpty) {
    // A null source gives a null string, and the length functions treat null as a text of length
    // zero, so callers need no check of their own.
    EXPECT_EQ(SysAllocString(nullptr), nullptr);
    EXPECT_EQ(SysStringLen(nullptr), 0u);
    EXPECT_EQ(SysStringByteLen(nullptr), 0u);
    SysFreeString(nullptr);

    BSTR empty = SysAllocString(u"");
    // Empty is not null: an empty string is a real allocation with a terminator, and it has to be
    // freed.
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(SysStringLen(empty), 0u);
    EXPECT_EQ(empty[0], 0);
    SysFreeString(empty);

    BSTR b = SysAllocString(u"abc");
    std::uint32_t prefix;
    // The prefix is copied out bytewise instead of being read through a cast pointer. For "abc" it
    // is 3 characters of 2 bytes, hence 6, without the terminator.
    std::memcpy(&prefix, reinterpret_cast<char*>(b) - 4, 4);
    EXPECT_EQ(prefix, 6u);   // the byte length just before the text
    EXPECT_EQ(SysStringLen(b), 3u);
    EXPECT_EQ(std::u16string(b), u"abc");
    EXPECT_EQ(b[3], 0);
    SysFreeString(b);

    BSTR zeros = SysAllocStringLen(nullptr, 3);   // zeroed text of three characters
    EXPECT_EQ(SysStringLen(zeros), 3u);
    // The view is one character longer than the text, so it covers the terminator too.
    EXPECT_EQ(std::u16string_view(zeros, 4), std::u16string_view(u"\0\0\0\0", 4));
    SysFreeString(zeros);

    const char16_t embedded[] = u"a\0b";
    // The length is given by the caller, so the zero in the middle is part of the text. An
    // allocation that looked for the terminator would stop after "a".
    BSTR e = SysAllocStringLen(embedded, 3);
    EXPECT_EQ(std::u16string_view(e, SysStringLen(e)), std::u16string_view(embedded, 3));
    SysFreeString(e);
}

TEST(BstrAlloc, OddByteLengthSurvivesCopies) {
    // Three bytes are one whole character and one byte over. The character length rounds down to
    // 1, so a copy made by characters would lose the third byte.
    BSTR b = SysAllocStringByteLen("xyz", 3);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(SysStringByteLen(b), 3u);
    EXPECT_EQ(SysStringLen(b), 1u);
    EXPECT_EQ(std::memcmp(b, "xyz", 3), 0);

    Bstr copy = Bstr::Copy(b);
    EXPECT_EQ(SysStringByteLen(copy), 3u);
    BSTR out = nullptr;
    // CopyTo gives the caller a separate string, which is why it is freed here while the wrapper
    // keeps its own.
    ASSERT_EQ(copy.CopyTo(&out), S_OK);
    EXPECT_EQ(SysStringByteLen(out), 3u);
    SysFreeString(out);

    Variant v;
    v.vt = VT_BSTR;
    v.bstrVal = b;   // v owns it now
    // The copy is a new allocation that still has three bytes. From here on the two variants free
    // the two strings, and b must not be freed by hand.
    Variant w(v);
    EXPECT_NE(w.bstrVal, v.bstrVal);
    EXPECT_EQ(SysStringByteLen(w.bstrVal), 3u);
    EXPECT_EQ(std::memcmp(w.bstrVal, "xyz", 3), 0);
}

TEST(BstrAlloc, ReAllocFromItsOwnText) {
    BSTR b = SysAllocString(u"hello");
    // The source points into the string that is being replaced. The new text has to be copied
    // before the old block is freed, or "llo" would be read from released memory.
    ASSERT_TRUE(SysReAllocString(&b, b + 2));
    EXPECT_EQ(std::u16string(b), u"llo");
    // Here the source is the very start of the old string, cut to two characters.
    ASSERT_TRUE(SysReAllocStringLen(&b, b, 2));
    EXPECT_EQ(std::u16string(b), u"ll");
    // A null source makes an empty string here, whereas SysAllocString answers null with null.
    ASSERT_TRUE(SysReAllocString(&b, nullptr));
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(SysStringLen(b), 0u);
    SysFreeString(b);
    // Without a variable to update the call reports failure.
    EXPECT_FALSE(SysReAllocString(nullptr, u"x"));
}

TEST(BstrWrapper, NullEmptyAndOwnership) {
    Bstr null;
    Bstr empty(u"");
    EXPECT_TRUE(null.IsNull());
    EXPECT_FALSE(empty.IsNull());
    EXPECT_TRUE(empty.Empty());
    // The wrapper keeps null and empty apart, also when comparing.
    EXPECT_FALSE(null == empty);
    EXPECT_TRUE(Bstr::Copy(nullptr).IsNull());

    // The text has two-byte characters and one of four bytes. In UTF-16 the latter becomes a
    // surrogate pair, and the way back must join the pair into four bytes again.
    Bstr a = Bstr::FromUtf8("Fibre \xC3\xA9t\xC3\xA9 \xF0\x9F\x94\xA6");
    EXPECT_EQ(a.ToU16(), u"Fibre \u00E9t\u00E9 \U0001F526");
    EXPECT_EQ(a.ToUtf8(), "Fibre \xC3\xA9t\xC3\xA9 \xF0\x9F\x94\xA6");
    Bstr b = a;
    // Copying makes a second string with equal text, while moving below passes the string on and
    // leaves the source null.
    EXPECT_NE(b.Get(), a.Get());
    EXPECT_TRUE(a == b);
    Bstr c = std::move(b);
    EXPECT_TRUE(b.IsNull());
    EXPECT_TRUE(c == a);
}

TEST(Utf, IllFormedInputBecomesReplacementCharacters) {
    struct Case {
        std::string utf8;
        std::u16string utf16;
    };
    // A sequence that was valid so far and then breaks off gives one replacement character, as
    // with E2 82. Where the second byte is already not allowed after the first, each byte is
    // replaced by itself: E0 80 AF gives three, because E0 cannot be followed by 80.
    const Case cases[] = {
        {"", u""},
        {"a\xC3\xA9z", u"a\u00E9z"},
        {"\xE2\x82\xAC", u"\u20AC"},
        {"\xF4\x8F\xBF\xBF", u"\U0010FFFF"},
        {"\xC0\xAF", u"\uFFFD\uFFFD"},            // overlong '/'
        {"\xE0\x80\xAF", u"\uFFFD\uFFFD\uFFFD"},  // overlong, three bytes
        {"\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},  // an encoded surrogate
        {"\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},   // above U+10FFFF
        {"\xE2\x82", u"\uFFFD"},                  // truncated at the end
        {"\xE2\x82x", u"\uFFFDx"},                // truncated before an ASCII byte
        {"\x80x", u"\uFFFDx"},                    // stray continuation byte
        {"\xFF", u"\uFFFD"},
    };
    // The failing row is named by its raw input bytes.
    for (const Case& c : cases) EXPECT_EQ(com::Utf8ToUtf16(c.utf8), c.utf16) << c.utf8;
    EXPECT_EQ(com::Utf16ToUtf8(u"\U0001F526"), "\xF0\x9F\x94\xA6");
    EXPECT_EQ(com::Utf16ToUtf8(std::u16string(1, char16_t(0xD800)) + u"x"), "\xEF\xBF\xBDx");   // lone high
    EXPECT_EQ(com::Utf16ToUtf8(std::u16string(1, char16_t(0xDC00))), "\xEF\xBF\xBD");         // lone low
}

TEST(TaskMemory, AllocReallocFree) {
    auto* p = static_cast<char*>(CoTaskMemAlloc(4));
    ASSERT_NE(p, nullptr);
    // Four bytes: the three letters and the terminator, which the string comparison after the
    // reallocation needs.
    std::memcpy(p, "abc", 4);
    // The block may move when it grows, so the old pointer is replaced by the result.
    p = static_cast<char*>(CoTaskMemRealloc(p, 1000));
    ASSERT_NE(p, nullptr);
    EXPECT_STREQ(p, "abc");
    CoTaskMemFree(p);
    CoTaskMemFree(nullptr);
    void* z = CoTaskMemAlloc(0);
    // A request for zero bytes still gives a pointer of its own, and it has to be given back.
    EXPECT_NE(z, nullptr);
    // Resizing to zero frees the block and returns null, so z must not be freed again after this.
    EXPECT_EQ(CoTaskMemRealloc(z, 0), nullptr);   // frees
}

// ---------------------------------------------------------------------------------------
// VARIANT ownership and copies

TEST(VariantOwnership, CopyClearAndReferences) {
    // Declared outside the block, so that its count can be checked after the variants in the block
    // have been destroyed.
    Counted obj;
    {
        // The cast chooses the constructor for IDispatch pointers. The variant takes a reference
        // of its own, which brings the count from 0 to 1.
        Variant d(static_cast<IDispatch*>(&obj));
        EXPECT_EQ(d.vt, VT_DISPATCH);
        EXPECT_EQ(obj.refs, 1u);
        Variant copy(d);
        EXPECT_EQ(obj.refs, 2u);
        // The copy held the second reference. Assigning a text over it has to release that one
        // first, so the count goes from 2 back to 1.
        copy = Variant(u"text");   // the old value is released
        EXPECT_EQ(obj.refs, 1u);
        EXPECT_EQ(copy.vt, VT_BSTR);
        // A move passes the reference on without touching the count. The source becomes empty, so
        // the two destructors release the object once and not twice.
        Variant moved(std::move(d));
        EXPECT_EQ(d.vt, VT_EMPTY);
        EXPECT_EQ(obj.refs, 1u);
    }
    EXPECT_EQ(obj.refs, 0u);

    // A by-reference variant owns nothing: clearing it leaves the target alone.
    BSTR target = SysAllocString(u"kept");
    VARIANT ref;
    VariantInit(&ref);
    ref.vt = VT_BYREF | VT_BSTR;
    ref.pbstrVal = &target;
    VARIANT refCopy;
    VariantInit(&refCopy);
    // Only the pointer is copied, so both variants refer to the same string and neither may free
    // it.
    ASSERT_EQ(VariantCopy(&refCopy, &ref), S_OK);
    EXPECT_EQ(refCopy.pbstrVal, &target);   // shallow
    // Clearing resets the type and frees nothing. If it followed the reference, the text checked
    // below would already be gone.
    EXPECT_EQ(VariantClear(&ref), S_OK);
    EXPECT_EQ(VariantClear(&refCopy), S_OK);
    EXPECT_EQ(ref.vt, VT_EMPTY);
    EXPECT_EQ(std::u16string(target), u"kept");
    SysFreeString(target);

    // A string literal makes a text, not a boolean; a null pointer a null text.
    EXPECT_EQ(Variant(u"x").vt, VT_BSTR);
    // The cast says which kind of null is meant. The variant has the text type with no string
    // behind it, and copying keeps it null instead of making an empty string.
    Variant nullText(static_cast<const OLECHAR*>(nullptr));
    EXPECT_EQ(nullText.vt, VT_BSTR);
    EXPECT_EQ(nullText.bstrVal, nullptr);
    Variant nullCopy(nullText);
    EXPECT_EQ(nullCopy.bstrVal, nullptr);
}

TEST(VariantOwnership, BadTypesAndArguments) {
    // Types that a variant cannot have here, alone or because a modifier is combined with a base
    // type that has no value to refer to or to put in an array.
    for (VARTYPE vt : {VARTYPE(VT_VARIANT), VARTYPE(VT_DECIMAL), VARTYPE(0x7F), VARTYPE(VT_BYREF | VT_EMPTY),
                       VARTYPE(VT_ARRAY | VT_NULL), VARTYPE(0x1000 | VT_I4), VARTYPE(VT_VOID)}) {
        // Plain structures instead of the wrapper, because the bad type is planted by hand and
        // clearing it fails.
        VARIANT v;
        VariantInit(&v);
        v.vt = vt;
        VARIANT dest;
        VariantInit(&dest);
        EXPECT_EQ(VariantClear(&v), DISP_E_BADVARTYPE) << vt;
        EXPECT_EQ(VariantCopy(&dest, &v), DISP_E_BADVARTYPE) << vt;
        EXPECT_EQ(VariantChangeType(&dest, &v, 0, VT_I4), DISP_E_BADVARTYPE) << vt;
        // The refused copy and the refused conversion both leave the destination as it was.
        EXPECT_EQ(dest.vt, VT_EMPTY);
    }
    Variant v(LONG(1));
    EXPECT_EQ(VariantClear(nullptr), E_INVALIDARG);
    EXPECT_EQ(VariantCopy(nullptr, &v), E_INVALIDARG);
    // Source and destination are the same variant. The value must survive, so the old content
    // cannot simply be cleared before the copy is made.
    EXPECT_EQ(VariantCopy(&v, &v), S_OK);
    EXPECT_EQ(v.lVal, 1);
}

TEST(VariantOwnership, MarkerNaNKeepsItsBits) {
    // The same bit pattern is sent along the different paths by which a double is copied: variant
    // to variant, through references, by a conversion to its own type, and through arrays. None of
    // them may normalise it.
    Variant src(kMarker);
    Variant copy(src);
    EXPECT_EQ(Bits(copy.dblVal), kMarkerBits);

    double stored = kMarker;
    VARIANT ref;
    VariantInit(&ref);
    ref.vt = VT_BYREF | VT_R8;
    ref.pdblVal = &stored;
    Variant ind;
    // The reference is followed, and the result is a plain double and not another reference.
    ASSERT_EQ(VariantCopyInd(&ind, &ref), S_OK);
    EXPECT_EQ(ind.vt, VT_R8);
    EXPECT_EQ(Bits(ind.dblVal), kMarkerBits);

    VARIANT refVar;   // by reference to a variant
    VariantInit(&refVar);
    // One level more: the reference leads to a variant, and the result takes that variant's own
    // type and value.
    refVar.vt = VT_BYREF | VT_VARIANT;
    refVar.pvarVal = &src;
    Variant ind2;
    ASSERT_EQ(VariantCopyInd(&ind2, &refVar), S_OK);
    EXPECT_EQ(Bits(ind2.dblVal), kMarkerBits);

    Variant same;
    // Source and target type are equal once the reference is followed, so this has to be a copy.
    // The conversion table elsewhere treats a NaN as an overflow for whole numbers.
    ASSERT_EQ(VariantChangeType(&same, &refVar, 0, VT_R8), S_OK);
    EXPECT_EQ(Bits(same.dblVal), kMarkerBits);

    Variant date = Variant::Date(36526.25);
    Variant asDouble;
    // A date is a double underneath, so the conversion changes the type and leaves the bits alone.
    ASSERT_EQ(VariantChangeType(&asDouble, &date, 0, VT_R8), S_OK);
    EXPECT_EQ(Bits(asDouble.dblVal), Bits(36526.25));

    // Two elements starting at 1, so index 2 is the last one.
    SafeArray arr = SafeArray::Vector(VT_R8, 2, 1);
    LONG i = 2;
    ASSERT_EQ(SafeArrayPutElement(arr.Get(), &i, &stored), S_OK);
    SafeArray arrCopy;
    ASSERT_EQ(SafeArrayCopy(arr.Get(), &arrCopy), S_OK);
    double got = 0;
    ASSERT_EQ(SafeArrayGetElement(arrCopy.Get(), &i, &got), S_OK);
    EXPECT_EQ(Bits(got), kMarkerBits);

    SafeArray vars = SafeArray::Vector(VT_VARIANT, 1);
    i = 0;
    ASSERT_EQ(SafeArrayPutElement(vars.Get(), &i, &src), S_OK);
    Variant inArray;
    inArray.vt = VT_ARRAY | VT_VARIANT;
    // Detach gives the array up to the variant. The wrapper no longer destroys it, and the variant
    // does so instead.
    inArray.parray = vars.Detach();
    Variant arrayCopy(inArray);   // SafeArrayCopy through VariantCopy
    Variant element;
    ASSERT_EQ(SafeArrayGetElement(arrayCopy.parray, &i, &element), S_OK);
    EXPECT_EQ(element.vt, VT_R8);
    EXPECT_EQ(Bits(element.dblVal), kMarkerBits);
}

TEST(VariantOwnership, CopyIndDereferences) {
    BSTR text = SysAllocString(u"abc");
    Counted obj;
    IUnknown* unk = &obj;
    LONG number = 7;
    struct Case {
        VARTYPE vt;
        void* target;
    };
    // One row for each way of copying: a text that is duplicated, an object that gets a reference,
    // and a number that is copied as it is.
    const Case cases[] = {{VT_BSTR, &text}, {VT_UNKNOWN, &unk}, {VT_I4, &number}};
    for (const Case& c : cases) {
        VARIANT ref;
        VariantInit(&ref);
        ref.vt = VT_BYREF | c.vt;
        ref.byref = c.target;
        // Lives for one turn of the loop, so the reference taken for the object is released again
        // before the count is checked.
        Variant out;
        ASSERT_EQ(VariantCopyInd(&out, &ref), S_OK);
        EXPECT_EQ(out.vt, c.vt);
    }
    EXPECT_EQ(obj.refs, 0u);   // each copy released again

    Variant textCopy;
    VARIANT ref;
    VariantInit(&ref);
    ref.vt = VT_BYREF | VT_BSTR;
    ref.pbstrVal = &text;
    ASSERT_EQ(VariantCopyInd(&textCopy, &ref), S_OK);
    // The result owns a string of its own, and the original can be freed without harm to it.
    EXPECT_NE(textCopy.bstrVal, text);
    EXPECT_EQ(std::u16string(textCopy.bstrVal), u"abc");
    SysFreeString(text);

    ref.vt = VT_BYREF | VT_I4;
    ref.byref = nullptr;
    // A null reference is an error and not an empty value.
    EXPECT_EQ(VariantCopyInd(&textCopy, &ref), E_INVALIDARG);
}

TEST(VariantOwnership, ArraysAreCopiedAndDestroyed) {
    Variant v;
    v.vt = VT_ARRAY | VT_BSTR;
    v.parray = SafeArrayCreateVector(VT_BSTR, 0, 2);
    LONG i = 1;
    // The array stores a duplicate, so the temporary string may be freed at the end of this
    // statement.
    ASSERT_EQ(SafeArrayPutElement(v.parray, &i, Bstr(u"two").Get()), S_OK);
    Variant copy(v);
    // Copying the variant copies the array and the strings in it.
    ASSERT_NE(copy.parray, v.parray);
    BSTR a = nullptr;
    ASSERT_EQ(SafeArrayGetElement(copy.parray, &i, &a), S_OK);
    EXPECT_EQ(std::u16string(a), u"two");
    SysFreeString(a);

    // A locked array cannot be cleared away; the variant keeps it.
    ASSERT_EQ(SafeArrayLock(copy.parray), S_OK);
    EXPECT_EQ(VariantClear(&copy), DISP_E_ARRAYISLOCKED);
    // The variant keeps its type and pointer after the refusal, so it still owns the array, and
    // clearing it succeeds once the lock is gone.
    EXPECT_EQ(copy.vt, VT_ARRAY | VT_BSTR);
    ASSERT_EQ(SafeArrayUnlock(copy.parray), S_OK);
    EXPECT_EQ(VariantClear(&copy), S_OK);
}

// ---------------------------------------------------------------------------------------
// Conversions

TEST(VariantChangeType, Table) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // One conversion with its expected outcome. Flags come last and default to 0, so only the rows
    // that need one name it.
    struct Case {
        Variant from;
        VARTYPE to;
        HRESULT hr;
        Variant want;
        USHORT flags = 0;
    };
    // Serves twice: as the empty source value, and as the expected result of a failed conversion,
    // since the destination starts empty.
    const Variant none;
    // Rounding comes before the range check, and that decides the edge rows. 2147483647.5 is a
    // tie, goes to the even 2147483648 and no longer fits a LONG, while -2147483648.5 goes to
    // -2147483648 and fits. For unsigned types -0.4 becomes 0 and is accepted, but -0.6 becomes -1
    // and overflows; 254.5 becomes 254, and 255.5 becomes 256, too large for a byte. A date of
    // -1.25 is the day before the base day at a quarter of a day, 06:00, because the fraction
    // counts forward.
    const std::vector<Case> cases = {
        // Numbers to whole numbers: half to even, overflow checked after rounding.
        {R8(2.5), VT_I4, S_OK, Num(VT_I4, 2)},
        {R8(3.5), VT_I4, S_OK, Num(VT_I4, 4)},
        {R8(-2.5), VT_I4, S_OK, Num(VT_I4, -2)},
        {R8(-3.5), VT_I4, S_OK, Num(VT_I4, -4)},
        {R8(0.5), VT_I4, S_OK, Num(VT_I4, 0)},
        {R8(1.4999999999999998), VT_I4, S_OK, Num(VT_I4, 1)},
        {R8(-0.49999999999999994), VT_I4, S_OK, Num(VT_I4, 0)},
        {R8(2147483647.4), VT_I4, S_OK, Num(VT_I4, 2147483647)},
        {R8(2147483647.5), VT_I4, DISP_E_OVERFLOW, none},
        {R8(-2147483648.5), VT_I4, S_OK, Num(VT_I4, -2147483648.0L)},
        {R8(-2147483649.0), VT_I4, DISP_E_OVERFLOW, none},
        {R8(nan), VT_I4, DISP_E_OVERFLOW, none},
        {R8(kMarker), VT_I8, DISP_E_OVERFLOW, none},
        {R8(inf), VT_I8, DISP_E_OVERFLOW, none},
        {R8(9223372036854775807.0), VT_I8, DISP_E_OVERFLOW, none},   // 2^63
        {R8(-9223372036854775808.0), VT_I8, S_OK, Num(VT_I8, -9223372036854775807.0L - 1)},
        {R8(18446744073709549568.0), VT_UI8, S_OK, Num(VT_UI8, 18446744073709549568.0L)},
        {R8(254.5), VT_UI1, S_OK, Num(VT_UI1, 254)},
        {R8(255.5), VT_UI1, DISP_E_OVERFLOW, none},
        {R8(-0.4), VT_UI1, S_OK, Num(VT_UI1, 0)},
        {R8(-0.6), VT_UI1, DISP_E_OVERFLOW, none},
        {R8(-1.0), VT_UINT, DISP_E_OVERFLOW, none},
        {Num(VT_R4, 1.5f), VT_I2, S_OK, Num(VT_I2, 2)},
        {Num(VT_DATE, 2.5), VT_I4, S_OK, Num(VT_I4, 2)},
        // Whole numbers between types.
        {Num(VT_I4, -1), VT_UI4, DISP_E_OVERFLOW, none},
        {Num(VT_I4, 300), VT_UI1, DISP_E_OVERFLOW, none},
        {Num(VT_I4, -129), VT_I1, DISP_E_OVERFLOW, none},
        {Num(VT_I4, 65535), VT_UI2, S_OK, Num(VT_UI2, 65535)},
        {Num(VT_UI4, 4294967295.0L), VT_I4, DISP_E_OVERFLOW, none},
        {Num(VT_UI8, 18446744073709551615.0L), VT_I8, DISP_E_OVERFLOW, none},
        {Num(VT_I8, 9223372036854775807.0L), VT_UI8, S_OK, Num(VT_UI8, 9223372036854775807.0L)},
        {Num(VT_I8, 9223372036854775807.0L), VT_R8, S_OK, R8(9223372036854775808.0)},
        {Num(VT_I4, 7), VT_INT, S_OK, Num(VT_INT, 7)},
        {Num(VT_UI1, 200), VT_I1, DISP_E_OVERFLOW, none},
        {Num(VT_I2, -5), VT_R4, S_OK, Num(VT_R4, -5.0f)},
        {R8(1e39), VT_R4, DISP_E_OVERFLOW, none},
        {R8(3.4e38), VT_R4, S_OK, Num(VT_R4, 3.4e38f)},
        {R8(0.1), VT_R4, S_OK, Num(VT_R4, 0.1f)},
        // BOOL is -1/0; VARIANT_TRUE to an unsigned type is all ones.
        {Bool(true), VT_I4, S_OK, Num(VT_I4, -1)},
        {Bool(true), VT_UI1, S_OK, Num(VT_UI1, 255)},
        {Bool(true), VT_UI4, S_OK, Num(VT_UI4, 4294967295.0L)},
        {Bool(true), VT_R8, S_OK, R8(-1.0)},
        {Bool(false), VT_I2, S_OK, Num(VT_I2, 0)},
        {Num(VT_I4, 5), VT_BOOL, S_OK, Bool(true)},
        {R8(0.1), VT_BOOL, S_OK, Bool(true)},
        {R8(-0.0), VT_BOOL, S_OK, Bool(false)},
        {R8(nan), VT_BOOL, S_OK, Bool(true)},
        // EMPTY and NULL.
        {none, VT_I4, S_OK, Num(VT_I4, 0)},
        {none, VT_R8, S_OK, R8(0.0)},
        {none, VT_BOOL, S_OK, Bool(false)},
        {none, VT_BSTR, S_OK, Text(u"")},
        {none, VT_NULL, S_OK, Of(VT_NULL)},
        {Of(VT_NULL), VT_EMPTY, S_OK, none},
        {Of(VT_NULL), VT_NULL, S_OK, Of(VT_NULL)},
        {Of(VT_NULL), VT_I4, DISP_E_TYPEMISMATCH, none},
        {Of(VT_NULL), VT_BSTR, DISP_E_TYPEMISMATCH, none},
        {Num(VT_I4, 3), VT_NULL, DISP_E_TYPEMISMATCH, none},
        {Num(VT_I4, 3), VT_EMPTY, S_OK, none},
        // Numbers to text: the shortest text that reads back the same.
        {R8(1.5), VT_BSTR, S_OK, Text(u"1.5")},
        {R8(0.1), VT_BSTR, S_OK, Text(u"0.1")},
        {R8(-3.0), VT_BSTR, S_OK, Text(u"-3")},
        {R8(0.1 + 0.2), VT_BSTR, S_OK, Text(u"0.30000000000000004")},
        {R8(1.0 / 3.0), VT_BSTR, S_OK, Text(u"0.3333333333333333")},
        {R8(1e20), VT_BSTR, S_OK, Text(u"1E+20")},
        {R8(1e-7), VT_BSTR, S_OK, Text(u"1E-07")},
        {R8(123456789.0), VT_BSTR, S_OK, Text(u"123456789")},
        {R8(-0.0), VT_BSTR, S_OK, Text(u"0")},
        {R8(kMarker), VT_BSTR, S_OK, Text(u"NaN")},
        {R8(-inf), VT_BSTR, S_OK, Text(u"-Infinity")},
        {Num(VT_R4, 0.1f), VT_BSTR, S_OK, Text(u"0.1")},
        {Num(VT_I4, -42), VT_BSTR, S_OK, Text(u"-42")},
        {Num(VT_I1, -5), VT_BSTR, S_OK, Text(u"-5")},
        {Num(VT_UI1, 200), VT_BSTR, S_OK, Text(u"200")},
        {Num(VT_UI8, 18446744073709551615.0L), VT_BSTR, S_OK, Text(u"18446744073709551615")},
        {Bool(true), VT_BSTR, S_OK, Text(u"-1")},
        {Bool(false), VT_BSTR, S_OK, Text(u"0")},
        {Bool(true), VT_BSTR, S_OK, Text(u"True"), VARIANT_ALPHABOOL},
        {Bool(false), VT_BSTR, S_OK, Text(u"False"), VARIANT_ALPHABOOL},
        // Text to numbers: invariant form only.
        {Text(u"1.5"), VT_R8, S_OK, R8(1.5)},
        {Text(u" -3 "), VT_I4, S_OK, Num(VT_I4, -3)},
        {Text(u"+7"), VT_I2, S_OK, Num(VT_I2, 7)},
        {Text(u".5"), VT_R8, S_OK, R8(0.5)},
        {Text(u"2.5"), VT_I4, S_OK, Num(VT_I4, 2)},
        {Text(u"3.5"), VT_I4, S_OK, Num(VT_I4, 4)},
        {Text(u"1e3"), VT_I4, S_OK, Num(VT_I4, 1000)},
        {Text(u"0.1"), VT_R4, S_OK, Num(VT_R4, 0.1f)},
        {Text(u"0.30000000000000004"), VT_R8, S_OK, R8(0.1 + 0.2)},
        {Text(u"9223372036854775807"), VT_I8, S_OK, Num(VT_I8, 9223372036854775807.0L)},
        {Text(u"18446744073709551615"), VT_UI8, S_OK, Num(VT_UI8, 18446744073709551615.0L)},
        {Text(u"99999999999"), VT_I4, DISP_E_OVERFLOW, none},
        {Text(u"-1"), VT_UI2, DISP_E_OVERFLOW, none},
        {Text(u"1e400"), VT_R8, DISP_E_OVERFLOW, none},
        {Text(u"1e-400"), VT_R8, S_OK, R8(0.0)},
        {Text(u"abc"), VT_I4, DISP_E_TYPEMISMATCH, none},
        {Text(u""), VT_I4, DISP_E_TYPEMISMATCH, none},
        {Text(u"1,5"), VT_R8, DISP_E_TYPEMISMATCH, none},
        {Text(u"12abc"), VT_R8, DISP_E_TYPEMISMATCH, none},
        {Text(u"0x10"), VT_I4, DISP_E_TYPEMISMATCH, none},
        {Text(u"NaN"), VT_R8, DISP_E_TYPEMISMATCH, none},
        {Text(u"1e"), VT_R8, DISP_E_TYPEMISMATCH, none},
        {Text(u"\uFF11"), VT_I4, DISP_E_TYPEMISMATCH, none},   // full-width digit
        {Variant(static_cast<const OLECHAR*>(nullptr)), VT_I4, DISP_E_TYPEMISMATCH, none},
        // Text to BOOL.
        {Text(u"True"), VT_BOOL, S_OK, Bool(true)},
        {Text(u" fALSe "), VT_BOOL, S_OK, Bool(false)},
        {Text(u"0"), VT_BOOL, S_OK, Bool(false)},
        {Text(u"-2.5"), VT_BOOL, S_OK, Bool(true)},
        {Text(u"yes"), VT_BOOL, DISP_E_TYPEMISMATCH, none},
        // DATE.
        {R8(36526.0), VT_DATE, S_OK, Num(VT_DATE, 36526.0)},
        {Num(VT_I4, 2), VT_DATE, S_OK, Num(VT_DATE, 2.0)},
        {R8(-657434.99), VT_DATE, S_OK, Num(VT_DATE, -657434.99)},
        {R8(-657435.0), VT_DATE, DISP_E_OVERFLOW, none},
        {R8(2958466.0), VT_DATE, DISP_E_OVERFLOW, none},
        {R8(nan), VT_DATE, DISP_E_OVERFLOW, none},
        {Num(VT_DATE, 36526.5), VT_BSTR, S_OK, Text(u"2000-01-01 12:00:00")},
        {Num(VT_DATE, -1.25), VT_BSTR, S_OK, Text(u"1899-12-29 06:00:00")},
        {Num(VT_DATE, 1e7), VT_BSTR, E_INVALIDARG, none},
        {Text(u"2000-01-01"), VT_DATE, S_OK, Num(VT_DATE, 36526.0)},
        {Text(u"2000-01-01 12:00"), VT_DATE, S_OK, Num(VT_DATE, 36526.5)},
        {Text(u"2000-01-01T12:00:00"), VT_DATE, S_OK, Num(VT_DATE, 36526.5)},
        {Text(u"1899-12-29 06:00:00"), VT_DATE, S_OK, Num(VT_DATE, -1.25)},
        {Text(u"2000-02-30"), VT_DATE, DISP_E_TYPEMISMATCH, none},
        {Text(u"36526"), VT_DATE, DISP_E_TYPEMISMATCH, none},
        {Text(u"2000-01-01 25:00"), VT_DATE, DISP_E_TYPEMISMATCH, none},
        // VT_ERROR: only to and from the whole numbers.
        {Variant::Error(E_FAIL), VT_I4, S_OK, Num(VT_I4, static_cast<double>(E_FAIL))},
        {Variant::Error(E_FAIL), VT_UI4, DISP_E_OVERFLOW, none},
        {Variant::Error(E_FAIL), VT_BSTR, DISP_E_TYPEMISMATCH, none},
        {Variant::Error(E_FAIL), VT_R8, DISP_E_TYPEMISMATCH, none},
        {Num(VT_I4, 5), VT_ERROR, S_OK, Variant::Error(5)},
        {R8(5.0), VT_ERROR, DISP_E_TYPEMISMATCH, none},
        {Text(u"5"), VT_ERROR, DISP_E_TYPEMISMATCH, none},
        // Types this runtime does not convert, and bad targets.
        {Num(VT_CY, 10000), VT_I4, DISP_E_BADVARTYPE, none},
        {Num(VT_I4, 1), VT_CY, DISP_E_BADVARTYPE, none},
        {Num(VT_I4, 1), VT_BYREF | VT_I4, DISP_E_BADVARTYPE, none},
        {Num(VT_I4, 1), VT_DECIMAL, DISP_E_BADVARTYPE, none},
        {Num(VT_I4, 1), VT_ARRAY | VT_I4, DISP_E_TYPEMISMATCH, none},
        {Num(VT_I4, 1), VT_DISPATCH, DISP_E_TYPEMISMATCH, none},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        // Names the row in a failure report, since the checks below are the same two lines for the
        // whole table.
        SCOPED_TRACE("case " + std::to_string(i) + ": " + Show(c.from) + " to vt=" + std::to_string(c.to));
        // A new, empty destination for each row, so no row can pass on the result of an earlier
        // one.
        Variant dest;
        EXPECT_EQ(VariantChangeType(&dest, &c.from, c.flags, c.to), c.hr);
        EXPECT_TRUE(Same(dest, c.want));   // left empty on failure
    }
}

TEST(VariantChangeType, TextRoundTripsDoubles) {
    // Includes the largest double, the smallest normal and the smallest subnormal, where a text
    // with too few digits would read back as a neighbour. 9007199254740993 has no double of its
    // own, so the compiler already turns it into 9007199254740992, and that value makes the trip.
    for (double d : {0.1, 1.0 / 3.0, 2.0 / 3.0, 1e-300, 4.9e-324, 1.7976931348623157e308, 123456.789,
                     -2.2250738585072014e-308, 5e-324, 0.3, 9007199254740993.0}) {
        Variant v(d), text, back;
        ASSERT_EQ(VariantChangeType(&text, &v, 0, VT_BSTR), S_OK);
        ASSERT_EQ(VariantChangeType(&back, &text, 0, VT_R8), S_OK) << Show(text);
        // The comparison is by bits, so a result one step away from the original fails.
        EXPECT_EQ(Bits(back.dblVal), Bits(d)) << Show(text);
    }
}

TEST(VariantChangeType, ObjectsByQueryInterface) {
    Counted both;
    Counted unknownOnly(false);
    {
        // The count is followed through the block: 1 for this variant, 2 with the one converted to
        // IUnknown, 3 with the one converted back.
        Variant d(static_cast<IDispatch*>(&both));
        Variant u;
        ASSERT_EQ(VariantChangeType(&u, &d, 0, VT_UNKNOWN), S_OK);
        EXPECT_EQ(u.vt, VT_UNKNOWN);
        EXPECT_EQ(u.punkVal, static_cast<IUnknown*>(&both));
        EXPECT_EQ(both.refs, 2u);
        Variant back;
        ASSERT_EQ(VariantChangeType(&back, &u, 0, VT_DISPATCH), S_OK);
        EXPECT_EQ(both.refs, 3u);

        Variant onlyUnk(static_cast<IUnknown*>(&unknownOnly));
        Variant fails;
        EXPECT_EQ(VariantChangeType(&fails, &onlyUnk, 0, VT_DISPATCH), E_NOINTERFACE);
        EXPECT_EQ(fails.vt, VT_EMPTY);
        // A refused query takes no reference, so the count is still that of the variant holding
        // the object.
        EXPECT_EQ(unknownOnly.refs, 1u);

        // No default property is evaluated.
        for (VARTYPE to : {VARTYPE(VT_I4), VARTYPE(VT_BSTR), VARTYPE(VT_BOOL), VARTYPE(VT_R8)})
            EXPECT_EQ(VariantChangeType(&fails, &d, VARIANT_NOVALUEPROP, to), DISP_E_TYPEMISMATCH);

        // A null object pointer has nothing to query. The conversion succeeds and yields the other
        // type, again with null.
        Variant nullDispatch(static_cast<IDispatch*>(nullptr));
        ASSERT_EQ(VariantChangeType(&fails, &nullDispatch, 0, VT_UNKNOWN), S_OK);
        EXPECT_EQ(fails.vt, VT_UNKNOWN);
        EXPECT_EQ(fails.punkVal, nullptr);
    }
    // The variants in the block gave back what the conversions took.
    EXPECT_EQ(both.refs, 0u);
    EXPECT_EQ(unknownOnly.refs, 0u);
}

TEST(VariantChangeType, InPlaceAndByReference) {
    Variant v(u"  12.5 ");
    // Source and destination are one variant, so the number has to be read from the text before
    // the text is freed. 12.5 is a tie and goes to the even 12.
    ASSERT_EQ(v.ChangeType(VT_I4), S_OK);   // the text is freed (checked by the leak sanitizer)
    EXPECT_TRUE(Same(v, Num(VT_I4, 12)));
    Variant text(u"not a number");
    EXPECT_EQ(text.ChangeType(VT_R8), DISP_E_TYPEMISMATCH);
    // An in-place conversion that fails must not have cleared the source on the way.
    EXPECT_TRUE(Same(text, Text(u"not a number")));   // unchanged on failure

    SHORT s = 300;
    VARIANT ref;
    VariantInit(&ref);
    ref.vt = VT_BYREF | VT_I2;
    ref.piVal = &s;
    Variant out;
    ASSERT_EQ(VariantChangeType(&out, &ref, 0, VT_BSTR), S_OK);
    EXPECT_TRUE(Same(out, Text(u"300")));
    // The value behind the reference is 300, and a byte ends at 255.
    EXPECT_EQ(VariantChangeType(&out, &ref, 0, VT_UI1), DISP_E_OVERFLOW);
    // The reference is replaced by a plain value of the new type. Only the variant changes; the
    // SHORT it referred to keeps its value.
    ASSERT_EQ(VariantChangeType(&ref, &ref, 0, VT_I4), S_OK);   // in place: the target is not touched
    EXPECT_TRUE(Same(ref, Num(VT_I4, 300)));
    EXPECT_EQ(s, 300);

    Variant inner(u"2.5");
    VARIANT refVar;
    VariantInit(&refVar);
    refVar.vt = VT_BYREF | VT_VARIANT;
    refVar.pvarVal = &inner;
    // The reference is followed to the inner variant first, and its text is then converted.
    ASSERT_EQ(VariantChangeType(&out, &refVar, 0, VT_R8), S_OK);
    EXPECT_TRUE(Same(out, R8(2.5)));
    ASSERT_EQ(VariantChangeType(&out, &refVar, 0, VT_BSTR), S_OK);
    // The type does not change here, but the result still needs a string of its own, because both
    // variants free theirs.
    EXPECT_NE(out.bstrVal, inner.bstrVal);   // a copy, the variant referred to keeps its own
}

// ---------------------------------------------------------------------------------------
// SAFEARRAY

TEST(SafeArrayTest, OneDimensionWithNegativeLowerBound) {
    // The arguments are type, count and lower bound. Five elements from -2 on give the indexes -2
    // to 2.
    SafeArray a = SafeArray::Vector(VT_I4, 5, -2);
    EXPECT_EQ(a.Dims(), 1u);
    EXPECT_EQ(a.LBound(), -2);
    EXPECT_EQ(a.UBound(), 2);
    EXPECT_EQ(a.ElementType(), VT_I4);
    EXPECT_EQ(SafeArrayGetElemsize(a.Get()), 4u);
    EXPECT_TRUE(a.Get()->fFeatures & FADF_HAVEVARTYPE);
    for (LONG i = -2; i <= 2; ++i) {
        LONG v = i * 10;
        ASSERT_EQ(SafeArrayPutElement(a.Get(), &i, &v), S_OK);
    }
    {
        // Holds a lock for as long as it lives. The raw data pointer is valid within this block
        // only, and the lock count goes from 0 to 1 and back.
        com::SafeArrayAccess access(a.Get());
        EXPECT_EQ(a.Get()->cLocks, 1u);
        const LONG* data = access.Data<LONG>();
        // The raw data starts at the lower bound: data[0] is index -2 with -20, and data[4] is
        // index 2 with 20.
        EXPECT_EQ(data[0], -20);
        EXPECT_EQ(data[4], 20);
    }
    EXPECT_EQ(a.Get()->cLocks, 0u);
    // The nearest indexes outside the bounds on either side. Reading, writing and taking an
    // address all refuse them.
    for (LONG bad : {-3, 3}) {
        LONG v = 0;
        EXPECT_EQ(SafeArrayGetElement(a.Get(), &bad, &v), DISP_E_BADINDEX);
        EXPECT_EQ(SafeArrayPutElement(a.Get(), &bad, &v), DISP_E_BADINDEX);
        void* p;
        EXPECT_EQ(SafeArrayPtrOfIndex(a.Get(), &bad, &p), DISP_E_BADINDEX);
    }
    LONG v = 0, i = 1;
    ASSERT_EQ(SafeArrayGetElement(a.Get(), &i, &v), S_OK);
    EXPECT_EQ(v, 10);
    LONG bound;
    // Dimensions are numbered from 1, so 0 is not valid, and 2 is one too many for this array.
    EXPECT_EQ(SafeArrayGetLBound(a.Get(), 0, &bound), DISP_E_BADINDEX);
    EXPECT_EQ(SafeArrayGetUBound(a.Get(), 2, &bound), DISP_E_BADINDEX);
}

TEST(SafeArrayTest, TwoDimensionsFirstVariesFastest) {
    const SAFEARRAYBOUND bounds[2] = {{3, 1}, {2, -1}};   // first dimension 1..3, second -1..0
    // Attach gives the wrapper the array just created, and a failed creation shows up as null in
    // the next check.
    SafeArray a = SafeArray::Attach(SafeArrayCreate(VT_R8, 2, bounds));
    ASSERT_NE(a.Get(), nullptr);
    // Stored last dimension first.
    const SAFEARRAYBOUND* stored = a.Get()->rgsabound;
    // The descriptor keeps the bounds in reverse, so entry 0 belongs to the second dimension. Code
    // that reads rgsabound directly has to turn the number around; the bound functions checked
    // below do that for their callers.
    EXPECT_EQ(stored[0].cElements, 2u);
    EXPECT_EQ(stored[0].lLbound, -1);
    EXPECT_EQ(stored[1].cElements, 3u);
    EXPECT_EQ(stored[1].lLbound, 1);
    EXPECT_EQ(a.LBound(1), 1);
    EXPECT_EQ(a.UBound(1), 3);
    EXPECT_EQ(a.LBound(2), -1);
    EXPECT_EQ(a.UBound(2), 0);
    LONG bound;
    EXPECT_EQ(SafeArrayGetLBound(a.Get(), 3, &bound), DISP_E_BADINDEX);

    for (LONG j = -1; j <= 0; ++j)
        for (LONG i = 1; i <= 3; ++i) {
            const LONG idx[2] = {i, j};
            // The value tells the cell: (2, 0) holds 20 and (3, -1) holds 29, so swapped indexes
            // would be noticed.
            double v = i * 10 + j;
            ASSERT_EQ(SafeArrayPutElement(a.Get(), idx, &v), S_OK);
        }
    {
        com::SafeArrayAccess access(a.Get());
        const double* data = access.Data<double>();
        // The offset is (i - 1) + (j + 1) * 3. Cell (3, -1) is at 2 and cell (1, 0) follows at 3,
        // so a whole run of the first dimension lies together.
        for (LONG j = -1; j <= 0; ++j)
            for (LONG i = 1; i <= 3; ++i) EXPECT_EQ(data[(i - 1) + (j + 1) * 3], i * 10 + j) << i << "," << j;
    }
    // The first index is valid and the second is one beyond its bound of 0, so checking the first
    // index alone would not be enough.
    const LONG outside[2] = {3, 1};
    double v;
    EXPECT_EQ(SafeArrayGetElement(a.Get(), outside, &v), DISP_E_BADINDEX);

    // Redim changes the last dimension; what stays keeps its place.
    const SAFEARRAYBOUND longer{3, -1};
    // The last dimension varies slowest in memory, so going from two to three entries adds three
    // cells behind the existing six, and none of those has to move.
    ASSERT_EQ(SafeArrayRedim(a.Get(), &longer), S_OK);
    EXPECT_EQ(a.UBound(2), 1);
    EXPECT_EQ(a.UBound(1), 3);
    const LONG kept[2] = {2, 0}, added[2] = {3, 1};
    ASSERT_EQ(SafeArrayGetElement(a.Get(), kept, &v), S_OK);
    EXPECT_EQ(v, 20.0);
    // Cells that were added read as zero.
    ASSERT_EQ(SafeArrayGetElement(a.Get(), added, &v), S_OK);
    EXPECT_EQ(v, 0.0);
}

TEST(SafeArrayTest, ElementsAreCopiedAndReleased) {
    // Declared before the arrays that will hold them, and checked once more after those arrays are
    // gone.
    Counted a, b;
    {
        SafeArray objs = SafeArray::Vector(VT_UNKNOWN, 3);
        EXPECT_TRUE(objs.Get()->fFeatures & FADF_UNKNOWN);
        EXPECT_EQ(SafeArrayGetElemsize(objs.Get()), sizeof(void*));
        LONG i = 0;
        // For object elements the pointer itself is passed and not its address, unlike for
        // numbers. The array takes its own reference.
        ASSERT_EQ(SafeArrayPutElement(objs.Get(), &i, static_cast<IUnknown*>(&a)), S_OK);
        // The slot already holds this object. A new reference is taken and the old one given back,
        // so the count stays at 1.
        ASSERT_EQ(SafeArrayPutElement(objs.Get(), &i, static_cast<IUnknown*>(&a)), S_OK);   // same again
        EXPECT_EQ(a.refs, 1u);
        i = 2;
        ASSERT_EQ(SafeArrayPutElement(objs.Get(), &i, static_cast<IUnknown*>(&b)), S_OK);
        IUnknown* got = nullptr;
        ASSERT_EQ(SafeArrayGetElement(objs.Get(), &i, &got), S_OK);
        EXPECT_EQ(b.refs, 2u);
        // GetElement added a reference for the caller, the second one on this object, and it is
        // returned here.
        got->Release();
        SafeArray copy;
        // Copying takes one more reference for each object held, so both counts become 2.
        ASSERT_EQ(SafeArrayCopy(objs.Get(), &copy), S_OK);
        EXPECT_EQ(a.refs, 2u);
        // Shrinking releases what is cut off.
        const SAFEARRAYBOUND one{1, 0};
        // One element remains, so the copy's slot 2 is cut off and its object loses a reference.
        // Slot 0 stays.
        ASSERT_EQ(SafeArrayRedim(copy.Get(), &one), S_OK);
        EXPECT_EQ(b.refs, 1u);
        i = 0;
        // Putting null empties the slot: the original lets go of the object, and the one reference
        // left is the copy's.
        ASSERT_EQ(SafeArrayPutElement(objs.Get(), &i, nullptr), S_OK);
        EXPECT_EQ(a.refs, 1u);
    }
    EXPECT_EQ(a.refs, 0u);
    EXPECT_EQ(b.refs, 0u);

    SafeArray texts = SafeArray::Vector(VT_BSTR, 2, 1);
    EXPECT_TRUE(texts.Get()->fFeatures & FADF_BSTR);
    EXPECT_EQ(texts.ElementType(), VT_BSTR);
    Bstr mine(u"mine");
    LONG i = 1;
    // A text element is also passed as the string itself. The array keeps a duplicate, and mine
    // still belongs to its wrapper.
    ASSERT_EQ(SafeArrayPutElement(texts.Get(), &i, mine.Get()), S_OK);
    BSTR out = nullptr;
    ASSERT_EQ(SafeArrayGetElement(texts.Get(), &i, &out), S_OK);
    EXPECT_NE(out, mine.Get());
    EXPECT_EQ(std::u16string(out), u"mine");
    SysFreeString(out);
    void* p;
    ASSERT_EQ(SafeArrayPtrOfIndex(texts.Get(), &i, &p), S_OK);
    // The new value is the string already stored in that slot. It has to be duplicated before the
    // old one is freed.
    ASSERT_EQ(SafeArrayPutElement(texts.Get(), &i, *static_cast<BSTR*>(p)), S_OK);   // itself
    i = 2;
    ASSERT_EQ(SafeArrayGetElement(texts.Get(), &i, &out), S_OK);
    // A text slot that was never written reads as a null string, and the read still succeeds.
    EXPECT_EQ(out, nullptr);   // never set

    SafeArray grown;
    ASSERT_EQ(SafeArrayCopy(texts.Get(), &grown), S_OK);
    const SAFEARRAYBOUND four{4, 1};
    // Growing from two to four texts must leave null in the new slots, since destroying the array
    // frees whatever they hold. The text at index 1 stays in place.
    ASSERT_EQ(SafeArrayRedim(grown.Get(), &four), S_OK);
    i = 4;
    ASSERT_EQ(SafeArrayGetElement(grown.Get(), &i, &out), S_OK);
    EXPECT_EQ(out, nullptr);
    i = 1;
    ASSERT_EQ(SafeArrayGetElement(grown.Get(), &i, &out), S_OK);
    EXPECT_EQ(std::u16string(out), u"mine");
    SysFreeString(out);

    SafeArray vars = SafeArray::Vector(VT_VARIANT, 1);
    EXPECT_EQ(SafeArrayGetElemsize(vars.Get()), sizeof(VARIANT));
    EXPECT_TRUE(vars.Get()->fFeatures & FADF_VARIANT);
    i = 0;
    Variant text(u"in a variant");
    // A variant element is passed by its address, in contrast to texts and objects, and its
    // content is copied.
    ASSERT_EQ(SafeArrayPutElement(vars.Get(), &i, &text), S_OK);
    ASSERT_EQ(SafeArrayPutElement(vars.Get(), &i, &text), S_OK);   // the old value is cleared
    Variant back;
    ASSERT_EQ(SafeArrayGetElement(vars.Get(), &i, &back), S_OK);
    EXPECT_TRUE(Same(back, text));
    // Reading gives a deep copy: an equal text in a different string.
    EXPECT_NE(back.bstrVal, text.bstrVal);
}

TEST(SafeArrayTest, ElementSizesByType) {
    struct Case {
        VARTYPE vt;
        UINT size;
    };
    // Sizes that depend on the platform, those of pointers and of VARIANT, are written with
    // sizeof, the others as numbers.
    const Case cases[] = {{VT_UI1, 1}, {VT_I1, 1}, {VT_I2, 2}, {VT_BOOL, 2}, {VT_I4, 4}, {VT_R4, 4},
                          {VT_ERROR, 4}, {VT_R8, 8}, {VT_DATE, 8}, {VT_I8, 8}, {VT_CY, 8},
                          {VT_BSTR, sizeof(BSTR)}, {VT_DISPATCH, sizeof(void*)}, {VT_VARIANT, sizeof(VARIANT)}};
    for (const Case& c : cases) {
        SafeArray a = SafeArray::Vector(c.vt, 2);
        EXPECT_EQ(SafeArrayGetElemsize(a.Get()), c.size) << c.vt;
        // The element type is asked back from the array and must be the exact one. VT_R8 and
        // VT_DATE have the same size, for example, so the size would not tell them apart.
        EXPECT_EQ(a.ElementType(), c.vt);
    }
    // Types without a storable element here. The creation fails with null instead of making an
    // array of unknown element size.
    for (VARTYPE bad : {VARTYPE(VT_EMPTY), VARTYPE(VT_NULL), VARTYPE(VT_DECIMAL), VARTYPE(VT_VOID)})
        EXPECT_EQ(SafeArrayCreateVector(bad, 0, 1), nullptr) << bad;
}

TEST(SafeArrayTest, LockingAndBadArguments) {
    SafeArray a = SafeArray::Vector(VT_I4, 2);
    void* data = nullptr;
    // Access also locks the array, so the pointer stays valid until the matching
    // SafeArrayUnaccessData.
    ASSERT_EQ(SafeArrayAccessData(a.Get(), &data), S_OK);
    EXPECT_EQ(data, a.Get()->pvData);
    // A locked array may be neither destroyed nor resized, as either could move or free the data
    // someone points into.
    EXPECT_EQ(SafeArrayDestroy(a.Get()), DISP_E_ARRAYISLOCKED);
    const SAFEARRAYBOUND b{4, 0};
    EXPECT_EQ(SafeArrayRedim(a.Get(), &b), DISP_E_ARRAYISLOCKED);
    // The refused resize changed nothing: the upper bound is still that of two elements.
    EXPECT_EQ(a.UBound(), 1);
    ASSERT_EQ(SafeArrayUnaccessData(a.Get()), S_OK);
    // The access was already given back, so the count is zero and there is nothing to unlock. The
    // count must not go below zero.
    EXPECT_EQ(SafeArrayUnlock(a.Get()), E_UNEXPECTED);
    EXPECT_EQ(SafeArrayRedim(a.Get(), &b), S_OK);
    EXPECT_EQ(a.UBound(), 3);

    LONG i = 0, v = 0, bound = 0;
    VARTYPE vt;
    SAFEARRAY* copy = nullptr;
    // Destroying null counts as done. The queries for dimension count and element size answer null
    // with 0, and most of the other functions below report an invalid argument.
    EXPECT_EQ(SafeArrayDestroy(nullptr), S_OK);
    EXPECT_EQ(SafeArrayGetDim(nullptr), 0u);
    EXPECT_EQ(SafeArrayGetElemsize(nullptr), 0u);
    EXPECT_EQ(SafeArrayGetVartype(nullptr, &vt), E_INVALIDARG);
    EXPECT_EQ(SafeArrayGetLBound(nullptr, 1, &bound), E_INVALIDARG);
    EXPECT_EQ(SafeArrayGetUBound(nullptr, 1, &bound), E_INVALIDARG);
    EXPECT_EQ(SafeArrayLock(nullptr), E_INVALIDARG);
    EXPECT_EQ(SafeArrayUnlock(nullptr), E_INVALIDARG);
    EXPECT_EQ(SafeArrayAccessData(nullptr, &data), E_INVALIDARG);
    EXPECT_EQ(SafeArrayGetElement(nullptr, &i, &v), E_INVALIDARG);
    EXPECT_EQ(SafeArrayPutElement(nullptr, &i, &v), E_INVALIDARG);
    // For a number the value's address is needed, so null is refused, whereas an object slot
    // accepts null as its new content.
    EXPECT_EQ(SafeArrayPutElement(a.Get(), &i, nullptr), E_INVALIDARG);
    EXPECT_EQ(SafeArrayCopy(nullptr, &copy), E_INVALIDARG);
    // The failed copy leaves no pointer behind that somebody could destroy.
    EXPECT_EQ(copy, nullptr);
    EXPECT_EQ(SafeArrayRedim(nullptr, &b), E_INVALIDARG);
    // An array needs at least one dimension.
    EXPECT_EQ(SafeArrayCreate(VT_I4, 0, &b), nullptr);
}

TEST(SafeArrayTest, SizesNeverWrapAround) {
    constexpr LONG kMin = std::numeric_limits<LONG>::min();   // so that the upper bound fits a LONG
    // Each dimension alone has a valid upper bound, so it is the product of the counts that must
    // be found too large. Taken modulo 2^64, such a product could come out small, and the
    // allocation would be far shorter than the bounds promise.
    const SAFEARRAYBOUND huge[3] = {{0xFFFFFFFFu, kMin}, {0xFFFFFFFFu, kMin}, {0xFFFFFFFFu, kMin}};
    EXPECT_EQ(SafeArrayCreate(VT_VARIANT, 2, huge), nullptr);   // about 2^64 * 16 bytes
    EXPECT_EQ(SafeArrayCreate(VT_UI1, 3, huge), nullptr);        // about 2^96 elements
    // The last index would be 0x7FFFFFFF + 2 - 1, one more than a LONG can hold.
    EXPECT_EQ(SafeArrayCreateVector(VT_I4, 0x7FFFFFFF, 2), nullptr);   // upper bound beyond LONG
    // From 0 on, this count leads to an upper bound of 0xFFFFFFFE, again outside a LONG.
    EXPECT_EQ(SafeArrayCreateVector(VT_I4, 0, 0xFFFFFFFFu), nullptr);

    // Empty in the last dimension, so nothing is allocated; growing it would overflow.
    const SAFEARRAYBOUND wide[2] = {{0xFFFFFFFFu, kMin}, {0, 0}};
    SafeArray a = SafeArray::Attach(SafeArrayCreate(VT_VARIANT, 2, wide));
    ASSERT_NE(a.Get(), nullptr);
    const SAFEARRAYBOUND grow{0xFFFFFFFFu, kMin};
    // The new bound is valid by itself, and the total size is what cannot be had. That is why the
    // error differs from the one for a bad bound below.
    EXPECT_EQ(SafeArrayRedim(a.Get(), &grow), E_OUTOFMEMORY);
    // No elements from 0 on give an upper bound of 0 + 0 - 1 = -1, the same as before the failed
    // resize.
    EXPECT_EQ(a.UBound(2), -1);   // unchanged
    // Two elements starting at the largest LONG: the size is small, but the second index does not
    // exist.
    const SAFEARRAYBOUND badBound{2, 0x7FFFFFFF};
    EXPECT_EQ(SafeArrayRedim(a.Get(), &badBound), E_INVALIDARG);
}

// ---------------------------------------------------------------------------------------
// DATE

namespace {
// A date as a number beside its calendar fields. The day of the week counts from 0 for Sunday.
struct DateCase {
    DATE date;
    WORD year, month, day, hour, minute, second, dayOfWeek;
};
// Fills in what a conversion to DATE reads. The day of the week stays 0, and the milliseconds are
// a separate argument because the table rows are in whole seconds.
SYSTEMTIME Fields(const DateCase& c, WORD ms = 0) {
    SYSTEMTIME st{};
    st.wYear = c.year;
    st.wMonth = c.month;
    st.wDay = c.day;
    st.wHour = c.hour;
    st.wMinute = c.minute;
    st.wSecond = c.second;
    st.wMilliseconds = ms;
    return st;
}
}  // namespace

TEST(Date, ReferenceValues) {
    // The whole part counts days from 30 December 1899 and the fraction is the time of day, always
    // counted forward. So -1.25 is 29 December at 06:00 and not 28 December at 18:00. Days 60 and
    // 61 are 28 February and 1 March, since 1900 was no leap year. The last rows are the ends of
    // the range, the years 100 and 9999.
    const DateCase cases[] = {
        {0.0, 1899, 12, 30, 0, 0, 0, 6},
        {1.5, 1899, 12, 31, 12, 0, 0, 0},
        {2.0, 1900, 1, 1, 0, 0, 0, 1},
        {60.0, 1900, 2, 28, 0, 0, 0, 3},
        {61.0, 1900, 3, 1, 0, 0, 0, 4},
        {36526.0, 2000, 1, 1, 0, 0, 0, 6},
        {45000.75, 2023, 3, 15, 18, 0, 0, 3},
        {-1.0, 1899, 12, 29, 0, 0, 0, 5},
        {-1.25, 1899, 12, 29, 6, 0, 0, 5},
        {-657434.0, 100, 1, 1, 0, 0, 0, 5},
        {-657434.5, 100, 1, 1, 12, 0, 0, 5},
        {2958465.0, 9999, 12, 31, 0, 0, 0, 5},
        {2958465.5, 9999, 12, 31, 12, 0, 0, 5},
    };
    for (const DateCase& c : cases) {
        SCOPED_TRACE(c.date);
        SYSTEMTIME st{};
        // A value that must be overwritten: the conversion sets the milliseconds to 0 instead of
        // leaving them.
        st.wMilliseconds = 77;
        ASSERT_TRUE(VariantTimeToSystemTime(c.date, &st));
        EXPECT_EQ(st.wYear, c.year);
        EXPECT_EQ(st.wMonth, c.month);
        EXPECT_EQ(st.wDay, c.day);
        EXPECT_EQ(st.wHour, c.hour);
        EXPECT_EQ(st.wMinute, c.minute);
        EXPECT_EQ(st.wSecond, c.second);
        EXPECT_EQ(st.wDayOfWeek, c.dayOfWeek);
        EXPECT_EQ(st.wMilliseconds, 0);
        DATE back = -1;
        // With 999 milliseconds a conversion that rounded would land on the next second, and the
        // bits would no longer match.
        SYSTEMTIME in = Fields(c, 999);   // milliseconds are ignored on the way in
        in.wDayOfWeek = 3;                // and so is the day of the week
        ASSERT_TRUE(SystemTimeToVariantTime(&in, &back));
        EXPECT_EQ(Bits(back), Bits(c.date));
    }
    SYSTEMTIME st{};
    // Here -0.5 and 0.5 name the same moment, noon on the base day. Such a value cannot come back
    // from its fields with its sign, which is why it stands outside the round-trip table.
    ASSERT_TRUE(VariantTimeToSystemTime(-0.5, &st));   // the fraction counts forward
    EXPECT_EQ(st.wDay, 30);
    EXPECT_EQ(st.wHour, 12);
}

TEST(Date, RoundsToTheNearestSecond) {
    struct Case {
        DATE date;
        WORD year, month, day, hour, minute, second;
    };
    // Rounding may carry through all the fields: 0.99999999999 is almost midnight and becomes
    // 00:00:00 of the next day. For -1.9999999999 the time of day is almost 24 hours after the
    // start of 29 December, so it becomes 30 December.
    const Case cases[] = {
        {36526.500005787035, 2000, 1, 1, 12, 0, 1},    // 12:00:00.500 rounds up
        {36526.500005775466, 2000, 1, 1, 12, 0, 0},    // 12:00:00.499 rounds down
        {2958465.99999, 9999, 12, 31, 23, 59, 59},     // 23:59:59.136
        {-1.9999999999, 1899, 12, 30, 0, 0, 0},        // a negative date rounds forward too
        {0.99999999999, 1899, 12, 31, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.date);
        SYSTEMTIME st{};
        ASSERT_TRUE(VariantTimeToSystemTime(c.date, &st));
        EXPECT_EQ(st.wYear, c.year);
        EXPECT_EQ(st.wMonth, c.month);
        EXPECT_EQ(st.wDay, c.day);
        EXPECT_EQ(st.wHour, c.hour);
        EXPECT_EQ(st.wMinute, c.minute);
        EXPECT_EQ(st.wSecond, c.second);
    }
}

TEST(Date, OutOfRangeIsRefused) {
    SYSTEMTIME st{};
    // The first value is one day past the end. The second still lies within the last day but less
    // than a millisecond before midnight, so rounding would carry it into the year 10000. NaN has
    // to be refused explicitly, as comparisons with it are false.
    for (DATE d : {2958466.0, 2958465.999999999, -657435.0, 1e300, -1e300,
                   std::numeric_limits<double>::quiet_NaN(), kMarker, std::numeric_limits<double>::infinity()}) {
        EXPECT_FALSE(VariantTimeToSystemTime(d, &st)) << d;
        EXPECT_FALSE(com::DateToSystemTime(d, st)) << d;
    }
    EXPECT_FALSE(VariantTimeToSystemTime(0.0, nullptr));

    const DateCase good{36526.0, 2000, 1, 1, 0, 0, 0, 6};
    // A change that makes a valid date invalid. The lambdas capture nothing, so they convert to
    // plain function pointers.
    struct Bad {
        const char* what;
        void (*spoil)(SYSTEMTIME&);
    };
    const Bad bad[] = {
        {"month 13", [](SYSTEMTIME& s) { s.wMonth = 13; }},
        {"month 0", [](SYSTEMTIME& s) { s.wMonth = 0; }},
        {"day 0", [](SYSTEMTIME& s) { s.wDay = 0; }},
        {"31 April", [](SYSTEMTIME& s) { s.wMonth = 4; s.wDay = 31; }},
        {"29 February 1900", [](SYSTEMTIME& s) { s.wYear = 1900; s.wMonth = 2; s.wDay = 29; }},
        {"hour 24", [](SYSTEMTIME& s) { s.wHour = 24; }},
        {"minute 60", [](SYSTEMTIME& s) { s.wMinute = 60; }},
        {"second 60", [](SYSTEMTIME& s) { s.wSecond = 60; }},
        {"year 99", [](SYSTEMTIME& s) { s.wYear = 99; }},
        {"year 10000", [](SYSTEMTIME& s) { s.wYear = 10000; }},
    };
    for (const Bad& b : bad) {
        // Each row starts again from the valid date, so its own change is the only thing wrong
        // with it.
        SYSTEMTIME s = Fields(good);
        b.spoil(s);
        DATE d = 123.0;
        EXPECT_FALSE(SystemTimeToVariantTime(&s, &d)) << b.what;
        EXPECT_FALSE(com::SystemTimeToDate(s, d)) << b.what;
        // The value from before both calls is still there: a refused conversion does not write its
        // result.
        EXPECT_EQ(d, 123.0) << b.what;
    }
    SYSTEMTIME leap = Fields(good);
    leap.wMonth = 2;
    leap.wDay = 29;
    DATE d;
    // 29 February is accepted for 2000 and refused for 1900 above, so the rule for centuries is
    // covered from both sides.
    EXPECT_TRUE(SystemTimeToVariantTime(&leap, &d));   // 2000 is a leap year
    SYSTEMTIME ms = Fields(good, 1000);
    // Unlike the automation function, this form uses the milliseconds, so it also has to check
    // them: 1000 is out of range.
    EXPECT_FALSE(com::SystemTimeToDate(ms, d));
}

TEST(Date, MillisecondsAreKeptByTheComForms) {
    // The date number in this row is not used by Fields; only the calendar fields count.
    const DateCase base{-1.0, 1899, 12, 29, 6, 0, 0, 5};
    DATE d;
    ASSERT_TRUE(com::SystemTimeToDate(Fields(base, 250), d));
    // For a negative day the time of day is subtracted: -1 - (6 hours + 0.25 seconds) / 1 day
    // gives -1.25 - 0.0000028935. Adding it would give a moment on another day.
    EXPECT_EQ(Bits(d), Bits(-1.2500028935185186));
    // Every millisecond of a second comes back, near both ends of the range too.
    for (const DateCase& c : {DateCase{0, 2021, 6, 15, 13, 45, 30, 2}, DateCase{0, 9999, 12, 31, 23, 59, 59, 5},
                              DateCase{0, 100, 1, 1, 23, 59, 59, 5}}) {
        // Near the year 9999 neighbouring doubles are about 0.04 milliseconds apart, so a
        // millisecond survives if the way back rounds to the nearest one. Cutting the fraction off
        // could give the one before.
        for (WORD ms = 0; ms < 1000; ++ms) {
            ASSERT_TRUE(com::SystemTimeToDate(Fields(c, ms), d));
            SYSTEMTIME st{};
            ASSERT_TRUE(com::DateToSystemTime(d, st));
            // Fatal checks, so a fault stops the test at the first bad millisecond instead of
            // being reported thousands of times.
            ASSERT_EQ(st.wMilliseconds, ms) << c.year;
            ASSERT_EQ(st.wSecond, c.second);
            ASSERT_EQ(st.wDay, c.day);
            ASSERT_EQ(st.wDayOfWeek, c.dayOfWeek);
        }
    }
    ASSERT_TRUE(com::SystemTimeToDate(Fields(DateCase{0, 2021, 6, 15, 13, 45, 30, 2}, 123), d));
    // 13:45:30.123 is 49530.123 seconds, and divided by 86400 that is 0.5732653125 of a day.
    EXPECT_EQ(Bits(d), Bits(44362.5732653125));
}

TEST(Date, ClocksReadTheInjectedWallClock) {
    // 2021-06-15 13:45:30.123 UTC, a Tuesday.
    const auto when = std::chrono::system_clock::time_point(std::chrono::milliseconds(1623764730123LL));
    // The clock is replaced for the whole process, so it has to be put back before the test ends.
    sys::SetClockForTesting([when] { return when; });
    const char* oldTz = std::getenv("TZ");
    // The text is copied because setenv may invalidate the pointer from getenv. Afterwards the old
    // pointer serves only to tell whether the variable was set at all.
    const std::string savedTz = oldTz ? oldTz : "";
    // In this notation the sign is reversed: minus two means two hours ahead of UTC.
    setenv("TZ", "XST-2", 1);   // two hours east of UTC, no daylight saving
    tzset();

    SYSTEMTIME utc{}, local{};
    // The three readings are taken together while both the clock and the zone are replaced; the
    // checks on them follow after the restoration.
    GetSystemTime(&utc);
    GetLocalTime(&local);
    const DATE now = com::LocalNowAsDate();

    if (oldTz)
        setenv("TZ", savedTz.c_str(), 1);
    else
        unsetenv("TZ");
    // The C library keeps the zone it has worked out, so it must be told again after the variable
    // has changed.
    tzset();
    sys::SetClockForTesting({});

    EXPECT_EQ(utc.wYear, 2021);
    EXPECT_EQ(utc.wMonth, 6);
    EXPECT_EQ(utc.wDay, 15);
    EXPECT_EQ(utc.wDayOfWeek, 2);
    EXPECT_EQ(utc.wHour, 13);
    EXPECT_EQ(utc.wMinute, 45);
    EXPECT_EQ(utc.wSecond, 30);
    EXPECT_EQ(utc.wMilliseconds, 123);
    // 13 hours UTC and two hours of offset. The minutes and smaller fields are the same in both
    // readings.
    EXPECT_EQ(local.wHour, 15);
    EXPECT_EQ(local.wMilliseconds, 123);
    // The UTC time of day is 0.5732653125, and two hours add 2/24, which makes 0.6565986458 on the
    // same day 44362.
    EXPECT_EQ(Bits(now), Bits(44362.65659864583));
}

// ---------------------------------------------------------------------------------------
// Message texts

TEST(MessageText, SystemTexts) {
    struct Case {
        HRESULT hr;
        const char* text;
    };
    // The texts are compared with their line ends. A system error code gives the same text whether
    // it is passed plainly, as 2, or wrapped in an HRESULT. A code without a text gives an empty
    // string and not a made-up message.
    const Case cases[] = {
        {S_OK, "The operation completed successfully.\r\n"},
        {E_INVALIDARG, "The parameter is incorrect.\r\n"},
        {E_FAIL, "Unspecified error\r\n"},
        {E_NOTIMPL, "Not implemented\r\n"},
        {E_OUTOFMEMORY, "Not enough storage is available to complete this operation.\r\n"},
        {E_UNEXPECTED, "Catastrophic failure\r\n"},
        {E_POINTER, "Invalid pointer\r\n"},
        {E_NOINTERFACE, "No such interface supported\r\n"},
        {E_ACCESSDENIED, "Access is denied.\r\n"},
        {E_HANDLE, "The handle is invalid.\r\n"},
        {E_ABORT, "Operation aborted\r\n"},
        {REGDB_E_CLASSNOTREG, "Class not registered\r\n"},
        {CLASS_E_NOAGGREGATION, "Class does not support aggregation (or class object is remote)\r\n"},
        {DISP_E_TYPEMISMATCH, "Type mismatch.\r\n"},
        {DISP_E_OVERFLOW, "Out of present range.\r\n"},
        {DISP_E_BADINDEX, "Invalid index.\r\n"},
        {DISP_E_ARRAYISLOCKED, "Memory is locked.\r\n"},
        {MakeHResult(0x80030005), "Access Denied.\r\n"},   // STG_E_ACCESSDENIED
        {MakeHResult(0x80030070), "There is insufficient disk space to complete operation.\r\n"},   // STG_E_MEDIUMFULL
        {HRESULT_FROM_WIN32(2), "The system cannot find the file specified.\r\n"},
        {HRESULT_FROM_WIN32(32), "The process cannot access the file because it is being used by another process.\r\n"},
        // The file errors the servers give for a name too long and a full disk.
        {HRESULT_FROM_WIN32(206), "The filename or extension is too long.\r\n"},
        {HRESULT_FROM_WIN32(112), "There is not enough space on the disk.\r\n"},
        {2, "The system cannot find the file specified.\r\n"},
        {CONNECT_E_NOCONNECTION, ""},   // the system table has nothing under this number
        {MakeHResult(0xC5000000), ""},
        {MakeHResult(0x80070000), ""},
        {MakeHResult(0x800403E9), ""},
    };
    for (const Case& c : cases) EXPECT_EQ(com::SystemMessageText(c.hr), c.text) << std::hex << c.hr;

    // Every standard code of the runtime has a text, ending as the system's texts end.
    for (HRESULT hr : {E_PENDING, CLASS_E_CLASSNOTAVAILABLE, REGDB_E_READREGDB, REGDB_E_WRITEREGDB,
                       REGDB_E_KEYMISSING, CO_E_NOTINITIALIZED, CO_E_CLASSSTRING, CO_E_APPNOTFOUND,
                       CO_E_DLLNOTFOUND, CO_E_ERRORINDLL, CO_E_OBJNOTCONNECTED, RPC_E_CHANGED_MODE,
                       RPC_E_DISCONNECTED, RPC_E_SERVERFAULT, RPC_E_WRONG_THREAD, DISP_E_UNKNOWNINTERFACE,
                       DISP_E_MEMBERNOTFOUND, DISP_E_PARAMNOTFOUND, DISP_E_UNKNOWNNAME, DISP_E_NONAMEDARGS,
                       DISP_E_BADVARTYPE, DISP_E_EXCEPTION, DISP_E_BADPARAMCOUNT, DISP_E_PARAMNOTOPTIONAL,
                       TYPE_E_ELEMENTNOTFOUND, TYPE_E_LIBNOTREGISTERED, CONNECT_E_ADVISELIMIT, S_FALSE}) {
        const std::string text = com::SystemMessageText(hr);
        // At least one character before the two of the line end. The check is fatal because the
        // substring below needs a text that long.
        ASSERT_GE(text.size(), 3u) << std::hex << hr;
        EXPECT_EQ(text.substr(text.size() - 2), "\r\n") << std::hex << hr;
    }
}

TEST(SafeArrayTest, AnArrayLockedBySomeoneElseIsNeverDestroyedUnderThem) {
    // Whoever locked the array holds a pointer into its data: the owner's end leaves the
    // array to them (and says so on standard error) instead of unlocking and freeing it.
    SAFEARRAY* raw = nullptr;
    LONG* data = nullptr;
    ::testing::internal::CaptureStderr();
    {
        SafeArray owner = SafeArray::Vector(VT_I4, 3);
        // The plain pointer is the way back to the array after its owner has been destroyed.
        raw = owner.Get();
        // The lock taken here is deliberately still held when the block ends and the owner's
        // destructor runs.
        ASSERT_EQ(SafeArrayAccessData(raw, reinterpret_cast<void**>(&data)), S_OK);
    }
    const std::string said = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find("locked"), std::string::npos) << said;
    // Reading the descriptor is itself part of the test: the array must still exist, with its one
    // lock.
    EXPECT_EQ(raw->cLocks, 1u) << "the lock count is the holder's";
    data[2] = 7;   // still the holder's to use
    EXPECT_EQ(SafeArrayUnaccessData(raw), S_OK);
    // The holder has taken over the array. The lock has to be given back first, since a locked
    // array cannot be destroyed.
    EXPECT_EQ(SafeArrayDestroy(raw), S_OK);

    // Reset refuses and keeps the array until its lock is given back.
    SafeArray kept = SafeArray::Vector(VT_I4, 1);
    ASSERT_EQ(SafeArrayLock(kept.Get()), S_OK);
    // In contrast to the destructor, Reset can report the refusal, and the wrapper goes on owning
    // the array, so a later call can succeed.
    EXPECT_EQ(kept.Reset(), DISP_E_ARRAYISLOCKED);
    ASSERT_NE(kept.Get(), nullptr);
    EXPECT_EQ(kept.Get()->cLocks, 1u);
    EXPECT_EQ(SafeArrayUnlock(kept.Get()), S_OK);
    EXPECT_EQ(kept.Reset(), S_OK);
    EXPECT_EQ(kept.Get(), nullptr);
}

TEST(ErrorInformation, IsTheThreadsOwnUntilTakenReplacedOrTheThreadEnds) {
    auto make = [] {
        ICreateErrorInfo* create = nullptr;
        EXPECT_EQ(CreateErrorInfo(&create), S_OK);
        IErrorInfo* info = nullptr;
        EXPECT_EQ(create->QueryInterface(IID_IErrorInfo, reinterpret_cast<void**>(&info)), S_OK);
        // The query added a second reference to the same object. Dropping the first pointer leaves
        // exactly the one that is returned.
        create->Release();
        return info;   // one reference, the caller's
    };
    // Release returns the count that remains, so adding a reference and giving it back reads the
    // current number without changing it.
    auto references = [](IUnknown* p) {
        p->AddRef();
        return p->Release();
    };
    IErrorInfo* first = make();
    IErrorInfo* second = make();
    // A thread of its own, because what is tested includes the release at a thread's end. It is
    // joined at once, so the objects are not touched from two threads at the same time.
    std::thread([&] {
        ASSERT_EQ(SetErrorInfo(0, first), S_OK);
        EXPECT_EQ(references(first), 2u) << "the thread holds its own reference";
        // The slot holds one object. Setting the second gives the first one's reference back, so
        // its count falls from 2 to 1.
        ASSERT_EQ(SetErrorInfo(0, second), S_OK);
        EXPECT_EQ(references(first), 1u) << "replaced, the first is given back";
        // The thread ends holding the second.
    }).join();
    EXPECT_EQ(references(second), 1u) << "the thread's end gave its reference back";

    IErrorInfo* taken = nullptr;
    // Clears whatever an earlier test may have left on this thread, before its own object is set.
    ASSERT_EQ(SetErrorInfo(0, nullptr), S_OK);
    ASSERT_EQ(SetErrorInfo(0, first), S_OK);
    // Taking the object moves the thread's reference to the caller and empties the slot, so a
    // second call finds nothing and answers S_FALSE.
    ASSERT_EQ(GetErrorInfo(0, &taken), S_OK);
    EXPECT_EQ(taken, first);
    EXPECT_EQ(GetErrorInfo(0, &taken), S_FALSE) << "taking it leaves none";
    first->Release();   // the reference GetErrorInfo handed over
    // This is the reference from the object's creation. The first object needs two releases in all
    // and the second only one, since its thread has already given its own back.
    first->Release();
    second->Release();
}
