// The dispatch tables of the Tallyworks interfaces: the members that late-bound callers reach by
// name, with the dispatch identifiers of the type library. A derived interface's table holds its
// base's members first. Get entries of DATE properties give VT_DATE results.
#include "com/dispatch.h"
#include "tallyworks/tallyworks.h"

// Pairs the members of the COM interfaces with the names and dispatch identifiers through which
// late-bound callers reach them, with one overload of DispatchTableFor per interface. The pointer
// parameter is unnamed and never read: its type alone picks the overload, so a null pointer of the
// right type is enough. An overload builds its table on its first call and returns a reference to
// that same object afterwards. The overloads for interfaces whose names end in 2 first fetch the
// table of the base interface and add their own entries, so the identifiers of the two must not
// clash.
const com::DispatchTable& DispatchTableFor(ICable*) {
    // A function-local static is constructed when control first passes here, and since C++11
    // concurrent first callers wait until it is complete. Two identifiers are fixed by Automation:
    // DISPID_NEWENUM (-4) is what a For Each loop asks for, and DISPID_VALUE (0) makes Item the
    // default member, so that cable(i) in a script means cable.Item(i). The rest are this
    // interface's own: 1 to 7 for properties and 10 to 22 for methods. The properties have no Put
    // entries, so late-bound callers cannot assign them.
    static const com::DispatchTable t{
        com::Get<&ICable::get__NewEnum>(u"_NewEnum", DISPID_NEWENUM),
        com::Get<&ICable::get_Item>(u"Item", DISPID_VALUE),
        com::Get<&ICable::get_Count>(u"Count", 1),
        com::Get<&ICable::get_CableInformation>(u"CableInformation", 2),
        com::Get<&ICable::get_JobInformation>(u"JobInformation", 3),
        com::Get<&ICable::get_FiberInformation>(u"FiberInformation", 4),
        com::Get<&ICable::get_Threshold>(u"Threshold", 5),
        com::Get<&ICable::get_IndexOfFiberID>(u"IndexOfFiberID", 6),
        com::Get<&ICable::get_AutoDigit>(u"AutoDigit", 7),
        com::Method<&ICable::Load>(u"Load", 10),
        com::Method<&ICable::Save>(u"Save", 11),
        com::MethodRet<&ICable::NewFiberTest>(u"NewFiberTest", 12),
        com::Method<&ICable::AddFiberTest>(u"AddFiberTest", 13),
        com::Method<&ICable::RemoveFiberTest>(u"RemoveFiberTest", 14),
        com::MethodRet<&ICable::Clone>(u"Clone", 15),
        com::Method<&ICable::Copy>(u"Copy", 16),
        com::Method<&ICable::Clear>(u"Clear", 17),
        com::MethodRet<&ICable::IsModified>(u"IsModified", 18),
        com::Method<&ICable::SortFiberTest>(u"SortFiberTest", 19),
        com::MethodRet<&ICable::ListOfWavelength>(u"ListOfWavelength", 20),
        com::MethodRet<&ICable::ListOfWavelengthTest>(u"ListOfWavelengthTest", 21),
        com::MethodRet<&ICable::HasMeasurment>(u"HasMeasurment", 22),
    };
    // The reference is to the static itself, which lives until the module's statics are destroyed.
    // Callers may keep it and must not delete it.
    return t;
}

// A cable object answers for this interface too: the autonaming tests obtain it from an ICable by
// a query. Its identifier 101 lies outside the range that ICable uses (up to 22), so the two
// tables share no number.
const com::DispatchTable& DispatchTableFor(IAutonamingTools*) {
    // GetNextName hands back two values, the prefix and the increment, through its last two
    // parameters. It is entered with Method, as GetAutoDigitTable with its two arrays is, whereas
    // members such as Clone and IsModified, which give one result through a final pointer, use
    // MethodRet.
    static const com::DispatchTable t{
        com::Method<&IAutonamingTools::GetNextName>(u"GetNextName", 101),
    };
    return t;
}

