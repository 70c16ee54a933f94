// Tallyworks: the type library of the results-model server (library "Tallyworks", version 1.0).
//
// Clients create the component classes below by class identifier (CoCreateInstance, any
// context) and talk to them only through these interfaces. Every class is registered
// in-process and free-threaded ("Free") under the ProgID "Tallyworks.<class>.1" (version
// independent "Tallyworks.<class>", description "<class> Class").
//
// Component classes and the interfaces each answers (besides IUnknown); the first interface
// named is the default one, and IDispatch is the face of the interface given in brackets.
//
//   TesselBypass       ITesselBypass; IDispatch [ITesselBypass]; ISupportErrorInfo
//   Cable              ICable, IAutonamingTools; IDispatch [ICable]; ISupportErrorInfo
//   CableInformation   ICableInformation; IDispatch [ICableInformation]; ISupportErrorInfo
//   JobInformation     IJobInformation; IDispatch [IJobInformation]; ISupportErrorInfo
//   FiberInformation   IFiberInformation; IDispatch [IFiberInformation]; ISupportErrorInfo
//   FiberTest          IFiberTest, IFiberTest2, IResult, IResult2; IDispatch [IFiberTest2];
//                      ISupportErrorInfo. IFiberTest and IFiberTest2 are one face, IResult and
//                      IResult2 another: a late-bound caller reaches the IResult members only
//                      through a pointer queried for IResult.
//   Threshold          IThreshold, IThreshold2; IDispatch [IThreshold2]; ISupportErrorInfo
//   ThresholdValues    IThresholdValues, IThresholdValues2; IDispatch [IThresholdValues2];
//                      ISupportErrorInfo
//   AutoDigit          IAutoDigit; IDispatch [IAutoDigit]; ISupportErrorInfo
//
// ISupportErrorInfo answers S_OK only for the class's base interface (ICable, IFiberTest and
// IResult, IThreshold, IThresholdValues, ...), S_FALSE for the "2" interfaces and for
// IAutonamingTools.
//
// Conventions of every interface here: all members return an HRESULT; interfaces are dual and
// their members are declared in slot order (slot 7 is the first after IUnknown and IDispatch);
// each member's dispatch identifier is given beside it, a get and its put sharing one, and
// "[retval]" marks a member whose last argument is the result of a late-bound call. Booleans
// are VARIANT_BOOL (-1 true, 0 false; any non-zero argument counts as true). Enumerated values
// travel as LONG; the enumerations below name them. Texts handed out are new BSTRs and arrays
// handed out are new SAFEARRAYs, both owned by the caller. Collection positions (Item, fibre-test
// and threshold positions) are 1-based; result item keys are 0-based. Inside the model,
// wavelengths are in metres (1.55e-6 is 1550 nm), powers in W, losses and ORL linear power
// ratios, delays in seconds.
#pragma once

#include <bit>
#include <cstdint>

#include "com/oleauto.h"
#include "com/types.h"
#include "com/unknown.h"
#include "registryfile/registryfile.h"

namespace com {
class DispatchTable;
}

// ---------------------------------------------------------------------------------------
// Enumerations

// Kind of a fibre test (IFiberTest::Type).
enum ETypeTest : LONG {
    ETYPE_BISWEEP_TEST = 1,
    ETYPE_ORL_TEST = 2,
    ETYPE_IL_TEST = 3,
    ETYPE_POWER_TEST = 4,
    ETYPE_RefSideBySide_Test = 5,
    ETYPE_RefLoopBack_Test = 6,
    ETYPE_Bisweep616_Test = 7,
    ETYPE_Ref616SideBySide_Test = 8,
};

// Result kinds of a result record, as bits (valid and requested bit sets, ICable::ListOfWavelength).
enum ETypeResult : LONG {
    ETYPE_POWER = 1,
    ETYPE_ORL = 2,
    ETYPE_IL = 4,
    ETYPE_GROUP_DELAY = 8,
};

// Branch configuration of a fibre test (IFiberTest::BranchCfg).
enum EBranchCfg : LONG {
    EBRANCH_LOOPBACK = 1,
    EBRANCH_SIDE_BY_SIDE = 2,
};

// Direction of a result record (IResult::Direction).
enum EDirection : LONG {
    EDIR_A_TO_B = 0,
    EDIR_B_TO_A = 1,
};

// Fibre type of the fibre information (IFiberInformation::Type); 0 is that of a new object.
enum EFiberType : LONG {
    EFIBERTYPE_7716 = 1,   // taken from a legacy 7716 file
};

// Power unit of the display-digit tables (IAutoDigit); any value other than Unit_dBm selects
// the W table.
enum EUnitType : LONG {
    Unit_dBm = 0,
    Unit_Watt = 1,
};

// ---------------------------------------------------------------------------------------
// Constants

// A DATE that marks a date as not set (30 December 1899, 00:00). No change stamp is ever 0.
inline constexpr DATE INVALID_DATE = 0.0;

namespace tallyworks {

// Quiet-NaN patterns that stand in a double for a missing value. They are recognised only by
// comparing all 64 bits (BitsEqual), never by a floating-point comparison, and are copied as
// bits, never through arithmetic or text.
inline constexpr std::uint64_t NotMeasuredMarker = 0xFFF8000500000001ull;    // not measured
inline constexpr std::uint64_t InvalidValueMarker = 0xFFF8000000000001ull;   // cannot be computed

// The double that carries a marker pattern.
constexpr double MarkerValue(std::uint64_t pattern) { return std::bit_cast<double>(pattern); }
inline double NotMeasuredValue() { return MarkerValue(NotMeasuredMarker); }
inline double InvalidValue() { return MarkerValue(InvalidValueMarker); }

// True when both doubles have the same 64 bits (so 0.0 and -0.0 differ, and a marker equals only
// itself).
constexpr bool BitsEqual(double a, double b) {
    return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b);
}
constexpr bool IsMarker(double value, std::uint64_t pattern) {
    return std::bit_cast<std::uint64_t>(value) == pattern;
}

}  // namespace tallyworks

