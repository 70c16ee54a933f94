// FiberTest: the result of testing one fibre of a cable. Its attributes (test type, date,
// identifier, comment, temperatures, group-delay parameters, requested-test bits) are reached
// through IFiberTest/IFiberTest2, its result records (one per wavelength and direction) through
// IResult/IResult2 on the same object; the derived values (ORL, sensitivity, insertion loss,
// loss averages, chromatic dispersion) are computed on every read and never stored.
//
// Every method holds the object's lock for the whole call (a re-entrant lock: the derived
// values call the object's own getters, and Clone's new object reads this one while Clone
// holds its lock), except ListOfWavelengths and get_HasLength, which take none, and Copy,
// which reads its source before it takes its own lock, so that two fibre tests copied into
// each other from two threads cannot deadlock.
#pragma once

#include <atomic>
#include <string>
#include <vector>

#include "ResultItem.h"
#include "ResultsObject.h"
#include "com/bstr.h"
#include "com/dispatch.h"
#include "dispersion/fit_result.h"
#include "tallyworks/tallyworks.h"

namespace tallyworks {

class CFiberTest : public ResultsObject,
                   public com::DispatchImpl<IFiberTest2>,
                   public com::DispatchImpl<IResult2>,
                   public com::SupportErrorInfoImpl<IFiberTest, IResult> {
public:
    // IDispatch (and the identity) is the IFiberTest2 face.
    using Interfaces = com::InterfaceMap<com::Iface<IDispatch, IFiberTest2>, com::Iface<ISupportErrorInfo>,
                                         com::Iface<IResult, IResult2>, com::Iface<IResult2>,
                                         com::Iface<IFiberTest2>, com::Iface<IFiberTest, IFiberTest2>>;

    // "The data one wants to access is not valid": a result kind that is not both valid and
    // requested, and data of a results file that cannot be what it claims.
    static constexpr HRESULT E_DATA_NOT_VALID = MakeHResult(0xC500000A);

    CFiberTest();
    HRESULT FinalConstruct();
    void FinalRelease();

    // IFiberTest
    HRESULT get_Date(DATE* pVal) override;
    HRESULT put_Date(DATE newVal) override;
    HRESULT get_BranchCfg(LONG* pVal) override;
    HRESULT put_BranchCfg(LONG newVal) override;
    HRESULT get_Comment(BSTR* pVal) override;
    HRESULT put_Comment(BSTR newVal) override;
    HRESULT get_TemperatureA(DOUBLE* pVal) override;
    HRESULT put_TemperatureA(DOUBLE newVal) override;
    HRESULT get_TemperatureB(DOUBLE* pVal) override;
    HRESULT put_TemperatureB(DOUBLE newVal) override;
    HRESULT get_FiberId(BSTR* pVal) override;
    HRESULT put_FiberId(BSTR newVal) override;
    HRESULT get_DeltaTimer(DOUBLE* pVal) override;
    HRESULT put_DeltaTimer(DOUBLE newVal) override;
    HRESULT get_Type(LONG* pVal) override;
    HRESULT put_Type(LONG newVal) override;
    HRESULT get_ResultCount(LONG* pVal) override;
    HRESULT get_LossAvegrage(DOUBLE Wavelength, DOUBLE* pAverage) override;
    HRESULT get_MeanGroupDelay(DOUBLE* pVal) override;
    HRESULT put_MeanGroupDelay(DOUBLE newVal) override;
    HRESULT get_DelayRef(DOUBLE* pVal) override;
    HRESULT put_DelayRef(DOUBLE newVal) override;
    HRESULT get_FiberType(LONG* pVal) override;
    HRESULT put_FiberType(LONG newVal) override;
    HRESULT GetChromaticalDispertion(DOUBLE* dLambdaZero, DOUBLE* dSlopeZero, DOUBLE* dFiberLenght,
                                     SAFEARRAY** CdWavelengths, SAFEARRAY** CdResults) override;
    HRESULT GetChromaticalDispertionAt1550(DOUBLE* dLambdaZero, DOUBLE* dSlopeZero, DOUBLE* dFiberLenght,
                                           DOUBLE* CdAt1550nm) override;
    HRESULT GetMeanIlResults(DOUBLE* pMeanIL) override;
    HRESULT Save(BSTR path, IRegistryFile* pIRFF) override;
    HRESULT Load(BSTR path, IRegistryFile* pIRFF) override;
    HRESULT Copy(IFiberTest* pIFiberTestCpy) override;
    HRESULT IsModified(VARIANT_BOOL* pVal) override;
    HRESULT Clone(IFiberTest** ppIFiberTestClone) override;
    HRESULT Clear() override;
    HRESULT GetErrorCount(LONG* Count) override;
    HRESULT GetError(LONG index, BSTR* Description) override;
    HRESULT get_RequestedTest(LONG* pVal) override;
    HRESULT put_RequestedTest(LONG newVal) override;
    HRESULT get_ReferenceType(LONG* pVal) override;
    HRESULT put_ReferenceType(LONG newVal) override;
    HRESULT get_EmbeddedFileVersion(LONG* pVal) override;
    HRESULT put_EmbeddedFileVersion(LONG newVal) override;
    HRESULT get_BurstPerFrame(LONG* pVal) override;
    HRESULT put_BurstPerFrame(LONG newVal) override;
    HRESULT get_CyclesPerBurst(LONG* pVal) override;
    HRESULT put_CyclesPerBurst(LONG newVal) override;
    HRESULT ListOfWavelengths(SAFEARRAY** ppList) override;
    HRESULT get_IsMeasure616(LONG* pVal) override;
    HRESULT put_IsMeasure616(LONG newVal) override;
    HRESULT get_HasLength(VARIANT_BOOL* pVal) override;

    // IFiberTest2
    HRESULT get_IsReference(VARIANT_BOOL* pVal) override;
    HRESULT get_MasterIsLocal(VARIANT_BOOL* pVal) override;

    // IResult
    HRESULT get_SourceWavelength(LONG lItemKey, DOUBLE* pVal) override;
    HRESULT put_SourceWavelength(LONG lItemKey, DOUBLE newVal) override;
    HRESULT get_DisplayWavelength(LONG lItemKey, DOUBLE* pVal) override;
    HRESULT put_DisplayWavelength(LONG lItemKey, DOUBLE newVal) override;
    HRESULT get_Direction(LONG lItemKey, LONG* pVal) override;
    HRESULT put_Direction(LONG lItemKey, LONG newVal) override;
    HRESULT get_OrlEmittedPower(LONG lItemKey, DOUBLE* pVal) override;
    HRESULT get_OrlReflectPower(LONG lItemKey, DOUBLE* pVal) override;
    HRESULT get_OrlParasiticPower(LONG lItemKey, DOUBLE* pVal) override;
    HRESULT get_OrlOffset(LONG lItemKey, DOUBLE* pVal) override;
    HRESULT get_OrlReference(LONG lItemKey, DOUBLE* pVal) override;
    HRESULT get_IlReceivedPower(LONG lItemKey, DOUBLE* pVal) override;
    HRESULT get_IlEmitted(LONG lItemKey, DOUBLE* pVal) override;
    HRESULT get_IlOffset(LONG lItemKey, DOUBLE* pVal) override;
    HRESULT get_DeltaGroupDelay(LONG lItemKey, DOUBLE* pVal) override;
    HRESULT get_Power(LONG lItemKey, DOUBLE* pVal) override;
    HRESULT get_Reference(LONG lItemKey, DOUBLE* pVal) override;
    HRESULT get_IsPowerResult(LONG lItemKey, VARIANT_BOOL* pVal) override;
    HRESULT get_IsOrlResult(LONG lItemKey, VARIANT_BOOL* pVal) override;
    HRESULT get_IsInsertionLossResult(LONG lItemKey, VARIANT_BOOL* pVal) override;
    HRESULT get_IsGroupDelayResult(LONG lItemKey, VARIANT_BOOL* pVal) override;
    HRESULT SetInsertionLossBisweepResult(LONG lItemKey, DOUBLE dEmitted, DOUBLE dReceived, DOUBLE dOffset,
                                          VARIANT_BOOL bValidMeasurment, VARIANT_BOOL bRequestedMeasurment) override;
    HRESULT SetPowerResult(LONG lItemKey, DOUBLE dPower, DOUBLE dMinPower, DOUBLE dMaxPower, LONG lResolution,
                           VARIANT_BOOL bValidMeasurment, VARIANT_BOOL bRequestedMeasurment) override;
    HRESULT SetOrlResult(LONG lItemKey, DOUBLE dTransmitPower, DOUBLE dReflectPower, DOUBLE dParasiticPower,
                         DOUBLE dReferencebool, VARIANT_BOOL bValidMeasurment,
                         VARIANT_BOOL bRequestedMeasurment) override;
    HRESULT SetGroupDelayResult(LONG lItemKey, DOUBLE dLength, VARIANT_BOOL bValidMeasurment,
                                VARIANT_BOOL bRequestedMeasurment) override;
    HRESULT CreateNewResult(LONG* plItemIndex) override;
    HRESULT RemoveResult(LONG lItemKey) override;
    HRESULT SortResult() override;
    HRESULT SetInsertionLossResult(LONG lItemKey, DOUBLE dPower, DOUBLE dReference, DOUBLE dMinPower,
                                   DOUBLE dMaxPower, LONG lResolution, VARIANT_BOOL bValidMeasurment,
                                   VARIANT_BOOL bRequestedMeasurment) override;
    HRESULT SetOrlBisweepResult(LONG lItemKey, DOUBLE dTransmitPower, DOUBLE dReflectPower, DOUBLE dParasiticPower,
                                DOUBLE dCalibOffset, VARIANT_BOOL bValidMeasurment,
                                VARIANT_BOOL bRequestedMeasurment) override;
    HRESULT get_InsertionLoss(LONG lItemKey, DOUBLE* pVal) override;
    HRESULT get_Orl(LONG lItemKey, DOUBLE* pVal) override;
    HRESULT get_OrlSensitivity(LONG lItemKey, DOUBLE* pVal) override;
    HRESULT get_IsValidCdResult(LONG lItemKey, VARIANT_BOOL* pVal) override;
    HRESULT get_IsValidLengthResult(LONG lItemKey, VARIANT_BOOL* pVal) override;
    HRESULT GetPhaseStandardDeviation(LONG lItemKey, LONG* pVal) override;
    HRESULT SetPhaseStandardDeviation(LONG lItemKey, LONG newVal) override;
    HRESULT get_OrlMaxReached(LONG lItemKey, VARIANT_BOOL* pVal) override;
    HRESULT get_MinPower(LONG lItemKey, DOUBLE* pVal) override;
    HRESULT get_MaxPower(LONG lItemKey, DOUBLE* pVal) override;
    HRESULT get_PowerWattResolution(LONG lItemKey, LONG* lVal) override;
    HRESULT get_PowerdBmResolution(LONG lItemKey, LONG* lVal) override;
    HRESULT get_LossdBResolution(LONG lItemKey, LONG* lVal) override;

    // IResult2
    HRESULT get_IlRef(LONG lItemKey, DOUBLE* pVal) override;
    HRESULT get_OrlRef(LONG lItemKey, DOUBLE* pVal) override;
    HRESULT get_Ref(LONG lItemKey, DOUBLE* pVal) override;

    // The bit pattern of the mean insertion loss when no record takes part (0 / 0 on the
    // processor: its default quiet NaN).
    static constexpr std::uint64_t kNoMeanBits = 0xFFF8000000000000ull;

private:
    // The record of a key; E_INVALIDARG (thrown) outside 0 to count - 1.
    CResultItem& Record(LONG lItemKey);
    // S_OK when the record's kind is valid and requested; E_DATA_NOT_VALID otherwise, having
    // appended an error text when the kind is valid but not requested.
    HRESULT IsResultOfType(LONG lItemKey, LONG eType, VARIANT_BOOL* pVal);
    HRESULT CheckResultType(LONG lItemKey, LONG eType);
    void AddMeasureError(LONG eType);
    double ComputeInsertionLoss(const CResultItem& record) const;
    // The reference an ORL formula uses: the offset for a Bisweep test, else the ORL reference
    // (not measured counts as 1.0), read through the object's own getters.
    HRESULT OrlReferenceOf(LONG lItemKey, double& reference);

    dispersion::Status ComputeChromaticDispersion(double& lambda0, double& slope0, double& length,
                                                  std::vector<double>& wavelengths,
                                                  std::vector<double>& dispersions, double& at1550) const;
    void ListDispersionWavelengths(std::vector<double>& list) const;

    // Accessor bodies shared by the plain properties and the record fields.
    template <class T>
    HRESULT GetMember(const T& member, T* pVal);
    template <class T>
    HRESULT PutMember(T& member, T newVal);
    HRESULT GetKindField(LONG lItemKey, double CResultItem::*field, LONG eType, DOUBLE* pVal);
    // A record's field, with no kind check; `stamp` for the reads that stamp as their puts do.
    template <class T>
    HRESULT GetRecordField(LONG lItemKey, T CResultItem::*field, T* pVal, bool stamp);
    template <class T>
    HRESULT PutRecordField(LONG lItemKey, T CResultItem::*field, T newVal);
    HRESULT IsKind(LONG lItemKey, LONG eType, VARIANT_BOOL* pVal);

    LONG m_lBranchCfg = 0;
    LONG m_lTestType = 0;
    double m_dDeltaTimer = 0.0;
    double m_dDelayRef = 0.0;
    double m_dTemperatureA = 0.0;
    double m_dTemperatureB = 0.0;
    com::Bstr m_bstrFiberId;
    com::Bstr m_bstrComment;
    double m_dMeanGroupDelay = 0.0;
    LONG m_lFiberType = 0;
    CDateTime m_testDate{Stamps().ModificationDate()};   // now, as the stamps read it
    // Read without the lock by get_HasLength, so every access is atomic.
    std::atomic<LONG> m_lRequestedTest{0};
    LONG m_lReferenceType = 0;
    LONG m_lVersion = 0;
    LONG m_lBurstPerFrame = 0;
    LONG m_lCyclesPerBurst = 0;
    LONG m_lIsMeasure616 = 0;
    std::vector<CResultItem> m_vResults;
    std::vector<std::string> m_vErrorDescrition;   // narrow texts, ANSI code page
};

}  // namespace tallyworks