// Identifiers have meaning only within one interface. Save is 20 here, 11 in ICable and 30 in
// IJobInformation, so a number looked up on one interface must not be used on another, even for a
// member of the same name.
const com::DispatchTable& DispatchTableFor(ICableInformation*) {
    // The Get and Put of a property carry the same name and the same identifier, for example 5 for
    // both CableMfg entries. An Automation caller tells them apart by the invoke flags (property
    // get or property put), so a pair must be renumbered together or reading and writing would
    // reach different members. Properties take 1 to 11 and methods 20 to 25.
    static const com::DispatchTable t{
        com::Get<&ICableInformation::get_CustomTitle1>(u"CustomTitle1", 1),
        com::Put<&ICableInformation::put_CustomTitle1>(u"CustomTitle1", 1),
        com::Get<&ICableInformation::get_CustomTitle2>(u"CustomTitle2", 2),
        com::Put<&ICableInformation::put_CustomTitle2>(u"CustomTitle2", 2),
        com::Get<&ICableInformation::get_CustomField1>(u"CustomField1", 3),
        com::Put<&ICableInformation::put_CustomField1>(u"CustomField1", 3),
        com::Get<&ICableInformation::get_CustomField2>(u"CustomField2", 4),
        com::Put<&ICableInformation::put_CustomField2>(u"CustomField2", 4),
        com::Get<&ICableInformation::get_CableMfg>(u"CableMfg", 5),
        com::Put<&ICableInformation::put_CableMfg>(u"CableMfg", 5),
        com::Get<&ICableInformation::get_CableType>(u"CableType", 6),
        com::Put<&ICableInformation::put_CableType>(u"CableType", 6),
        com::Get<&ICableInformation::get_CodeBar>(u"CodeBar", 7),
        com::Put<&ICableInformation::put_CodeBar>(u"CodeBar", 7),
        com::Get<&ICableInformation::get_CableId>(u"CableId", 8),
        com::Put<&ICableInformation::put_CableId>(u"CableId", 8),
        com::Get<&ICableInformation::get_Comment>(u"Comment", 9),
        com::Put<&ICableInformation::put_Comment>(u"Comment", 9),
        com::Get<&ICableInformation::get_LocationA>(u"LocationA", 10),
        com::Put<&ICableInformation::put_LocationA>(u"LocationA", 10),
        com::Get<&ICableInformation::get_LocationB>(u"LocationB", 11),
        com::Put<&ICableInformation::put_LocationB>(u"LocationB", 11),
        com::Method<&ICableInformation::Save>(u"Save", 20),
        com::Method<&ICableInformation::Load>(u"Load", 21),
        com::Method<&ICableInformation::Clear>(u"Clear", 22),
        com::Method<&ICableInformation::Copy>(u"Copy", 23),
        com::MethodRet<&ICableInformation::IsModified>(u"IsModified", 24),
        com::MethodRet<&ICableInformation::Clone>(u"Clone", 25),
    };
    return t;
}