// ---------------------------------------------------------------------------------------
// Interfaces

#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"
#endif

struct ICable;
struct IAutonamingTools;
struct ICableInformation;
struct IJobInformation;
struct IFiberInformation;
struct IFiberTest;
struct IFiberTest2;
struct IResult;
struct IResult2;
struct IThreshold;
struct IThreshold2;
struct IThresholdValues;
struct IThresholdValues2;
struct IAutoDigit;
struct ITesselBypass;

// The cable document: the results of one cable, with its five parts and an ordered collection of
// fibre tests. Load and Save read and write the whole document under a key path.
struct ICable : IDispatch {
    static constexpr IID iid = com::MakeGuid("C24781FA-1EB6-4B71-8099-6DFF6ADE6F32");
    // An IEnumVARIANT over the fibre tests in collection order (VT_DISPATCH elements).
    virtual HRESULT get__NewEnum(IUnknown** ppUnk) = 0;                                  // dispid -4 (DISPID_NEWENUM)
    // Position n (1-based; 0 or below gives the first); E_FAIL beyond Count.
    virtual HRESULT get_Item(LONG n, IFiberTest** ppIFiberTest) = 0;                     // dispid 0 (DISPID_VALUE)
    virtual HRESULT get_Count(LONG* pVal) = 0;                                            // dispid 1
    virtual HRESULT get_CableInformation(ICableInformation** pVal) = 0;                  // dispid 2
    virtual HRESULT get_JobInformation(IJobInformation** pVal) = 0;                      // dispid 3
    virtual HRESULT get_FiberInformation(IFiberInformation** pVal) = 0;                  // dispid 4
    virtual HRESULT get_Threshold(IThreshold** pVal) = 0;                                // dispid 5
    // 1-based position of the first fibre test with that identifier, -1 when none.
    virtual HRESULT get_IndexOfFiberID(BSTR FiberId, LONG* pVal) = 0;                    // dispid 6
    virtual HRESULT get_AutoDigit(IAutoDigit** pVal) = 0;                                // dispid 7
    virtual HRESULT Load(BSTR path, IRegistryFile* pIRFF) = 0;                           // dispid 10
    virtual HRESULT Save(BSTR path, IRegistryFile* pIRFF) = 0;                           // dispid 11
    virtual HRESULT NewFiberTest(IFiberTest** ppIFiberTest) = 0;                         // dispid 12 [retval]
    // Appends the given object itself (shared, not copied).
    virtual HRESULT AddFiberTest(IFiberTest* pIFiberTest) = 0;                           // dispid 13
    // E_INVALIDARG outside 1 to Count.
    virtual HRESULT RemoveFiberTest(LONG lPosition) = 0;                                 // dispid 14
    virtual HRESULT Clone(ICable** ppICable) = 0;                                         // dispid 15 [retval]
    virtual HRESULT Copy(ICable* pICable) = 0;                                            // dispid 16
    virtual HRESULT Clear() = 0;                                                          // dispid 17
    virtual HRESULT IsModified(VARIANT_BOOL* pVal) = 0;                                   // dispid 18 [retval]
    // Sorts the fibre tests by fibre identifier (null, then empty, then code-unit order).
    virtual HRESULT SortFiberTest() = 0;                                                  // dispid 19
    // Distinct display wavelengths (VT_R8, ascending) of the records of kind eType (ETypeResult).
    virtual HRESULT ListOfWavelength(LONG eType, SAFEARRAY** ppList) = 0;                // dispid 20 [retval]
    // Distinct display wavelengths (VT_R8, ascending) of the fibre tests of kind eType (ETypeTest).
    virtual HRESULT ListOfWavelengthTest(LONG eType, SAFEARRAY** ppList) = 0;            // dispid 21 [retval]
    // Whether some fibre test is of kind eType (ETypeTest).
    virtual HRESULT HasMeasurment(LONG eType, VARIANT_BOOL* bHasMeasurment) = 0;         // dispid 22 [retval]
};
const com::DispatchTable& DispatchTableFor(ICable*);

// Proposes the name of the next fibre of a kind of test (answered by Cable).
struct IAutonamingTools : IDispatch {
    static constexpr IID iid = com::MakeGuid("E752E215-060D-4654-B9BC-E0881446FB7A");
    // typeOfTest is an ETypeTest; newPrefix and newIncrement are out arguments.
    virtual HRESULT GetNextName(BSTR prefixDefaultValue, LONG incrementDefaultValue, LONG typeOfTest,
                                BSTR* newPrefix, LONG* newIncrement) = 0;                 // dispid 101
};
const com::DispatchTable& DispatchTableFor(IAutonamingTools*);

