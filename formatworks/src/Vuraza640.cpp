/*
 * Reads the cables stored in a handheld instrument through its driver and rebuilds them as ICable
 * objects. Connect creates the driver and subscribes to it, ReadInfo fills the cable and fibre
 * status tables, and ReadCableInfo turns them into the cable list and the arrays for the client. A
 * later read takes the file name as a cable key, finds it in that list and fetches the cable and
 * its fibres by their table positions. The calls have to come in that order, and because
 * ReleaseDriver empties the tables, a new Connect starts the sequence again.
 */
#include "Vuraza640.h"

#include <unordered_map>

#include "Classes.h"
#include "DriverCalls.h"
#include "FiberNames.h"
#include "com/runtime.h"
#include "com/safearray.h"
#include "errorhandling/MethodFrame.h"

namespace formatworks {

using handheld::FiberRecord;
using handheld::StatusTable;

HRESULT CreateVuraza640(IUnknown* outer, REFIID riid, void** ppv) {
    return com::CreateObject<CVuraza640>(outer, riid, ppv);
}

void CVuraza640::FinalRelease() {
    // First of all: no event reaches the reader from here on.
    m_subscriber.Detach();
    // Comes before ReleaseDriver so that no conversion body is still using the driver interfaces
    // or the tables when they go.
    m_oThreadMng.StopThread();
    ReleaseDriver();
    ReleaseReader();
}

void CVuraza640::ReleaseDriver() {
    // Needs the driver pointer, so it has to run before m_module is cleared.
    m_subscriber.Unsubscribe(m_module.Get());
    // Letting go of the last reference stops the instrument and closes its line.
    m_module = nullptr;
    // Obtained from the same driver and holding a reference of its own, so clearing m_module alone
    // would not let the driver go.
    m_pIResults = nullptr;
    m_vCableStatus.clear();
    m_vFiberStatus.clear();
    m_fibresPerKey.reset();
    m_vCableList.clear();
}

// The pointer is null before Connect, after ReleaseDriver, and when the driver does not offer
// IResults, which Connect tolerates.
IResults* CVuraza640::RequireResults() const {
    XCHECK_COND(m_pIResults, E_UNEXPECTED);
    return m_pIResults.Get();
}

// ---------------------------------------------------------------------------------------
// Connection and events

HRESULT CVuraza640::Connect(BSTR parameters) {
    // With a synchronous initialisation the client's handler runs inside this call and may
    // release the client's last reference.
    const com::ComPtr<IUnknown> self(Identity());
    return QuorvelError::MethodFrame(this, [&] {
        CLSID clsid{};
        XCHECK_HR(CLSIDFromString(kProbedriveClassIdText, &clsid));
        // The former driver goes first: it may hold the very line the new one is to open.
        ReleaseDriver();
        XCHECK_HR(CoCreateInstance(clsid, nullptr, CLSCTX_ALL, IID_IProbedrive, m_module.ReleaseAndGetVoidAddress()));
        XCHECK_COND(m_module, E_UNEXPECTED);
        const HRESULT hr = m_module.As(m_pIResults);
        // A driver without IResults can still be connected. The calls that need the results then
        // fail in RequireResults with E_UNEXPECTED.
        if (hr != E_NOINTERFACE) XCHECK_DRIVER(hr);
        // Without the subscription the end of the initialisation would never be told.
        const HRESULT subscribed = m_subscriber.Subscribe(m_module.Get(), *this, Identity());
        // Drops the new driver again, so a failed subscription leaves the reader unconnected
        // rather than holding a driver it cannot hear.
        if (FAILED(subscribed)) {
            ReleaseDriver();
            XCHECK_HR(subscribed);
        }
        // Runs last because a synchronous initialisation raises its event inside this call, when
        // the subscription and m_pIResults must already be in place.
        XCHECK_DRIVER(m_module->Initialize(parameters));
    });
}

void CVuraza640::NotifyConnectionCompleted(LONG hr) {
    // A failure while firing stays here; otherwise it would travel back into the code that raised
    // the event.
    try {
        FireConnectionCompleted(hr);
    } catch (...) {
    }
}

// ---------------------------------------------------------------------------------------
// Status tables and the cable list

void CVuraza640::ReadStatusTable(HRESULT (IResults::*count)(LONG*), HRESULT (IResults::*block)(LONG, SAFEARRAY**),
                                 StatusTable& table) {
    IResults* const results = RequireResults();
    table.clear();
    LONG reported = 0;
    XCHECK_DRIVER((results->*count)(&reported));
    const LONG entries = handheld::TableSize(reported);
    table.reserve(static_cast<std::size_t>(entries) * handheld::kValuesPerEntry);
    for (LONG b = 0; b < handheld::BlockCount(entries); ++b) {
        com::SafeArray values;
        XCHECK_DRIVER((results->*block)(b, &values));
        // The count passed is what remains after the b full blocks before this one, so the last
        // block may be partly used.
        handheld::AppendStatusBlock(values.Get(), entries - b * handheld::kEntriesPerBlock, table);
    }
}

HRESULT CVuraza640::ReadInfo(LONG* numberOfCable) {
    if (!numberOfCable) return E_POINTER;
    return QuorvelError::MethodFrame(this, [&] {
        ReadStatusTable(&IResults::GetNumberOfCables, &IResults::GetStatusOfCables, m_vCableStatus);
        // Dropped before the fibre table is read: should that fail, ReadCableInfo counts afresh
        // instead of using numbers from the former table.
        m_fibresPerKey.reset();
        ReadStatusTable(&IResults::GetNumberOfFibers, &IResults::GetStatusOfFibers, m_vFiberStatus);
        m_fibresPerKey = handheld::CountPresentBySecondValue(m_vFiberStatus);
        *numberOfCable = static_cast<LONG>(handheld::CountPresent(m_vCableStatus));
    });
}

// The three arrays run in parallel: the same position in each describes the same cable. The list
// built alongside them is what later reads search by key.
HRESULT CVuraza640::ReadCableInfo(SAFEARRAY** CableKey, SAFEARRAY** CableID, SAFEARRAY** NumberOfFiber) {
    if (!CableKey || !CableID || !NumberOfFiber) return E_POINTER;
    return QuorvelError::MethodFrame(this, [&] {
        m_vCableList.clear();
        if (!m_fibresPerKey) m_fibresPerKey = handheld::CountPresentBySecondValue(m_vFiberStatus);
        const std::unordered_map<LONG, LONG>& fibresPerKey = *m_fibresPerKey;
        const std::size_t present = handheld::CountPresent(m_vCableStatus);
        m_vCableList.reserve(present);
        std::vector<LONG> keys, counts;
        std::vector<com::Bstr> ids;
        keys.reserve(present);
        counts.reserve(present);
        ids.reserve(present);
        for (std::size_t i = 0; i < handheld::EntryCount(m_vCableStatus); ++i) {
            if (!handheld::IsPresent(m_vCableStatus, i)) continue;
            LONG empty = 0, transferred = 0, deleted = 0, key = 0;
            com::Bstr id;
            // The driver is asked by table position, not by key. Presence was already decided from
            // the status table, so the three flags returned here go unused.
            XCHECK_DRIVER(RequireResults()->GetMinInfoCable(static_cast<LONG>(i), &empty, &transferred, &deleted, &id,
                                                            &key));
            const auto found = fibresPerKey.find(key);
            // A cable without present fibres has no entry in the map and counts as 0.
            const LONG fibres = found == fibresPerKey.end() ? 0 : found->second;
            // Copies the id's text, which must happen before the id is moved into the array's list
            // below.
            m_vCableList.push_back(CableListEntry{static_cast<LONG>(i), id.ToU16(), key, fibres});
            keys.push_back(key);
            counts.push_back(fibres);
            ids.push_back(std::move(id));
        }
        // The out arguments are written only once all three arrays are made.
        std::vector<BSTR> texts;
        // Reserving first means push_back cannot throw on a BSTR that has just been detached,
        // which would leak it.
        texts.reserve(ids.size());
        com::SafeArray keyArray = com::SafeArray::Attach(handheld::NewLongArray(keys));
        com::SafeArray countArray = com::SafeArray::Attach(handheld::NewLongArray(counts));
        for (com::Bstr& id : ids) texts.push_back(id.Detach());
        com::SafeArray idArray;
        try {
            idArray = com::SafeArray::Attach(handheld::NewTextArray(texts));
        } catch (...) {
            // The detached texts have no owner if the array cannot be made, so they are freed
            // here. On success the array owns them.
            for (BSTR t : texts) SysFreeString(t);
            throw;
        }
        *CableKey = keyArray.Detach();
        *CableID = idArray.Detach();
        *NumberOfFiber = countArray.Detach();
    });
}

// ---------------------------------------------------------------------------------------
// Reading a stored cable

LONG CVuraza640::CableKeyOfFileName() const {
    XCHECK_COND(!m_bstrFileToRead.IsNull(), E_UNEXPECTED);
    LONG key = 0;
    XCHECK_COND(handheld::ParseCableKey(m_bstrFileToRead.View(), key), E_INVALIDARG);
    return key;
}

// The first match wins if a key occurs twice. The pointer goes into m_vCableList and is valid only
// until that list is rebuilt or cleared.
const CVuraza640::CableListEntry* CVuraza640::FindCableRecord(LONG key) const {
    for (const CableListEntry& entry : m_vCableList)
        if (entry.Key == key) return &entry;
    return nullptr;
}

void CVuraza640::ReadSource(ICable* work) {
    // Cleared before the file name is examined, so a read with a bad key leaves the work cable
    // empty, not with its former content.
    XCHECK_HR(work->Clear());
    BuildCableFromModule(CableKeyOfFileName(), work);
}

void CVuraza640::ReadInto(ICable* fresh) { BuildCableFromModule(CableKeyOfFileName(), fresh); }

void CVuraza640::BeforeDroppingGivenCable(ICable* given) { XCHECK_HR(given->Clear()); }

void CVuraza640::BuildCableFromModule(LONG key, ICable* cable) {
    // A key that names no present cable would give an empty cable, and an empty file would
    // count as a transfer.
    const CableListEntry* const entry = FindCableRecord(key);
    // The entry dates from the last ReadCableInfo, while ReadInfo may have refreshed the status
    // table since, so presence is checked again.
    XCHECK_COND(entry && handheld::IsPresent(m_vCableStatus, static_cast<std::size_t>(entry->Index)), E_INVALIDARG);
    IResults* const results = RequireResults();

    LONG empty = 0, transferred = 0, deleted = 0, cableKey = 0, iorKey = 0, thresholdKey = 0;
    DATE testDate = 0;
    com::Bstr cableId, unitB, serialNumberB;
    XCHECK_DRIVER(results->GetCable(entry->Index, &empty, &transferred, &deleted, &cableId, &cableKey, &iorKey,
                                    &thresholdKey, &testDate, &unitB, &serialNumberB));

    // All fibres are read before anything is put into the cable, so a driver failure part way adds
    // nothing to it.
    std::vector<FiberRecord> records;
    ReadModuleFiber(key, records);

    com::ComPtr<IConfigurationEngineering> configuration;
    XCHECK_DRIVER(m_module.As(configuration));
    XCHECK_COND(configuration, E_UNEXPECTED);
    // The driver's own serial number; a failure leaves the text empty.
    com::Bstr serialNumberA;
    if (FAILED(configuration->get_DeviceSerialNumber(&serialNumberA))) serialNumberA.Reset();

    com::ComPtr<ICableInformation> cableInformation;
    // The cable and job information are filled only where the cable provides them; unlike a driver
    // failure, their absence does not end the read.
    if (SUCCEEDED(cable->get_CableInformation(&cableInformation)) && cableInformation)
        cableInformation->put_CableId(cableId);
    com::ComPtr<IJobInformation> job;
    if (SUCCEEDED(cable->get_JobInformation(&job)) && job) {
        job->put_SerialNumberB(serialNumberB);
        job->put_TestDate(testDate);
        job->put_UnitB(unitB);
        job->put_UnitA(com::Bstr(u"HLT-640"));
        job->put_OperatorA(com::Bstr(u""));
        job->put_SerialNumberA(serialNumberA);
    }

    for (const FiberRecord& record : records) handheld::AddFiberTest(cable, record);
}

void CVuraza640::ReadModuleFiber(LONG key, std::vector<FiberRecord>& records) {
    IResults* const results = RequireResults();
    handheld::UniqueFiberNames names;
    for (std::size_t j = 0; j < handheld::EntryCount(m_vFiberStatus); ++j) {
        // The second value of a fibre entry is the key of its cable, the same value by which the
        // fibres per key are counted.
        if (!handheld::IsPresent(m_vFiberStatus, j) || handheld::SecondValue(m_vFiberStatus, j) != key) continue;
        FiberRecord& record = records.emplace_back();
        handheld::ReadStoredFiber(results, static_cast<LONG>(j), record);
        // Names are made unique within this call only, so two cables may use the same fibre name.
        record.FiberId = names.Take(record.FiberId);
    }
}

}  // namespace formatworks