// The custom titles and fields are split over two interfaces: numbers 1 and 2 belong to
// ICableInformation, 3 and 4 to this one. A late-bound caller that asks this table for
// CustomTitle1 finds no entry.
const com::DispatchTable& DispatchTableFor(IJobInformation*) {
    // TestDate names VT_DATE explicitly because DATE is a typedef of double in C++: from the
    // getter's signature alone a date cannot be told from a plain number, and a script would
    // receive a VT_R8 value instead of a date. The Put entry takes no such argument. Properties
    // use 1 to 15 and methods 30 to 35.
    static const com::DispatchTable t{
        com::Get<&IJobInformation::get_JobId>(u"JobId", 1),
        com::Put<&IJobInformation::put_JobId>(u"JobId", 1),
        com::Get<&IJobInformation::get_TestDate>(u"TestDate", 2, VT_DATE),
        com::Put<&IJobInformation::put_TestDate>(u"TestDate", 2),
        com::Get<&IJobInformation::get_Contractor>(u"Contractor", 3),
        com::Put<&IJobInformation::put_Contractor>(u"Contractor", 3),
        com::Get<&IJobInformation::get_Customer>(u"Customer", 4),
        com::Put<&IJobInformation::put_Customer>(u"Customer", 4),
        com::Get<&IJobInformation::get_Reason>(u"Reason", 5),
        com::Put<&IJobInformation::put_Reason>(u"Reason", 5),
        com::Get<&IJobInformation::get_OperatorA>(u"OperatorA", 6),
        com::Put<&IJobInformation::put_OperatorA>(u"OperatorA", 6),
        com::Get<&IJobInformation::get_OperatorB>(u"OperatorB", 7),
        com::Put<&IJobInformation::put_OperatorB>(u"OperatorB", 7),
        com::Get<&IJobInformation::get_UnitA>(u"UnitA", 8),
        com::Put<&IJobInformation::put_UnitA>(u"UnitA", 8),
        com::Get<&IJobInformation::get_UnitB>(u"UnitB", 9),
        com::Put<&IJobInformation::put_UnitB>(u"UnitB", 9),
        com::Get<&IJobInformation::get_SerialNumberA>(u"SerialNumberA", 10),
        com::Put<&IJobInformation::put_SerialNumberA>(u"SerialNumberA", 10),
        com::Get<&IJobInformation::get_SerialNumberB>(u"SerialNumberB", 11),
        com::Put<&IJobInformation::put_SerialNumberB>(u"SerialNumberB", 11),
        com::Get<&IJobInformation::get_CustomTitle3>(u"CustomTitle3", 12),
        com::Put<&IJobInformation::put_CustomTitle3>(u"CustomTitle3", 12),
        com::Get<&IJobInformation::get_CustomTitle4>(u"CustomTitle4", 13),
        com::Put<&IJobInformation::put_CustomTitle4>(u"CustomTitle4", 13),
        com::Get<&IJobInformation::get_CustomField3>(u"CustomField3", 14),
        com::Put<&IJobInformation::put_CustomField3>(u"CustomField3", 14),
        com::Get<&IJobInformation::get_CustomField4>(u"CustomField4", 15),
        com::Put<&IJobInformation::put_CustomField4>(u"CustomField4", 15),
        com::Method<&IJobInformation::Save>(u"Save", 30),
        com::Method<&IJobInformation::Load>(u"Load", 31),
        com::Method<&IJobInformation::Clear>(u"Clear", 32),
        com::Method<&IJobInformation::Copy>(u"Copy", 33),
        com::MethodRet<&IJobInformation::IsModified>(u"IsModified", 34),
        com::MethodRet<&IJobInformation::Clone>(u"Clone", 35),
    };
    return t;
}

// The methods Save, Load, Clear, Copy, IsModified and Clone have the identifiers 10 to 15 in that
// order, the same as in IThreshold. Other tables number the same six differently, so a block of
// entries copied from one table to another needs its numbers checked.
const com::DispatchTable& DispatchTableFor(IFiberInformation*) {
    // Each of the three properties can be read and written. Identifiers 4 to 9 are unused between
    // them and the methods.
    static const com::DispatchTable t{
        com::Get<&IFiberInformation::get_Type>(u"Type", 1),
        com::Put<&IFiberInformation::put_Type>(u"Type", 1),
        com::Get<&IFiberInformation::get_Detail>(u"Detail", 2),
        com::Put<&IFiberInformation::put_Detail>(u"Detail", 2),
        com::Get<&IFiberInformation::get_Ior>(u"Ior", 3),
        com::Put<&IFiberInformation::put_Ior>(u"Ior", 3),
        com::Method<&IFiberInformation::Save>(u"Save", 10),
        com::Method<&IFiberInformation::Load>(u"Load", 11),
        com::Method<&IFiberInformation::Clear>(u"Clear", 12),
        com::Method<&IFiberInformation::Copy>(u"Copy", 13),
        com::MethodRet<&IFiberInformation::IsModified>(u"IsModified", 14),
        com::MethodRet<&IFiberInformation::Clone>(u"Clone", 15),
    };
    return t;
}

