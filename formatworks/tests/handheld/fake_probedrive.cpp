// The stand-in driver of the handheld reader's tests (see fake_probedrive.h).
#include "fake_probedrive.h"

#include <cstdio>
#include <mutex>
#include <new>
#include <utility>

#include "com/bstr.h"
#include "com/com.h"
#include "com/connection.h"
#include "com/module.h"
#include "com/runtime.h"
#include "com/safearray.h"
#include "com/variant.h"
#include "probedrive/probedrive.h"
#include "system/thread.h"

namespace fakedriver {

namespace {

// Implements a COM driver object that answers from a script instead of from hardware. SetScript
// stores a script in the shared state, and each FakeDriver copies it when it is constructed, so
// the script has to be set before the driver is created. Calls on the driver are numbered, logged
// and possibly failed in Call, then answered from the copied records; methods without scripted
// behaviour end in NotBuilt. Initialize reports completion through Raise, either on the caller's
// thread or on a worker that keeps the driver alive. The free functions at the end read the shared
// log, driver count and worker id under the same mutex.
class FakeDriver;

// What every driver of the process shares: the script, the log, the drivers alive.
struct Shared {
    // Guards the other fields. It is not recursive, so code that already holds it must append to
    // log directly: calling Write there would deadlock.
    std::mutex mutex;
    Script script;
    std::vector<std::string> log;
    // Not an owning pointer. Release clears it when this very driver dies and does not fall back
    // to an older one: with A created, then B, then B destroyed, it is null although A still
    // lives.
    FakeDriver* last = nullptr;
    int live = 0;
    // Id of the thread most recently started by an asynchronous Initialize. A synchronous
    // Initialize leaves it as it was, and so does SetScript.
    std::thread::id worker;
};

// Returns the state without locking it; callers take the mutex themselves before touching a field.
Shared& State() {
    static Shared* shared = new Shared;   // never destroyed: workers may outlive main
    return *shared;
}

void Write(std::string line) {
    std::lock_guard<std::mutex> hold(State().mutex);
    State().log.push_back(std::move(line));
}

// The cast to unsigned makes failure codes print as their bit pattern: S_OK gives 0x00000000 and
// E_FAIL gives 0x80004005. Both are ten characters, so the 16-byte buffer has room for the
// terminator.
std::string Hex(HRESULT hr) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(hr));
    return text;
}

// Detach gives up ownership, so the string belongs to whoever receives the out parameter, as COM
// expects of a returned BSTR.
BSTR NewText(const std::u16string& text) { return com::Bstr(std::u16string_view(text)).Detach(); }

#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"
#endif

