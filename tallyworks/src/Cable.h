// The cable document: the root of the results of one cable. It owns its five parts (cable,
// fibre and job information, threshold set, display digits), created once by class identifier
// and kept for its whole life, and an ordered collection of fibre tests.
//
// Locks go from the document root downwards: the cable calls its parts and fibre tests while
// holding its own lock, and they never call it. Copy first clones its source (under the
// source's lock alone) and then copies that private snapshot under its own lock, so a thread
// never waits for one cable's lock while holding another's: two cables copied into each other
// from two threads never wait on each other.
#pragma once

#include <vector>

#include "ResultsObject.h"
#include "com/dispatch.h"
#include "com/ptr.h"
#include "tallyworks/tallyworks.h"

namespace tallyworks {

class CCable : public ResultsObject,
               public com::DispatchImpl<ICable>,
               public com::DispatchImpl<IAutonamingTools>,
               public com::SupportErrorInfoImpl<ICable> {
public:
    using Interfaces = com::InterfaceMap<com::Iface<ICable>, com::Iface<IDispatch, ICable>,
                                         com::Iface<ISupportErrorInfo>, com::Iface<IAutonamingTools>>;

    static constexpr LONG LAST_OBJVERSION = 1;
    // The largest "FiberTestQuantity" a results file may hold; the largest cables have a few
    // thousand fibres. A larger or negative count marks a damaged file.
    static constexpr LONG kMaxFiberTests = 100000;
    // Data not valid: the code of a damaged count.
    static constexpr HRESULT E_DATA_NOT_VALID = MakeHResult(0xC500000A);

    HRESULT FinalConstruct();
    void FinalRelease();

    // ICable
    HRESULT get__NewEnum(IUnknown** ppUnk) override;
    HRESULT get_Item(LONG n, IFiberTest** ppIFiberTest) override;
    HRESULT get_Count(LONG* pVal) override;
    HRESULT get_CableInformation(ICableInformation** pVal) override;
    HRESULT get_JobInformation(IJobInformation** pVal) override;
    HRESULT get_FiberInformation(IFiberInformation** pVal) override;
    HRESULT get_Threshold(IThreshold** pVal) override;
    HRESULT get_IndexOfFiberID(BSTR FiberId, LONG* pVal) override;
    HRESULT get_AutoDigit(IAutoDigit** pVal) override;
    HRESULT Load(BSTR path, IRegistryFile* pIRFF) override;
    HRESULT Save(BSTR path, IRegistryFile* pIRFF) override;
    HRESULT NewFiberTest(IFiberTest** ppIFiberTest) override;
    HRESULT AddFiberTest(IFiberTest* pIFiberTest) override;
    HRESULT RemoveFiberTest(LONG lPosition) override;
    HRESULT Clone(ICable** ppICable) override;
    HRESULT Copy(ICable* pICable) override;
    HRESULT Clear() override;
    HRESULT IsModified(VARIANT_BOOL* pVal) override;
    HRESULT SortFiberTest() override;
    HRESULT ListOfWavelength(LONG eType, SAFEARRAY** ppList) override;
    HRESULT ListOfWavelengthTest(LONG eType, SAFEARRAY** ppList) override;
    HRESULT HasMeasurment(LONG eType, VARIANT_BOOL* bHasMeasurment) override;

    // IAutonamingTools
    HRESULT GetNextName(BSTR prefixDefaultValue, LONG incrementDefaultValue, LONG typeOfTest, BSTR* newPrefix,
                        LONG* newIncrement) override;

private:
    using FiberTests = std::vector<com::ComPtr<IFiberTest>>;

    // A new fibre test, created by class identifier (throws the creation's failure).
    static com::ComPtr<IFiberTest> CreateFiberTest();
    // Makes the collection exactly `count` entries long: surplus entries are released, missing
    // ones created new and appended (the cable is stamped when it grows). Throws on failure,
    // keeping the entries made so far.
    void ResizeFiberTests(std::size_t count);
    // The contents of `source`, read through its interface while this cable's lock is held:
    // only for a source that no other thread can be changing under another lock (this cable's
    // clone source, or a private snapshot). Throws on failure, keeping the steps done.
    void CopyFrom(ICable* source);
    // Loads the stored fibre tests into the collection, reusing its entries in place; a failing
    // entry is skipped (the next one loads into the same entry). Returns the first failure.
    HRESULT LoadFiberTests(BSTR path, IRegistryFile* file, LONG count);

    FiberTests m_coll;
    com::ComPtr<IThreshold> m_pIThreshold;
    com::ComPtr<IAutoDigit> m_pIAutoDigit;
    com::ComPtr<IFiberInformation> m_pIFiberInfo;
    com::ComPtr<IJobInformation> m_pIJobInfo;
    com::ComPtr<ICableInformation> m_pICableInformation;
};

}  // namespace tallyworks
