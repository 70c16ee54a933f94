// The engineering faces on a scripted module over RS-232: for each call, the bytes that reach the
// module (and the register writes and pauses, in their order), the module's scripted reply, the
// outputs and the result. Expected floats are Python's struct.pack('<f', x); weekdays are
// Python's datetime.isoweekday() % 7; OLE dates are days since 1899-12-30.
#include <gtest/gtest.h>

#include "engineering_support.h"

using namespace pdtest;

namespace {

// No scripted reply in these rows decodes to -7, so an output that still holds it after a call was
// not written. A new row must keep that true, or a getter that writes nothing could pass its
// check.
constexpr INT kUntouched = -7;
// -7.5 is exact in binary, so the checks can compare it with EXPECT_EQ and need no tolerance.
constexpr double kUntouchedReal = -7.5;

// Where the calls put their outputs; what a call does not write keeps the marks above.
struct Outputs {
    // Rows pick slots by index, with the first output in slot 0. A call may also park an
    // intermediate value here, such as a second flag or the selected sensor type, for the check to
    // see, because the call itself can return only one HRESULT.
    INT n[6] = {kUntouched, kUntouched, kUntouched, kUntouched, kUntouched, kUntouched};
    double d[6] = {kUntouchedReal, kUntouchedReal, kUntouchedReal, kUntouchedReal, kUntouchedReal, kUntouchedReal};
    // 7 is neither VARIANT_TRUE (-1) nor VARIANT_FALSE (0), so a getter that fails without writing
    // can be told from one that wrote false.
    VARIANT_BOOL flag = 7;
    com::Bstr text;
    // The getters that return arrays fill these slots, and the caller then owns the arrays. They
    // start as null so that the destructor can tell filled slots from unused ones.
    SAFEARRAY* arrays[2] = {nullptr, nullptr};
    // Runs at the end of each row. RunGolden declares the outputs after the connection, so the
    // arrays are destroyed while the connection and the surrounding Mta object still exist.
    ~Outputs() {
        for (SAFEARRAY* a : arrays)
            if (a) SafeArrayDestroy(a);
    }
};

// One row of a table, built as an aggregate: the order of the fields is the order in which the
// rows list their values. The last two have defaults, so a row that expects S_OK and has no
// outputs can end after its log.
struct Golden {
    const char* name;
    // A code is the leading part of a command, not the whole of it: "FF 85" answers the message
    // "FF 85 02 00 02". A row that leaves out the answer to a read makes that read time out, which
    // is how the failure rows get LINK_E_TIMEOUT.
    std::vector<std::pair<std::string, std::string>> answers;   // command code -> reply (hex)
    // Only the returned HRESULT is compared with hr. When a row makes several calls, the results
    // of the earlier ones are dropped, and only the log or the outputs show whether they worked.
    std::function<HRESULT(Faces&, Outputs&)> call;
    // Compared as a whole and in order, so an extra message, a missing pause or two swapped writes
    // fail the row. An empty list states that the call must not reach the module at all.
    std::vector<std::string> log;                                // messages, registers, pauses
    HRESULT hr = S_OK;
    std::function<void(Outputs&)> check = {};
};

// Runs each row on a connection and outputs of its own, so a sensor selected or a reply scripted
// in one row can't affect the next. The comparisons are EXPECTs, so a row that fails does not keep
// the later ones from running.
void RunGolden(const std::vector<Golden>& rows) {
    // Declared outside the loop so that it is destroyed last, after the connection and the outputs
    // of the final row.
    Mta mta;
    for (const Golden& row : rows) {
        // Adds the row's name to each failure message. Without it a failure would point only at
        // the shared lines below, which are the same for all rows.
        SCOPED_TRACE(row.name);
        // Built anew for each row because the expected logs list only the row's own traffic. A
        // shared connection would carry over earlier messages and the last selected sensor.
        Connected connected(Mode::Rs232);
        // The reply is converted once and moved into the handler by an init-capture, since the
        // handler is called after this loop's references have gone. The same bytes answer each
        // repeat of the command, which the row that reads the state byte twice relies on.
        for (const auto& [code, reply] : row.answers)
            connected.module->On(Hexes(code), [bytes = Hexes(reply)](const Bytes&) { return Reply{bytes}; });
        Outputs out;
        // The call has to come before the log is read. A wrong result does not end the row, so the
        // log and the check still show what else went wrong.
        EXPECT_EQ(row.call(connected.faces, out), row.hr);
        EXPECT_EQ(connected.module->Log(), row.log);
        // Rows without outputs leave the function empty, and calling an empty std::function would
        // throw.
        if (row.check) row.check(out);
    }
}

// The eight words of 2004-05-11 (a Tuesday) and 2005-05-11 (a Wednesday), and their DATEs.
const std::string kWords20040511 = "D4 07 05 00 02 00 0B 00 00 00 00 00 00 00 00 00";
// Little-endian words in the order year, month, weekday, day, hour, minute, second, millisecond.
// D5 07 is 0x07D5 = 2005, 05 is May, 03 is Wednesday and 0B is the 11th. The weekday stands before
// the day, so swapping the two would give 3 May.
const std::string kWords20050511 = "D5 07 05 00 03 00 0B 00 00 00 00 00 00 00 00 00";
// The two are 365 days apart, 38483 - 38118, because the leap day of 2004 falls before 11 May.
// Midnight makes both whole numbers, which a double holds exactly.
constexpr DATE k20040511 = 38118.0, k20050511 = 38483.0;

// Each byte brings its own leading space, so the result can be appended straight to a mask: "02
// 00" + Zeros(2) is "02 00 00 00". A date takes 16 bytes, hence 16 for one date and 32 for a pair.
std::string Zeros(int count) {
    std::string text;
    for (int i = 0; i < count; ++i) text += " 00";
    return text;
}

// After the code comes a sensor mask as a little-endian word, and replies repeat it before their
// data. Rows that select no sensor get 02 00, mask 0002. Integers are cut to the width of their
// field: 70000 is 0x11170, so the count travels as 70 11, and the scale 0x106 as 06. Reals travel
// as four-byte singles, so 0.1 reads back as 0.10000000149011612.
TEST(EngineeringFrames, ElectricalCalibrationOfTheSelectedSensor) {
    RunGolden({
        {"AfterSelectingTheMultimodeDetectorTheUnitGoesToMask0040", {},
         [](Faces& f, Outputs&) {
             // Selecting a sensor sends nothing; it only changes the mask of later calls. The log
             // therefore holds a single message, with 40 00 in the place of 02 00.
             f.engineering->SelectSensor(SensorDetector, MultiMode);
             return f.engineering->put_WrUnit(1);
         },
         {"FF 80 40 00 01"}},
        {"TheSingleModeMonitorIsMask0010AndItsEntryIsRead", {{"FF 81", "10 00 05"}},
         [](Faces& f, Outputs& o) {
             // The reply 10 00 05 is the mask 0010 followed by the value 5. A getter that did not
             // skip the mask would return 16.
             f.engineering->SelectSensor(SensorMonitor, SingleMode);
             return f.engineering->get_ReUnit(&o.n[0]);
         },
         {"FF 81 10 00"}, S_OK, [](Outputs& o) { EXPECT_EQ(o.n[0], 5); }},
        {"AnUnknownSensorTypeIsKeptAndAddressesThePowerMeter", {},
         [](Faces& f, Outputs& o) {
             // The cast makes a type outside the ones the other rows use. It is not refused:
             // SelectedSensor gives the 7 back, while the message falls back to mask 0002, the one
             // used when nothing is selected.
             f.engineering->SelectSensor(static_cast<ESensorType>(7), SingleMode);
             // Starts as zero, so if SelectedSensor wrote nothing the check would see 0 instead of
             // 7.
             ESensorType type{};
             EFiberMode mode{};
             f.engineering->SelectedSensor(&type, &mode);
             o.n[0] = type;
             return f.engineering->put_WrElecScale(3);
         },
         {"FF 82 02 00 03"}, S_OK, [](Outputs& o) { EXPECT_EQ(o.n[0], 7); }},
        {"AConstantTravelsAsTheNearestSingle", {},
         [](Faces& f, Outputs&) { return f.engineering->WrElecConstant(2, 0.1); }, {"FF 84 02 00 02 CD CC CC 3D"}},
        {"AConstantReadsBackAsItsSingle", {{"FF 85", "02 00 CD CC CC 3D"}},
         [](Faces& f, Outputs& o) { return f.engineering->get_ReElecConstant(2, &o.d[0]); }, {"FF 85 02 00 02"}, S_OK,
         [](Outputs& o) { EXPECT_EQ(o.d[0], 0.10000000149011612); }},
        {"CalibrationDatesAreSixteenWordsProductFirst", {},
         [](Faces& f, Outputs&) { return f.engineering->WrDateElecCalib(40252.4375, 40617.0); },   // 2010-03-15 10:30, 2011-03-15
         {"FF 88 02 00 DA 07 03 00 01 00 0F 00 0A 00 1E 00 00 00 00 00 DB 07 03 00 02 00 0F 00 00 00 00 00 00 00 00 00"}},
        {"CalibrationDatesReadBack", {{"FF 89", "02 00 " + kWords20040511 + " " + kWords20050511}},
         [](Faces& f, Outputs& o) { return f.engineering->ReDateElecCalib(&o.d[0], &o.d[1]); }, {"FF 89 02 00"}, S_OK,
         [](Outputs& o) {
             // The first eight words of the reply go to the first output and the last eight to the
             // second. The two dates differ, so swapped outputs would fail.
             EXPECT_EQ(o.d[0], k20040511);
             EXPECT_EQ(o.d[1], k20050511);
         }},
        {"AnUnsetDateReadsAsNoDate", {{"FF 89", "02 00" + Zeros(32)}},
         [](Faces& f, Outputs& o) { return f.engineering->ReDateElecCalib(&o.d[0], &o.d[1]); }, {"FF 89 02 00"}, S_OK,
         [](Outputs& o) {
             // Year 0 and month 0 form no calendar date, yet the call succeeds and returns 0.0.
             // Callers have to treat 0.0 as unset, although as an OLE date it stands for
             // 1899-12-30.
             EXPECT_EQ(o.d[0], 0.0);
             EXPECT_EQ(o.d[1], 0.0);
         }},
        {"TheAverageCountIsItsLow16Bits", {},
         [](Faces& f, Outputs&) { return f.engineering->put_WrNumbAvgFPGA(70000); }, {"FF 8C 02 00 70 11"}},
        {"TheAverageCountIsNeverNegative", {{"FF 8D", "02 00 FF FF"}},
         [](Faces& f, Outputs& o) { return f.engineering->get_ReNbAvgFPGA(&o.n[0]); }, {"FF 8D 02 00"}, S_OK,
         [](Outputs& o) { EXPECT_EQ(o.n[0], 65535); }},
        {"BoundsOfAScale", {}, [](Faces& f, Outputs&) { return f.engineering->WrBoundScale(1, 100, 900); },
         {"FF 8E 02 00 01 64 00 84 03"}},
        {"BoundsReadBackMinimumFirst", {{"FF 8F", "02 00 64 00 84 03"}},
         [](Faces& f, Outputs& o) { return f.engineering->ReBoundScale(1, &o.n[0], &o.n[1]); }, {"FF 8F 02 00 01"}, S_OK,
         [](Outputs& o) {
             // 64 00 is 100 and 84 03 is 0x0384 = 900. These replies carry the mask but not the
             // scale number that was sent, so the bounds start at the third byte.
             EXPECT_EQ(o.n[0], 100);
             EXPECT_EQ(o.n[1], 900);
         }},
        {"AnOffsetIsFourBytesAsItIs", {}, [](Faces& f, Outputs&) { return f.engineering->WrElecOffsetE(1, -1); },
         {"FF 8A 02 00 01 FF FF FF FF"}},
        {"AnOffsetReadsBackAsItIs", {{"FF 8B", "02 00 FE FF FF FF"}},
         [](Faces& f, Outputs& o) { return f.engineering->get_ReElecOffsetE(1, &o.n[0]); }, {"FF 8B 02 00 01"}, S_OK,
         [](Outputs& o) { EXPECT_EQ(o.n[0], -2); }},
        {"AScaleIsItsLowByte", {}, [](Faces& f, Outputs&) { return f.engineering->WrHyste(0x106, 65541); },
         {"FF 90 02 00 06 05 00"}},
        {"K2K", {}, [](Faces& f, Outputs&) { return f.engineering->WrK2K(0, 1.5); }, {"FF 92 02 00 00 00 00 C0 3F"}},
        {"TheOffsetNullingPausesTwoSeconds", {}, [](Faces& f, Outputs&) { return f.engineering->DoCalibrationOffsetNulling(); },
         {"FF 94 02 00", "pause 2000"}},
        {"OffsetLimit", {}, [](Faces& f, Outputs&) { return f.engineering->WrElecOffsetL(2, 0x01020304); },
         {"FF 95 02 00 02 04 03 02 01"}},
        {"TwoScales", {}, [](Faces& f, Outputs&) { return f.engineering->WrElecCfg2Scales(1, 2); },
         {"FF 97 02 00 01 02"}},
        {"TwoScalesReadWithFF99", {{"FF 99", "02 00 00 00 C0 3F 00 00 00 3F"}},
         [](Faces& f, Outputs& o) { return f.engineering->Re2Scales(&o.d[0], &o.d[1]); }, {"FF 99 02 00"}, S_OK,
         [](Outputs& o) {
             // 00 00 C0 3F is the single 1.5 and 00 00 00 3F is 0.5. Both are exact as singles, so
             // the doubles compare equal without rounding.
             EXPECT_EQ(o.d[0], 1.5);
             EXPECT_EQ(o.d[1], 0.5);
         }},
        {"AVariantBoolOfOneIsTrueAndTravelsAsOne", {},
         [](Faces& f, Outputs&) { return f.engineering->put_TemperatureOffsetCompensationEnabled(1); },
         {"FF 9A 02 00 01"}},
        {"AFlagByteOtherThanOneIsTrue", {{"FF 9B", "02 00 02"}},
         [](Faces& f, Outputs& o) { return f.engineering->get_TemperatureOffsetCompensationEnabled(&o.flag); },
         {"FF 9B 02 00"}, S_OK, [](Outputs& o) { EXPECT_EQ(o.flag, VARIANT_TRUE); }},
        {"ThermalConstant", {}, [](Faces& f, Outputs&) { return f.engineering->put_ThermalConstant(3, 0.5); },
         {"FF 9C 02 00 03 00 00 00 3F"}},
        {"CompensationTemperature", {}, [](Faces& f, Outputs&) { return f.engineering->put_TemperatureOffsetCompensation(25.0); },
         {"FF 9E 02 00 00 00 C8 41"}},
        {"CompensationDate", {},
         [](Faces& f, Outputs&) { return f.engineering->put_TemperatureOffsetCompensationDate(k20040511); },
         {"FF A0 02 00 " + kWords20040511}},
        {"CompensationDateReadBack", {{"FF A1", "02 00 " + kWords20050511}},
         [](Faces& f, Outputs& o) { return f.engineering->get_TemperatureOffsetCompensationDate(&o.d[0]); },
         {"FF A1 02 00"}, S_OK, [](Outputs& o) { EXPECT_EQ(o.d[0], k20050511); }},
        {"AShortReplyIsAModuleErrorAndWritesNothing", {{"FF 85", "02 00 CD CC"}},
         [](Faces& f, Outputs& o) { return f.engineering->get_ReElecConstant(2, &o.d[0]); }, {"FF 85 02 00 02"},
         probedrive::E_MODULE_ERROR, [](Outputs& o) { EXPECT_EQ(o.d[0], kUntouchedReal); }},
        {"ASilentModuleIsItsTimeOut", {}, [](Faces& f, Outputs& o) { return f.engineering->get_ReUnit(&o.n[0]); },
         {"FF 81 02 00"}, LINK_E_TIMEOUT, [](Outputs& o) { EXPECT_EQ(o.n[0], kUntouched); }},
    });
}

// The state byte is read, one flag changed, and written back whole; clearing a flag keeps bits
// 0 to 3 only.
TEST(EngineeringFrames, CalibrationStateFlags) {
    // Bit 0 is the offset and gain flag, bit 1 the temperature flag. Setting is a plain OR: F3 |
    // 02 stays F3, high bits included. Clearing also drops bits 4 to 7: F3 with bit 0 cleared
    // becomes 02, not F2, and 07 with bit 1 cleared becomes 05. The write depends on the read, so
    // a read that times out ends the call before FF 86 is sent.
    RunGolden({
        {"ClearingOffsetAndGainOnF3Writes02", {{"FF 87", "02 00 F3"}},
         [](Faces& f, Outputs&) { return f.engineering->put_OffsetAndGainCalibrationState(VARIANT_FALSE); },
         {"FF 87 02 00", "FF 86 02 00 02"}},
        {"SettingTemperatureOnF3WritesF3", {{"FF 87", "02 00 F3"}},
         [](Faces& f, Outputs&) { return f.engineering->put_TemperatureOffsetCompensationState(VARIANT_TRUE); },
         {"FF 87 02 00", "FF 86 02 00 F3"}},
        {"SettingOffsetAndGainOn02Writes03", {{"FF 87", "02 00 02"}},
         [](Faces& f, Outputs&) { return f.engineering->put_OffsetAndGainCalibrationState(1); },
         {"FF 87 02 00", "FF 86 02 00 03"}},
        {"ClearingTemperatureOn07Writes05", {{"FF 87", "02 00 07"}},
         [](Faces& f, Outputs&) { return f.engineering->put_TemperatureOffsetCompensationState(VARIANT_FALSE); },
         {"FF 87 02 00", "FF 86 02 00 05"}},
        {"TheSelectedSensorsByteIsTheOneRead", {{"FF 87", "08 00 01"}},
         [](Faces& f, Outputs& o) {
             // Moves the calls to mask 0008, so both reads must carry 08 00 and not the default 02
             // 00.
             f.engineering->SelectSensor(SensorDetector, SingleMode);
             const HRESULT hr = f.engineering->get_OffsetAndGainCalibrationState(&o.flag);
             // 7 is no VARIANT_BOOL that a getter produces, so the check also catches a second
             // getter that fails and leaves its output alone.
             VARIANT_BOOL temperature = 7;
             // Asks the module again and does not reuse the byte from the call before, which is
             // why the log has FF 87 08 00 twice. The result is dropped; the check on n[0] stands
             // in for it.
             f.engineering->get_TemperatureOffsetCompensationState(&temperature);
             o.n[0] = temperature;
             return hr;
         },
         {"FF 87 08 00", "FF 87 08 00"}, S_OK,
         [](Outputs& o) {
             // The state byte 01 has bit 0 set and bit 1 clear, so one reply must give true for
             // one flag and false for the other. Getters that tested the whole byte for non-zero
             // would both say true.
             EXPECT_EQ(o.flag, VARIANT_TRUE);
             EXPECT_EQ(o.n[0], VARIANT_FALSE);
         }},
        {"AFailedReadIsTheResultAndNothingIsWritten", {},
         [](Faces& f, Outputs&) { return f.engineering->put_OffsetAndGainCalibrationState(VARIANT_TRUE); },
         {"FF 87 02 00"}, LINK_E_TIMEOUT},
        {"AFailedReadLeavesTheGettersOutputAlone", {},
         [](Faces& f, Outputs& o) { return f.engineering->get_TemperatureOffsetCompensationState(&o.flag); },
         {"FF 87 02 00"}, LINK_E_TIMEOUT, [](Outputs& o) { EXPECT_EQ(o.flag, 7); }},
    });
}

// Nine pairs of (digits, start of range) for dBm, six for W; the digits travel as their low byte.
const std::string kNinePairs =
    " 01 00 00 00 3F 02 00 00 00 3F 03 00 00 00 3F 04 00 00 00 3F 05 00 00 00 3F 06 00 00 00 3F 07 00 00 00 3F"
    " 08 00 00 00 3F 2C 00 00 00 3F";

// Mixes calls that carry the sensor mask with module-wide ones that don't, such as the FB, FF FE
// and FF FF codes. A failed get_ReOpticalCalibWave still writes 0 to its output, whereas a failed
// get_ReUnit leaves it untouched. FormatEepromDrive writes register 20=01 before its message and
// then pauses 8000; reloading the structure touches no register.
TEST(EngineeringFrames, OpticalCalibrationEepromAndModuleIo) {
    RunGolden({
        {"TheEepromIsReloadedWithoutTheLock", {}, [](Faces& f, Outputs&) { return f.engineering->ReEepromStruct(); },
         {"FF A4 02 00"}},
        {"OpticalCalibrationState", {}, [](Faces& f, Outputs&) { return f.engineering->put_WrOpticalCalibBool(VARIANT_TRUE); },
         {"FF A7 02 00 01"}},
        {"OpticalCalibrationDates", {},
         [](Faces& f, Outputs&) { return f.engineering->WrOpticalCalibDate(k20040511, k20050511); },
         {"FF A9 02 00 " + kWords20040511 + " " + kWords20050511}},
        {"DetectorTypeIsItsLowByte", {}, [](Faces& f, Outputs&) { return f.engineering->put_WrOpticalCalibDType(300); },
         {"FF AB 02 00 2C"}},
        {"MinimumPower", {}, [](Faces& f, Outputs&) { return f.engineering->put_WrOpticalCalibMin(2e-11); },
         {"FF AD 02 00 FF EB AF 2D"}},
        {"ExactWavelengthCount", {{"FF B4", "02 00 07"}},
         [](Faces& f, Outputs& o) { return f.engineering->get_ReOpticalCalibWave(&o.n[0]); }, {"FF B4 02 00"}, S_OK,
         [](Outputs& o) { EXPECT_EQ(o.n[0], 7); }},
        {"AFailedExactWavelengthCountStillReadsZero", {},
         [](Faces& f, Outputs& o) { return f.engineering->get_ReOpticalCalibWave(&o.n[0]); }, {"FF B4 02 00"},
         LINK_E_TIMEOUT, [](Outputs& o) { EXPECT_EQ(o.n[0], 0); }},
        {"ExactCalibration", {}, [](Faces& f, Outputs&) { return f.engineering->WrOpticalCalibExact(3, 12.5, 0.5); },
         {"FF B5 02 00 03 00 00 48 41 00 00 00 3F"}},
        {"ExactCalibrationReadBack", {{"FF B6", "02 00 00 00 48 41 00 00 00 3F"}},
         [](Faces& f, Outputs& o) { return f.engineering->ReOpticalCalibExact(3, &o.d[0], &o.d[1]); },
         {"FF B6 02 00 03"}, S_OK,
         [](Outputs& o) {
             // 00 00 48 41 is the single 12.5. The index 3 is sent but not repeated in the reply,
             // so the first real follows the mask directly.
             EXPECT_EQ(o.d[0], 12.5);
             EXPECT_EQ(o.d[1], 0.5);
         }},
        {"FixedIntervalCount", {{"FF B8", "02 00 C8"}},
         [](Faces& f, Outputs& o) { return f.engineering->get_ReOpticalCalibFixe(&o.n[0]); }, {"FF B8 02 00"}, S_OK,
         [](Outputs& o) { EXPECT_EQ(o.n[0], 200); }},
        {"FixedIntervalLimits", {}, [](Faces& f, Outputs&) { return f.engineering->WrOpticalCalibLimit(1000, 20000000); },
         {"FF B9 02 00 00 00 7A 44 80 96 98 4B"}},
        {"FixedIntervalConstant", {}, [](Faces& f, Outputs&) { return f.engineering->WrOpticalCalibConst(200, 0.5); },
         {"FF BD 02 00 C8 00 00 00 3F"}},
        {"PowerOption", {}, [](Faces& f, Outputs&) { return f.engineering->put_WrPowerOption(3); }, {"FF C2 02 00 03"}},
        {"NoiseRatioIsAWord", {}, [](Faces& f, Outputs&) { return f.engineering->put_NoiseRatio3Sigma(2, 70000); },
         {"FF C4 02 00 02 70 11"}},
        {"NoiseRatioReadBack", {{"FF C5", "02 00 FF FF"}},
         [](Faces& f, Outputs& o) { return f.engineering->get_NoiseRatio3Sigma(2, &o.n[0]); }, {"FF C5 02 00 02"}, S_OK,
         [](Outputs& o) { EXPECT_EQ(o.n[0], 65535); }},
        {"LoopBackCorrectionIsWrittenWithFFA6AndReadWithFFBF", {{"FF BF", "02 00 00 00 00 3F"}},
         [](Faces& f, Outputs& o) {
             // The value is written under one code and read under another, so the read proves
             // nothing about the write. The log checks the write, and the scripted reply checks
             // the read.
             f.engineering->put_OpticalCalibExactCorr(1, 0.5);
             return f.engineering->get_OpticalCalibExactCorr(1, &o.d[0]);
         },
         {"FF A6 02 00 01 00 00 00 3F", "FF BF 02 00 01"}, S_OK, [](Outputs& o) { EXPECT_EQ(o.d[0], 0.5); }},
        {"NineDbmPairsAre49Bytes", {},
         [](Faces& f, Outputs&) {
             // 300 is 0x12C and travels as its low byte 2C, the last digit entry of kNinePairs.
             // The message is 2 code bytes, 2 mask bytes and 9 pairs of 1 + 4 bytes, 49 in all.
             auto digits = ArrayOf<LONG>(VT_I4, {1, 2, 3, 4, 5, 6, 7, 8, 300});
             auto starts = ArrayOf<double>(VT_R8, std::vector<double>(9, 0.5));
             // SetAutoDigitTable takes the address of an array pointer, and the value returned by
             // Get() has no address to take, so it is first put in a local variable.
             SAFEARRAY* d = digits.Get();
             SAFEARRAY* s = starts.Get();
             return f.engineering->SetAutoDigitTable(0, &d, &s);
         },
         {"FF C0 02 00" + kNinePairs}},
        {"SevenWattEntriesSendTheFirstSix", {},
         [](Faces& f, Outputs&) {
             // This array holds VT_INT and starts at index 1, while the starts below use the
             // default lower bound. The entries must be paired by position: pairing them by equal
             // index would shift the digits against the starts.
             auto digits = ArrayOf<INT>(VT_INT, {1, 2, 3, 4, 5, 6, 7}, 1);
             // Only the seventh start is 1.5. If it were sent, 00 00 C0 3F would show up in a
             // message that otherwise holds 0.5 throughout.
             auto starts = ArrayOf<double>(VT_R8, {0.5, 0.5, 0.5, 0.5, 0.5, 0.5, 1.5});
             SAFEARRAY* d = digits.Get();
             SAFEARRAY* s = starts.Get();
             // Unit 2 selects the watt table, code FF C1, which has room for six pairs. Surplus
             // entries are left out without an error, so the caller gets S_OK even though the
             // seventh was not stored.
             return f.engineering->SetAutoDigitTable(2, &d, &s);
         },
         {"FF C1 02 00 01 00 00 00 3F 02 00 00 00 3F 03 00 00 00 3F 04 00 00 00 3F 05 00 00 00 3F 06 00 00 00 3F"}},
        {"TheDbmTableReadsNineEntriesFromZero", {{"97", "02 00" + kNinePairs}},
         [](Faces& f, Outputs& o) { return f.engineering->GetAutoDigitTable(0, &o.arrays[0], &o.arrays[1]); },
         {"97 02 00"}, S_OK,
         [](Outputs& o) {
             // VT_EMPTY is neither of the expected types, so a failing SafeArrayGetVartype can't
             // pass the first comparison. In the second one a failure would leave VT_I4, which is
             // not VT_R8 either.
             VARTYPE vt = VT_EMPTY;
             SafeArrayGetVartype(o.arrays[0], &vt);
             EXPECT_EQ(vt, VT_I4);
             SafeArrayGetVartype(o.arrays[1], &vt);
             EXPECT_EQ(vt, VT_R8);
             // ElementsOf returns the lower bound together with the elements. The bound is checked
             // on its own because a caller that indexes from 0 depends on it.
             const auto [lb, digits] = ElementsOf<LONG>(o.arrays[0]);
             EXPECT_EQ(lb, 0);
             // The last digit is 44, from the byte 2C. The 300 of the writing row went out as that
             // same byte, so a digit above 255 does not survive the round trip.
             EXPECT_EQ(digits, (std::vector<LONG>{1, 2, 3, 4, 5, 6, 7, 8, 44}));
             EXPECT_EQ(ElementsOf<double>(o.arrays[1]).second, std::vector<double>(9, 0.5));
         }},
        {"IProbedrivesTableOfAnyOtherUnitIsTheWattTable",
         {{"98", "02 00 01 00 00 00 3F 02 00 00 00 3F 03 00 00 00 3F 04 00 00 00 3F 05 00 00 00 3F 06 00 00 00 3F"}},
         [](Faces& f, Outputs& o) { return f.main->GetAutoDigitTable(-3, &o.arrays[0], &o.arrays[1]); }, {"98 02 00"},
         S_OK,
         [](Outputs& o) {
             // Unit -3 still asks with code 98 and yields six entries: the choice is between the
             // dBm table for unit 0 and the watt table for the other units tried here.
             EXPECT_EQ(ElementsOf<LONG>(o.arrays[0]).second, (std::vector<LONG>{1, 2, 3, 4, 5, 6}));
             EXPECT_EQ(ElementsOf<double>(o.arrays[1]).second.size(), 6u);
         }},
        {"FormatWithANullNameSendsAnEmptyText", {},
         [](Faces& f, Outputs&) { return f.engineering->FormatEepromDrive(com::Bstr(u"A").Get(), nullptr); },
         {"register 20=01", "FF 31 41 00 00 01", "pause 8000"}},
        {"EepromLockTrueAndOneWriteOneFalseWritesZero", {},
         [](Faces& f, Outputs&) {
             // Locking is a register write and sends the module no message. The state is not
             // remembered: the second call writes 01 again although the register already holds it.
             f.engineering->EepromLock(VARIANT_TRUE);
             // A VARIANT_BOOL of 1 is not VARIANT_TRUE (-1), but some clients pass it. Comparing
             // with VARIANT_TRUE would take it for false and write 00 here.
             f.engineering->EepromLock(1);
             return f.engineering->EepromLock(VARIANT_FALSE);
         },
         {"register 20=01", "register 20=01", "register 20=00"}},
        {"InternalTemperature", {{"FB 6C", "00 00 C8 41"}},
         [](Faces& f, Outputs& o) { return f.engineering->get_InternalTemperature(&o.d[0]); }, {"FB 6C"}, S_OK,
         [](Outputs& o) { EXPECT_EQ(o.d[0], 25.0); }},
        {"I2CStateTwoIsOne", {},
         [](Faces& f, Outputs&) {
             // The text goes out with its closing zero, 41 42 00, and the state follows as one
             // byte. 2 counts as true and is normalised to 01, not sent as 02.
             f.engineering->CommunicateI2CChanel(com::Bstr(u"AB").Get(), 2);
             return f.engineering->CommunicateI2CChanel(com::Bstr(u"AB").Get(), 0);
         },
         {"FF FE 16 41 42 00 01", "FF FE 16 41 42 00 00"}},
        {"I2CWriteSendsTheTextThenTheCountedBytes", {},
         [](Faces& f, Outputs&) {
             // After the text and its zero comes the number of bytes as a little-endian word, 02
             // 00, and then the bytes themselves.
             auto bytes = ArrayOf<std::uint8_t>(VT_UI1, {0x01, 0x02});
             SAFEARRAY* b = bytes.Get();
             return f.engineering->CommunicateI2CChannelWrite(com::Bstr(u"ABC").Get(), &b);
         },
         {"FF FE 18 41 42 43 00 02 00 01 02"}},
        {"I2CWriteFromLowerToUpperBound", {},
         [](Faces& f, Outputs&) {
             // The array runs from index 1 to 3. The count is upper bound - lower bound + 1 = 3;
             // taking the upper bound alone, or starting at index 0, would give a wrong count or
             // miss an element.
             auto bytes = ArrayOf<std::uint8_t>(VT_UI1, {0x10, 0x20, 0x30}, 1);
             SAFEARRAY* b = bytes.Get();
             return f.engineering->CommunicateI2CChannelWrite(com::Bstr(u"ABC").Get(), &b);
         },
         {"FF FE 18 41 42 43 00 03 00 10 20 30"}},
        {"I2CWriteOfNoBytesSendsTheCountZero", {},
         [](Faces& f, Outputs&) {
             // An empty array has an upper bound one below its lower bound, so the count comes out
             // as 0. The message is still sent and ends after 00 00.
             auto bytes = ArrayOf<std::uint8_t>(VT_UI1, {});
             SAFEARRAY* b = bytes.Get();
             return f.engineering->CommunicateI2CChannelWrite(com::Bstr(u"ABC").Get(), &b);
         },
         {"FF FE 18 41 42 43 00 00 00"}},
        {"DetectionThreshold", {{"FF FF 89", "78 56 34 12"}},
         [](Faces& f, Outputs& o) {
             // -2 travels in two's complement as FE FF FF FF. Neither this command nor its reply
             // carries a sensor mask, so the value follows the code at once.
             f.engineering->put_ThresholdDetect(-2);
             // The four bytes 78 56 34 12 all differ, so a wrong byte order could not produce
             // 0x12345678.
             return f.engineering->get_ThresholdDetect(&o.n[0]);
         },
         {"FF FF 88 FE FF FF FF", "FF FF 89"}, S_OK, [](Outputs& o) { EXPECT_EQ(o.n[0], 0x12345678); }},
        {"SignalProcessorPort", {{"FF FF 81", "BC 0A 00 00"}},
         [](Faces& f, Outputs& o) {
             // The first argument is a single byte, 08, and the other two are 32-bit little-endian
             // values: 0x1234 becomes 34 12 00 00 and 5 becomes 05 00 00 00.
             f.engineering->WriteDspPortIO(8, 0x1234, 5);
             // Again one byte and a 32-bit value: 16 is 10 and 4 is 04 00 00 00. The reply BC 0A
             // 00 00 is 0x0ABC = 2748.
             return f.engineering->get_ReadDspPortIO(16, 4, &o.n[0]);
         },
         {"FF FF 80 08 34 12 00 00 05 00 00 00", "FF FF 81 10 04 00 00 00"}, S_OK,
         [](Outputs& o) { EXPECT_EQ(o.n[0], 2748); }},
        {"LogicDevicePort", {}, [](Faces& f, Outputs&) { return f.engineering->WriteCpldPortIO(7); },
         {"FF FF 82 07 00 00 00"}},
        {"ShutDownIsOneByte", {}, [](Faces& f, Outputs&) { return f.engineering->SystemShutDown(); }, {"D0"}},
    });
}

// These messages have no mask; a one-byte index follows the code. An index is cut, not checked:
// 257 is 0x101 and goes out as 01, so it addresses the same entry as 1. Texts travel as single
// bytes up to their first zero, and a null text is sent as the zero alone.
TEST(EngineeringFrames, IorTables) {
    RunGolden({
        {"LabelIsAnsiWithItsZero", {}, [](Faces& f, Outputs&) { return f.ior->put_Label(2, com::Bstr(u"IOR1").Get()); },
         {"FF FB A0 02 49 4F 52 31 00"}},
        {"ANullLabelIsTheZeroAlone", {}, [](Faces& f, Outputs&) { return f.ior->put_Label(2, nullptr); },
         {"FF FB A0 02 00"}},
        {"ALabelEndsAtItsFirstNul", {},
         [](Faces& f, Outputs&) { return f.ior->put_Label(1, com::Bstr(std::u16string_view(u"AB\0CD", 5)).Get()); },
         {"FF FB A0 01 41 42 00"}},
        {"Parameter", {}, [](Faces& f, Outputs&) { return f.ior->put_Parameter(1, 3, 1.4682); },
         {"FF FB A4 01 03 FA ED BB 3F"}},
        {"Index257IsSentAs01", {}, [](Faces& f, Outputs&) { return f.ior->put_EquationType(257, 258); },
         {"FF FB A2 01 02"}},
        {"LabelReadBack", {{"FB B0", "49 4F 52 31 00"}},
         [](Faces& f, Outputs& o) { return f.ior->get_Label(2, &o.text); }, {"FB B0 02"}, S_OK,
         [](Outputs& o) { EXPECT_EQ(o.text.ToUtf8(), "IOR1"); }},
        {"AnEmptyLabelIsAnEmptyString", {{"FB B0", "00"}},
         [](Faces& f, Outputs& o) { return f.ior->get_Label(2, &o.text); }, {"FB B0 02"}, S_OK,
         [](Outputs& o) {
             // SysStringLen returns 0 for a null BSTR too, so the length alone could not tell a
             // missing string from an empty one. The ASSERT leaves only this check function; the
             // other rows still run.
             ASSERT_NE(o.text.Get(), nullptr);
             EXPECT_EQ(SysStringLen(o.text.Get()), 0u);
         }},
        {"EquationTypeIsAnUnsignedByte", {{"FB B1", "FF"}},
         [](Faces& f, Outputs& o) { return f.ior->get_EquationType(1, &o.n[0]); }, {"FB B1 01"}, S_OK,
         [](Outputs& o) { EXPECT_EQ(o.n[0], 255); }},
        {"ParameterReadBack", {{"FB B2", "FA ED BB 3F"}},
         [](Faces& f, Outputs& o) { return f.ior->get_Parameter(1, 3, &o.d[0]); }, {"FB B2 01 03"}, S_OK,
         [](Outputs& o) { EXPECT_EQ(o.d[0], 1.4681999683380127); }},
    });
}

// Commands here start with a position byte or, for recalls and generator lists, a port mask. Port
// 65538 has the low word 2 but gives mask 0, so it must be tested against 15 before it is cut.
// Switching a laser off replaces the count 1234 with 0 and still pauses 250. GetMonitorZone writes
// its outputs only after both reads have succeeded.
TEST(EngineeringFrames, Lasers) {
    RunGolden({
        {"NominalPower", {}, [](Faces& f, Outputs&) { return f.laser->put_LaserPowerNominal(3, 0.001); },
         {"FF FB 6C 03 6F 12 83 3A"}},
        {"NominalWavelength", {}, [](Faces& f, Outputs&) { return f.laser->put_LaserWavelengthNominal(1, 1.55e-6); },
         {"FF FB 6A 01 98 09 D0 35"}},
        {"NominalWavelengthReadsBackItsSingle", {{"FF FB 6B", "98 09 D0 35"}},
         [](Faces& f, Outputs& o) { return f.laser->get_LaserWavelengthNominal(1, &o.d[0]); }, {"FF FB 6B 01"}, S_OK,
         [](Outputs& o) { EXPECT_EQ(o.d[0], 1.5499999790336005e-06); }},
        {"TypeAndPositionAreLowBytesUnchecked", {},
         [](Faces& f, Outputs&) {
             // 256 is 0x100, so the type goes out as 00: a value that is too large becomes another
             // type and not an error.
             f.laser->put_LaserType(0, 256);
             return f.laser->put_LaserType(7, 1);
         },
         {"FF FB 68 00 00", "FF FB 68 07 01"}},
        {"PowerAdjustmentIsAWord", {{"FF FB 75", "FF FF"}},
         [](Faces& f, Outputs& o) {
             // 70000 is 0x11170. The word keeps 0x1170, sent as 70 11, so the module receives
             // 4464.
             f.laser->put_PowerAdjustment(1, 70000);
             // FF FF reads as 65535 and not -1, since the word is widened without its sign.
             // GetBatteryStatus widens its words the other way.
             return f.laser->get_PowerAdjustment(1, &o.n[0]);
         },
         {"FF FB 74 01 70 11", "FF FB 75 01"}, S_OK, [](Outputs& o) { EXPECT_EQ(o.n[0], 65535); }},
        {"CalibrationState", {{"FF FB 65", "02"}},
         [](Faces& f, Outputs& o) { return f.laser->get_LaserCalibrateState(4, &o.flag); }, {"FF FB 65 04"}, S_OK,
         [](Outputs& o) { EXPECT_EQ(o.flag, VARIANT_TRUE); }},
        {"CalibrationDates", {{"FF FB 67", kWords20040511 + " " + kWords20050511}},
         [](Faces& f, Outputs& o) { return f.laser->GetLaserCalibrationDate(2, &o.d[0], &o.d[1]); }, {"FF FB 67 02"},
         S_OK,
         [](Outputs& o) {
             EXPECT_EQ(o.d[0], k20040511);
             EXPECT_EQ(o.d[1], k20050511);
         }},
        {"OrlReferencesAreWrittenWithFFFB7CAndReadWith8E", {{"8E", "00 00 00 3F"}},
         [](Faces& f, Outputs& o) {
             // The write starts with FF FB 7C and the read with the single byte 8E. The code for
             // reading can't be derived from the one for writing here.
             f.laser->put_OrlMesurementWithMandrel(2, 0.5);
             return f.laser->get_OrlMesurementWithMandrel(2, &o.d[0]);
         },
         {"FF FB 7C 02 00 00 00 3F", "8E 02"}, S_OK, [](Outputs& o) { EXPECT_EQ(o.d[0], 0.5); }},
        {"PatchCordReferenceWithFFFB7EAnd8F", {{"8F", "00 00 C0 3F"}},
         [](Faces& f, Outputs& o) {
             f.laser->put_OrlMesurementWithPatchCord(2, 1.5);
             return f.laser->get_OrlMesurementWithPatchCord(2, &o.d[0]);
         },
         {"FF FB 7E 02 00 00 C0 3F", "8F 02"}, S_OK, [](Outputs& o) { EXPECT_EQ(o.d[0], 1.5); }},
        {"LinearityZoneSendsTheMinimumFirstInTheHigherCode", {},
         [](Faces& f, Outputs&) { return f.laser->SetLinearityZone(2, 100, 900); },
         {"FF FB C2 02 64 00", "FF FB C0 02 84 03"}},
        {"LinearityZoneReadsTheMinimumFromTheHigherCode", {{"FF FB C3", "64 00"}, {"FF FB C1", "84 03"}},
         [](Faces& f, Outputs& o) { return f.laser->GetLinearityZone(2, &o.n[0], &o.n[1]); },
         {"FF FB C3 02", "FF FB C1 02"}, S_OK,
         [](Outputs& o) {
             // The minimum comes from the higher code, FF FB C3, with 64 00 = 100, and the maximum
             // from FF FB C1 with 84 03 = 900. With the two codes exchanged the outputs would be
             // 900 and 100.
             EXPECT_EQ(o.n[0], 100);
             EXPECT_EQ(o.n[1], 900);
         }},
        {"MonitorZoneAndMeasures", {},
         [](Faces& f, Outputs&) {
             // Each of these three calls sends two messages, the minimum under the higher code
             // first: here 1 with FF FB C6, then 2 with FF FB C4. The arguments count from 1 to 6
             // over the three calls, so a value sent under the wrong code shows in the log.
             f.laser->SetMonitorZone(1, 1, 2);
             f.laser->SetMonitorMeasures(1, 3, 4);
             return f.laser->SetWavelengthZone(1, 5, 6);
         },
         {"FF FB C6 01 01 00", "FF FB C4 01 02 00", "FF FB CA 01 03 00", "FF FB C8 01 04 00", "FF FB CE 01 05 00",
          "FF FB CC 01 06 00"}},
        {"ASecondReadThatFailsWritesNeitherOutput", {{"FF FB C7", "01 00"}},
         [](Faces& f, Outputs& o) { return f.laser->GetMonitorZone(1, &o.n[0], &o.n[1]); },
         {"FF FB C7 01", "FF FB C5 01"}, LINK_E_TIMEOUT, [](Outputs& o) { EXPECT_EQ(o.n[0], kUntouched); }},
        {"WavelengthMeasuresMoveTheDriftsReferenceToTheirTemperature", {{"FF FB 73", "FF EB AF 2D 00 00 A0 41"}},
         [](Faces& f, Outputs&) { return f.laser->SetWavelengthMeasures(1, 1.31e-6, 1.55e-6, 25.0); },
         {"FF FB D2 01 42 D3 AF 35", "FF FB D0 01 98 09 D0 35", "FF FB 73 01", "FF FB 72 01 FF EB AF 2D 00 00 C8 41"}},
        {"AFailedDriftReadIsTheResultAndNothingFollows", {},
         [](Faces& f, Outputs&) { return f.laser->SetWavelengthMeasures(1, 1.31e-6, 1.55e-6, 25.0); },
         {"FF FB D2 01 42 D3 AF 35", "FF FB D0 01 98 09 D0 35", "FF FB 73 01"}, LINK_E_TIMEOUT},
        {"WavelengthMeasuresReadTheDriftsReference",
         {{"FF FB D3", "42 D3 AF 35"}, {"FF FB D1", "98 09 D0 35"}, {"FF FB 73", "FF EB AF 2D 00 00 C8 41"}},
         [](Faces& f, Outputs& o) { return f.laser->GetWavelengthMeasures(1, &o.d[0], &o.d[1], &o.d[2]); },
         {"FF FB D3 01", "FF FB D1 01", "FF FB 73 01"}, S_OK,
         [](Outputs& o) {
             // 1.31e-6 has no exact single. The bytes 42 D3 AF 35 hold the nearest one, and its
             // full value as a double is what the caller sees.
             EXPECT_EQ(o.d[0], 1.3100000160193304e-06);
             EXPECT_EQ(o.d[1], 1.5499999790336005e-06);
             // The third output is the second single of the drift reply; the first, FF EB AF 2D,
             // is skipped. SetWavelengthMeasures uses the same pair: it reads it, keeps the first
             // single as it is and writes it back with the temperature changed from 20 (A0 41) to
             // 25 (C8 41). Writing without reading first would lose the drift.
             EXPECT_EQ(o.d[2], 25.0);
         }},
        {"SwitchingOffSendsTheCountZeroAndStillPauses", {},
         [](Faces& f, Outputs&) { return f.laser->EnableLaser(2, VARIANT_FALSE, 1234); },
         {"FF FB D4 02 00 00", "pause 250"}},
        {"SwitchingOnSendsTheCount", {}, [](Faces& f, Outputs&) { return f.laser->EnableLaser(2, 1, 1234); },
         {"FF FB D4 02 D2 04", "pause 250"}},
        {"TheNominalWavelengthSwitchIsNotImplemented", {},
         [](Faces& f, Outputs&) { return f.laser->EnableNominalWavelengthLaser(1.55e-6, VARIANT_TRUE, 5); }, {},
         E_NOTIMPL},
        {"RecallOfTheVflPort", {}, [](Faces& f, Outputs&) { return f.laser->RecallSourceLaserStruct(Port_VFL); },
         {"FF FB 7B 00 01"}},
        {"RecallOfAPortAbove15IsMaskZero", {},
         [](Faces& f, Outputs&) { return f.laser->RecallSourceLaserStruct(static_cast<EPortID>(65538)); },
         {"FF FB 7B 00 00"}},
        {"CurrentGeneratorsAreAnI4ArrayFromZero", {{"FF FB 7D 04 00", "04 00 02 00 01 03"}},
         [](Faces& f, Outputs& o) { return f.laser->get_CurrentGeneratorList(PortA_MonoMode, &o.arrays[0]); },
         {"FF FB 7D 04 00"}, S_OK,
         [](Outputs& o) {
             VARTYPE vt = VT_EMPTY;
             SafeArrayGetVartype(o.arrays[0], &vt);
             EXPECT_EQ(vt, VT_I4);
             // The reply is the mask 04 00, the count 02 00 and then one byte for each generator,
             // 01 and 03. The bytes are widened to LONG, and comparing the pair also fixes the
             // lower bound at 0.
             EXPECT_EQ(ElementsOf<LONG>(o.arrays[0]), (std::pair<LONG, std::vector<LONG>>{0, {1, 3}}));
         }},
    });
}

// These messages carry no sensor mask. 1048576 is 0x100000, sent as 00 00 10 00, and 115200 is
// 0x1C200, sent as 00 C2 01 00. True is sent as 01 and not as the FF that a cut VARIANT_TRUE would
// give. get_OptionPort tests bits for ports A and B, asks for the VFL and TalkSet options with
// their own commands, and answers false for port 3 without asking.
TEST(EngineeringFrames, Configuration) {
    RunGolden({
        {"FlashSize", {}, [](Faces& f, Outputs&) { return f.configuration->put_FlashSizeTotal(1048576); },
         {"FF D4 00 00 10 00"}},
        {"SerialNumber", {}, [](Faces& f, Outputs&) { return f.configuration->put_DeviceSerialNumber(com::Bstr(u"AB").Get()); },
         {"FF D0 41 42 00"}},
        {"ANullSerialNumberIsTheZeroAlone", {}, [](Faces& f, Outputs&) { return f.configuration->put_DeviceSerialNumber(nullptr); },
         {"FF D0 00"}},
        {"ASerialNumberEndsAtItsFirstNul", {},
         [](Faces& f, Outputs&) {
             // The explicit length 3 keeps the zero and the B in the string. Built from the
             // literal alone, the view would end at the zero, and the row would not test an
             // embedded one.
             return f.configuration->put_DeviceSerialNumber(com::Bstr(std::u16string_view(u"A\0B", 3)).Get());
         },
         {"FF D0 41 00"}},
        {"AnEmptyBoardNumberIsAnEmptyString", {{"FF D3", "00"}},
         [](Faces& f, Outputs& o) { return f.configuration->get_AnalogPcbID(&o.text); }, {"FF D3"}, S_OK,
         [](Outputs& o) {
             // Separates an empty string from a null pointer, which SysStringLen on the next line
             // would also report as length 0.
             ASSERT_NE(o.text.Get(), nullptr);
             EXPECT_EQ(SysStringLen(o.text.Get()), 0u);
         }},
        {"TheSapNumberIsWrittenWithFFE5AndReadWithDE", {{"DE", "53 41 50 2D 31 00"}},
         [](Faces& f, Outputs& o) {
             // The X that is written is not what comes back: the read uses its own code, DE, and
             // returns the scripted text SAP-1 with its closing zero removed.
             f.configuration->put_DeviceSapNumber(com::Bstr(u"X").Get());
             return f.configuration->get_DeviceSapNumber(&o.text);
         },
         {"FF E5 58 00", "DE"}, S_OK, [](Outputs& o) { EXPECT_EQ(o.text.ToUtf8(), "SAP-1"); }},
        {"AnOptionFlagIsOneNotFF", {}, [](Faces& f, Outputs&) { return f.configuration->put_OptionComUSB(VARIANT_TRUE); },
         {"FF DC 01"}},
        {"TheModulesRateChangesNotOurLinks", {},
         [](Faces& f, Outputs&) { return f.configuration->put_RS232CommunicationRate(115200); }, {"D7 00 C2 01 00"}},
        {"PortAIsBitZero", {{"D5", "01 00"}},
         [](Faces& f, Outputs& o) { return f.configuration->get_OptionPort(PortA_MonoMode, &o.flag); }, {"D5"}, S_OK,
         [](Outputs& o) { EXPECT_EQ(o.flag, VARIANT_TRUE); }},
        {"PortAIsNotBitOne", {{"D5", "02 00"}},
         [](Faces& f, Outputs& o) { return f.configuration->get_OptionPort(PortA_MonoMode, &o.flag); }, {"D5"}, S_OK,
         [](Outputs& o) { EXPECT_EQ(o.flag, VARIANT_FALSE); }},
        {"PortBIsBitOne", {{"D5", "02 00"}},
         [](Faces& f, Outputs& o) { return f.configuration->get_OptionPort(PortB_MultiMode, &o.flag); }, {"D5"}, S_OK,
         [](Outputs& o) { EXPECT_EQ(o.flag, VARIANT_TRUE); }},
        {"TheVflPortIsTheVflOption", {{"D2", "01"}},
         [](Faces& f, Outputs& o) { return f.configuration->get_OptionPort(Port_VFL, &o.flag); }, {"D2"}, S_OK,
         [](Outputs& o) { EXPECT_EQ(o.flag, VARIANT_TRUE); }},
        {"TheVflOptionsFailureIsThePortsFailure", {},
         [](Faces& f, Outputs& o) { return f.configuration->get_OptionPort(Port_VFL, &o.flag); }, {"D2"},
         LINK_E_TIMEOUT, [](Outputs& o) { EXPECT_EQ(o.flag, 7); }},
        {"TheTalkSetPortIsTheTalkSetOption", {{"D3", "00"}},
         [](Faces& f, Outputs& o) { return f.configuration->get_OptionPort(Port_TalkSet, &o.flag); }, {"D3"}, S_OK,
         [](Outputs& o) { EXPECT_EQ(o.flag, VARIANT_FALSE); }},
        {"AnyOtherPortIsAbsentAndAsksNothing", {},
         [](Faces& f, Outputs& o) { return f.configuration->get_OptionPort(static_cast<EPortID>(3), &o.flag); }, {}, S_OK,
         [](Outputs& o) { EXPECT_EQ(o.flag, VARIANT_FALSE); }},
        {"TheCdOptionIsThePortsThroughEitherFace", {{"9F", "01 00 01"}},
         [](Faces& f, Outputs& o) {
             // Written through one face for port B (02 00) and read through the other for port A
             // (01 00), so the row shows that both use the same pair of codes, FF 67 and 9F, and
             // the same port masks.
             f.configuration->put_OptionCd(PortB_MultiMode, VARIANT_TRUE);
             return f.port->get_OptionCd(PortA_MonoMode, &o.flag);
         },
         {"FF 67 02 00 01", "9F 01 00"}, S_OK, [](Outputs& o) { EXPECT_EQ(o.flag, VARIANT_TRUE); }},
        {"NsNumber", {{"FF E3", "2A 00 00 00"}},
         [](Faces& f, Outputs& o) { return f.configuration->get_NsID(&o.n[0]); }, {"FF E3"}, S_OK,
         [](Outputs& o) { EXPECT_EQ(o.n[0], 42); }},
    });
}

// Only ports A and B have a mask here, 0001 and 0002. get_FiberType refuses the VFL port with
// E_DATA_NOT_VALID before sending anything, unlike get_OptionPort, which answers false with S_OK
// for a port it does not know. Above 2^24 = 16777216 singles are 2 apart: 20000001 lies between
// 20000000 and 20000002 and rounds to 20000000, 80 96 98 4B.
TEST(EngineeringFrames, Ports) {
    RunGolden({
        {"PortBIsMask0002", {}, [](Faces& f, Outputs&) { return f.port->put_FiberType(PortB_MultiMode, 2); },
         {"FF 69 02 00 02"}},
        {"PortAIsMask0001", {}, [](Faces& f, Outputs&) { return f.port->put_FiberType(PortA_MonoMode, 2); },
         {"FF 69 01 00 02"}},
        {"FiberTypeIsReadWith9EOnChannelOne", {{"9E", "02 00 03"}},
         [](Faces& f, Outputs& o) { return f.port->get_FiberType(PortB_MultiMode, &o.n[0]); }, {"9E 02 00"}, S_OK,
         [](Outputs& o) { EXPECT_EQ(o.n[0], 3); }},
        {"AnotherPortIsRefusedWithoutASound", {},
         [](Faces& f, Outputs& o) { return f.port->get_FiberType(Port_VFL, &o.n[0]); }, {},
         probedrive::E_DATA_NOT_VALID, [](Outputs& o) { EXPECT_EQ(o.n[0], kUntouched); }},
        {"ORLCalibrationDatesCalibrationFirst", {},
         [](Faces& f, Outputs&) { return f.port->SetOrlCalibrationDate(PortA_MonoMode, k20040511, k20050511); },
         {"FF 6D 01 00 " + kWords20040511 + " " + kWords20050511}},
        {"LimitsMinimumThenMaximum", {},
         [](Faces& f, Outputs&) { return f.port->SetPortOpticalCalibLimit(PortA_MonoMode, 1000, 20000000); },
         {"FF 71 01 00 00 00 7A 44 80 96 98 4B"}},
        {"LimitsReadBack", {{"FF 72", "02 00 00 00 7A 44 80 96 98 4B"}},
         [](Faces& f, Outputs& o) { return f.port->GetPortOpticalCalibLimit(PortB_MultiMode, &o.d[0], &o.d[1]); },
         {"FF 72 02 00"}, S_OK,
         [](Outputs& o) {
             // 00 00 7A 44 is 1000. The minimum comes first in the reply, as it does when the
             // limits are written.
             EXPECT_EQ(o.d[0], 1000.0);
             EXPECT_EQ(o.d[1], 20000000.0);
         }},
        {"AnOddNumberAbove2To24TravelsAsItsSingle", {},
         [](Faces& f, Outputs&) { return f.port->put_PortOpticalCalibRange(PortA_MonoMode, 20000001); },
         {"FF 73 01 00 80 96 98 4B"}},
        {"ORLCoefficientPositionIsItsLowByte", {},
         [](Faces& f, Outputs&) { return f.port->put_ORLCoefficient(PortA_MonoMode, 300, 0.5); },
         {"FF 75 01 00 2C 00 00 00 3F"}},
        {"ORLCalibrationState", {{"FF 6C", "01 00 01"}},
         [](Faces& f, Outputs& o) { return f.port->get_OrlCalibrationState(PortA_MonoMode, &o.flag); }, {"FF 6C 01 00"},
         S_OK, [](Outputs& o) { EXPECT_EQ(o.flag, VARIANT_TRUE); }},
        {"ReadingThePortsStructureTakesNoLock", {},
         [](Faces& f, Outputs&) { return f.port->ReadPortEepromStruct(PortB_MultiMode); }, {"FF 65 02 00"}},
    });
}

// The battery commands carry no mask. The type is one byte, so 256 is sent as 00, and the five
// singles follow it without padding. A table of discharge or charge values is chosen by a position
// byte after the code.
TEST(EngineeringFrames, BatteryAndDirectCurrent) {
    RunGolden({
        {"TypeIsItsLowByteThenFiveSingles", {},
         [](Faces& f, Outputs&) { return f.battery->SetBatteryInformation(256, 1.5, 0.5, 25.0, -1.0, 0.1); },
         {"FF FB 90 00 00 00 C0 3F 00 00 00 3F 00 00 C8 41 00 00 80 BF CD CC CC 3D"}},
        {"InformationReadBack", {{"FF FB 91", "FF 00 00 C0 3F 00 00 00 3F 00 00 C8 41 00 00 80 BF CD CC CC 3D"}},
         [](Faces& f, Outputs& o) {
             // The reply is 1 + 5 * 4 = 21 bytes, and the first single starts at the odd offset 1,
             // so it has to be copied out of the buffer byte by byte or the like.
             return f.battery->GetBatteryInformation(&o.n[0], &o.d[0], &o.d[1], &o.d[2], &o.d[3], &o.d[4]);
         },
         {"FF FB 91"}, S_OK,
         [](Outputs& o) {
             // The byte FF is widened without a sign, to 255 and not -1.
             EXPECT_EQ(o.n[0], 255);
             EXPECT_EQ(o.d[0], 1.5);
             EXPECT_EQ(o.d[3], -1.0);
             EXPECT_EQ(o.d[4], 0.10000000149011612);
         }},
        {"DischargeTable", {},
         [](Faces& f, Outputs&) { return f.battery->SetBatteryCaracteristicDischarge(2, 4.2, 0.5, 0.5, 0.5, 1.5); },
         {"FF FB 92 02 66 66 86 40 00 00 00 3F 00 00 00 3F 00 00 00 3F 00 00 C0 3F"}},
        {"ChargeTableReadBack", {{"FF FB 95", "66 66 86 40 00 00 00 3F 00 00 00 3F 00 00 00 3F 00 00 C0 3F"}},
         [](Faces& f, Outputs& o) {
             // The position 2 goes out with the command but is not repeated in the reply, which
             // starts with the first single.
             return f.battery->GetBatteryCaracteristicCharge(2, &o.d[0], &o.d[1], &o.d[2], &o.d[3], &o.d[4]);
         },
         {"FF FB 95 02"}, S_OK,
         [](Outputs& o) {
             // 66 66 86 40 is the single nearest to 4.2. Widening it to a double does not bring
             // 4.2 back, so comparing with 4.2 would fail.
             EXPECT_EQ(o.d[0], 4.199999809265137);
             EXPECT_EQ(o.d[4], 1.5);
         }},
        {"StatusWordsAreSignExtended", {{"FB 70", "FF FF 05 00"}},
         [](Faces& f, Outputs& o) { return f.battery->GetBatteryStatus(&o.n[0], &o.n[1]); }, {"FB 70"}, S_OK,
         [](Outputs& o) {
             // FF FF is -1 here, because these words are signed. The same bytes read as 65535 for
             // the laser power adjustment and the clock's seconds, so one shared reader for words
             // would break one side.
             EXPECT_EQ(o.n[0], -1);
             EXPECT_EQ(o.n[1], 5);
         }},
        {"BatteryInfo", {{"FB 72", "33 33 53 40 00 00 00 3F"}},
         [](Faces& f, Outputs& o) { return f.battery->GetBatteryInfo(2, &o.d[0], &o.d[1]); }, {"FB 72 02"}, S_OK,
         [](Outputs& o) {
             // 33 33 53 40 is the single nearest to 3.3, and the expected number is its exact
             // value as a double.
             EXPECT_EQ(o.d[0], 3.299999952316284);
             EXPECT_EQ(o.d[1], 0.5);
         }},
        {"TheModulesDcFlagReplacesTrue", {{"FB 73", "00"}},
         [](Faces& f, Outputs& o) { return f.battery->GetDCStatus(&o.flag); }, {"FB 73"}, S_OK,
         [](Outputs& o) { EXPECT_EQ(o.flag, VARIANT_FALSE); }},
        {"ConversionConstants", {{"FF FB 99", "CD CC CC 3D"}},
         [](Faces& f, Outputs& o) {
             // The current constant is written with FF FB 96 and the voltage constant read with FF
             // FB 99. They are separate values; both show 0.1 only because the scripted reply
             // holds the same four bytes.
             f.current->put_CurrentConversionParameter(0.1);
             return f.current->get_VoltageConversionParameter(&o.d[0]);
         },
         {"FF FB 96 CD CC CC 3D", "FF FB 99"}, S_OK,
         [](Outputs& o) { EXPECT_EQ(o.d[0], 0.10000000149011612); }},
    });
}

// The fraction of 40968.999976851854 is 86398 seconds of 86400, thus 23:59:58, sent as 17, 3B and
// 3A. The weekday word 03 is worked out from the date, a Wednesday, and the milliseconds must come
// out as 0 in spite of the rounded fraction. An unset clock reads as 0.0 with S_OK, like an unset
// calibration date.
TEST(EngineeringFrames, ClockScreenAndProbe) {
    RunGolden({
        {"TheClockTakesAllEightWordsWithTheWeekday", {},
         [](Faces& f, Outputs&) { return f.time->put_SystemTime(40968.999976851854); },   // 2012-02-29 23:59:58
         {"FB 64 DC 07 02 00 03 00 1D 00 17 00 3B 00 3A 00 00 00"}},
        {"TheClockReadsBack", {{"FB 65", kWords20040511}},
         [](Faces& f, Outputs& o) { return f.time->get_SystemTime(&o.d[0]); }, {"FB 65"}, S_OK,
         [](Outputs& o) { EXPECT_EQ(o.d[0], k20040511); }},
        {"AnUnsetClockReadsAsNoDate", {{"FB 65", Zeros(16)}},
         [](Faces& f, Outputs& o) { return f.time->get_SystemTime(&o.d[0]); }, {"FB 65"}, S_OK,
         [](Outputs& o) { EXPECT_EQ(o.d[0], 0.0); }},
        {"SecondsAreUnsigned", {{"FB 67", "FF FF"}},
         [](Faces& f, Outputs& o) { return f.time->get_SystemTimeOn(&o.n[0]); }, {"FB 67"}, S_OK,
         [](Outputs& o) { EXPECT_EQ(o.n[0], 65535); }},
        {"Validity", {{"FB 66", "01"}}, [](Faces& f, Outputs& o) { return f.time->get_SystemTimeValidity(&o.flag); },
         {"FB 66"}, S_OK, [](Outputs& o) { EXPECT_EQ(o.flag, VARIANT_TRUE); }},
        {"TheScreenSwitchIsOneNotFF", {}, [](Faces& f, Outputs&) { return f.display->put_ActivateDisplay(VARIANT_TRUE); },
         {"FB 7C 01"}},
        {"ALevelReadsBackAsItsSingle", {{"FB 7B", "9A 99 99 3E"}},
         [](Faces& f, Outputs& o) {
             // 0.3 goes out as its nearest single, 9A 99 99 3E. The same bytes are scripted as the
             // reply, so the value read back is 0.30000001192092896 and not the 0.3 that was
             // passed in.
             f.display->put_DisplayContrast(0.3);
             return f.display->get_DisplayContrast(&o.d[0]);
         },
         {"FB 7A 9A 99 99 3E", "FB 7B"}, S_OK, [](Outputs& o) { EXPECT_EQ(o.d[0], 0.30000001192092896); }},
        {"Brightness", {}, [](Faces& f, Outputs&) { return f.display->put_DisplayBrightness(0.5); }, {"FB 78 00 00 00 3F"}},
        {"TheProbeGoesOffWith65AndOnWithFB80", {},
         [](Faces& f, Outputs&) {
             // Off and on are two different commands without a flag byte: 65 for off, FB 80 for
             // on.
             f.probe->put_ActivateProbe(VARIANT_FALSE);
             // 2 is neither 1 nor VARIANT_TRUE and must still switch the probe on, since anything
             // but zero counts as true.
             return f.probe->put_ActivateProbe(2);
         },
         {"65", "FB 80"}},
        {"ProbeLevels", {{"FB 85", "00 00 00 3F"}},
         [](Faces& f, Outputs& o) {
             // 1.5 is sent as it is, 00 00 C0 3F; the level is not limited to 1.
             f.probe->put_ProbeContrast(1.5);
             // Reads the brightness with FB 85 after the contrast went out with FB 82, so the 0.5
             // comes from the reply and not from the value just set.
             return f.probe->get_ProbeBrightness(&o.d[0]);
         },
         {"FB 82 00 00 C0 3F", "FB 85"}, S_OK, [](Outputs& o) { EXPECT_EQ(o.d[0], 0.5); }},
    });
}

}  // namespace