// One object carries all five interfaces and shares one reference count among them. It serves as
// its own connection point, forwarding the sink handling to m_sinks.
class FakeDriver final : public IProbedrive,
                         public IResults,
                         public IConfigurationEngineering,
                         public IConnectionPointContainer,
                         public IConnectionPoint {
public:
    FakeDriver() : m_sinks(Identity(), this, DIID__IProbedriveEvents) {
        // Counts this driver against the module for as long as it lives; the destructor gives the
        // count back.
        com::ThisModule().Lock();
        std::lock_guard<std::mutex> hold(State().mutex);
        m_script = State().script;
        // The binding must stay a reference: the address stored in the slot has to be that of the
        // record inside m_script, not of a loop copy that dies with the iteration.
        for (auto& [index, cable] : m_script.cables) Slot(m_cables, index) = &cable;
        for (auto& [index, fibre] : m_script.fibers) Slot(m_fibres, index) = &fibre;
        State().last = this;
        ++State().live;
        // Appended directly because the lock is already held here.
        State().log.push_back("Created");
    }
    // The shared bookkeeping was done in Release before this runs. The worker is joined before the
    // sinks are disconnected, since it may be raising an event to them.
    ~FakeDriver() {
        m_worker.Join();   // from the worker itself it detaches
        m_sinks.DisconnectAll();
        com::ThisModule().Unlock();
    }

    // Every base derives from IUnknown, so a direct conversion would be ambiguous. Going through
    // IProbedrive each time gives the single pointer that COM identity requires, and
    // RaiseInitCompleted relies on the same route when casting back.
    IUnknown* Identity() { return static_cast<IProbedrive*>(this); }

    // IUnknown (one for all faces). The count reaches 0 under the shared lock, so LastDriver
    // never takes a reference on a driver being destroyed.
    HRESULT QueryInterface(REFIID riid, void** ppv) override {
        if (!ppv) return E_POINTER;
        *ppv = nullptr;
        // Answering IAgileObject tells COM that the pointer may be used directly from any
        // apartment. The results and configuration interfaces below are refused with E_NOINTERFACE
        // when the script switches them off.
        if (riid == IID_IUnknown || riid == IID_IProbedrive || riid == IID_IAgileObject) *ppv = Identity();
        else if (riid == IID_IResults && m_script.answersResults) *ppv = static_cast<IResults*>(this);
        else if (riid == IID_IConfigurationEngineering && m_script.answersConfiguration)
            *ppv = static_cast<IConfigurationEngineering*>(this);
        else if (riid == IID_IConnectionPointContainer) *ppv = static_cast<IConnectionPointContainer*>(this);
        else return E_NOINTERFACE;
        AddRef();
        return S_OK;
    }
    // Needs no lock: a caller adding a reference normally holds one already, so the count cannot
    // be falling to 0 at that moment.
    ULONG AddRef() override { return static_cast<ULONG>(++m_refs); }
    ULONG Release() override {
        LONG n;
        {
            // Decrementing and clearing the shared pointer form one step under the lock. If they
            // were separate, LastDriver could find the pointer still set after the count had
            // reached 0.
            std::lock_guard<std::mutex> hold(State().mutex);
            n = --m_refs;
            if (n == 0) {
                if (State().last == this) State().last = nullptr;
                --State().live;
                State().log.push_back("Destroyed");
            }
        }
        // Deletion waits until the lock is released, because the destructor may join a thread and
        // drops the sinks, and either may involve code that needs the same mutex.
        if (n == 0) delete this;
        return static_cast<ULONG>(n);
    }
    using IProbedrive::QueryInterface;

    // IProbedrive
    HRESULT Initialize(BSTR parameters) override {
        const com::Bstr text = com::Bstr::Copy(parameters);
        if (HRESULT hr = Call("Initialize", text.ToUtf8()); FAILED(hr)) return hr;
        // This scripted answer comes after the call has been counted and logged. Returning here
        // means that no worker starts and no InitCompleted is raised.
        if (FAILED(m_script.initializeAnswer)) return m_script.initializeAnswer;
        bool sync = false;
        std::u16string_view rest = text.View();
        // Splits the parameters at commas and looks for a piece that is exactly Sync; case and
        // spaces matter. For "A,Sync" the comma is at 1, the first piece is "A", two characters
        // are removed, and the remaining "Sync" matches. An empty string is one empty piece, so
        // the asynchronous path is taken.
        while (true) {
            const auto comma = rest.find(u',');
            if (rest.substr(0, comma) == u"Sync") sync = true;
            if (comma == std::u16string_view::npos) break;
            rest.remove_prefix(comma + 1);
        }
        if (sync) {
            // The sinks run on the caller's thread before Initialize returns. Initialize still
            // answers S_OK when the scripted completion code is a failure; that code reaches the
            // client only through the event.
            Raise(m_script.initCompleted);
            return S_OK;
        }
        // There is one thread object, so a repeated Initialize waits for the previous worker to
        // finish before starting another.
        m_worker.Join();
        // This reference keeps the driver alive until the event has been raised, even if the
        // client releases its last pointer in the meantime.
        com::ComPtr<IUnknown> keep(Identity());
        m_worker.Start([this, keep]() mutable {
            CoInitializeEx(nullptr, COINIT_MULTITHREADED);
            {
                std::lock_guard<std::mutex> hold(State().mutex);
                // Recorded before the delay and the hold, so a test can read the worker's id while
                // initialization is still pending.
                State().worker = std::this_thread::get_id();
            }
            std::this_thread::sleep_for(m_script.initDelay);
            // Runs on the worker without the shared lock, so a test can block here and still use
            // Log or the other functions.
            if (m_script.initHold) m_script.initHold();
            Raise(m_script.initCompleted);
            CoUninitialize();
            keep.Reset();   // the last act: may destroy this driver, on its own worker
        });
        return S_OK;
    }
    HRESULT StartBisweep() override { return NotBuilt("StartBisweep"); }
    HRESULT DoNulling() override { return NotBuilt("DoNulling"); }
    HRESULT get_InitializationMode(EInitializationMode*) override { return NotBuilt("get_InitializationMode"); }
    HRESULT put_InitializationMode(EInitializationMode) override { return NotBuilt("put_InitializationMode"); }
    HRESULT get_ModuleEventsNotification(VARIANT_BOOL*) override { return NotBuilt("get_ModuleEventsNotification"); }
    HRESULT put_ModuleEventsNotification(VARIANT_BOOL) override { return NotBuilt("put_ModuleEventsNotification"); }
    HRESULT get_ModuleRunningMode(EModuleRunningMode*) override { return NotBuilt("get_ModuleRunningMode"); }
    HRESULT put_ModuleRunningMode(EModuleRunningMode) override { return NotBuilt("put_ModuleRunningMode"); }
    HRESULT GetAutoDigitTable(INT, SAFEARRAY**, SAFEARRAY**) override { return NotBuilt("GetAutoDigitTable"); }
    // IResults
    HRESULT DeleteAllFibers() override { return NotBuilt("DeleteAllFibers"); }
    HRESULT DeleteAllCables() override { return NotBuilt("DeleteAllCables"); }
    HRESULT DeleteFiber(LONG) override { return NotBuilt("DeleteFiber"); }
    HRESULT DeleteCable(LONG) override { return NotBuilt("DeleteCable"); }
    HRESULT FiberTransfered(LONG) override { return NotBuilt("FiberTransfered"); }
    HRESULT CableTransfered(LONG) override { return NotBuilt("CableTransfered"); }
    HRESULT SetCable(LONG, BSTR, LONG, LONG, LONG, DATE, BSTR, BSTR) override { return NotBuilt("SetCable"); }
    // A missing record answers E_MODULE_ERROR and leaves the out parameters unwritten. On success
    // the three strings are new and belong to the caller.
    HRESULT GetCable(LONG index, LONG* empty, LONG* transferred, LONG* deleted, BSTR* id, LONG* key, LONG* iorKey,
                     LONG* thresholdKey, DATE* date, BSTR* unitB, BSTR* serialNumberB) override {
        // The call is counted and logged before the lookup, so asking for a missing cable still
        // advances the number compared with failCall.
        if (HRESULT hr = Call("GetCable", index); FAILED(hr)) return hr;
        const Cable* const found = Find(m_cables, index);
        if (!found) return probedrive::E_MODULE_ERROR;
        const Cable& c = *found;
        *empty = c.empty;
        *transferred = c.transferred;
        *deleted = c.deleted;
        *id = NewText(c.id);
        *key = c.key;
        *iorKey = c.iorKey;
        *thresholdKey = c.thresholdKey;
        *date = c.date;
        *unitB = NewText(c.unitB);
        *serialNumberB = NewText(c.serialNumberB);
        return S_OK;
    }
    HRESULT GetMinInfoCable(LONG index, LONG* empty, LONG* transferred, LONG* deleted, BSTR* id, LONG* key) override {
        if (HRESULT hr = Call("GetMinInfoCable", index); FAILED(hr)) return hr;
        const Cable* const found = Find(m_cables, index);
        if (!found) return probedrive::E_MODULE_ERROR;
        const Cable& c = *found;
        *empty = c.empty;
        *transferred = c.transferred;
        *deleted = c.deleted;
        *id = NewText(c.id);
        *key = c.key;
        return S_OK;
    }
    HRESULT GetMinInfoFiber(LONG, LONG*, LONG*, LONG*, BSTR*, LONG*) override { return NotBuilt("GetMinInfoFiber"); }
    // Selects the fibre that GetInfoFiber and the other fibre getters answer from, so it has to
    // come before them. An unknown index clears the selection and makes those getters fail too,
    // while a failure scripted through failCall returns earlier and leaves the previous fibre
    // selected.
    HRESULT ReadFiber(LONG index) override {
        if (HRESULT hr = Call("ReadFiber", index); FAILED(hr)) return hr;
        m_current = Find(m_fibres, index);
        if (!m_current) return probedrive::E_MODULE_ERROR;
        return S_OK;
    }
    HRESULT WriteFiber(LONG) override { return NotBuilt("WriteFiber"); }
    HRESULT GetStatusOfCables(LONG block, SAFEARRAY** status) override {
        return StatusBlock("GetStatusOfCables", m_script.cableTable, block, status);
    }
    HRESULT GetStatusOfFibers(LONG block, SAFEARRAY** status) override {
        return StatusBlock("GetStatusOfFibers", m_script.fiberTable, block, status);
    }
    HRESULT GetNumberOfCables(LONG* count) override {
        if (HRESULT hr = Call("GetNumberOfCables"); FAILED(hr)) return hr;
        // The second successful count switches to the later table before the number is worked out.
        // With 3 entries at first and 5 later, the first call answers 3 and the second 5, unless
        // numberOfCables overrides both. Calls failed by the script do not advance this counter,
        // and GetStatusOfCables reads the new table from then on.
        if (++m_cableCounts == 2 && m_script.laterCableTable) m_script.cableTable = *m_script.laterCableTable;
        *count = m_script.numberOfCables.value_or(static_cast<LONG>(m_script.cableTable.size()));
        return S_OK;
    }
    // A scripted numberOfFibers wins over the table size, so the count can be made to disagree
    // with the status blocks.
    HRESULT GetNumberOfFibers(LONG* count) override {
        if (HRESULT hr = Call("GetNumberOfFibers"); FAILED(hr)) return hr;
        *count = m_script.numberOfFibers.value_or(static_cast<LONG>(m_script.fiberTable.size()));
        return S_OK;
    }
    // The wavelength count is the number of scripted wavelengths unless wavelengthCount overrides
    // it; GetFiberWavelengthBisweep does not consult that override.
    HRESULT GetInfoFiber(LONG* empty, LONG* transferred, LONG* deleted, BSTR* id, LONG* cableKey, DATE* date,
                         LONG* fiberType, LONG* requestedTest, LONG* referenceType, double* temperatureA,
                         double* temperatureB, double* groupDelayMean, double* deltaTimer, double* delayRef,
                         LONG* testType, VARIANT_BOOL* isMeasure616, LONG* version, LONG* burstPerFrame,
                         LONG* cyclesPerFrame, LONG* wavelengths) override {
        if (HRESULT hr = Call("GetInfoFiber"); FAILED(hr)) return hr;
        if (!m_current) return probedrive::E_MODULE_ERROR;
        const Fiber& f = *m_current;
        *empty = f.empty;
        *transferred = f.transferred;
        *deleted = f.deleted;
        *id = NewText(f.id);
        *cableKey = f.cableKey;
        *date = f.date;
        *fiberType = f.fiberType;
        *requestedTest = f.requestedTest;
        *referenceType = f.referenceType;
        *temperatureA = f.temperatureA;
        *temperatureB = f.temperatureB;
        *groupDelayMean = f.groupDelayMean;
        *deltaTimer = f.deltaTimer;
        *delayRef = f.delayRef;
        *testType = f.testType;
        *isMeasure616 = f.isMeasure616;
        *version = f.version;
        *burstPerFrame = f.burstPerFrame;
        *cyclesPerFrame = f.cyclesPerFrame;
        *wavelengths = f.wavelengthCount.value_or(static_cast<LONG>(f.wavelengths.size()));
        return S_OK;
    }
    HRESULT GetFiberWavelengthBisweep(LONG k, double* source, double* display, double* orlEmitted, double* orlReflect,
                                      double* orlParasitic, double* orlOffset, double* ilReceived, double* ilEmitted,
                                      double* ilOffset, double* deltaGroupDelay, LONG* valid, LONG* requested,
                                      LONG* direction, LONG* phase) override {
        if (HRESULT hr = Call("GetFiberWavelengthBisweep", k); FAILED(hr)) return hr;
        // The index range is fixed at 0 to 9 and is checked before the current fibre, so k = 10
        // gives E_INVALIDARG even when no fibre has been read.
        if (k < 0 || k > 9) return E_INVALIDARG;
        if (!m_current) return probedrive::E_MODULE_ERROR;
        // Starts as a default record and is replaced only if the script has an entry. With 4
        // scripted wavelengths, k = 3 gives the last one and k = 4 to 9 give the defaults with
        // S_OK.
        Wavelength w;
        if (static_cast<std::size_t>(k) < m_current->wavelengths.size()) w = m_current->wavelengths[k];
        // The order of these pointers fixes the meaning of the scripted array: r8[0] goes to
        // source and r8[9] to deltaGroupDelay. Reordering one without the other would swap values
        // silently.
        double* r8[] = {source, display, orlEmitted, orlReflect, orlParasitic, orlOffset, ilReceived, ilEmitted,
                        ilOffset, deltaGroupDelay};
        for (int i = 0; i < 10; ++i) *r8[i] = w.r8[i];
        LONG* i4[] = {valid, requested, direction, phase};
        for (int i = 0; i < 4; ++i) *i4[i] = w.i4[i];
        return S_OK;
    }
    HRESULT GetFiberOrl(double* source, double* display, double* emitted, double* reflected, double* parasitic,
                        double* reference) override {
        if (HRESULT hr = Call("GetFiberOrl"); FAILED(hr)) return hr;
        if (!m_current) return probedrive::E_MODULE_ERROR;
        // Same pairing by position as for the wavelengths: orl[0] is source and orl[5] is
        // reference.
        double* out[] = {source, display, emitted, reflected, parasitic, reference};
        for (int i = 0; i < 6; ++i) *out[i] = m_current->orl[i];
        return S_OK;
    }
    HRESULT GetFiberIl(double* source, double* display, double* power, double* reference, double* minPower,
                       double* maxPower, LONG* resolution) override {
        if (HRESULT hr = Call("GetFiberIl"); FAILED(hr)) return hr;
        if (!m_current) return probedrive::E_MODULE_ERROR;
        double* out[] = {source, display, power, reference, minPower, maxPower};
        for (int i = 0; i < 6; ++i) *out[i] = m_current->il[i];
        *resolution = m_current->ilResolution;
        return S_OK;
    }
    HRESULT GetFiberPower(double* source, double* display, double* power, double* minPower, double* maxPower,
                          LONG* resolution) override {
        if (HRESULT hr = Call("GetFiberPower"); FAILED(hr)) return hr;
        if (!m_current) return probedrive::E_MODULE_ERROR;
        // Five values only: unlike GetFiberIl there is no reference, so minPower is index 3 here
        // and index 4 there.
        double* out[] = {source, display, power, minPower, maxPower};
        for (int i = 0; i < 5; ++i) *out[i] = m_current->power[i];
        *resolution = m_current->powerResolution;
        return S_OK;
    }
    HRESULT SetInfoFiber(BSTR, LONG, DATE, LONG, LONG, LONG, double, double, double, double, double, LONG,
                         VARIANT_BOOL, LONG, LONG, LONG, LONG) override {
        return NotBuilt("SetInfoFiber");
    }
    HRESULT SetFiberWavelength(LONG, double, double, double, double, double, double, double, double, double, double,
                               LONG, LONG, LONG, LONG) override {
        return NotBuilt("SetFiberWavelength");
    }
    HRESULT SetFiberOrl(double, double, double, double, double, double) override { return NotBuilt("SetFiberOrl"); }
    HRESULT SetFiberIl(double, double, double, double, double, double, LONG) override { return NotBuilt("SetFiberIl"); }
    HRESULT SetFiberPower(double, double, double, double, double, LONG) override { return NotBuilt("SetFiberPower"); }

    // IConfigurationEngineering
    HRESULT get_DeviceSerialNumber(BSTR* serial) override {
        if (HRESULT hr = Call("get_DeviceSerialNumber"); FAILED(hr)) return hr;
        // The serial number can fail in two ways: by call number through failCall, or on every
        // request through this answer.
        if (FAILED(m_script.serialNumberAnswer)) return m_script.serialNumberAnswer;
        *serial = NewText(m_script.serialNumber);
        return S_OK;
    }
    HRESULT put_DeviceSerialNumber(BSTR) override { return NotBuilt("put_DeviceSerialNumber"); }
    HRESULT put_AnalogPcbID(BSTR) override { return NotBuilt("put_AnalogPcbID"); }
    HRESULT get_AnalogPcbID(BSTR*) override { return NotBuilt("get_AnalogPcbID"); }
    HRESULT put_FlashSizeTotal(LONG) override { return NotBuilt("put_FlashSizeTotal"); }
    HRESULT get_FlashSizeTotal(LONG*) override { return NotBuilt("get_FlashSizeTotal"); }
    HRESULT put_FlashSizeUser(LONG) override { return NotBuilt("put_FlashSizeUser"); }
    HRESULT get_FlashSizeUser(LONG*) override { return NotBuilt("get_FlashSizeUser"); }
    HRESULT put_RamSizeExternal(LONG) override { return NotBuilt("put_RamSizeExternal"); }
    HRESULT get_RamSizeExternal(LONG*) override { return NotBuilt("get_RamSizeExternal"); }
    HRESULT put_RamSizeInternal(LONG) override { return NotBuilt("put_RamSizeInternal"); }
    HRESULT get_RamSizeInternal(LONG*) override { return NotBuilt("get_RamSizeInternal"); }
    HRESULT put_OptionComUSB(VARIANT_BOOL) override { return NotBuilt("put_OptionComUSB"); }
    HRESULT get_OptionComUSB(VARIANT_BOOL*) override { return NotBuilt("get_OptionComUSB"); }
    HRESULT put_OptionOpticalModem(VARIANT_BOOL) override { return NotBuilt("put_OptionOpticalModem"); }
    HRESULT get_OptionOpticalModem(VARIANT_BOOL*) override { return NotBuilt("get_OptionOpticalModem"); }
    HRESULT get_OptionVFL(VARIANT_BOOL*) override { return NotBuilt("get_OptionVFL"); }
    HRESULT get_OptionPowerMeter(VARIANT_BOOL*) override { return NotBuilt("get_OptionPowerMeter"); }
    HRESULT get_OptionTalkSet(VARIANT_BOOL*) override { return NotBuilt("get_OptionTalkSet"); }
    HRESULT put_OptionProbe(VARIANT_BOOL) override { return NotBuilt("put_OptionProbe"); }
    HRESULT get_OptionProbe(VARIANT_BOOL*) override { return NotBuilt("get_OptionProbe"); }
    HRESULT get_OptionPort(EPortID, VARIANT_BOOL*) override { return NotBuilt("get_OptionPort"); }
    HRESULT put_RS232CommunicationRate(LONG) override { return NotBuilt("put_RS232CommunicationRate"); }
    HRESULT get_RS232CommunicationRate(LONG*) override { return NotBuilt("get_RS232CommunicationRate"); }
    HRESULT put_OptionCrossBisweep(VARIANT_BOOL) override { return NotBuilt("put_OptionCrossBisweep"); }
    HRESULT get_OptionCrossBisweep(VARIANT_BOOL*) override { return NotBuilt("get_OptionCrossBisweep"); }
    HRESULT put_OptionCd(EPortID, VARIANT_BOOL) override { return NotBuilt("put_OptionCd"); }
    HRESULT get_OptionCd(EPortID, VARIANT_BOOL*) override { return NotBuilt("get_OptionCd"); }
    HRESULT put_NsID(LONG) override { return NotBuilt("put_NsID"); }
    HRESULT get_NsID(LONG*) override { return NotBuilt("get_NsID"); }
    HRESULT SaveConfigurationStruct() override { return NotBuilt("SaveConfigurationStruct"); }
    HRESULT put_DeviceSapNumber(BSTR) override { return NotBuilt("put_DeviceSapNumber"); }
    HRESULT get_DeviceSapNumber(BSTR*) override { return NotBuilt("get_DeviceSapNumber"); }
    // IConnectionPointContainer
    HRESULT EnumConnectionPoints(IEnumConnectionPoints**) override { return E_NOTIMPL; }
    // Hands out the driver itself as the connection point, with a reference the caller must
    // release. QueryInterface does not answer IConnectionPoint, so clients get to it from here.
    HRESULT FindConnectionPoint(REFIID riid, IConnectionPoint** point) override {
        if (!point) return E_POINTER;
        *point = nullptr;
        if (riid != DIID__IProbedriveEvents) return CONNECT_E_NOCONNECTION;
        *point = this;
        AddRef();
        return S_OK;
    }

    // IConnectionPoint: the sinks are kept by the runtime's connection point.
    HRESULT GetConnectionInterface(IID* iid) override { return m_sinks.GetConnectionInterface(iid); }
    HRESULT GetConnectionPointContainer(IConnectionPointContainer** container) override {
        return m_sinks.GetConnectionPointContainer(container);
    }
    // Logged with Write rather than Call, so Advise and Unadvise appear even when logCalls is off
    // and do not shift the number at which failCall strikes. A scripted failure returns before the
    // sink is stored.
    HRESULT Advise(IUnknown* sink, DWORD* cookie) override {
        Write("Advise");
        if (FAILED(m_script.adviseAnswer)) return m_script.adviseAnswer;
        return m_sinks.Advise(sink, cookie);
    }
    HRESULT Unadvise(DWORD cookie) override {
        Write("Unadvise");
        // With unadviseKeepsSink the client is told that it succeeded, yet the sink stays
        // connected and later events still reach it.
        return m_script.unadviseKeepsSink ? S_OK : m_sinks.Unadvise(cookie);
    }
    HRESULT EnumConnections(IEnumConnections** connections) override { return m_sinks.EnumConnections(connections); }

    // Raises InitCompleted(hr) to every sink, the way the driver does; the sinks called.
    int Raise(HRESULT hr) {
        int called = 0;
        const std::uint64_t generation = m_sinks.Generation();
        // The generation and the slot count are taken before the first call, so the loop's bound
        // stays put if a sink connects or disconnects others during its callback.
        const std::size_t slots = m_sinks.SlotCount();
        for (std::size_t slot = 0; slot < slots; ++slot) {
            // The smart pointer holds the sink during the call. Empty slots are skipped and not
            // counted.
            com::ComPtr<IDispatch> sink = m_sinks.SinkAt(slot, generation);
            if (!sink) continue;
            com::Variant argument(static_cast<LONG>(hr));
            // One positional argument and no named ones; the argument carries the HRESULT bits as
            // a LONG.
            DISPPARAMS params{&argument, nullptr, 1, 0};
            com::Variant result;
            // No lock is held, so a sink may call back into the driver or the log. Its return
            // value is ignored, and a sink that fails still counts as called.
            sink->Invoke(DISPID_InitCompleted, IID_NULL, 0x400, DISPATCH_METHOD, &params, &result, nullptr, nullptr);
            ++called;
        }
        // Written after the loop, so anything the sinks cause to be logged comes before this line.
        Write("InitCompleted(" + Hex(hr) + ") to " + std::to_string(called));
        return called;
    }

private:
    // Logs a call and answers the scripted failure when it is the one to fail.
    HRESULT Call(const char* name, std::optional<std::string> argument = {}) {
        // Numbering starts at 1 for each driver and advances even when logging is off. With
        // failCall 3, the third call that passes through here fails with failCode, and a failCall
        // of 0 never matches.
        const int number = ++m_calls;
        const bool fails = number == m_script.failCall;
        if (m_script.logCalls) {
            std::string line = name;
            if (argument) line += "(" + *argument + ")";
            Write(fails ? line + " failed" : line);
        }
        return fails ? m_script.failCode : S_OK;
    }
    HRESULT Call(const char* name, LONG argument) { return Call(name, std::to_string(argument)); }
    // Logs regardless of logCalls and does not advance m_calls, so an unexpected call shows up in
    // the log without moving the scripted failure.
    HRESULT NotBuilt(const char* name) {
        Write(std::string(name) + " (not scripted)");
        return E_NOTIMPL;
    }
    HRESULT StatusBlock(const char* name, const std::vector<Entry>& table, LONG block, SAFEARRAY** status) {
        if (HRESULT hr = Call(name, block); FAILED(hr)) return hr;
        const VARTYPE vt = m_script.blockType;
        // Owned locally until Detach passes the finished array to the caller.
        com::SafeArray values = com::SafeArray::Vector(vt, static_cast<ULONG>(m_script.blockValues));
        for (LONG v = 0; v < m_script.blockValues; ++v) {
            // Each entry takes two consecutive values and each block starts 128 entries after the
            // previous one. For block 1 and v = 5 the entry is 128 + 2 = 130, and the odd v
            // selects its second value. Entries past the end of the table are answered from pad.
            const std::size_t entry = static_cast<std::size_t>(block) * 128 + static_cast<std::size_t>(v / 2);
            const Entry& e = entry < table.size() ? table[entry] : m_script.pad;
            const LONG value = v % 2 == 0 ? e.status : e.second;
            com::Variant element(value);
            if (vt != VT_I4) VariantChangeType(&element, &element, 0, vt);
            // SafeArrayPutElement wants the address of the raw value. The value members of a
            // VARIANT share one union, so the address of dblVal also serves for numeric types
            // other than VT_R8.
            SafeArrayPutElement(values.Get(), &v, vt == VT_I4 ? static_cast<void*>(&element.lVal) : &element.dblVal);
        }
        *status = values.Detach();
        return S_OK;
    }

    // The scripted records by table index (answered in constant time, as the handheld does).
    template <class T>
    static const T*& Slot(std::vector<const T*>& slots, LONG index) {
        // Grows the vector just far enough: index 5 on an empty vector makes six slots, with 0 to
        // 4 null. The index must not be negative, since the cast would turn it into a huge size.
        if (slots.size() <= static_cast<std::size_t>(index)) slots.resize(static_cast<std::size_t>(index) + 1, nullptr);
        return slots[static_cast<std::size_t>(index)];
    }
    template <class T>
    static const T* Find(const std::vector<const T*>& slots, LONG index) {
        // Negative indexes, indexes past the end and unfilled slots all come back as null, which
        // callers turn into E_MODULE_ERROR.
        return index >= 0 && static_cast<std::size_t>(index) < slots.size() ? slots[static_cast<std::size_t>(index)] : nullptr;
    }

    // Starts at 0, so the creator must add a reference before anything can release the driver.
    std::atomic<LONG> m_refs{0};
    // A private copy, so a later SetScript does not affect a living driver. The slots and
    // m_current point into its cables and fibers, which therefore must not change after
    // construction.
    Script m_script;
    std::vector<const Cable*> m_cables;
    std::vector<const Fiber*> m_fibres;
    int m_calls = 0;
    int m_cableCounts = 0;
    // Null until ReadFiber finds a fibre; it points into m_script and owns nothing.
    const Fiber* m_current = nullptr;
    com::ConnectionPoint m_sinks;
    sys::Thread m_worker;
};

