// Helpers of the fibre-test tests: fibre tests are created by class identifier through the
// runtime (the build registers the server) and used through their interfaces, as clients do.
// The tests take these names with `using namespace fibertest;`.
#pragma once

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "com/bstr.h"
#include "com/ptr.h"
#include "com/runtime.h"
#include "com/safearray.h"
#include "memory_registry_file.h"
#include "tallyworks/tallyworks.h"

namespace fibertest {

using tallytest::MemoryRegistryFile;

inline constexpr VARIANT_BOOL T = VARIANT_TRUE;
inline constexpr VARIANT_BOOL F = VARIANT_FALSE;
inline constexpr HRESULT kDataNotValid = MakeHResult(0xC500000A);

inline std::uint64_t Bits(double v) { return std::bit_cast<std::uint64_t>(v); }
inline double FromBits(std::uint64_t bits) { return std::bit_cast<double>(bits); }
inline const double kNotMeasured = FromBits(tallyworks::NotMeasuredMarker);
inline const double kInvalid = FromBits(tallyworks::InvalidValueMarker);

// A fibre test made by class identifier, seen through both of its faces.
struct Fiber {
    com::ComPtr<IFiberTest> test;
    com::ComPtr<IResult> result;

    static Fiber Create() {
        Fiber f;
        const HRESULT hr = CoCreateInstance(CLSID_FiberTest, nullptr, CLSCTX_ALL, IFiberTest::iid,
                                            f.test.ReleaseAndGetVoidAddress());
        EXPECT_EQ(hr, S_OK) << "is the server registered (OLTS_REGISTRY_DIR)?";
        if (f.test) {
            EXPECT_EQ(f.test.As(f.result), S_OK);
        }
        return f;
    }
    static Fiber Of(IFiberTest* test) {
        Fiber f;
        f.test = test;
        if (test) {
            EXPECT_EQ(f.test.As(f.result), S_OK);
        }
        return f;
    }

    LONG AddRecord(double wavelength, LONG direction) const {
        LONG key = -1;
        EXPECT_EQ(result->CreateNewResult(&key), S_OK);
        EXPECT_EQ(result->put_SourceWavelength(key, wavelength), S_OK);
        EXPECT_EQ(result->put_DisplayWavelength(key, wavelength), S_OK);
        EXPECT_EQ(result->put_Direction(key, direction), S_OK);
        return key;
    }
    LONG Count() const {
        LONG n = -1;
        EXPECT_EQ(test->get_ResultCount(&n), S_OK);
        return n;
    }
    bool Modified() const {
        VARIANT_BOOL v = 1;
        EXPECT_EQ(test->IsModified(&v), S_OK);
        EXPECT_TRUE(v == VARIANT_TRUE || v == VARIANT_FALSE);
        return v == VARIANT_TRUE;
    }
    std::vector<std::string> Errors() const {
        LONG n = 0;
        EXPECT_EQ(test->GetErrorCount(&n), S_OK);
        std::vector<std::string> texts;
        for (LONG i = 0; i < n; ++i) {
            com::Bstr b;
            EXPECT_EQ(test->GetError(i, &b), S_OK);
            texts.push_back(b.ToUtf8());
        }
        return texts;
    }
};

// The node a fibre test saves (which stamps it and marks it saved), keyed by tag.
inline std::map<std::u16string, MemoryRegistryFile::Value> SavedNode(const Fiber& f) {
    auto file = MemoryRegistryFile::Create();
    EXPECT_EQ(f.test->Save(com::Bstr(u"N"), file.Get()), S_OK);
    std::map<std::u16string, MemoryRegistryFile::Value> node;
    for (const auto& [key, value] : file->values) node[key.second] = value;
    return node;
}

// Saves the fibre test into a throw-away tree, which marks it saved.
inline void MarkSaved(const Fiber& f) {
    auto file = MemoryRegistryFile::Create();
    ASSERT_EQ(f.test->Save(com::Bstr(u"F"), file.Get()), S_OK);
    ASSERT_FALSE(f.Modified());
}

// Little-endian bytes of doubles given by their bit patterns.
inline std::vector<BYTE> LittleEndian(const std::vector<std::uint64_t>& doubles) {
    std::vector<BYTE> bytes;
    for (std::uint64_t d : doubles)
        for (int i = 0; i < 8; ++i) bytes.push_back(static_cast<BYTE>(d >> (8 * i)));
    return bytes;
}

// The elements of a one-dimensional VT_R8 array with lower bound 0.
inline std::vector<double> Doubles(SAFEARRAY* a) {
    std::vector<double> v;
    EXPECT_NE(a, nullptr);
    if (!a) return v;
    VARTYPE vt = VT_EMPTY;
    EXPECT_EQ(SafeArrayGetVartype(a, &vt), S_OK);
    EXPECT_EQ(vt, VT_R8);
    EXPECT_EQ(SafeArrayGetDim(a), 1u);
    LONG lb = -1, ub = -2;
    SafeArrayGetLBound(a, 1, &lb);
    SafeArrayGetUBound(a, 1, &ub);
    EXPECT_EQ(lb, 0);
    for (LONG i = lb; i <= ub; ++i) {
        double d = 0;
        SafeArrayGetElement(a, &i, &d);
        v.push_back(d);
    }
    return v;
}

}  // namespace fibertest