// The base table for IFiberTest2, which continues at 0x24 directly after HasLength at 0x23. An
// entry added here with the next free number would therefore collide with IsReference in the
// derived table.
const com::DispatchTable& DispatchTableFor(IFiberTest*) {
    // The identifiers are written in hexadecimal: Save at 0x14 is 20 in decimal and
    // GetMeanIlResults at 0x10 is 16. The numbers 0x11 to 0x13 are unused. ResultCount,
    // LossAvegrage and HasLength have only a Get entry, so late-bound callers can read but not
    // assign them. The name strings are what scripts pass at run time, so changing a spelling
    // breaks those callers without any compile error. Date needs its explicit VT_DATE for the same
    // reason as TestDate in IJobInformation.
    static const com::DispatchTable t{
        com::Get<&IFiberTest::get_Date>(u"Date", 0x1, VT_DATE),
        com::Put<&IFiberTest::put_Date>(u"Date", 0x1),
        com::Get<&IFiberTest::get_BranchCfg>(u"BranchCfg", 0x2),
        com::Put<&IFiberTest::put_BranchCfg>(u"BranchCfg", 0x2),
        com::Get<&IFiberTest::get_Comment>(u"Comment", 0x3),
        com::Put<&IFiberTest::put_Comment>(u"Comment", 0x3),
        com::Get<&IFiberTest::get_TemperatureA>(u"TemperatureA", 0x4),
        com::Put<&IFiberTest::put_TemperatureA>(u"TemperatureA", 0x4),
        com::Get<&IFiberTest::get_TemperatureB>(u"TemperatureB", 0x5),
        com::Put<&IFiberTest::put_TemperatureB>(u"TemperatureB", 0x5),
        com::Get<&IFiberTest::get_FiberId>(u"FiberId", 0x6),
        com::Put<&IFiberTest::put_FiberId>(u"FiberId", 0x6),
        com::Get<&IFiberTest::get_DeltaTimer>(u"DeltaTimer", 0x7),
        com::Put<&IFiberTest::put_DeltaTimer>(u"DeltaTimer", 0x7),
        com::Get<&IFiberTest::get_Type>(u"Type", 0x8),
        com::Put<&IFiberTest::put_Type>(u"Type", 0x8),
        com::Get<&IFiberTest::get_ResultCount>(u"ResultCount", 0x9),
        com::Get<&IFiberTest::get_LossAvegrage>(u"LossAvegrage", 0xA),
        com::Get<&IFiberTest::get_MeanGroupDelay>(u"MeanGroupDelay", 0xB),
        com::Put<&IFiberTest::put_MeanGroupDelay>(u"MeanGroupDelay", 0xB),
        com::Get<&IFiberTest::get_DelayRef>(u"DelayRef", 0xC),
        com::Put<&IFiberTest::put_DelayRef>(u"DelayRef", 0xC),
        com::Get<&IFiberTest::get_FiberType>(u"FiberType", 0xD),
        com::Put<&IFiberTest::put_FiberType>(u"FiberType", 0xD),
        com::Method<&IFiberTest::GetChromaticalDispertion>(u"GetChromaticalDispertion", 0xE),
        com::Method<&IFiberTest::GetChromaticalDispertionAt1550>(u"GetChromaticalDispertionAt1550", 0xF),
        com::MethodRet<&IFiberTest::GetMeanIlResults>(u"GetMeanIlResults", 0x10),
        com::Method<&IFiberTest::Save>(u"Save", 0x14),
        com::Method<&IFiberTest::Load>(u"Load", 0x15),
        com::Method<&IFiberTest::Copy>(u"Copy", 0x16),
        com::MethodRet<&IFiberTest::IsModified>(u"IsModified", 0x17),
        com::MethodRet<&IFiberTest::Clone>(u"Clone", 0x18),
        com::Method<&IFiberTest::Clear>(u"Clear", 0x19),
        com::MethodRet<&IFiberTest::GetErrorCount>(u"GetErrorCount", 0x1A),
        com::MethodRet<&IFiberTest::GetError>(u"GetError", 0x1B),
        com::Get<&IFiberTest::get_RequestedTest>(u"RequestedTest", 0x1C),
        com::Put<&IFiberTest::put_RequestedTest>(u"RequestedTest", 0x1C),
        com::Get<&IFiberTest::get_ReferenceType>(u"ReferenceType", 0x1D),
        com::Put<&IFiberTest::put_ReferenceType>(u"ReferenceType", 0x1D),
        com::Get<&IFiberTest::get_EmbeddedFileVersion>(u"EmbeddedFileVersion", 0x1E),
        com::Put<&IFiberTest::put_EmbeddedFileVersion>(u"EmbeddedFileVersion", 0x1E),
        com::Get<&IFiberTest::get_BurstPerFrame>(u"BurstPerFrame", 0x1F),
        com::Put<&IFiberTest::put_BurstPerFrame>(u"BurstPerFrame", 0x1F),
        com::Get<&IFiberTest::get_CyclesPerBurst>(u"CyclesPerBurst", 0x20),
        com::Put<&IFiberTest::put_CyclesPerBurst>(u"CyclesPerBurst", 0x20),
        com::MethodRet<&IFiberTest::ListOfWavelengths>(u"ListOfWavelengths", 0x21),
        com::Get<&IFiberTest::get_IsMeasure616>(u"IsMeasure616", 0x22),
        com::Put<&IFiberTest::put_IsMeasure616>(u"IsMeasure616", 0x22),
        com::Get<&IFiberTest::get_HasLength>(u"HasLength", 0x23),
    };
    // The overload for IFiberTest2 receives this same object as its base, so an entry changed here
    // changes both interfaces.
    return t;
}

