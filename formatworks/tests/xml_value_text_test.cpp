// The texts of the XML report: the significant-digit cut, the test date, typed numbers and the
// value texts of powers, losses and lengths in each unit. Expected cuts were checked with
// Python's decimal.ROUND_HALF_UP on the printed text, dates with datetime, decibels with
// math.log10.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>

#include "XmlReport.h"
#include "XmlValueText.h"
#include "fw_support.h"
#include "tallyworks/tallyworks.h"

using formatworks::CutToSignificantDigits;
using formatworks::DigitForm;

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kNotMeasured = tallyworks::NotMeasuredValue();
const double kInvalid = tallyworks::InvalidValue();

TEST(XmlValueText, SignificantDigitCut) {
    const struct {
        const char* text;
        int digits;
        DigitForm form;
        const char* expected;
    } cases[] = {
        // The examples of docs/xml-report.md.
        {"1.2345600000e-004", 4, DigitForm::Scientific, "1.235e-004"},
        {"9.9996000000e-003", 4, DigitForm::Scientific, "10.000e-003"},
        {"26.9897000434", 4, DigitForm::Fixed, "26.99"},
        {"3.0102999566", 4, DigitForm::Fixed, "3.010"},
        {"0.0000000000", 4, DigitForm::Fixed, "0.0000000000"},   // no digit counts
        // Carries through nines, the sign kept.
        {"9.96", 2, DigitForm::Fixed, "10.0"},
        {"0.0996", 2, DigitForm::Fixed, "0.100"},
        {"-9.96", 2, DigitForm::Fixed, "-10.0"},
        {"9.9999999999e+002", 3, DigitForm::Scientific, "10.00e+002"},
        // Rounding looks past the point; digits before the point are never dropped.
        {"26.9897000434", 2, DigitForm::Fixed, "27"},
        {"12345.6700000000", 2, DigitForm::Fixed, "12346"},
        {"-0.0004500000", 2, DigitForm::Fixed, "-0.00045"},
        {"0.0004449999", 2, DigitForm::Fixed, "0.00044"},
        // N of 0 or less keeps the digits before the point.
        {"26.9897000434", 0, DigitForm::Fixed, "27"},
        {"-3.0102999566", -1, DigitForm::Fixed, "-3"},
        {"0.4000000000", 0, DigitForm::Fixed, "0"},
        {"0.0000000000", 0, DigitForm::Fixed, "0"},
        {"1.2345600000e-004", 0, DigitForm::Scientific, "1e-004"},
        {"9.6000000000e-004", 0, DigitForm::Scientific, "10e-004"},
        // A text that ends first is not rounded.
        {"1.25", 3, DigitForm::Fixed, "1.25"},
        {"1.5", 10, DigitForm::Fixed, "1.5"},
        // In the scientific form only a leading "0" does not count.
        {"0.0000000000e+000", 4, DigitForm::Scientific, "0.0000e+000"},
        {"-0.0000000000", 4, DigitForm::Fixed, "-0.0000000000"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CutToSignificantDigits(c.text, c.digits, c.form), c.expected)
            << c.text << " to " << c.digits;
    }
}

TEST(XmlValueText, TestDateInOneFixedForm) {
    const struct {
        DATE date;
        const char* expected;
    } cases[] = {
        {45356.588293981484, "3/5/2024 2:07:09 PM"},          // 14:07:08.6, rounded up
        {38153.0 + 86399.6 / 86400.0, "6/16/2004"},            // 23:59:59.6: the next day, midnight
        {2.0, "1/1/1900"},                                     // midnight: the date alone
        {0.0, "12:00:00 AM"},                                  // day 0: the time alone
        {0.25, "6:00:00 AM"},
        {-0.5, "12:00:00 PM"},                                 // also day 0
        {-1.25, "12/29/1899 6:00:00 AM"},
        {-657434.0, "1/1/0100"},                               // the first day
        {2958465.0 + 86399.0 / 86400.0, "12/31/9999 11:59:59 PM"},
        {-657435.0, ""},                                       // before the year 100
        {3.0e6, ""},                                           // after 9999
        {std::numeric_limits<double>::quiet_NaN(), ""},
        {kInf, ""},
    };
    for (const auto& c : cases) EXPECT_EQ(formatworks::ReportDateText(c.date), c.expected) << c.date;
}

