// What the handheld reader's tests share: a registry of the test program's own, holding the
// servers a transfer uses and the stand-in driver under the driver's class identifier; a
// handheld scripted entry by entry; stored fibres of every test type with values that tell
// every field apart; and the result records of a fibre test as the results file stores them.
#pragma once

#include <stdlib.h>

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "fake_probedrive.h"
#include "com/safearray.h"
#include "fw_support.h"
#include "probedrive/probedrive.h"
#include "system/process.h"

namespace handheldtest {

using com::ComPtr;

// A registry folder of the test program's own with the servers registered in it.
class RegistryEnvironment : public ::testing::Environment {
public:
    explicit RegistryEnvironment(std::vector<std::string> servers) : m_servers(std::move(servers)) {}
    void SetUp() override {
        char dir[] = "/tmp/olts-handheld-XXXXXX";
        ASSERT_NE(::mkdtemp(dir), nullptr);
        m_dir = dir;
        ::setenv("OLTS_REGISTRY_DIR", m_dir.c_str(), 1);
        std::vector<std::string> args{"/s"};
        args.insert(args.end(), m_servers.begin(), m_servers.end());
        int err = 0, code = -1;
        const pid_t pid = sys::StartProcess(REGSVR_PATH, args, err);
        ASSERT_GT(pid, 0);
        ASSERT_TRUE(sys::WaitProcess(pid, 60000, code));
        ASSERT_EQ(code, 0) << "registration of the servers";
    }
    void TearDown() override { std::filesystem::remove_all(m_dir); }

private:
    std::vector<std::string> m_servers;
    std::string m_dir;
};

// A 16-bit word of the handheld as the driver hands it out: widened with its sign.
inline LONG Widened(std::uint16_t word) { return static_cast<std::int16_t>(word); }

// Status words: present (valid, not transferred / transferred), deleted, empty.
inline constexpr LONG kPresent = 0x06;
inline constexpr LONG kPresentTransferred = 0x02;
inline constexpr LONG kDeleted = 0x04;
inline constexpr LONG kEmpty = 0x01;

// A handheld scripted entry by entry: each cable and fibre goes into the next slot of its table.
struct Handheld : fakedriver::Script {
    Handheld() { pad = {kDeleted, 0}; }
    LONG AddCable(LONG key, const std::u16string& id, LONG status = kPresent) {
        const LONG index = static_cast<LONG>(cableTable.size());
        cableTable.push_back({status, key});
        fakedriver::Cable c;
        c.key = key;
        c.id = id;
        c.iorKey = 3;
        c.thresholdKey = 4;
        c.date = 40000.25 + index;
        c.unitB = u"HLT-640B";
        c.serialNumberB = u"B-" + id;
        cables[index] = c;
        return index;
    }
    LONG AddFiber(const fakedriver::Fiber& f, LONG status = kPresent) {
        const LONG index = static_cast<LONG>(fiberTable.size());
        fiberTable.push_back({status, f.cableKey});
        fibers[index] = f;
        return index;
    }
};

// A stored fibre whose header fields all differ from each other and from the other fibres'.
inline fakedriver::Fiber StoredFiber(LONG cableKey, const std::u16string& id, LONG testType, int seed = 1) {
    fakedriver::Fiber f;
    f.id = id;
    f.cableKey = cableKey;
    f.date = 41000.5 + seed;
    f.fiberType = 10 + seed;
    f.requestedTest = 20 + seed;
    f.referenceType = 30 + seed;
    f.temperatureA = 21.25 + seed;
    f.temperatureB = 22.75 + seed;
    f.groupDelayMean = 1.5e-9 * seed;
    f.deltaTimer = 2.5e-6 * seed;
    f.delayRef = 3.5e-9 * seed;
    f.testType = testType;
    f.version = 40 + seed;
    f.burstPerFrame = 50 + seed;
    f.cyclesPerFrame = 60 + seed;
    for (int i = 0; i < 6; ++i) {
        f.il[i] = 1e-6 * (seed * 100 + 10 + i);
        f.orl[i] = 1e-6 * (seed * 100 + 20 + i);
    }
    for (int i = 0; i < 5; ++i) f.power[i] = 1e-6 * (seed * 100 + 30 + i);
    f.ilResolution = 0x203;
    f.powerResolution = 0x304;
    return f;
}

// Wavelength record k of a fibre: ten values that differ from each other and from every other
// record's, valid and requested bits given by the caller, direction and phase deviation.
inline fakedriver::Wavelength WavelengthRecord(int k, LONG valid, LONG requested) {
    fakedriver::Wavelength w;
    for (int i = 0; i < 10; ++i) w.r8[i] = 1000.0 * (k + 1) + i + 0.5;
    w.i4[0] = valid;
    w.i4[1] = requested;
    w.i4[2] = k % 2;
    w.i4[3] = 700 + k;
    return w;
}

inline fakedriver::Fiber BisweepFiber(LONG cableKey, const std::u16string& id, int records, int seed = 1) {
    fakedriver::Fiber f = StoredFiber(cableKey, id, ETYPE_BISWEEP_TEST, seed);
    for (int k = 0; k < records; ++k) f.wavelengths.push_back(WavelengthRecord(k, 2 | 4 | 8, 2 | 4 | 8));
    return f;
}

template <class Object>
std::u16string Text(HRESULT (Object::*get)(BSTR*), Object* object) {
    com::Bstr value;
    (object->*get)(&value);
    return value.ToU16();
}

// The result records of a fibre test as the results file stores them, 20 values each: display
// and source wavelength, direction, power, delta group delay, IL emitted, IL received, ORL
// offset, ORL parasitic, ORL reflected, ORL emitted, valid bits, requested bits, IL offset,
// power-meter reference, ORL reference, phase deviation, minimum and maximum power, resolution.
enum StoredField {
    kDisplay = 0, kSource, kDirection, kPower, kDeltaGroupDelay, kIlEmitted, kIlReceived, kOrlOffset, kOrlParasitic,
    kOrlReflected, kOrlEmitted, kValidBits, kRequestedBits, kIlOffset, kReference, kOrlReference, kPhase, kMinPower,
    kMaxPower, kResolution, kStoredFields
};
using StoredRecord = std::array<double, kStoredFields>;

inline std::vector<StoredRecord> StoredRecords(IFiberTest* test) {
    std::vector<StoredRecord> records;
    auto file = fwtest::Create<IRegistryFile>(CLSID_QuorvelRegistryFileFormat);
    if (!file) return records;
    const com::Bstr path(u"Fiber");
    EXPECT_EQ(test->Save(path, file.Get()), S_OK);
    com::SafeArray bytes;
    if (file->ReadBytes(path, com::Bstr(u"Results"), &bytes) != S_OK) return records;   // no result
    const LONG size = bytes.UBound() - bytes.LBound() + 1;
    com::SafeArrayAccess data(bytes.Get());
    const auto* raw = data.Data<std::uint8_t>();
    for (LONG at = 0; at + static_cast<LONG>(sizeof(StoredRecord)) <= size; at += sizeof(StoredRecord)) {
        StoredRecord r;
        std::memcpy(r.data(), raw + at, sizeof r);
        records.push_back(r);
    }
    return records;
}

// The result records that a stored fibre must give, in the stored form: each value in its place.
inline std::vector<StoredRecord> ExpectedRecords(const fakedriver::Fiber& f) {
    std::vector<StoredRecord> records;
    const auto blank = [] {
        StoredRecord r{};
        r[kResolution] = 5;   // a new record's resolution
        return r;
    };
    switch (f.testType) {
        case ETYPE_BISWEEP_TEST:
        case ETYPE_Bisweep616_Test:
            for (const fakedriver::Wavelength& w : f.wavelengths) {
                StoredRecord r = blank();
                r[kSource] = w.r8[0];
                r[kDisplay] = w.r8[1];
                r[kOrlEmitted] = w.r8[2];
                r[kOrlReflected] = w.r8[3];
                r[kOrlParasitic] = w.r8[4];
                r[kOrlOffset] = w.r8[5];
                r[kIlReceived] = w.r8[6];
                r[kIlEmitted] = w.r8[7];
                r[kIlOffset] = w.r8[8];
                r[kDeltaGroupDelay] = w.r8[9];
                r[kValidBits] = w.i4[0] & (ETYPE_ORL | ETYPE_IL | ETYPE_GROUP_DELAY);
                r[kRequestedBits] = w.i4[1] & (ETYPE_ORL | ETYPE_IL | ETYPE_GROUP_DELAY);
                r[kDirection] = w.i4[2];
                r[kPhase] = w.i4[3];
                records.push_back(r);
            }
            break;
        case ETYPE_IL_TEST: {
            StoredRecord r = blank();
            r[kSource] = f.il[0];
            r[kDisplay] = f.il[1];
            r[kPower] = f.il[2];
            r[kReference] = f.il[3];
            r[kMinPower] = f.il[4];
            r[kMaxPower] = f.il[5];
            r[kResolution] = f.ilResolution;
            r[kValidBits] = r[kRequestedBits] = ETYPE_IL;
            records.push_back(r);
            break;
        }
        case ETYPE_ORL_TEST: {
            StoredRecord r = blank();
            r[kSource] = f.orl[0];
            r[kDisplay] = f.orl[1];
            r[kOrlEmitted] = f.orl[2];
            r[kOrlReflected] = f.orl[3];
            r[kOrlParasitic] = f.orl[4];
            r[kOrlReference] = f.orl[5];
            r[kValidBits] = r[kRequestedBits] = ETYPE_ORL;
            records.push_back(r);
            break;
        }
        case ETYPE_POWER_TEST: {
            StoredRecord r = blank();
            r[kSource] = f.power[0];
            r[kDisplay] = f.power[1];
            r[kPower] = f.power[2];
            r[kMinPower] = f.power[3];
            r[kMaxPower] = f.power[4];
            r[kResolution] = f.powerResolution;
            r[kValidBits] = r[kRequestedBits] = ETYPE_POWER;
            records.push_back(r);
            break;
        }
        default:
            break;
    }
    return records;
}

// A fibre test holds what the stored fibre holds, under the name it was given.
inline void ExpectFiberTest(IFiberTest* test, const fakedriver::Fiber& f, const std::u16string& name) {
    SCOPED_TRACE(com::Utf16ToUtf8(name));
    EXPECT_EQ(Text(&IFiberTest::get_FiberId, test), name);
    DATE date = 0;
    double value = 0;
    LONG number = 0;
    EXPECT_EQ((test->get_Date(&date), date), f.date);
    EXPECT_EQ((test->get_MeanGroupDelay(&value), value), f.groupDelayMean);
    EXPECT_EQ((test->get_TemperatureA(&value), value), f.temperatureA);
    EXPECT_EQ((test->get_TemperatureB(&value), value), f.temperatureB);
    EXPECT_EQ((test->get_DeltaTimer(&value), value), f.deltaTimer);
    EXPECT_EQ((test->get_DelayRef(&value), value), f.delayRef);
    EXPECT_EQ((test->get_Type(&number), number), f.testType);
    EXPECT_EQ((test->get_EmbeddedFileVersion(&number), number), f.version);
    EXPECT_EQ((test->get_BurstPerFrame(&number), number), f.burstPerFrame);
    EXPECT_EQ((test->get_CyclesPerBurst(&number), number), f.cyclesPerFrame);
    EXPECT_EQ((test->get_ReferenceType(&number), number), f.referenceType);
    EXPECT_EQ((test->get_RequestedTest(&number), number), f.requestedTest);
    EXPECT_EQ((test->get_FiberType(&number), number), f.fiberType);
    EXPECT_EQ((test->get_IsMeasure616(&number), number), f.isMeasure616 != 0 ? 1 : 0);
    const std::vector<StoredRecord> expected = ExpectedRecords(f);
    const std::vector<StoredRecord> stored = StoredRecords(test);
    ASSERT_EQ(stored.size(), expected.size());
    for (std::size_t k = 0; k < stored.size(); ++k)
        for (int field = 0; field < kStoredFields; ++field)
            EXPECT_EQ(stored[k][field], expected[k][field]) << "record " << k << ", stored field " << field;
}

// The fibre tests of a cable, in order.
inline std::vector<ComPtr<IFiberTest>> FiberTests(ICable* cable) {
    std::vector<ComPtr<IFiberTest>> tests;
    LONG count = 0;
    EXPECT_EQ(cable->get_Count(&count), S_OK);
    for (LONG i = 1; i <= count; ++i) {
        ComPtr<IFiberTest> test;
        EXPECT_EQ(cable->get_Item(i, &test), S_OK);
        tests.push_back(test);
    }
    return tests;
}


// A reader connected to the stand-in driver (synchronously), its tables and cable list read.
inline ComPtr<IVuraza640> ConnectedReader(const fakedriver::Script& script, bool readTables = true) {
    fakedriver::SetScript(script);
    auto reader = fwtest::Create<IVuraza640>(CLSID_Vuraza640);
    EXPECT_EQ(reader->Connect(com::Bstr(u"RS232:COM1,115200,Sync")), S_OK);
    if (readTables) {
        LONG cables = -1;
        EXPECT_EQ(reader->ReadInfo(&cables), S_OK);
        com::SafeArray keys, ids, counts;
        EXPECT_EQ(reader->ReadCableInfo(&keys, &ids, &counts), S_OK);
    }
    return reader;
}

// Reads the cable of a key through IReader::Read.
inline HRESULT ReadCable(IVuraza640* reader, const std::u16string& name, ComPtr<ICable>& cable) {
    ComPtr<IReader> asReader;
    EXPECT_EQ(reader->QueryInterface(IID_IReader, asReader.ReleaseAndGetVoidAddress()), S_OK);
    EXPECT_EQ(asReader->put_FileName(com::Bstr(name)), S_OK);
    return asReader->Read(cable.ReleaseAndGetAddressOf());
}

// The calls the driver received that start with `prefix`.
inline std::vector<std::string> Calls(const std::string& prefix = {}) {
    std::vector<std::string> out;
    for (const std::string& line : fakedriver::Log())
        if (line.rfind(prefix, 0) == 0) out.push_back(line);
    return out;
}

}  // namespace handheldtest
