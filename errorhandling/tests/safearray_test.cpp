// The array conversions between SAFEARRAYs and the standard containers.
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <set>
#include <vector>

#include "com/safearray.h"
#include "errorhandling/MethodFrame.h"
#include "errorhandling/SafeArrayConv.h"

namespace {

using namespace QuorvelError;

// Checks the conversions between SAFEARRAYs and standard containers in both directions, with
// values, bounds, element types and failure codes. Conversions run inside MethodFrameNoLock, so
// that a thrown error arrives as an HRESULT that can be compared. MakeArray and Contents fill and
// read arrays one element at a time through the SafeArray API, independently of the code under
// test. Arrays made by a conversion belong to the caller, so the tests attach them to a
// com::SafeArray that releases them.
template <class T>
com::SafeArray MakeArray(VARTYPE vt, LONG lower, const std::vector<T>& values) {
    com::SafeArray a = com::SafeArray::Vector(vt, static_cast<ULONG>(values.size()), lower);
    for (std::size_t i = 0; i < values.size(); ++i) {
        // Element indices include the lower bound: with lower = -2, two values go to -2 and -1.
        LONG index = lower + static_cast<LONG>(i);
        // The API takes an untyped pointer, so T must have the size of the element type named by
        // vt.
        T v = values[i];
        EXPECT_EQ(SafeArrayPutElement(a.Get(), &index, &v), S_OK);
    }
    return a;
}

template <class T>
std::vector<T> Contents(SAFEARRAY* a) {
    std::vector<T> out;
    // Starting values that describe an empty range, so the loop does nothing if reading a bound
    // fails.
    LONG lower = 0, upper = -1;
    EXPECT_EQ(SafeArrayGetLBound(a, 1, &lower), S_OK);
    EXPECT_EQ(SafeArrayGetUBound(a, 1, &upper), S_OK);
    for (LONG i = lower; i <= upper; ++i) {
        T v{};
        EXPECT_EQ(SafeArrayGetElement(a, &i, &v), S_OK);
        out.push_back(v);
    }
    return out;
}

// Compares doubles by representation, since a NaN is not equal even to itself.
std::uint64_t Bits(double d) { return std::bit_cast<std::uint64_t>(d); }

TEST(SafeArrayToVector, AppendsFromAnyLowerBound) {
    com::SafeArray a = MakeArray<LONG>(VT_I4, 1, {5, 6, 7});
    // The 4 already present must stay in front: the conversion appends and does not replace.
    std::vector<int> v{4};
    EXPECT_EQ(MethodFrameNoLock([&] { SafeArrayToVector(a.Get(), v); }), S_OK);
    EXPECT_EQ(v, (std::vector<int>{4, 5, 6, 7}));
    // No lock count may remain, because a SAFEARRAY that is still locked cannot be destroyed.
    EXPECT_EQ(a.Get()->cLocks, 0u);

    // VT_INT is accepted for int just like VT_I4, here with indices -2 and -1.
    com::SafeArray ints = MakeArray<INT>(VT_INT, -2, {-1, 9});
    EXPECT_EQ(MethodFrameNoLock([&] { SafeArrayToVector(ints.Get(), v); }), S_OK);
    EXPECT_EQ(v, (std::vector<int>{4, 5, 6, 7, -1, 9}));
}

TEST(SafeArrayToVector, DoublesKeepTheirBits) {
    // A NaN with extra payload bits, which must survive the copy unchanged.
    const double marker = std::bit_cast<double>(std::uint64_t{0xFFF8000500000001});
    com::SafeArray a = MakeArray<double>(VT_R8, 0, {1.31e-6, marker});
    std::vector<double> v;
    EXPECT_EQ(MethodFrameNoLock([&] { SafeArrayToVector(a.Get(), v); }), S_OK);
    ASSERT_EQ(v.size(), 2u);
    EXPECT_EQ(Bits(v[0]), Bits(1.31e-6));
    EXPECT_EQ(Bits(v[1]), 0xFFF8000500000001u);
}

TEST(SafeArrayToVector, EmptyArrayAppendsNothing) {
    // With no elements the upper bound lies one below the lower: 2 for a lower bound of 3.
    com::SafeArray a = com::SafeArray::Vector(VT_R8, 0, 3);
    std::vector<double> v{1.0};
    EXPECT_EQ(MethodFrameNoLock([&] { SafeArrayToVector(a.Get(), v); }), S_OK);
    EXPECT_EQ(v.size(), 1u);
}

TEST(SafeArrayToVector, RejectsArraysOfAnotherShape) {
    com::SafeArray shorts = MakeArray<SHORT>(VT_I2, 0, {1, 2});
    com::SafeArray doubles = MakeArray<double>(VT_R8, 0, {1.0});
    com::SafeArray longs = MakeArray<LONG>(VT_I4, 0, {1});
    com::SafeArray variants = com::SafeArray::Vector(VT_VARIANT, 2);
    // The element type is right for int, so the two dimensions alone cause the E_INVALIDARG below.
    SAFEARRAYBOUND bounds[2] = {{2, 0}, {2, 0}};
    com::SafeArray square = com::SafeArray::Attach(SafeArrayCreate(VT_I4, 2, bounds));
    ASSERT_NE(square.Get(), nullptr);

    std::vector<int> ints{7};
    std::vector<double> reals{7.0};
    EXPECT_EQ(MethodFrameNoLock([&] { SafeArrayToVector(shorts.Get(), ints); }), DISP_E_TYPEMISMATCH);
    EXPECT_EQ(MethodFrameNoLock([&] { SafeArrayToVector(doubles.Get(), ints); }), DISP_E_TYPEMISMATCH);
    EXPECT_EQ(MethodFrameNoLock([&] { SafeArrayToVector(variants.Get(), ints); }), DISP_E_TYPEMISMATCH);
    // There is no numeric conversion: a LONG would fit in a double, but the types must match.
    EXPECT_EQ(MethodFrameNoLock([&] { SafeArrayToVector(longs.Get(), reals); }), DISP_E_TYPEMISMATCH);
    EXPECT_EQ(MethodFrameNoLock([&] { SafeArrayToVector(square.Get(), ints); }), E_INVALIDARG);
    EXPECT_EQ(MethodFrameNoLock([&] { SafeArrayToVector(static_cast<SAFEARRAY*>(nullptr), reals); }),
              E_INVALIDARG);
    // The rejected calls left both vectors with just the element they started with.
    EXPECT_EQ(ints, std::vector<int>{7});
    EXPECT_EQ(reals, std::vector<double>{7.0});
}

TEST(VectorToSafeArray, MakesAZeroBasedArray) {
    const std::vector<double> values{1.0, 2.5, -3.0};
    SAFEARRAY* out = nullptr;
    EXPECT_EQ(MethodFrameNoLock([&] { VectorToSafeArray(&out, values.data(), values.size()); }), S_OK);
    ASSERT_NE(out, nullptr);
    // Takes ownership without copying, so out can still be read while owned lives.
    com::SafeArray owned = com::SafeArray::Attach(out);
    EXPECT_EQ(owned.Dims(), 1u);
    EXPECT_EQ(owned.ElementType(), VT_R8);
    EXPECT_EQ(owned.LBound(), 0);
    // Three elements counted from 0 end at 2.
    EXPECT_EQ(owned.UBound(), 2);
    EXPECT_EQ(Contents<double>(out), values);
    EXPECT_EQ(out->cLocks, 0u);

    const std::vector<int> ints{3, -4};
    SAFEARRAY* intOut = nullptr;
    EXPECT_EQ(MethodFrameNoLock([&] { VectorToSafeArray(&intOut, ints.data(), ints.size()); }), S_OK);
    com::SafeArray intOwned = com::SafeArray::Attach(intOut);
    EXPECT_EQ(intOwned.ElementType(), VT_I4);
    EXPECT_EQ(Contents<LONG>(intOut), (std::vector<LONG>{3, -4}));
}

TEST(VectorToSafeArray, EmptyVectorMakesAnEmptyArray) {
    SAFEARRAY* out = nullptr;
    // The element type is written out because it cannot be deduced from nullptr.
    EXPECT_EQ(MethodFrameNoLock([&] { VectorToSafeArray<double>(&out, nullptr, 0); }), S_OK);
    ASSERT_NE(out, nullptr);
    com::SafeArray owned = com::SafeArray::Attach(out);
    EXPECT_EQ(owned.LBound(), 0);
    // An empty result is a real array with bounds 0 and -1, not a null pointer.
    EXPECT_EQ(owned.UBound(), -1);
}

TEST(VectorToSafeArray, FailuresLeaveTheOutParameterNull) {
    int dummy = 0;
    // A value that is neither null nor a real array, so finding null afterwards proves that the
    // function cleared it. The count of 2^33 exceeds the 32-bit element count of a SAFEARRAY, and
    // its low 32 bits are zero, so a plain narrowing would pass it off as an empty array. Only one
    // int lies behind the pointer, so the failure must come before any element is read.
    SAFEARRAY* out = reinterpret_cast<SAFEARRAY*>(std::uintptr_t{0x1234});
    // More elements than an array can hold: the array cannot be made.
    EXPECT_EQ(MethodFrameNoLock([&] { VectorToSafeArray(&out, &dummy, std::size_t{1} << 33); }), E_OUTOFMEMORY);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(MethodFrameNoLock([&] { VectorToSafeArray<int>(nullptr, &dummy, 1); }), E_POINTER);
    EXPECT_EQ(MethodFrameNoLock([&] { SetToSafeArray(nullptr, std::set<double>{}); }), E_POINTER);
}

TEST(SetToSafeArray, AscendingOrder) {
    // Written in descending order on purpose: the set sorts its elements, and the array must
    // follow the set's order.
    const std::set<double> wavelengths{1.55e-6, 1.31e-6};
    SAFEARRAY* out = nullptr;
    EXPECT_EQ(MethodFrameNoLock([&] { SetToSafeArray(&out, wavelengths); }), S_OK);
    ASSERT_NE(out, nullptr);
    com::SafeArray owned = com::SafeArray::Attach(out);
    EXPECT_EQ(owned.ElementType(), VT_R8);
    EXPECT_EQ(owned.LBound(), 0);
    const std::vector<double> got = Contents<double>(out);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(Bits(got[0]), Bits(1.31e-6));
    EXPECT_EQ(Bits(got[1]), Bits(1.55e-6));
}

}  // namespace