// The descriptive texts of one cable.
struct ICableInformation : IDispatch {
    static constexpr IID iid = com::MakeGuid("63FA740C-D9D3-4C40-B79F-84B24B673DAE");
    virtual HRESULT get_CustomTitle1(BSTR* pVal) = 0;                                    // dispid 1
    virtual HRESULT put_CustomTitle1(BSTR newVal) = 0;                                   // dispid 1
    virtual HRESULT get_CustomTitle2(BSTR* pVal) = 0;                                    // dispid 2
    virtual HRESULT put_CustomTitle2(BSTR newVal) = 0;                                   // dispid 2
    virtual HRESULT get_CustomField1(BSTR* pVal) = 0;                                    // dispid 3
    virtual HRESULT put_CustomField1(BSTR newVal) = 0;                                   // dispid 3
    virtual HRESULT get_CustomField2(BSTR* pVal) = 0;                                    // dispid 4
    virtual HRESULT put_CustomField2(BSTR newVal) = 0;                                   // dispid 4
    virtual HRESULT get_CableMfg(BSTR* pVal) = 0;                                        // dispid 5
    virtual HRESULT put_CableMfg(BSTR newVal) = 0;                                       // dispid 5
    virtual HRESULT get_CableType(BSTR* pVal) = 0;                                       // dispid 6
    virtual HRESULT put_CableType(BSTR newVal) = 0;                                      // dispid 6
    virtual HRESULT get_CodeBar(BSTR* pVal) = 0;                                         // dispid 7
    virtual HRESULT put_CodeBar(BSTR newVal) = 0;                                        // dispid 7
    virtual HRESULT get_CableId(BSTR* pVal) = 0;                                         // dispid 8
    virtual HRESULT put_CableId(BSTR newVal) = 0;                                        // dispid 8
    virtual HRESULT get_Comment(BSTR* pVal) = 0;                                         // dispid 9
    virtual HRESULT put_Comment(BSTR newVal) = 0;                                        // dispid 9
    virtual HRESULT get_LocationA(BSTR* pVal) = 0;                                       // dispid 10
    virtual HRESULT put_LocationA(BSTR newVal) = 0;                                      // dispid 10
    virtual HRESULT get_LocationB(BSTR* pVal) = 0;                                       // dispid 11
    virtual HRESULT put_LocationB(BSTR newVal) = 0;                                      // dispid 11
    virtual HRESULT Save(BSTR path, IRegistryFile* pIRFF) = 0;                           // dispid 20
    virtual HRESULT Load(BSTR path, IRegistryFile* pIRFF) = 0;                           // dispid 21
    virtual HRESULT Clear() = 0;                                                          // dispid 22
    virtual HRESULT Copy(ICableInformation* pICableInformation) = 0;                     // dispid 23
    virtual HRESULT IsModified(VARIANT_BOOL* pVal) = 0;                                   // dispid 24 [retval]
    virtual HRESULT Clone(ICableInformation** ppICableInformationClone) = 0;             // dispid 25 [retval]
};
const com::DispatchTable& DispatchTableFor(ICableInformation*);

// The job header of a cable document.
struct IJobInformation : IDispatch {
    static constexpr IID iid = com::MakeGuid("7E46E29F-83A1-4027-B3E9-E29DB054F5B6");
    virtual HRESULT get_JobId(BSTR* pVal) = 0;                                           // dispid 1
    virtual HRESULT put_JobId(BSTR newVal) = 0;                                          // dispid 1
    virtual HRESULT get_TestDate(DATE* pVal) = 0;                                        // dispid 2
    virtual HRESULT put_TestDate(DATE newVal) = 0;                                       // dispid 2
    virtual HRESULT get_Contractor(BSTR* pVal) = 0;                                      // dispid 3
    virtual HRESULT put_Contractor(BSTR newVal) = 0;                                     // dispid 3
    virtual HRESULT get_Customer(BSTR* pVal) = 0;                                        // dispid 4
    virtual HRESULT put_Customer(BSTR newVal) = 0;                                       // dispid 4
    virtual HRESULT get_Reason(BSTR* pVal) = 0;                                          // dispid 5
    virtual HRESULT put_Reason(BSTR newVal) = 0;                                         // dispid 5
    virtual HRESULT get_OperatorA(BSTR* pVal) = 0;                                       // dispid 6
    virtual HRESULT put_OperatorA(BSTR newVal) = 0;                                      // dispid 6
    virtual HRESULT get_OperatorB(BSTR* pVal) = 0;                                       // dispid 7
    virtual HRESULT put_OperatorB(BSTR newVal) = 0;                                      // dispid 7
    virtual HRESULT get_UnitA(BSTR* pVal) = 0;                                           // dispid 8
    virtual HRESULT put_UnitA(BSTR newVal) = 0;                                          // dispid 8
    virtual HRESULT get_UnitB(BSTR* pVal) = 0;                                           // dispid 9
    virtual HRESULT put_UnitB(BSTR newVal) = 0;                                          // dispid 9
    virtual HRESULT get_SerialNumberA(BSTR* pVal) = 0;                                   // dispid 10
    virtual HRESULT put_SerialNumberA(BSTR newVal) = 0;                                  // dispid 10
    virtual HRESULT get_SerialNumberB(BSTR* pVal) = 0;                                   // dispid 11
    virtual HRESULT put_SerialNumberB(BSTR newVal) = 0;                                  // dispid 11
    virtual HRESULT get_CustomTitle3(BSTR* pVal) = 0;                                    // dispid 12
    virtual HRESULT put_CustomTitle3(BSTR newVal) = 0;                                   // dispid 12
    virtual HRESULT get_CustomTitle4(BSTR* pVal) = 0;                                    // dispid 13
    virtual HRESULT put_CustomTitle4(BSTR newVal) = 0;                                   // dispid 13
    virtual HRESULT get_CustomField3(BSTR* pVal) = 0;                                    // dispid 14
    virtual HRESULT put_CustomField3(BSTR newVal) = 0;                                   // dispid 14
    virtual HRESULT get_CustomField4(BSTR* pVal) = 0;                                    // dispid 15
    virtual HRESULT put_CustomField4(BSTR newVal) = 0;                                   // dispid 15
    virtual HRESULT Save(BSTR path, IRegistryFile* pIRFF) = 0;                           // dispid 30
    virtual HRESULT Load(BSTR path, IRegistryFile* pIRFF) = 0;                           // dispid 31
    virtual HRESULT Clear() = 0;                                                          // dispid 32
    virtual HRESULT Copy(IJobInformation* pIJobInfo) = 0;                                // dispid 33
    virtual HRESULT IsModified(VARIANT_BOOL* pVal) = 0;                                   // dispid 34 [retval]
    virtual HRESULT Clone(IJobInformation** ppIJobInfoClone) = 0;                        // dispid 35 [retval]
};
const com::DispatchTable& DispatchTableFor(IJobInformation*);