// Needs its own overload: with only the one for IFiberTest, a pointer to the derived interface
// would convert to its base and yield a table without the two entries below.
const com::DispatchTable& DispatchTableFor(IFiberTest2*) {
    // The cast selects the base overload. A bare nullptr would be ambiguous among the overloads,
    // and a cast to IFiberTest2* would re-enter this function while its static is still being
    // initialised, which is undefined behaviour. The base table is built during this call if
    // nobody has asked for it before. Both added properties are read-only and take the next
    // numbers, 0x24 and 0x25.
    static const com::DispatchTable t{
        DispatchTableFor(static_cast<IFiberTest*>(nullptr)),
        {
            com::Get<&IFiberTest2::get_IsReference>(u"IsReference", 0x24),
            com::Get<&IFiberTest2::get_MasterIsLocal>(u"MasterIsLocal", 0x25),
        }};
    return t;
}

// Only the two wavelengths and the direction can be assigned as properties. The other properties
// have just a Get entry, and the members whose names begin with Set are ordinary methods with
// identifiers of their own.
const com::DispatchTable& DispatchTableFor(IResult*) {
    // The entries are not in numeric order: OrlReference has 0x40 (64) but stands between 0x39
    // (57) and 0x3A (58). Since the numbers are hexadecimal, 0x3A to 0x3F do exist and are taken
    // by IlReceivedPower up to Reference, so look through the whole list before choosing a number.
    // Free gaps are 0x41 to 0x45. The phase standard deviation is a pair of methods, 0x58 to read
    // and 0x59 to write, and not one property with a shared identifier.
    static const com::DispatchTable t{
        com::Get<&IResult::get_SourceWavelength>(u"SourceWavelength", 0x33),
        com::Put<&IResult::put_SourceWavelength>(u"SourceWavelength", 0x33),
        com::Get<&IResult::get_DisplayWavelength>(u"DisplayWavelength", 0x34),
        com::Put<&IResult::put_DisplayWavelength>(u"DisplayWavelength", 0x34),
        com::Get<&IResult::get_Direction>(u"Direction", 0x35),
        com::Put<&IResult::put_Direction>(u"Direction", 0x35),
        com::Get<&IResult::get_OrlEmittedPower>(u"OrlEmittedPower", 0x36),
        com::Get<&IResult::get_OrlReflectPower>(u"OrlReflectPower", 0x37),
        com::Get<&IResult::get_OrlParasiticPower>(u"OrlParasiticPower", 0x38),
        com::Get<&IResult::get_OrlOffset>(u"OrlOffset", 0x39),
        com::Get<&IResult::get_OrlReference>(u"OrlReference", 0x40),
        com::Get<&IResult::get_IlReceivedPower>(u"IlReceivedPower", 0x3A),
        com::Get<&IResult::get_IlEmitted>(u"IlEmitted", 0x3B),
        com::Get<&IResult::get_IlOffset>(u"IlOffset", 0x3C),
        com::Get<&IResult::get_DeltaGroupDelay>(u"DeltaGroupDelay", 0x3D),
        com::Get<&IResult::get_Power>(u"Power", 0x3E),
        com::Get<&IResult::get_Reference>(u"Reference", 0x3F),
        com::Get<&IResult::get_IsPowerResult>(u"IsPowerResult", 0x46),
        com::Get<&IResult::get_IsOrlResult>(u"IsOrlResult", 0x47),
        com::Get<&IResult::get_IsInsertionLossResult>(u"IsInsertionLossResult", 0x48),
        com::Get<&IResult::get_IsGroupDelayResult>(u"IsGroupDelayResult", 0x49),
        com::Method<&IResult::SetInsertionLossBisweepResult>(u"SetInsertionLossBisweepResult", 0x4A),
        com::Method<&IResult::SetPowerResult>(u"SetPowerResult", 0x4B),
        com::Method<&IResult::SetOrlResult>(u"SetOrlResult", 0x4C),
        com::Method<&IResult::SetGroupDelayResult>(u"SetGroupDelayResult", 0x4D),
        com::MethodRet<&IResult::CreateNewResult>(u"CreateNewResult", 0x4E),
        com::Method<&IResult::RemoveResult>(u"RemoveResult", 0x4F),
        com::Method<&IResult::SortResult>(u"SortResult", 0x50),
        com::Method<&IResult::SetInsertionLossResult>(u"SetInsertionLossResult", 0x51),
        com::Method<&IResult::SetOrlBisweepResult>(u"SetOrlBisweepResult", 0x52),
        com::Get<&IResult::get_InsertionLoss>(u"InsertionLoss", 0x53),
        com::Get<&IResult::get_Orl>(u"Orl", 0x54),
        com::Get<&IResult::get_OrlSensitivity>(u"OrlSensitivity", 0x55),
        com::Get<&IResult::get_IsValidCdResult>(u"IsValidCdResult", 0x56),
        com::Get<&IResult::get_IsValidLengthResult>(u"IsValidLengthResult", 0x57),
        com::MethodRet<&IResult::GetPhaseStandardDeviation>(u"GetPhaseStandardDeviation", 0x58),
        com::Method<&IResult::SetPhaseStandardDeviation>(u"SetPhaseStandardDeviation", 0x59),
        com::Get<&IResult::get_OrlMaxReached>(u"OrlMaxReached", 0x5A),
        com::Get<&IResult::get_MinPower>(u"MinPower", 0x5B),
        com::Get<&IResult::get_MaxPower>(u"MaxPower", 0x5C),
        com::Get<&IResult::get_PowerWattResolution>(u"PowerWattResolution", 0x5D),
        com::Get<&IResult::get_PowerdBmResolution>(u"PowerdBmResolution", 0x5E),
        com::Get<&IResult::get_LossdBResolution>(u"LossdBResolution", 0x5F),
    };
    // The highest identifier so far is 0x5F, while the derived IResult2 begins at 0x64. That
    // leaves 0x60 to 0x63 unused by both tables.
    return t;
}