#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

HRESULT CreateFakeDriver(IUnknown* outer, REFIID riid, void** ppv) {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (outer) return CLASS_E_NOAGGREGATION;
    auto* driver = new (std::nothrow) FakeDriver;
    if (!driver) return E_OUTOFMEMORY;
    // Holds the driver during the query. On success the count goes 1, 2, 1 and the caller keeps
    // the last reference; if the interface is refused, Release brings it to 0 and destroys the
    // driver.
    driver->AddRef();
    const HRESULT hr = driver->QueryInterface(riid, ppv);
    driver->Release();
    return hr;
}

// Ties CLSID_Probedrive to CreateFakeDriver, so a client asking this module for the driver's class
// id receives the fake.
const com::ClassEntry kClasses[] = {
    com::ClassEntry{&CLSID_Probedrive, "Quorvel.Probedrive.Probedrive", "Quorvel.Probedrive.Probedrive.1",
                    "Quorvel Probedrive Class (test stand-in)", "Free", &CreateFakeDriver},
};

}  // namespace

// Affects only drivers created afterwards. The log is emptied, but the live count, the last driver
// and the worker id carry over.
void SetScript(const Script& script) {
    std::lock_guard<std::mutex> hold(State().mutex);
    State().script = script;
    State().log.clear();
}