// The fibre of one cable: type (EFiberType), detail and index of refraction.
struct IFiberInformation : IDispatch {
    static constexpr IID iid = com::MakeGuid("488D59EA-B005-422D-BDD0-44735119A871");
    virtual HRESULT get_Type(LONG* pVal) = 0;                                            // dispid 1
    virtual HRESULT put_Type(LONG newVal) = 0;                                           // dispid 1
    virtual HRESULT get_Detail(LONG* pVal) = 0;                                          // dispid 2
    virtual HRESULT put_Detail(LONG newVal) = 0;                                         // dispid 2
    virtual HRESULT get_Ior(DOUBLE* pVal) = 0;                                           // dispid 3
    virtual HRESULT put_Ior(DOUBLE newVal) = 0;                                          // dispid 3
    virtual HRESULT Save(BSTR path, IRegistryFile* pIRFF) = 0;                           // dispid 10
    virtual HRESULT Load(BSTR path, IRegistryFile* pIRFF) = 0;                           // dispid 11
    virtual HRESULT Clear() = 0;                                                          // dispid 12
    virtual HRESULT Copy(IFiberInformation* pIFiberInformation) = 0;                     // dispid 13
    virtual HRESULT IsModified(VARIANT_BOOL* pVal) = 0;                                   // dispid 14 [retval]
    virtual HRESULT Clone(IFiberInformation** ppIFiberInformationClone) = 0;             // dispid 15 [retval]
};
const com::DispatchTable& DispatchTableFor(IFiberInformation*);

// One fibre test: its attributes, derived values and dispersion results. Its result records are
// reached through IResult on the same object.
struct IFiberTest : IDispatch {
    static constexpr IID iid = com::MakeGuid("C39EDA01-B5EB-4009-B8F4-BE6167D02A03");
    virtual HRESULT get_Date(DATE* pVal) = 0;                                            // dispid 0x1
    virtual HRESULT put_Date(DATE newVal) = 0;                                           // dispid 0x1
    virtual HRESULT get_BranchCfg(LONG* pVal) = 0;                                       // dispid 0x2 (EBranchCfg)
    virtual HRESULT put_BranchCfg(LONG newVal) = 0;                                      // dispid 0x2
    virtual HRESULT get_Comment(BSTR* pVal) = 0;                                         // dispid 0x3
    virtual HRESULT put_Comment(BSTR newVal) = 0;                                        // dispid 0x3
    virtual HRESULT get_TemperatureA(DOUBLE* pVal) = 0;                                  // dispid 0x4
    virtual HRESULT put_TemperatureA(DOUBLE newVal) = 0;                                 // dispid 0x4
    virtual HRESULT get_TemperatureB(DOUBLE* pVal) = 0;                                  // dispid 0x5
    virtual HRESULT put_TemperatureB(DOUBLE newVal) = 0;                                 // dispid 0x5
    virtual HRESULT get_FiberId(BSTR* pVal) = 0;                                         // dispid 0x6
    virtual HRESULT put_FiberId(BSTR newVal) = 0;                                        // dispid 0x6
    virtual HRESULT get_DeltaTimer(DOUBLE* pVal) = 0;                                    // dispid 0x7
    virtual HRESULT put_DeltaTimer(DOUBLE newVal) = 0;                                   // dispid 0x7
    virtual HRESULT get_Type(LONG* pVal) = 0;                                            // dispid 0x8 (ETypeTest)
    virtual HRESULT put_Type(LONG newVal) = 0;                                           // dispid 0x8
    virtual HRESULT get_ResultCount(LONG* pVal) = 0;                                     // dispid 0x9
    // Mean insertion loss of the records displayed at Wavelength (m); 0 when there is none.
    virtual HRESULT get_LossAvegrage(DOUBLE Wavelength, DOUBLE* pAverage) = 0;           // dispid 0xA
    virtual HRESULT get_MeanGroupDelay(DOUBLE* pVal) = 0;                                // dispid 0xB
    virtual HRESULT put_MeanGroupDelay(DOUBLE newVal) = 0;                               // dispid 0xB
    virtual HRESULT get_DelayRef(DOUBLE* pVal) = 0;                                      // dispid 0xC
    virtual HRESULT put_DelayRef(DOUBLE newVal) = 0;                                     // dispid 0xC
    virtual HRESULT get_FiberType(LONG* pVal) = 0;                                       // dispid 0xD
    virtual HRESULT put_FiberType(LONG newVal) = 0;                                      // dispid 0xD
    // The dispersion fit: every argument is an out argument; the wavelengths (m) and the
    // dispersions (s/m2) are new VT_R8 arrays of the same order. Returns the fit status: S_OK,
    // or 7 (a success-class code) when the fit could not be computed.
    virtual HRESULT GetChromaticalDispertion(DOUBLE* dLambdaZero, DOUBLE* dSlopeZero, DOUBLE* dFiberLenght,
                                             SAFEARRAY** CdWavelengths, SAFEARRAY** CdResults) = 0;   // dispid 0xE
    // As GetChromaticalDispertion, with the dispersion at the listed wavelength near 1550 nm.
    virtual HRESULT GetChromaticalDispertionAt1550(DOUBLE* dLambdaZero, DOUBLE* dSlopeZero, DOUBLE* dFiberLenght,
                                                   DOUBLE* CdAt1550nm) = 0;                           // dispid 0xF
    virtual HRESULT GetMeanIlResults(DOUBLE* pMeanIL) = 0;                               // dispid 0x10 [retval]
    virtual HRESULT Save(BSTR path, IRegistryFile* pIRFF) = 0;                           // dispid 0x14
    virtual HRESULT Load(BSTR path, IRegistryFile* pIRFF) = 0;                           // dispid 0x15
    virtual HRESULT Copy(IFiberTest* pIFiberTestCpy) = 0;                                // dispid 0x16
    virtual HRESULT IsModified(VARIANT_BOOL* pVal) = 0;                                   // dispid 0x17 [retval]
    virtual HRESULT Clone(IFiberTest** ppIFiberTestClone) = 0;                           // dispid 0x18 [retval]
    virtual HRESULT Clear() = 0;                                                          // dispid 0x19
    // The measurement error texts, index 0-based.
    virtual HRESULT GetErrorCount(LONG* Count) = 0;                                      // dispid 0x1A [retval]
    virtual HRESULT GetError(LONG index, BSTR* Description) = 0;                         // dispid 0x1B [retval]
    virtual HRESULT get_RequestedTest(LONG* pVal) = 0;                                   // dispid 0x1C
    virtual HRESULT put_RequestedTest(LONG newVal) = 0;                                  // dispid 0x1C
    virtual HRESULT get_ReferenceType(LONG* pVal) = 0;                                   // dispid 0x1D
    virtual HRESULT put_ReferenceType(LONG newVal) = 0;                                  // dispid 0x1D
    virtual HRESULT get_EmbeddedFileVersion(LONG* pVal) = 0;                             // dispid 0x1E
    virtual HRESULT put_EmbeddedFileVersion(LONG newVal) = 0;                            // dispid 0x1E
    virtual HRESULT get_BurstPerFrame(LONG* pVal) = 0;                                   // dispid 0x1F
    virtual HRESULT put_BurstPerFrame(LONG newVal) = 0;                                  // dispid 0x1F
    virtual HRESULT get_CyclesPerBurst(LONG* pVal) = 0;                                  // dispid 0x20
    virtual HRESULT put_CyclesPerBurst(LONG newVal) = 0;                                 // dispid 0x20
    // Distinct display wavelengths of all records, a new VT_R8 array, ascending.
    virtual HRESULT ListOfWavelengths(SAFEARRAY** ppList) = 0;                           // dispid 0x21 [retval]
    virtual HRESULT get_IsMeasure616(LONG* pVal) = 0;                                    // dispid 0x22
    virtual HRESULT put_IsMeasure616(LONG newVal) = 0;                                   // dispid 0x22
    virtual HRESULT get_HasLength(VARIANT_BOOL* pVal) = 0;                               // dispid 0x23
};
const com::DispatchTable& DispatchTableFor(IFiberTest*);

