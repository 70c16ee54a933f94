// Small helpers of the cable-document tests: objects made through the runtime as clients make
// them, a cable's parts, texts and arrays read back into standard types, fibre tests filled with
// records, and the tree a cable saves.
#pragma once

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

#include "com/bstr.h"
#include "com/ptr.h"
#include "com/runtime.h"
#include "com/safearray.h"
#include "memory_registry_file.h"
#include "tallyworks/tallyworks.h"

namespace cabletest {

using tallytest::Describe;
using tallytest::MemoryRegistryFile;

// An object of the server, made by ProgID through the runtime.
template <class I>
com::ComPtr<I> CreateByProgId(const char16_t* progId) {
    CLSID clsid{};
    EXPECT_EQ(CLSIDFromProgID(progId, &clsid), S_OK) << "is the server registered (OLTS_REGISTRY_DIR)?";
    com::ComPtr<I> object;
    EXPECT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_ALL, I::iid, object.ReleaseAndGetVoidAddress()), S_OK);
    return object;
}

inline com::ComPtr<ICable> NewCable() { return CreateByProgId<ICable>(u"Tallyworks.Cable"); }

// The five parts of a cable.
struct Parts {
    com::ComPtr<ICableInformation> cableInformation;
    com::ComPtr<IJobInformation> jobInformation;
    com::ComPtr<IFiberInformation> fiberInformation;
    com::ComPtr<IThreshold> threshold;
    com::ComPtr<IAutoDigit> autoDigit;
};

inline Parts PartsOf(ICable* cable) {
    Parts p;
    EXPECT_EQ(cable->get_CableInformation(&p.cableInformation), S_OK);
    EXPECT_EQ(cable->get_JobInformation(&p.jobInformation), S_OK);
    EXPECT_EQ(cable->get_FiberInformation(&p.fiberInformation), S_OK);
    EXPECT_EQ(cable->get_Threshold(&p.threshold), S_OK);
    EXPECT_EQ(cable->get_AutoDigit(&p.autoDigit), S_OK);
    return p;
}

// A text property, read into a standard string; nullopt for a null BSTR.
template <class I>
std::optional<std::u16string> Text(I* object, HRESULT (I::*get)(BSTR*)) {
    com::Bstr value;
    EXPECT_EQ((object->*get)(&value), S_OK);
    if (value.IsNull()) return std::nullopt;
    return value.ToU16();
}

template <class I>
std::u16string TextOf(I* object, HRESULT (I::*get)(BSTR*)) {
    return Text(object, get).value_or(u"<null>");
}

// The elements of a one-dimensional VT_R8 or VT_I4 array (the array is destroyed).
template <class T>
std::vector<T> Elements(SAFEARRAY* raw) {
    com::SafeArray array = com::SafeArray::Attach(raw);
    std::vector<T> out;
    if (!array.Get()) return out;
    EXPECT_EQ(array.Dims(), 1u);
    EXPECT_EQ(array.LBound(), 0);
    const LONG n = array.UBound() - array.LBound() + 1;
    com::SafeArrayAccess access(array.Get());
    out.assign(access.Data<T>(), access.Data<T>() + n);
    return out;
}

template <class T>
com::SafeArray MakeArray(VARTYPE vt, const std::vector<T>& values, LONG lowerBound = 0) {
    com::SafeArray array = com::SafeArray::Vector(vt, static_cast<ULONG>(values.size()), lowerBound);
    if (!values.empty()) {
        com::SafeArrayAccess access(array.Get());
        std::copy(values.begin(), values.end(), access.Data<T>());
    }
    return array;
}

inline std::uint64_t Bits(double v) { return std::bit_cast<std::uint64_t>(v); }

template <class I>
bool IsModified(I* object) {
    VARIANT_BOOL modified = 0;
    EXPECT_EQ(object->IsModified(&modified), S_OK);
    return modified != VARIANT_FALSE;
}

// One record of a fibre test: its display wavelength and the result kinds (ETypeResult bits)
// it holds valid and requested.
struct Record {
    double wavelength;
    LONG kinds;
};

// Fills a fibre test: type, identifier (null for none) and records.
inline void Fill(IFiberTest* test, LONG type, const char16_t* fiberId, std::initializer_list<Record> records) {
    ASSERT_EQ(test->put_Type(type), S_OK);
    if (fiberId) {
        ASSERT_EQ(test->put_FiberId(com::Bstr(fiberId)), S_OK);
    }
    com::ComPtr<IResult> result;
    ASSERT_EQ(com::ComPtr<IFiberTest>(test).As(result), S_OK);
    for (const Record& r : records) {
        LONG key = -1;
        ASSERT_EQ(result->CreateNewResult(&key), S_OK);
        ASSERT_EQ(result->put_DisplayWavelength(key, r.wavelength), S_OK);
        ASSERT_EQ(result->put_SourceWavelength(key, r.wavelength), S_OK);
        if (r.kinds & ETYPE_POWER) {
            ASSERT_EQ(result->SetPowerResult(key, 1e-3, 1e-9, 1e-2, 3, VARIANT_TRUE, VARIANT_TRUE), S_OK);
        }
        if (r.kinds & ETYPE_ORL) {
            ASSERT_EQ(result->SetOrlResult(key, 1e-3, 1e-6, 1e-9, 1e-3, VARIANT_TRUE, VARIANT_TRUE), S_OK);
        }
        if (r.kinds & ETYPE_IL) {
            ASSERT_EQ(result->SetInsertionLossResult(key, 5e-4, 1e-3, 1e-9, 1e-2, 3, VARIANT_TRUE, VARIANT_TRUE), S_OK);
        }
        if (r.kinds & ETYPE_GROUP_DELAY) {
            ASSERT_EQ(result->SetGroupDelayResult(key, 1e-9, VARIANT_TRUE, VARIANT_TRUE), S_OK);
        }
    }
}

// A new fibre test of the cable, filled.
inline com::ComPtr<IFiberTest> AddTest(ICable* cable, LONG type, const char16_t* fiberId,
                                       std::initializer_list<Record> records = {}) {
    com::ComPtr<IFiberTest> test;
    EXPECT_EQ(cable->NewFiberTest(&test), S_OK);
    if (test) Fill(test.Get(), type, fiberId, records);
    return test;
}

inline com::ComPtr<IFiberTest> Item(ICable* cable, LONG position) {
    com::ComPtr<IFiberTest> test;
    EXPECT_EQ(cable->get_Item(position, &test), S_OK);
    return test;
}

inline std::vector<std::u16string> FiberIds(ICable* cable) {
    LONG n = 0;
    EXPECT_EQ(cable->get_Count(&n), S_OK);
    std::vector<std::u16string> ids;
    for (LONG i = 1; i <= n; ++i) ids.push_back(TextOf(Item(cable, i).Get(), &IFiberTest::get_FiberId));
    return ids;
}

inline LONG Count(ICable* cable) {
    LONG n = -1;
    EXPECT_EQ(cable->get_Count(&n), S_OK);
    return n;
}

// The root of a cable in the results file.
inline const std::u16string kRoot = u"OLTS7740";

// The tree a cable saves under the root (which marks the whole document saved).
inline com::ComPtr<MemoryRegistryFile> Saved(ICable* cable) {
    auto file = MemoryRegistryFile::Create();
    EXPECT_EQ(cable->Save(com::Bstr(kRoot), file.Get()), S_OK);
    return file;
}

}  // namespace cabletest