TEST(XmlValueText, TypedDoublesReadBackAsTheSameDouble) {
    const struct {
        double value;
        const char* expected;
    } cases[] = {
        {23.5, "23.5"}, {-5.0, "-5"}, {0.1, "0.1"}, {1e-7, "1e-07"}, {1e21, "1e+21"}, {-0.0, "-0"},
        {0.30000000000000004, "0.30000000000000004"}, {kNaN, "NaN"}, {kNotMeasured, "NaN"}, {kInvalid, "NaN"},
        {kInf, "INF"}, {-kInf, "-INF"},
    };
    for (const auto& c : cases) {
        const std::string text = formatworks::TypedDoubleText(c.value);
        EXPECT_EQ(text, c.expected);
        if (std::isfinite(c.value)) {
            const double back = std::strtod(text.c_str(), nullptr);
            EXPECT_EQ(std::signbit(back), std::signbit(c.value));
            EXPECT_EQ(back, c.value) << text;
        }
    }
    EXPECT_EQ(formatworks::TypedIntegerText(-2147483647 - 1), "-2147483648");
}

// The value texts of the report, in each unit (the converter is the real Metrand).
TEST(XmlValueText, PowerLossAndLengthTexts) {
    fwtest::Com com;
    const auto report = [](LONG powerUnit, LONG lengthUnit) {
        formatworks::XmlReportSettings s;
        s.powerUnit = powerUnit;
        s.lengthUnit = lengthUnit;
        return std::make_unique<formatworks::XmlReport>(s, nullptr, nullptr);
    };
    const auto w = report(120000, 0);
    const auto dbm = report(140000, 0);

    const struct {
        double value;
        const char* watt;
        const char* dbm;
        const char* loss;
    } values[] = {
        // value            power in W             power in dBm  loss (dB)
        {9999.0, "", "", ""},
        {kNotMeasured, "", "", "Invld"},
        {kInvalid, "", "", "Invld"},
        {kNaN, "", "", "Invld"},
        {kInf, "", "", "Invld"},
        {-kInf, "", "", "Invld"},
        {0.0, "0.0000000000e+000", "Invld", ""},          // the log of 0 is not finite
        {-1e-3, "-1.0000000000e-003", "Invld", "Invld"},
        {1e-3, "1.0000000000e-003", "0.00", "30.00"},
        {0.5, "5.0000000000e-001", "26.99", "3.01"},
        {1.0, "1.0000000000e+000", "30.00", "-0.00"},     // negative zero, as printf writes it
        {2.0, "2.0000000000e+000", "33.01", "-3.01"},
    };
    for (const auto& v : values) {
        SCOPED_TRACE(v.value);
        EXPECT_EQ(w->FormatPower(v.value), v.watt);
        EXPECT_EQ(dbm->FormatPower(v.value), v.dbm);
        EXPECT_EQ(w->FormatLoss(v.value), v.loss);   // losses are in dB whatever the power unit
        EXPECT_EQ(dbm->FormatLoss(v.value), v.loss);
    }

    const struct {
        LONG unit;
        double metres;
        const char* expected;
    } lengths[] = {
        {0, 1234.4, "1234"}, {1003, 1234.4, "1.2344"}, {80000, 1000.0, "3281"}, {81003, 1000.0, "3.2808"},
        {90000, 1000.0, "0.621"}, {12345, 1000.0, ""}, {0, kNaN, "Invld"}, {1003, kInf, "Invld"},
        {0, -12.6, "-13"},
    };
    for (const auto& l : lengths) EXPECT_EQ(report(120000, l.unit)->FormatLength(l.metres), l.expected) << l.unit;

    // Without a result object four digits are shown.
    const struct {
        double value;
        bool asLoss;
        const char* watt;
        const char* dbm;
    } digits[] = {
        {0.000123456, false, "1.235e-004", "-9.085"},
        {0.0099996, false, "10.000e-003", "10.000"},
        {0.5, false, "5.000e-001", "26.99"},
        {0.5, true, "5.000e-001", "3.010"},
        {1e-3, false, "1.000e-003", "0.0000000000"},
        {-1e-3, false, "-1.000e-003", "Invld"},
        {0.0, false, "0.0000e+000", "Invld"},
        {kNaN, false, "Invld", "Invld"},
        {kInf, false, "Invld", "Invld"},
    };
    for (const auto& d : digits) {
        SCOPED_TRACE(d.value);
        EXPECT_EQ(w->FormatWithResolution(d.value, nullptr, d.asLoss), d.watt);
        EXPECT_EQ(dbm->FormatWithResolution(d.value, nullptr, d.asLoss), d.dbm);
    }
}

}  // namespace