struct IFiberTest2 : IFiberTest {
    static constexpr IID iid = com::MakeGuid("3D5E4391-2716-4DF1-AF80-771E3F2D6FCF");
    virtual HRESULT get_IsReference(VARIANT_BOOL* pVal) = 0;                             // dispid 0x24
    virtual HRESULT get_MasterIsLocal(VARIANT_BOOL* pVal) = 0;                           // dispid 0x25
};
const com::DispatchTable& DispatchTableFor(IFiberTest2*);

// The result records of a fibre test, addressed by their 0-based item key lItemKey
// (E_INVALIDARG outside 0 to ResultCount - 1). The typed getters return 0xC500000A, with the
// stored value written all the same, when the record's kind is not both valid and requested.
struct IResult : IDispatch {
    static constexpr IID iid = com::MakeGuid("7757C362-3844-4EF4-953E-47E9E93573CA");
    virtual HRESULT get_SourceWavelength(LONG lItemKey, DOUBLE* pVal) = 0;               // dispid 0x33
    virtual HRESULT put_SourceWavelength(LONG lItemKey, DOUBLE newVal) = 0;              // dispid 0x33
    virtual HRESULT get_DisplayWavelength(LONG lItemKey, DOUBLE* pVal) = 0;              // dispid 0x34
    virtual HRESULT put_DisplayWavelength(LONG lItemKey, DOUBLE newVal) = 0;             // dispid 0x34
    virtual HRESULT get_Direction(LONG lItemKey, LONG* pVal) = 0;                        // dispid 0x35 (EDirection)
    virtual HRESULT put_Direction(LONG lItemKey, LONG newVal) = 0;                       // dispid 0x35
    virtual HRESULT get_OrlEmittedPower(LONG lItemKey, DOUBLE* pVal) = 0;                // dispid 0x36
    virtual HRESULT get_OrlReflectPower(LONG lItemKey, DOUBLE* pVal) = 0;                // dispid 0x37
    virtual HRESULT get_OrlParasiticPower(LONG lItemKey, DOUBLE* pVal) = 0;              // dispid 0x38
    virtual HRESULT get_OrlOffset(LONG lItemKey, DOUBLE* pVal) = 0;                      // dispid 0x39
    virtual HRESULT get_OrlReference(LONG lItemKey, DOUBLE* pVal) = 0;                   // dispid 0x40
    virtual HRESULT get_IlReceivedPower(LONG lItemKey, DOUBLE* pVal) = 0;                // dispid 0x3A
    virtual HRESULT get_IlEmitted(LONG lItemKey, DOUBLE* pVal) = 0;                      // dispid 0x3B
    virtual HRESULT get_IlOffset(LONG lItemKey, DOUBLE* pVal) = 0;                       // dispid 0x3C
    virtual HRESULT get_DeltaGroupDelay(LONG lItemKey, DOUBLE* pVal) = 0;                // dispid 0x3D
    virtual HRESULT get_Power(LONG lItemKey, DOUBLE* pVal) = 0;                          // dispid 0x3E
    virtual HRESULT get_Reference(LONG lItemKey, DOUBLE* pVal) = 0;                      // dispid 0x3F
    virtual HRESULT get_IsPowerResult(LONG lItemKey, VARIANT_BOOL* pVal) = 0;            // dispid 0x46
    virtual HRESULT get_IsOrlResult(LONG lItemKey, VARIANT_BOOL* pVal) = 0;              // dispid 0x47
    virtual HRESULT get_IsInsertionLossResult(LONG lItemKey, VARIANT_BOOL* pVal) = 0;    // dispid 0x48
    virtual HRESULT get_IsGroupDelayResult(LONG lItemKey, VARIANT_BOOL* pVal) = 0;       // dispid 0x49
    // The result setters take the key first and the two flags last (valid, then requested).
    virtual HRESULT SetInsertionLossBisweepResult(LONG lItemKey, DOUBLE dEmitted, DOUBLE dReceived, DOUBLE dOffset,
                                                  VARIANT_BOOL bValidMeasurment,
                                                  VARIANT_BOOL bRequestedMeasurment) = 0;   // dispid 0x4A
    virtual HRESULT SetPowerResult(LONG lItemKey, DOUBLE dPower, DOUBLE dMinPower, DOUBLE dMaxPower,
                                   LONG lResolution, VARIANT_BOOL bValidMeasurment,
                                   VARIANT_BOOL bRequestedMeasurment) = 0;                  // dispid 0x4B
    virtual HRESULT SetOrlResult(LONG lItemKey, DOUBLE dTransmitPower, DOUBLE dReflectPower,
                                 DOUBLE dParasiticPower, DOUBLE dReferencebool, VARIANT_BOOL bValidMeasurment,
                                 VARIANT_BOOL bRequestedMeasurment) = 0;                    // dispid 0x4C
    // dLength is the delta group delay, in seconds.
    virtual HRESULT SetGroupDelayResult(LONG lItemKey, DOUBLE dLength, VARIANT_BOOL bValidMeasurment,
                                        VARIANT_BOOL bRequestedMeasurment) = 0;             // dispid 0x4D
    // Appends a default record; plItemIndex receives its key.
    virtual HRESULT CreateNewResult(LONG* plItemIndex) = 0;                              // dispid 0x4E [retval]
    virtual HRESULT RemoveResult(LONG lItemKey) = 0;                                     // dispid 0x4F
    virtual HRESULT SortResult() = 0;                                                     // dispid 0x50
    virtual HRESULT SetInsertionLossResult(LONG lItemKey, DOUBLE dPower, DOUBLE dReference, DOUBLE dMinPower,
                                           DOUBLE dMaxPower, LONG lResolution, VARIANT_BOOL bValidMeasurment,
                                           VARIANT_BOOL bRequestedMeasurment) = 0;          // dispid 0x51
    virtual HRESULT SetOrlBisweepResult(LONG lItemKey, DOUBLE dTransmitPower, DOUBLE dReflectPower,
                                        DOUBLE dParasiticPower, DOUBLE dCalibOffset, VARIANT_BOOL bValidMeasurment,
                                        VARIANT_BOOL bRequestedMeasurment) = 0;             // dispid 0x52
    virtual HRESULT get_InsertionLoss(LONG lItemKey, DOUBLE* pVal) = 0;                  // dispid 0x53
    virtual HRESULT get_Orl(LONG lItemKey, DOUBLE* pVal) = 0;                            // dispid 0x54
    virtual HRESULT get_OrlSensitivity(LONG lItemKey, DOUBLE* pVal) = 0;                 // dispid 0x55
    // The key of these two is not used: the answer holds for the fibre test as a whole.
    virtual HRESULT get_IsValidCdResult(LONG lItemKey, VARIANT_BOOL* pVal) = 0;          // dispid 0x56
    virtual HRESULT get_IsValidLengthResult(LONG lItemKey, VARIANT_BOOL* pVal) = 0;      // dispid 0x57
    virtual HRESULT GetPhaseStandardDeviation(LONG lItemKey, LONG* pVal) = 0;            // dispid 0x58 [retval]
    virtual HRESULT SetPhaseStandardDeviation(LONG lItemKey, LONG newVal) = 0;           // dispid 0x59
    virtual HRESULT get_OrlMaxReached(LONG lItemKey, VARIANT_BOOL* pVal) = 0;            // dispid 0x5A
    virtual HRESULT get_MinPower(LONG lItemKey, DOUBLE* pVal) = 0;                       // dispid 0x5B
    virtual HRESULT get_MaxPower(LONG lItemKey, DOUBLE* pVal) = 0;                       // dispid 0x5C
    virtual HRESULT get_PowerWattResolution(LONG lItemKey, LONG* lVal) = 0;              // dispid 0x5D
    virtual HRESULT get_PowerdBmResolution(LONG lItemKey, LONG* lVal) = 0;               // dispid 0x5E
    virtual HRESULT get_LossdBResolution(LONG lItemKey, LONG* lVal) = 0;                 // dispid 0x5F
};
const com::DispatchTable& DispatchTableFor(IResult*);

