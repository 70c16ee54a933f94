// A stand-in for the instrument driver that the handheld reader's tests register under the
// driver's class identifier, in a registry of their own: one class answering IProbedrive,
// IResults, IConfigurationEngineering and the _IProbedriveEvents connection point from a
// script (the handheld's tables, its stored cables and fibres, its serial number, how the
// initialisation ends and which faults to make). Every call is written to a log, so a test sees
// the order of the calls and that nothing reaches a reader once it is released.
//
// The test links the library itself, so it shares the script and the log with the objects that
// the reader creates through the runtime. A driver takes a copy of the script when it is made.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "com/oleauto.h"
#include "com/ptr.h"
#include "com/types.h"
#include "com/unknown.h"

#define FAKE_DRIVER_API __attribute__((visibility("default")))

namespace fakedriver {

// One entry of a status table: its status word and its second value (for a fibre, the key of
// its cable), both as the driver hands them out (16-bit words widened with their sign).
struct Entry {
    LONG status = 0x02;
    LONG second = 0;
};

struct Cable {
    LONG empty = 0, transferred = 0, deleted = 0;
    std::u16string id;
    LONG key = 0, iorKey = 0, thresholdKey = 0;
    DATE date = 0;
    std::u16string unitB, serialNumberB;
};

// One wavelength record, in the order of GetFiberWavelengthBisweep's outputs: source and display
// wavelength, ORL emitted, reflected and parasitic power, ORL offset, IL received power, IL
// emitted, IL offset, delta group delay; then valid bits, requested bits, direction and phase
// standard deviation.
struct Wavelength {
    double r8[10] = {};
    LONG i4[4] = {};
};

struct Fiber {
    LONG empty = 0, transferred = 0, deleted = 0;
    std::u16string id;
    LONG cableKey = 0;
    DATE date = 0;
    LONG fiberType = 0, requestedTest = 0, referenceType = 0;
    double temperatureA = 0, temperatureB = 0, groupDelayMean = 0, deltaTimer = 0, delayRef = 0;
    LONG testType = 0;
    VARIANT_BOOL isMeasure616 = VARIANT_FALSE;
    LONG version = 0, burstPerFrame = 0, cyclesPerFrame = 0;
    std::vector<Wavelength> wavelengths;
    std::optional<LONG> wavelengthCount;   // reported instead of the number of records
    double il[6] = {};   // source, display, power, reference, minimum, maximum
    LONG ilResolution = 0;
    double orl[6] = {};   // source, display, emitted, reflected, parasitic, reference
    double power[5] = {};   // source, display, power, minimum, maximum
    LONG powerResolution = 0;
};

struct Script {
    // The tables; an entry's index is its position. Entries past the end of a table, in its
    // last status block, hold `pad` (by default a present entry, so that counting them shows).
    std::vector<Entry> cableTable, fiberTable;
    std::optional<LONG> numberOfCables, numberOfFibers;   // reported instead of the table sizes
    // The cable table from the second count of cables on (a cable deleted on the handheld between
    // two reads of the tables); none: `cableTable` throughout.
    std::optional<std::vector<Entry>> laterCableTable;
    Entry pad{0x02, 0};
    std::map<LONG, Cable> cables;   // by table index; any other index fails
    std::map<LONG, Fiber> fibers;
    std::u16string serialNumber = u"HLT640-0007";
    HRESULT serialNumberAnswer = S_OK;

    // Initialize: its own result, then (unless it failed) InitCompleted with `initCompleted`,
    // raised on a worker of the driver after `initDelay` and `initHold` (which a test uses to
    // keep the event back until it has done what must come first), or before Initialize
    // returns when an item of the text is "Sync".
    HRESULT initializeAnswer = S_OK;
    HRESULT initCompleted = S_OK;
    std::chrono::milliseconds initDelay{0};
    std::function<void()> initHold;

    // Faults: call number `failCall` (counted from 1, over every member the reader calls)
    // answers `failCode` and writes nothing; status blocks of another size or element type; a
    // driver without one of its faces; a subscription that fails; a connection point that goes
    // on calling a sink after Unadvise.
    int failCall = 0;
    HRESULT failCode = MakeHResult(0xC5103000);
    LONG blockValues = 256;
    VARTYPE blockType = VT_I4;
    bool answersResults = true;
    bool answersConfiguration = true;
    HRESULT adviseAnswer = S_OK;
    bool unadviseKeepsSink = false;

    // Benchmarks turn the log off, so that only the reader's work is timed.
    bool logCalls = true;
};

// The script of the drivers made from now on; also clears the log.
FAKE_DRIVER_API void SetScript(const Script& script);
FAKE_DRIVER_API std::vector<std::string> Log();
FAKE_DRIVER_API void ClearLog();
// The driver made last, with a new reference, while it lives; else null.
FAKE_DRIVER_API com::ComPtr<IUnknown> LastDriver();
FAKE_DRIVER_API int LiveDrivers();
// Raises InitCompleted(hr) from a driver, on the calling thread; the number of sinks called.
FAKE_DRIVER_API int RaiseInitCompleted(IUnknown* driver, HRESULT hr);
// The thread of the last initialisation worker.
FAKE_DRIVER_API std::thread::id LastWorkerThread();

}  // namespace fakedriver