// Covers a caller that holds the newer interface: it finds the members of IResult under their old
// numbers as well as the three references added here.
const com::DispatchTable& DispatchTableFor(IResult2*) {
    // The identifiers 0x64 to 0x66 are 100 to 102 in decimal. The three names are close to those
    // of base members but differ from them: Ref (0x66) is not Reference (0x3F), and OrlRef (0x65)
    // is not OrlReference (0x40). Lookup by name needs them distinct.
    static const com::DispatchTable t{
        DispatchTableFor(static_cast<IResult*>(nullptr)),
        {
            com::Get<&IResult2::get_IlRef>(u"IlRef", 0x64),
            com::Get<&IResult2::get_OrlRef>(u"OrlRef", 0x65),
            com::Get<&IResult2::get_Ref>(u"Ref", 0x66),
        }};
    return t;
}

// A collection like ICable, with the same three standard entries: _NewEnum for enumeration, Item
// as the default member and Count at 1. Unlike there, some of its own properties can be assigned:
// Title, Key and ThresholdPerLength.
const com::DispatchTable& DispatchTableFor(IThreshold*) {
    // Properties and methods do not form two clean ranges here. Title and Key have 2 and 3, the
    // methods run from 10 to 23, and the property ThresholdPerLength follows them at 24. The next
    // number, 25, belongs to IThreshold2, so a new member of this interface cannot simply take it.
    static const com::DispatchTable t{
        com::Get<&IThreshold::get__NewEnum>(u"_NewEnum", DISPID_NEWENUM),
        com::Get<&IThreshold::get_Item>(u"Item", DISPID_VALUE),
        com::Get<&IThreshold::get_Count>(u"Count", 1),
        com::Get<&IThreshold::get_Title>(u"Title", 2),
        com::Put<&IThreshold::put_Title>(u"Title", 2),
        com::Get<&IThreshold::get_Key>(u"Key", 3),
        com::Put<&IThreshold::put_Key>(u"Key", 3),
        com::Method<&IThreshold::Save>(u"Save", 10),
        com::Method<&IThreshold::Load>(u"Load", 11),
        com::Method<&IThreshold::Clear>(u"Clear", 12),
        com::Method<&IThreshold::Copy>(u"Copy", 13),
        com::MethodRet<&IThreshold::IsModified>(u"IsModified", 14),
        com::MethodRet<&IThreshold::Clone>(u"Clone", 15),
        com::MethodRet<&IThreshold::NewWavelengthThreshold>(u"NewWavelengthThreshold", 16),
        com::Method<&IThreshold::RemoveWavelengthThreshold>(u"RemoveWavelengthThreshold", 17),
        com::Method<&IThreshold::AddWavelengthThreshold>(u"AddWavelengthThreshold", 18),
        com::Method<&IThreshold::SortByWavelength>(u"SortByWavelength", 19),
        com::MethodRet<&IThreshold::ValidateOrl>(u"ValidateOrl", 20),
        com::MethodRet<&IThreshold::ValidateInsertionLoss>(u"ValidateInsertionLoss", 21),
        com::MethodRet<&IThreshold::ValidatePower>(u"ValidatePower", 22),
        com::MethodRet<&IThreshold::ValidateInsertionLossPerLength>(u"ValidateInsertionLossPerLength", 23),
        com::Get<&IThreshold::get_ThresholdPerLength>(u"ThresholdPerLength", 24),
        com::Put<&IThreshold::put_ThresholdPerLength>(u"ThresholdPerLength", 24),
    };
    return t;
}