// Reference values of a record, computed from its insertion-loss powers (InvalidValueMarker when
// they cannot be computed).
struct IResult2 : IResult {
    static constexpr IID iid = com::MakeGuid("C89116FD-DBCA-4D5E-86EC-93B845002E9F");
    virtual HRESULT get_IlRef(LONG lItemKey, DOUBLE* pVal) = 0;                          // dispid 0x64
    virtual HRESULT get_OrlRef(LONG lItemKey, DOUBLE* pVal) = 0;                         // dispid 0x65
    virtual HRESULT get_Ref(LONG lItemKey, DOUBLE* pVal) = 0;                            // dispid 0x66
};
const com::DispatchTable& DispatchTableFor(IResult2*);

// A threshold set: pass/fail limits per wavelength (IThresholdValues items) with a title, a key
// (kept in memory only) and the per-length flag of its insertion-loss limits.
struct IThreshold : IDispatch {
    static constexpr IID iid = com::MakeGuid("0E41650D-F140-4A02-ACB0-80BB4FEBEE43");
    // An IEnumVARIANT over the items in collection order (VT_DISPATCH elements).
    virtual HRESULT get__NewEnum(IUnknown** ppUnk) = 0;                                  // dispid -4 (DISPID_NEWENUM)
    // Position n (1-based; 0 or below gives the first); E_FAIL beyond Count.
    virtual HRESULT get_Item(LONG n, IThresholdValues** ppIThresholdValues) = 0;         // dispid 0 (DISPID_VALUE)
    virtual HRESULT get_Count(LONG* pnCount) = 0;                                         // dispid 1
    virtual HRESULT get_Title(BSTR* pVal) = 0;                                           // dispid 2
    virtual HRESULT put_Title(BSTR newVal) = 0;                                          // dispid 2
    virtual HRESULT get_Key(BSTR* pVal) = 0;                                             // dispid 3
    virtual HRESULT put_Key(BSTR newVal) = 0;                                            // dispid 3
    virtual HRESULT Save(BSTR path, IRegistryFile* pIRFF) = 0;                           // dispid 10
    virtual HRESULT Load(BSTR path, IRegistryFile* pIRFF) = 0;                           // dispid 11
    virtual HRESULT Clear() = 0;                                                          // dispid 12
    virtual HRESULT Copy(IThreshold* pIThreshold) = 0;                                    // dispid 13
    virtual HRESULT IsModified(VARIANT_BOOL* pVal) = 0;                                   // dispid 14 [retval]
    virtual HRESULT Clone(IThreshold** ppIThresholdClone) = 0;                           // dispid 15 [retval]
    virtual HRESULT NewWavelengthThreshold(IThresholdValues** ppIThresholdValues) = 0;   // dispid 16 [retval]
    // E_INVALIDARG outside 1 to Count.
    virtual HRESULT RemoveWavelengthThreshold(LONG lPosition) = 0;                       // dispid 17
    // Appends the given object itself (shared, not copied).
    virtual HRESULT AddWavelengthThreshold(IThresholdValues* pIThresholdValues) = 0;     // dispid 18
    virtual HRESULT SortByWavelength() = 0;                                               // dispid 19
    // The validations judge a measured value against the items within 1 nm of Wavelength (m);
    // pass is VARIANT_TRUE when no such item fails it.
    virtual HRESULT ValidateOrl(DOUBLE Wavelength, DOUBLE orlValue, VARIANT_BOOL* pass) = 0;            // dispid 20 [retval]
    virtual HRESULT ValidateInsertionLoss(DOUBLE Wavelength, DOUBLE ilValue, VARIANT_BOOL* pass) = 0;   // dispid 21 [retval]
    virtual HRESULT ValidatePower(DOUBLE Wavelength, DOUBLE powerValue, VARIANT_BOOL* pass) = 0;        // dispid 22 [retval]
    virtual HRESULT ValidateInsertionLossPerLength(DOUBLE Wavelength, DOUBLE ilValue, DOUBLE DistanceInMeter,
                                                   VARIANT_BOOL* pass) = 0;                             // dispid 23 [retval]
    virtual HRESULT get_ThresholdPerLength(VARIANT_BOOL* pVal) = 0;                      // dispid 24
    virtual HRESULT put_ThresholdPerLength(VARIANT_BOOL newVal) = 0;                     // dispid 24
};
const com::DispatchTable& DispatchTableFor(IThreshold*);

