#include "Reader7716.h"

#include <locale.h>
#include <stdlib.h>

#include <algorithm>
#include <charconv>
#include <cstring>
#include <system_error>
#include <string_view>
#include <vector>

#include "Classes.h"
#include "FormatDataResult.h"
#include "TextHelpers.h"
#include "com/runtime.h"
#include "errorhandling/MethodFrame.h"
#include "errorhandling/TextUtils.h"
#include "ledgerio/ledgerio.h"
#include "system/codepage.h"
#include "system/files.h"
#include "system/sync.h"
#include "unitconverter/metrand.h"

namespace formatworks {

HRESULT CreateReader7716(IUnknown* outer, REFIID riid, void** ppv) {
    return com::CreateObject<CReader7716>(outer, riid, ppv);
}

namespace {

// One reading of Ledgerio's loaded file at a time in the process. A thread that is already
// inside one (a call it ran while it waited in a lock) is refused instead of loading a second
// file under the first one's fill.
class LegacyFileUse {
public:
    LegacyFileUse() {
        XCHECK_COND(!t_inside, E_FAIL);
        Lock().Enter();
        t_inside = true;
    }
    ~LegacyFileUse() {
        t_inside = false;
        Lock().Leave();
    }
    LegacyFileUse(const LegacyFileUse&) = delete;
    LegacyFileUse& operator=(const LegacyFileUse&) = delete;

private:
    static sys::CriticalSection& Lock() {
        static sys::CriticalSection lock;
        return lock;
    }
    static thread_local bool t_inside;
};
thread_local bool LegacyFileUse::t_inside = false;

// The factor of an ORL sensitivity: 1 / 0.5011872 in single precision (not 10^0.3).
constexpr double kOrlSensitivityFactor = 1.9952624276835202;

// The texts of the file as BSTRs: narrow texts in the system's ANSI code page (an empty text
// gives an empty BSTR, not a null one). A code page that gives every ASCII byte its own
// character (the usual ones do; Shift-JIS, whose 0x5C is the yen sign, does not) lets an
// all-ASCII text skip the conversion: asked once per fill.
class AnsiTexts {
public:
    AnsiTexts() {
        std::string ascii;
        for (int c = 1; c < 0x80; ++c) ascii.push_back(static_cast<char>(c));
        const std::u16string wide = sys::FromAnsi(ascii);
        m_asciiKept = wide.size() == ascii.size() &&
                      std::equal(ascii.begin(), ascii.end(), wide.begin(),
                                 [](char a, char16_t w) { return static_cast<char16_t>(a) == w; });
    }
    com::Bstr operator()(std::string_view text) const {
        if (m_asciiKept && std::all_of(text.begin(), text.end(), [](char c) { return (c & 0x80) == 0; })) {
            BSTR b = SysAllocStringLen(nullptr, static_cast<UINT>(text.size()));
            XCHECK_COND(b, E_OUTOFMEMORY);
            std::copy(text.begin(), text.end(), b);
            return com::Bstr::Attach(b);
        }
        return com::Bstr(std::u16string_view(sys::FromAnsi(text)));
    }

private:
    bool m_asciiKept = false;
};

std::string FieldText(const LedgerioLineRecord* line, int k) {
    return std::string(line->field[k], strnlen(line->field[k], LEDGERIO_FIELD_SIZE));
}

// The number a text starts with, read as the C runtime's atof reads it in the "C" locale
// (whatever locale the host program set): blanks, then the number; what follows is ignored; a
// text that starts with no number reads 0.
double Number(const std::string& text) {
    static const locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    const char* p = text.c_str();
    while (*p == ' ' || (*p >= '\t' && *p <= '\r')) ++p;
    const char* start = *p == '+' ? p + 1 : p;
    if (start != p && (*start == '+' || *start == '-')) return 0.0;   // "+-1" is no number
    const char* digits = *start == '-' ? start + 1 : start;
    // The plain decimal forms of the files go the fast way; hexadecimal numbers, values out of
    // range and whatever else atof knows go through strtod itself.
    if (!(digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X'))) {
        double value = 0.0;
        const auto r = std::from_chars(start, text.c_str() + text.size(), value);
        if (r.ec == std::errc()) return value;
        if (r.ec == std::errc::invalid_argument) return 0.0;
    }
    return strtod_l(p, nullptr, c);
}

// "----" or "++++" anywhere in a value text: an invalid reading.
bool IsInvalidReading(const std::string& text) {
    return text.find("----") != std::string::npos || text.find("++++") != std::string::npos;
}

double Marker(void (*store)(double*)) {
    double v;
    store(&v);
    return v;
}

// The file's acquisition date and time as an OLE date; 0.0 (no date) when the six items form
// no valid date and time.
DATE AcquisitionDate() {
    const short items[6] = {data_GetDateItemOfAcquisition(1), data_GetDateItemOfAcquisition(2),
                            data_GetDateItemOfAcquisition(3), data_GetTimeItemOfAcquisition(4),
                            data_GetTimeItemOfAcquisition(5), data_GetTimeItemOfAcquisition(6)};
    for (short v : items)
        if (v < 0) return 0.0;
    SYSTEMTIME st{};
    st.wYear = static_cast<WORD>(items[0]);
    st.wMonth = static_cast<WORD>(items[1]);
    st.wDay = static_cast<WORD>(items[2]);
    st.wHour = static_cast<WORD>(items[3]);
    st.wMinute = static_cast<WORD>(items[4]);
    st.wSecond = static_cast<WORD>(items[5]);
    DATE date = 0.0;
    return SystemTimeToVariantTime(&st, &date) ? date : 0.0;
}

// A text property of an information object and the Ledgerio text it is filled from.
template <class Info>
struct TextRow {
    HRESULT (Info::*put)(BSTR);
    const char* (*get)();
};

const TextRow<IJobInformation> kJobRows[] = {
    {&IJobInformation::put_JobId, data_GetJobNumber},
    {&IJobInformation::put_Contractor, data_GetCompanyName},
    {&IJobInformation::put_Customer, data_GetCustomerName},
    {&IJobInformation::put_Reason, data_GetMaintenanceReason},
    {&IJobInformation::put_SerialNumberA, data_GetSerialNumberA},
    {&IJobInformation::put_SerialNumberB, data_GetSerialNumberB},
    {&IJobInformation::put_UnitA, data_GetModelNameA},
    {&IJobInformation::put_UnitB, data_GetModelNameB},
    {&IJobInformation::put_OperatorA, data_GetUsernameA},
    {&IJobInformation::put_OperatorB, data_GetUsernameB},
    // The file's custom pairs 2 and 3 are the document's pairs 3 and 4, kept by the job.
    {&IJobInformation::put_CustomTitle3, [] { return data_GetCustomTitle(2); }},
    {&IJobInformation::put_CustomTitle4, [] { return data_GetCustomTitle(3); }},
    {&IJobInformation::put_CustomField3, [] { return data_GetCustomText(2); }},
    {&IJobInformation::put_CustomField4, [] { return data_GetCustomText(3); }},
};

const TextRow<ICableInformation> kCableRows[] = {
    {&ICableInformation::put_CustomTitle1, [] { return data_GetCustomTitle(0); }},
    {&ICableInformation::put_CustomTitle2, [] { return data_GetCustomTitle(1); }},
    {&ICableInformation::put_CustomField1, [] { return data_GetCustomText(0); }},
    {&ICableInformation::put_CustomField2, [] { return data_GetCustomText(1); }},
    {&ICableInformation::put_CableMfg, data_GetCableCode},
    {&ICableInformation::put_CableType, data_GetCableType},
    {&ICableInformation::put_CableId, data_GetCableId},
    {&ICableInformation::put_Comment, data_GetComments},
    {&ICableInformation::put_LocationA, data_GetLocationA},
    {&ICableInformation::put_LocationB, data_GetLocationB},
};

template <class Info, std::size_t N>
void FillTexts(Info* info, const TextRow<Info> (&rows)[N]) {
    const AnsiTexts AnsiBstr;
    std::string text;   // the text is copied out of Ledgerio at once
    for (const TextRow<Info>& row : rows) {
        text = row.get();
        XCHECK_HR((info->*row.put)(AnsiBstr(text)));
    }
}

// The result records of one fibre test.
class Records {
public:
    explicit Records(IResult* result) : m_result(result) {}

    // A new record at `wavelength` (metres) for both the display and the source wavelength.
    LONG New(double wavelength) {
        LONG key = -1;
        XCHECK_HR(m_result->CreateNewResult(&key));
        XCHECK_HR(m_result->put_DisplayWavelength(key, wavelength));
        XCHECK_HR(m_result->put_SourceWavelength(key, wavelength));
        return key;
    }
    IResult* operator->() const { return m_result.operator->(); }

private:
    com::ComPtr<IResult> m_result;
};

// ORL file: field 1 wavelength, 2 ORL (dB), 4 ORL sensitivity (dB, may be empty).
void FillOrl(IFiberTest* test, Records& records, const LedgerioLineRecord* line) {
    XCHECK_HR(test->put_Type(ETYPE_ORL_TEST));
    const LONG key = records.New(CReader7716::Metres(Number(FieldText(line, 1))));
    const std::string orl = FieldText(line, 2);
    const bool invalid = IsInvalidReading(orl);
    double reflected = invalid ? Marker(InvalidValueMarker) : FormatDataResult::DbToWattRatio(Number(orl));
    double parasitic = Marker(NotMeasuredMarker);
    const std::string sensitivity = FieldText(line, 4);
    if (!sensitivity.empty()) {
        parasitic = FormatDataResult::DbToWattRatio(Number(sensitivity)) * kOrlSensitivityFactor;
        if (!invalid) reflected = reflected + parasitic;   // an invalid reading keeps its marker
    }
    // With emitted power and reference 1, the model's ORL is the ratio of field 2 and its
    // sensitivity the ratio of field 4.
    XCHECK_HR(records->SetOrlResult(key, 1.0, reflected, parasitic, 1.0, VARIANT_TRUE, VARIANT_TRUE));
}

// Power file: field 1 wavelength, 2 the power, in dBm (204) or as a number and a unit (203).
void FillPower(IFiberTest* test, Records& records, const LedgerioLineRecord* line, bool inDbm) {
    XCHECK_HR(test->put_Type(ETYPE_POWER_TEST));
    const LONG key = records.New(CReader7716::Metres(Number(FieldText(line, 1))));
    const std::string text = FieldText(line, 2);
    LONG resolution = 0;
    double power = 0.0;
    if (inDbm) {
        resolution = CReader7716::ValueResolution(text, Metrand::EUNITS_dBm);
        power = FormatDataResult::DbmToWatt(Number(text));
    } else {
        // Searched in this order, case-sensitively: the last suffix found wins.
        static constexpr struct {
            const char* suffix;
            LONG unit;
        } kSuffixes[] = {{"mW", Metrand::EUNITS_mW}, {"uW", Metrand::EUNITS_uW}, {"nW", Metrand::EUNITS_nW},
                         {"pW", Metrand::EUNITS_pW}, {"fW", Metrand::EUNITS_fW}};
        LONG unit = Metrand::EUNITS_W;
        for (const auto& s : kSuffixes)
            if (text.find(s.suffix) != std::string::npos) unit = s.unit;
        resolution = CReader7716::ValueResolution(text, unit);
        power = units::Convert(Number(text), unit, Metrand::EUNITS_W);
    }
    if (resolution <= 0) power = Marker(InvalidValueMarker);
    XCHECK_HR(records->SetPowerResult(key, power, 0.0, 0.0, resolution, VARIANT_TRUE, VARIANT_TRUE));
}

// Insertion-loss file: field 1 wavelength, 2 loss (dB), 3 reference power (dBm).
void FillInsertionLoss(IFiberTest* test, Records& records, const LedgerioLineRecord* line) {
    XCHECK_HR(test->put_Type(ETYPE_IL_TEST));
    const LONG key = records.New(CReader7716::Metres(Number(FieldText(line, 1))));
    const double ratio = FormatDataResult::DbToWattRatio(Number(FieldText(line, 2)));
    const std::string referenceText = FieldText(line, 3);
    const LONG resolution = CReader7716::ValueResolution(referenceText, Metrand::EUNITS_dBm);
    double reference = FormatDataResult::DbmToWatt(Number(referenceText));
    if (resolution <= 0) reference = Marker(InvalidValueMarker);
    XCHECK_HR(records->SetInsertionLossResult(key, reference * ratio, reference, 0.0, 0.0, resolution, VARIANT_TRUE,
                                              VARIANT_TRUE));
}

// The four blocks of a Bisweep line: one record per wavelength and direction. Their wavelengths
// and reference powers come from the file's header, the same for every line.
struct BisweepBlock {
    bool present;       // a wavelength of 0 nm or less makes no record
    double wavelength;  // metres
    LONG direction;
    double reference;   // W; NaN for an invalid reference text
    int lossField;
    int orlField;       // -1: none
};

std::vector<BisweepBlock> BisweepBlocks() {
    static constexpr struct {
        int wavelength;   // 0 first, 1 second
        LONG direction;
        int lossField;
        int orlField;
    } kBlocks[] = {
        {0, EDIR_A_TO_B, 1, 5},
        {1, EDIR_A_TO_B, 3, 6},
        {0, EDIR_B_TO_A, 2, -1},
        {1, EDIR_B_TO_A, 4, -1},
    };
    std::vector<BisweepBlock> blocks;
    for (const auto& b : kBlocks) {
        const double wavelength = CReader7716::Metres(static_cast<double>(data_GetBisweepWavelength(b.wavelength)));
        BisweepBlock block{false, wavelength, b.direction, 0.0, b.lossField, b.orlField};
        block.present = block.wavelength > 1e-12;
        if (block.present) {
            const std::string text = b.direction == EDIR_A_TO_B ? data_GetBisweepRefAB(b.wavelength)
                                                                : data_GetBisweepRefBA(b.wavelength);
            // An invalid reference goes through the conversion like any number.
            const double dbm = IsInvalidReading(text) ? Marker(InvalidValueMarker) : Number(text);
            block.reference = FormatDataResult::DbmToWatt(dbm);
        }
        blocks.push_back(block);
    }
    return blocks;
}

// Bisweep file: up to four records, one per present block.
void FillBisweep(IFiberTest* test, Records& records, const LedgerioLineRecord* line,
                 const std::vector<BisweepBlock>& blocks) {
    XCHECK_HR(test->put_Type(ETYPE_BISWEEP_TEST));
    for (const BisweepBlock& b : blocks) {
        if (!b.present) continue;
        LONG key = -1;
        XCHECK_HR(records->CreateNewResult(&key));
        XCHECK_HR(records->put_DisplayWavelength(key, b.wavelength));
        XCHECK_HR(records->put_SourceWavelength(key, b.wavelength));
        XCHECK_HR(records->put_Direction(key, b.direction));
        const double ratio = FormatDataResult::DbToWattRatio(Number(FieldText(line, b.lossField)));
        // Emitted 1 and offset the reference: the model's insertion loss is the ratio of the text.
        XCHECK_HR(records->SetInsertionLossBisweepResult(key, 1.0, ratio * b.reference, b.reference, VARIANT_TRUE,
                                                         VARIANT_TRUE));
        if (b.orlField < 0) continue;
        const std::string orl = FieldText(line, b.orlField);
        const double reflected =
            IsInvalidReading(orl) ? Marker(InvalidValueMarker) : FormatDataResult::DbToWattRatio(Number(orl));
        XCHECK_HR(records->SetOrlBisweepResult(key, 1.0, reflected, Marker(NotMeasuredMarker), kOrlSensitivityFactor,
                                               VARIANT_TRUE, VARIANT_TRUE));
    }
}

}  // namespace

// ---------------------------------------------------------------------------------------
// Reading

void CReader7716::ReadSource(ICable* work) {
    LegacyFileUse use;
    LoadLegacyFile();
    FillCableFromLegacyFile(work);
    file_ClearMemoryOfIndex(0);
}

void CReader7716::ReadInto(ICable* fresh) {
    // The file stays loaded in Ledgerio after a Read, until the next load.
    LegacyFileUse use;
    LoadLegacyFile();
    FillCableFromLegacyFile(fresh);
}

void CReader7716::LoadLegacyFile() {
    // The file system gets the name as UTF-8, whatever the ANSI code page; a name never set is
    // the empty path, which Ledgerio refuses. A name holding a zero character would reach the
    // system cut short, as the name of another file: it is refused here.
    const std::u16string_view name = m_bstrFileToRead.View();
    if (name.find(u'\0') != std::u16string_view::npos)
        QuorvelError::CheckCondition("the file name holds no zero character", false, E_FAIL, __FILE__, __LINE__);
    const std::string path = sys::NormalizePath(com::Utf16ToUtf8(name));
    file_SetGroupFilter(4);
    file_SetCurrentIndex(1);
    const int code = file_Load(path.c_str());
    if (code != LEDGERIO_OK) {
        // Clients rely on E_FAIL; the failure trace names Ledgerio's reason.
        std::string failed;
        QuorvelError::FormatString(failed, "file_Load(path) == 0 (Ledgerio refused the file with code %d: %s)", code,
                                   file_GetErrorText(code));
        QuorvelError::CheckCondition(failed.c_str(), false, E_FAIL, __FILE__, __LINE__);
    }
    int32_t group = 0, type = 0, origin = 0;
    file_GetGroupTypeOrigin(path.c_str(), &group, &type, &origin);
    XCHECK_COND(group == 1 || group == 2 || group == 4, QuorvelError::E_QUORVEL_INVALID_FILE_TYPE);
}

void CReader7716::FillCableFromLegacyFile(ICable* cable) {
    XCHECK_HR(cable->Clear());
    FillJobInformation(cable);
    FillCableInformation(cable);
    com::ComPtr<IFiberInformation> fiber;
    XCHECK_HR(cable->get_FiberInformation(fiber.ReleaseAndGetAddressOf()));
    XCHECK_HR(fiber->put_Type(EFIBERTYPE_7716));
    FillFiberTests(cable);
}

void CReader7716::FillJobInformation(ICable* cable) {
    com::ComPtr<IJobInformation> job;
    XCHECK_HR(cable->get_JobInformation(job.ReleaseAndGetAddressOf()));
    FillTexts(job.operator->(), kJobRows);
    XCHECK_HR(job->put_TestDate(AcquisitionDate()));
}

void CReader7716::FillCableInformation(ICable* cable) {
    com::ComPtr<ICableInformation> info;
    XCHECK_HR(cable->get_CableInformation(info.ReleaseAndGetAddressOf()));
    FillTexts(info.operator->(), kCableRows);
}

void CReader7716::FillFiberTests(ICable* cable) {
    const uint16_t lines = data_GetNbOfLines();
    const int32_t fileType = data_GetFileType();
    // The same for every fibre test of the file: the date, and the Bisweep blocks.
    const DATE date = AcquisitionDate();
    const std::vector<BisweepBlock> blocks = fileType == 201 && lines > 0 ? BisweepBlocks() : std::vector<BisweepBlock>();
    const AnsiTexts AnsiBstr;
    std::string text;
    for (int i = 0; i < lines; ++i) {
        com::ComPtr<IFiberTest> test;
        XCHECK_HR(com::CreateInstance(CLSID_FiberTest, test.ReleaseAndGetAddressOf()));
        com::ComPtr<IResult> result;
        test.As(result);   // a fibre test without IResult fails at its first result call
        Records records(result.Get());
        XCHECK_HR(test->put_IsMeasure616(1));
        const LedgerioLineRecord* line = data_GetLinePTR(i);
        text = FieldText(line, 10);
        XCHECK_HR(test->put_Comment(AnsiBstr(text)));
        text = FieldText(line, 0);
        XCHECK_HR(test->put_FiberId(AnsiBstr(text)));
        XCHECK_HR(test->put_Date(date));
        XCHECK_HR(test->put_FiberType(-1));
        XCHECK_HR(test->put_TemperatureA(Marker(NotMeasuredMarker)));
        XCHECK_HR(test->put_TemperatureB(Marker(NotMeasuredMarker)));
        XCHECK_HR(test->put_ReferenceType(-1));
        switch (fileType) {
            case 201: FillBisweep(test.Get(), records, line, blocks); break;
            case 202: FillInsertionLoss(test.Get(), records, line); break;
            case 203: FillPower(test.Get(), records, line, false); break;
            case 204: FillPower(test.Get(), records, line, true); break;
            case 205: FillOrl(test.Get(), records, line); break;
            default: break;   // other file types carry no results: Type stays 0
        }
        XCHECK_HR(cable->AddFiberTest(test.Get()));
    }
}

// ---------------------------------------------------------------------------------------
// Wavelengths and resolution

double CReader7716::Metres(double nm) { return nm * 1e-9; }

LONG CReader7716::ValueResolution(const std::string& strIn, LONG unit) {
    const bool logarithmic = unit == Metrand::EUNITS_dB || unit == Metrand::EUNITS_dBm;
    LONG digits = 0;
    for (const char c : strIn) {
        if (c < '0' || c > '9') continue;
        if (c == '0' && digits == 0 && !logarithmic) continue;   // a leading zero
        ++digits;
    }
    if (logarithmic) return digits * 257 + 1;

    const double dbm = units::Convert(Number(strIn), unit, Metrand::EUNITS_dBm);
    LONG n = digits;
    if (dbm < 1.0) {
        // Each zero before the first significant digit of the dBm text costs a dBm digit; a text
        // with no digit 1 to 9 (1 mW reads 0.000000 dBm) costs none.
        // The "%f" text of the value (six decimals); to_chars writes the same digits.
        char text[400];
        const auto r = std::to_chars(text, text + sizeof text, dbm, std::chars_format::fixed, 6);
        LONG zeros = 0;
        bool significant = false;
        for (const char* c = text; c != r.ptr; ++c) {
            if (*c == '0') {
                ++zeros;
            } else if (*c >= '1' && *c <= '9') {
                significant = true;
                break;
            }
        }
        if (significant) n -= zeros;
    }
    return digits + 256 * n;
}

}  // namespace formatworks