// Adds a single method to the base table. It continues the numbering at 25, directly after
// ThresholdPerLength at 24, and leaves the identifiers of the base untouched for existing callers.
const com::DispatchTable& DispatchTableFor(IThreshold2*) {
    static const com::DispatchTable t{
        DispatchTableFor(static_cast<IThreshold*>(nullptr)),
        {
            com::MethodRet<&IThreshold2::ValidateReferencedPower>(u"ValidateReferencedPower", 25),
        }};
    return t;
}

// The six common methods use 20 to 25 as in ICableInformation, but in another order: 22 is Clone
// here and Clear there, and 24 is Clear here and IsModified there. A caller that mixed up the two
// sets of numbers could empty an object when it meant to ask for its state.
const com::DispatchTable& DispatchTableFor(IThresholdValues*) {
    // Properties use 1 to 4. The derived interface takes 5, so that number is not free for a new
    // property here.
    static const com::DispatchTable t{
        com::Get<&IThresholdValues::get_Power>(u"Power", 1),
        com::Put<&IThresholdValues::put_Power>(u"Power", 1),
        com::Get<&IThresholdValues::get_Orl>(u"Orl", 2),
        com::Put<&IThresholdValues::put_Orl>(u"Orl", 2),
        com::Get<&IThresholdValues::get_InsertionLoss>(u"InsertionLoss", 3),
        com::Put<&IThresholdValues::put_InsertionLoss>(u"InsertionLoss", 3),
        com::Get<&IThresholdValues::get_Wavelength>(u"Wavelength", 4),
        com::Put<&IThresholdValues::put_Wavelength>(u"Wavelength", 4),
        com::Method<&IThresholdValues::Save>(u"Save", 20),
        com::Method<&IThresholdValues::Load>(u"Load", 21),
        com::MethodRet<&IThresholdValues::Clone>(u"Clone", 22),
        com::Method<&IThresholdValues::Copy>(u"Copy", 23),
        com::Method<&IThresholdValues::Clear>(u"Clear", 24),
        com::MethodRet<&IThresholdValues::IsModified>(u"IsModified", 25),
    };
    return t;
}