struct IThreshold2 : IThreshold {
    static constexpr IID iid = com::MakeGuid("D1FB90C5-F75B-430C-AC1B-92955C7E8F04");
    virtual HRESULT ValidateReferencedPower(DOUBLE Wavelength, DOUBLE Power, VARIANT_BOOL* pass) = 0;   // dispid 25 [retval]
};
const com::DispatchTable& DispatchTableFor(IThreshold2*);

// The limits of one wavelength: power (W, lowest that passes), ORL (linear, highest that
// passes), insertion loss (linear transmission, lowest that passes; per kilometre when the set
// is per length) and the wavelength itself (m).
struct IThresholdValues : IDispatch {
    static constexpr IID iid = com::MakeGuid("6CA97350-0B5E-454C-93A2-F17F9608E78C");
    virtual HRESULT get_Power(DOUBLE* pVal) = 0;                                         // dispid 1
    virtual HRESULT put_Power(DOUBLE newVal) = 0;                                        // dispid 1
    virtual HRESULT get_Orl(DOUBLE* pVal) = 0;                                           // dispid 2
    virtual HRESULT put_Orl(DOUBLE newVal) = 0;                                          // dispid 2
    virtual HRESULT get_InsertionLoss(DOUBLE* pVal) = 0;                                 // dispid 3
    virtual HRESULT put_InsertionLoss(DOUBLE newVal) = 0;                                // dispid 3
    virtual HRESULT get_Wavelength(DOUBLE* pVal) = 0;                                    // dispid 4
    virtual HRESULT put_Wavelength(DOUBLE newVal) = 0;                                   // dispid 4
    virtual HRESULT Save(BSTR path, IRegistryFile* pIRFF) = 0;                           // dispid 20
    virtual HRESULT Load(BSTR path, IRegistryFile* pIRFF) = 0;                           // dispid 21
    virtual HRESULT Clone(IThresholdValues** ppIThresholdValuesClone) = 0;               // dispid 22 [retval]
    virtual HRESULT Copy(IThresholdValues* pIThresholdValuesCopy) = 0;                   // dispid 23
    virtual HRESULT Clear() = 0;                                                          // dispid 24
    virtual HRESULT IsModified(VARIANT_BOOL* pVal) = 0;                                   // dispid 25 [retval]
};
const com::DispatchTable& DispatchTableFor(IThresholdValues*);

struct IThresholdValues2 : IThresholdValues {
    static constexpr IID iid = com::MakeGuid("95B0D28A-7EB6-406E-B052-51D28C7DB28D");
    virtual HRESULT get_ReferencedPower(DOUBLE* pVal) = 0;                               // dispid 5
    virtual HRESULT put_ReferencedPower(DOUBLE newVal) = 0;                              // dispid 5
};
const com::DispatchTable& DispatchTableFor(IThresholdValues2*);