// Returns a copy made under the lock, so the caller can examine it while workers go on writing.
std::vector<std::string> Log() {
    std::lock_guard<std::mutex> hold(State().mutex);
    return State().log;
}

void ClearLog() {
    std::lock_guard<std::mutex> hold(State().mutex);
    State().log.clear();
}

// The reference is taken before the lock is released, which stops the driver from dying between
// the check and the return. The result is null once the newest driver is gone.
com::ComPtr<IUnknown> LastDriver() {
    std::lock_guard<std::mutex> hold(State().mutex);
    return State().last ? com::ComPtr<IUnknown>(State().last->Identity()) : nullptr;
}

int LiveDrivers() {
    std::lock_guard<std::mutex> hold(State().mutex);
    return State().live;
}

// The pointer must be the driver's identity pointer, such as LastDriver returns. One obtained by
// casting another of its interfaces to IUnknown has a different address and would make these casts
// wrong. The sinks run on the calling thread.
int RaiseInitCompleted(IUnknown* driver, HRESULT hr) {
    return static_cast<FakeDriver*>(static_cast<IProbedrive*>(driver))->Raise(hr);
}

std::thread::id LastWorkerThread() {
    std::lock_guard<std::mutex> hold(State().mutex);
    return State().worker;
}

}  // namespace fakedriver

static const GUID kLibId = com::MakeGuid("2B1E8E9C-5A43-4F0B-9C2D-7A6E3B1F4D10");
COM_SERVER_MODULE(fakedriver::kClasses, kLibId, "FakeProbedrive", "1.0")