// The new property fits into the gap of the base numbering, at 5 between Wavelength (4) and Save
// (20), so identifiers in the combined table do not rise from entry to entry.
const com::DispatchTable& DispatchTableFor(IThresholdValues2*) {
    // Get and Put share identifier 5, as with any writable property, and both must stay clear of
    // the numbers in the base table.
    static const com::DispatchTable t{
        DispatchTableFor(static_cast<IThresholdValues*>(nullptr)),
        {
            com::Get<&IThresholdValues2::get_ReferencedPower>(u"ReferencedPower", 5),
            com::Put<&IThresholdValues2::put_ReferencedPower>(u"ReferencedPower", 5),
        }};
    return t;
}

// The order and numbers of the common methods, 20 to 25, match IThresholdValues exactly.
const com::DispatchTable& DispatchTableFor(IAutoDigit*) {
    // The five Get entries are properties with arguments: NumberOfRanges takes a unit,
    // NumberOfDigits and Threshold a unit and a row index, and the remaining two a unit and a
    // value. There is no Put for a single row; a table is exchanged whole through identifiers 6
    // and 7, as two parallel arrays of digits and starting values.
    static const com::DispatchTable t{
        com::Get<&IAutoDigit::get_NumberOfRanges>(u"NumberOfRanges", 1),
        com::Get<&IAutoDigit::get_NumberOfDigits>(u"NumberOfDigits", 2),
        com::Get<&IAutoDigit::get_Threshold>(u"Threshold", 3),
        com::Get<&IAutoDigit::get_FormatValue>(u"FormatValue", 4),
        com::Get<&IAutoDigit::get_NumberOfDigitsForValue>(u"NumberOfDigitsForValue", 5),
        com::Method<&IAutoDigit::SetAutoDigitTable>(u"SetAutoDigitTable", 6),
        com::Method<&IAutoDigit::GetAutoDigitTable>(u"GetAutoDigitTable", 7),
        com::Method<&IAutoDigit::Save>(u"Save", 20),
        com::Method<&IAutoDigit::Load>(u"Load", 21),
        com::MethodRet<&IAutoDigit::Clone>(u"Clone", 22),
        com::Method<&IAutoDigit::Copy>(u"Copy", 23),
        com::Method<&IAutoDigit::Clear>(u"Clear", 24),
        com::MethodRet<&IAutoDigit::IsModified>(u"IsModified", 25),
    };
    return t;
}

// Consists of methods only: it has no properties, no enumeration and no default member.
const com::DispatchTable& DispatchTableFor(ITesselBypass*) {
    // Both entries use Method, so neither is registered as giving a return value.
    static const com::DispatchTable t{
        com::Method<&ITesselBypass::ReadData>(u"ReadData", 1),
        com::Method<&ITesselBypass::WriteData>(u"WriteData", 2),
    };
    return t;
}