// Display digits: one table per power unit (Unit is an EUnitType; 0 selects dBm, any other value
// W), each entry pairing a range start with a digit count. The tables live in memory only.
struct IAutoDigit : IDispatch {
    static constexpr IID iid = com::MakeGuid("87198F00-5DC9-463A-80C5-09055E1EA2BF");
    virtual HRESULT get_NumberOfRanges(LONG Unit, LONG* pRanges) = 0;                    // dispid 1
    virtual HRESULT get_NumberOfDigits(LONG Unit, LONG index, LONG* pDigits) = 0;        // dispid 2
    virtual HRESULT get_Threshold(LONG Unit, LONG index, DOUBLE* pThreshold) = 0;        // dispid 3
    virtual HRESULT get_FormatValue(LONG Unit, DOUBLE Value, BSTR* pFormatedValue) = 0;  // dispid 4
    virtual HRESULT get_NumberOfDigitsForValue(LONG Unit, DOUBLE Value, LONG* pDigits) = 0;   // dispid 5
    // Digit: one-dimensional array of 4-byte signed integers; RangeValue: of doubles (VT_R8).
    // The in-arrays stay the caller's; the out-arrays are new, lower bound 0 (VT_I4 and VT_R8).
    virtual HRESULT SetAutoDigitTable(LONG iUnit, SAFEARRAY* Digit, SAFEARRAY* RangeValue) = 0;       // dispid 6
    virtual HRESULT GetAutoDigitTable(LONG iUnit, SAFEARRAY** Digit, SAFEARRAY** RangeValue) = 0;     // dispid 7
    virtual HRESULT Save(BSTR path, IRegistryFile* pIRFF) = 0;                           // dispid 20
    virtual HRESULT Load(BSTR path, IRegistryFile* pIRFF) = 0;                           // dispid 21
    virtual HRESULT Clone(IAutoDigit** ppIAutoDigitClone) = 0;                           // dispid 22 [retval]
    virtual HRESULT Copy(IAutoDigit* pIAutoDigit) = 0;                                   // dispid 23
    virtual HRESULT Clear() = 0;                                                          // dispid 24
    virtual HRESULT IsModified(VARIANT_BOOL* pVal) = 0;                                   // dispid 25 [retval]
};
const com::DispatchTable& DispatchTableFor(IAutoDigit*);

// Reads and writes results files ("*.olts", and threshold files) through the registry-file
// component. `name` is the file, `root` the root key of the tree ("OLTS7740"); with vbLock true
// the object keeps the file locked until it is released or locks another file. ReadData fails
// with 0xC5000009 when the file cannot be locked (also when it is missing) and with 0xC5000001
// when the tree has no root key; it does not clear the cable first.
struct ITesselBypass : IDispatch {
    static constexpr IID iid = com::MakeGuid("8B14C046-3618-48BE-9206-354B8BE9646B");
    virtual HRESULT ReadData(BSTR name, BSTR root, ICable* pICable, VARIANT_BOOL vbLock) = 0;    // dispid 1
    virtual HRESULT WriteData(BSTR name, BSTR root, ICable* pICable, VARIANT_BOOL vbLock) = 0;   // dispid 2
};
const com::DispatchTable& DispatchTableFor(ITesselBypass*);

#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

// ---------------------------------------------------------------------------------------
// Identifiers

inline constexpr GUID LIBID_Tallyworks = com::MakeGuid("5234B11A-4FEA-4B4A-9EBB-8EDDD3FD5083");

inline constexpr CLSID CLSID_TesselBypass = com::MakeGuid("B57473C3-6C80-4780-994C-5D84D1F14E78");
inline constexpr CLSID CLSID_Cable = com::MakeGuid("987A6309-B8EF-40B6-890C-436FE9591092");
inline constexpr CLSID CLSID_CableInformation = com::MakeGuid("BFF9030A-A59E-4AF8-B2DC-2587AB357910");
inline constexpr CLSID CLSID_JobInformation = com::MakeGuid("5CC292C4-AA0C-478C-B8CF-ECD3077D21C3");
inline constexpr CLSID CLSID_FiberInformation = com::MakeGuid("1D273920-F257-43BC-810F-70910BF5A04A");
inline constexpr CLSID CLSID_FiberTest = com::MakeGuid("CF48E731-F72F-4E1F-9C33-98C6C39DE25A");
inline constexpr CLSID CLSID_Threshold = com::MakeGuid("9A8F1769-29B3-42E1-B596-722C3C1B2391");
inline constexpr CLSID CLSID_ThresholdValues = com::MakeGuid("7ECD4DA0-73E0-4C99-A019-FE2A1669F1DA");
inline constexpr CLSID CLSID_AutoDigit = com::MakeGuid("E9A5AD56-ADEC-47AF-A221-E3863E0FB473");

inline constexpr const IID& IID_ICable = ICable::iid;
inline constexpr const IID& IID_IAutonamingTools = IAutonamingTools::iid;
inline constexpr const IID& IID_ICableInformation = ICableInformation::iid;
inline constexpr const IID& IID_IJobInformation = IJobInformation::iid;
inline constexpr const IID& IID_IFiberInformation = IFiberInformation::iid;
inline constexpr const IID& IID_IFiberTest = IFiberTest::iid;
inline constexpr const IID& IID_IFiberTest2 = IFiberTest2::iid;
inline constexpr const IID& IID_IResult = IResult::iid;
inline constexpr const IID& IID_IResult2 = IResult2::iid;
inline constexpr const IID& IID_IThreshold = IThreshold::iid;
inline constexpr const IID& IID_IThreshold2 = IThreshold2::iid;
inline constexpr const IID& IID_IThresholdValues = IThresholdValues::iid;
inline constexpr const IID& IID_IThresholdValues2 = IThresholdValues2::iid;
inline constexpr const IID& IID_IAutoDigit = IAutoDigit::iid;
inline constexpr const IID& IID_ITesselBypass = ITesselBypass::iid;
