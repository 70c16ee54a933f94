// Number texts under two locales, decibels against Python's math.log10, and the text helpers.

#include <QLocale>
#include <QPushButton>

#include <bit>
#include <cmath>
#include <limits>
#include <optional>

#include "AppError.h"
#include "ModGlobal.h"
#include "ModuleAutoDigit.h"
#include "com/ptr.h"
#include "com/runtime.h"
#include "shell_fixtures.h"
#include "tallyworks/tallyworks.h"
#include "unitconverter/metrand.h"

namespace {

// Checks how ModuleAutoDigit writes doubles as text and how ModGlobal's text, path and layout
// helpers behave. The Locales tests run once under en_US and once under fr_FR: SetUp makes the
// parameter the default locale, L puts that locale's separator into an expected text written with
// a point, and TearDown restores the saved locale. Where possible the expected text has an
// independent origin, Qt's C locale for fixed formats and Python for logarithms. The default
// locale belongs to the whole process, so a test that changes it must put it back.
double Bits(std::uint64_t b) { return std::bit_cast<double>(b); }

// Runs the body under each of the two locales, with their decimal separator.
class Locales : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override {
        // A default-constructed QLocale copies the current default, so the old one must be saved
        // before setDefault, and the separator read after it.
        m_saved = QLocale();
        QLocale::setDefault(QLocale(QString::fromLatin1(GetParam())));
        sep = QLocale().decimalPoint();
    }
    void TearDown() override { QLocale::setDefault(m_saved); }
    // "1.5" with the locale's separator.
    QString L(QString s) const { return s.replace('.', sep); }
    QString sep;

private:
    QLocale m_saved;
};

// Our own digits agree with Qt's "C" formatting (exact halves away from zero, no sign on a
// zero, the least number of integer digits), inside a fill's separator scope as outside.
TEST_P(Locales, DigitsAsQtWritesThem) {
    // 0.125 and 2.5 are exact in binary and so true halves at two and at no decimals. 1.005 is
    // stored just below its decimal form, so two decimals give 1.00 and not 1.01. 999.5 carries
    // into a fourth integer digit.
    const double values[] = {0.125, -0.125, 2.5, -0.5, 0.5, 1.005, 2.675, 9.995, 99.995, 999.5, -0.0, 0.0, -0.001,
                             0.0049999, 123456789.125, 1e20, -1e-9, 0.03125, 4.4999999999999,
                             -99.5, -1e62, 1e300};   // the last two longer than a grid's numbers
    const char* const formats[] = {"0", "0.0", "0.00", "0.000", ".00", "00.0", "#.00"};
    for (const bool scoped : {false, true}) {
        // The optional lets the second pass hold the scope across all its formats and values, and
        // ends it with that pass.
        std::optional<ModuleAutoDigit::SeparatorScope> scope;
        if (scoped) scope.emplace();
        for (const char* format : formats)
            for (const double v : values) {
                const QString f = QString::fromLatin1(format);
                const qsizetype point = f.indexOf('.');
                // Decimals are the characters after the point: "00.0" has size 4 and its point at
                // 2, which gives 4 - 2 - 1 = 1.
                const int decimals = point < 0 ? 0 : static_cast<int>(f.size() - point - 1);
                QString qt = QLocale::c().toString(v, 'f', decimals);
                const bool negative = qt.startsWith('-');
                // The sign comes off before the zeros are added, so that they land between it and
                // the digits: -0.5 in "00.0" becomes -00.5, not 0-0.5.
                if (negative) qt.remove(0, 1);
                // Only zeros before the point demand integer digits: "00.0" asks for two, while
                // ".00" and "#.00" ask for none.
                const int minimum = static_cast<int>((point < 0 ? f : f.left(point)).count('0'));
                // With no integer digit demanded the lone zero goes too, so 0.125 in ".00" reads
                // .13.
                if (minimum == 0 && qt.startsWith(QLatin1String("0.")) ) qt.remove(0, 1);
                while (qt.indexOf('.') >= 0 ? qt.indexOf('.') < minimum : qt.size() < minimum) qt.prepend('0');
                EXPECT_EQ(ModuleAutoDigit::FormatSpecialValue(v, f), L((negative ? "-" : "") + qt))
                    << v << " " << format << (scoped ? " scoped" : "");
            }
    }
}

// A NaN compares unequal even to itself, so these readings can be told apart only by their bits.
// The first and sixth cases differ in the sign bit alone, yet one reads as dashes and the other as
// invalid.
TEST_P(Locales, SpecialValuesByTheirBits) {
    const struct {
        double value;
        const char* text;   // with "." for the separator; "Invld" for the invalid text
    } cases[] = {
        {Bits(0xFFF8000000000000ull), "- - - -"},
        {std::numeric_limits<double>::infinity(), "++++"},
        {-std::numeric_limits<double>::infinity(), "Invld"},
        {tallyworks::NotMeasuredValue(), "Invld"},
        {tallyworks::InvalidValue(), "Invld"},
        {Bits(0x7FF8000000000000ull), "Invld"},   // the positive quiet NaN is not the indefinite one
        {2.5, "2.50"},
        {-1.0, "-1.00"},
        {1234567.891, "1234567.89"},   // no grouping
        {0.004, "0.00"},
    };
    // L leaves the special texts alone, as they contain no point.
    for (const auto& c : cases) EXPECT_EQ(ModuleAutoDigit::FormatSpecialValue(c.value, "0.00"), L(c.text)) << c.text;
    EXPECT_FALSE(ModuleAutoDigit::IsValidNumber(Bits(0xFFF8000000000000ull)));
    EXPECT_FALSE(ModuleAutoDigit::IsValidNumber(std::numeric_limits<double>::infinity()));
    EXPECT_TRUE(ModuleAutoDigit::IsValidNumber(-0.0));
}

// The last column is the count handed back through p; it goes below zero when zeros follow the
// point, as -2 for 0.00123. In these rows the decimals shown are the digits asked for less p, and
// none when that is negative: 12.3456 at three digits gives 3 - 2 = 1. The count is taken after
// rounding, so 99.96 becomes 100 with p at 3 and no decimals. A long whole part is not cut. At
// zero digits a tie goes to the even digit: 2.5 gives 2 and 3.5 gives 4.
TEST_P(Locales, SignificantDigitsWithCarries) {
    const struct {
        double value;
        int digits;
        const char* text;
        int integerDigits;
    } cases[] = {
        {12.3456, 3, "12.3", 2},        {0.0012345, 3, "0.00123", -2}, {123.456, 3, "123", 3},
        {12345, 3, "12345", 3},         {0, 3, "0.00", 1},            {-12.3456, 3, "-12.3", 2},
        {-75.3, 0, "-75", 2},           {99.96, 3, "100", 3},         {9.996, 3, "10.0", 2},
        {0.09996, 3, "0.100", 0},       {2.5, 0, "2", 1},             {3.5, 0, "4", 1},
        {-0.4, 0, "0", 1},              {1e-20, 2, "0.000000000000000000010", -19},
        {-999.96, 4, "-1000", 4},       {0.5, 1, "0.5", 0},
    };
    for (const auto& c : cases) {
        // No row expects 99, so a count that was not written shows up as a failure.
        int p = 99;
        EXPECT_EQ(ModuleAutoDigit::FormatToDigits(c.value, c.digits, p), L(c.text)) << c.value << " " << c.digits;
        EXPECT_EQ(p, c.integerDigits) << c.value << " " << c.digits;
    }
    int p = 0;
    // Infinity has no digits to count, so this throws, where FormatSpecialValue returns "++++".
    EXPECT_THROW(ModuleAutoDigit::FormatToDigits(std::numeric_limits<double>::infinity(), 3, p), AppError);
}

TEST_P(Locales, DecibelsAgainstPython) {
    const std::vector<double> ratios = {0.5, 0.9, 1.0, 0.001, 1e-7, 0.999999, 2.0, 0.31622776601683794};
    std::string input;
    // Seventeen significant digits bring a double back exactly, so Python computes on the same
    // values. QString::number writes a point whatever the default locale is.
    for (double r : ratios) input += QString::number(r, 'g', 17).toStdString() + "\n";
    const std::string python = shelltest::Python(
        "import math, sys\n"
        "for line in sys.stdin:\n"
        "    print('%.2f' % (-10 * math.log10(float(line))))\n",
        input);
    std::istringstream expected(python);
    for (double r : ratios) {
        std::string want;
        ASSERT_TRUE(std::getline(expected, want));
        // For the ratio 1.0 Python computes -10 * 0.0, which is negative zero and prints as -0.00.
        if (want == "-0.00") want = "0.00";   // a loss of nothing reads without a sign
        EXPECT_EQ(ModuleAutoDigit::FormatMeasureValue(r, Metrand::EUNITS_WattRatio, -1.0),
                  L(QString::fromStdString(want)))
            << r;
    }
    EXPECT_EQ(ModuleAutoDigit::FormatMeasureValue(tallyworks::NotMeasuredValue(), Metrand::EUNITS_WattRatio, -1), "N/A");
    EXPECT_EQ(ModuleAutoDigit::FormatMeasureValue(tallyworks::InvalidValue(), Metrand::EUNITS_WattRatio, -1), "Invld");
    EXPECT_EQ(ModuleAutoDigit::FormatMeasureValue(0.0, Metrand::EUNITS_WattRatio, -1), "Invld");    // log of 0
    EXPECT_EQ(ModuleAutoDigit::FormatMeasureValue(-0.5, Metrand::EUNITS_WattRatio, -1), "Invld");   // log of a negative
    EXPECT_EQ(ModuleAutoDigit::FormatMeasureValue(1.0, 999, -1), "Invld");                          // no such unit
    // The factor sets the sign: half the power reads 3.01 with -1 and -3.010 with 1. The last
    // argument of 4 gives three decimals here instead of two.
    EXPECT_EQ(ModuleAutoDigit::FormatMeasureValue(0.5, Metrand::EUNITS_WattRatio, 1.0, 4), L("-3.010"));
}

TEST_P(Locales, PowersInTheirUnits) {
    com::ComPtr<IAutoDigit> table;
    ASSERT_EQ(com::CreateInstance(CLSID_AutoDigit, &table), S_OK);
    const std::vector<double> watts = {0.00123, 1e-3, 2.5e-6, 3.3e-9, 0.02};
    std::string input;
    for (double w : watts) input += QString::number(w, 'g', 17).toStdString() + "\n";
    std::istringstream python(shelltest::Python(
        "import math, sys\nfor line in sys.stdin:\n    print(repr(10 * math.log10(float(line) / 1e-3)))\n", input));
    for (double w : watts) {
        std::string line;
        ASSERT_TRUE(std::getline(python, line));
        // std::stod follows the C library's locale, which QLocale::setDefault leaves alone, so
        // Python's point can still be read while fr_FR is the default.
        const double dbm = std::stod(line);
        QString value, unit;
        int p = 0;
        ModuleAutoDigit::FormatPowerValue(table.Get(), w, Metrand::EUNITS_dBm, value, unit, p);
        EXPECT_EQ(unit, "dBm");
        // The text is Python's value rounded to the digits the table chose.
        LONG digits = 0;
        // For dBm the table is asked about the converted value, not the watts: 0.001 W is looked
        // up as 0.
        table->get_NumberOfDigitsForValue(Unit_dBm, dbm, &digits);
        int q = 0;
        const QString expected = ModuleAutoDigit::FormatToDigits(dbm, digits, q);
        EXPECT_EQ(value, expected) << w;
    }
    QString value, unit;
    int p = 0;
    // Watts are scaled to a readable prefix, so 0.00123 W comes back as 1.23 with the unit mW.
    ModuleAutoDigit::FormatPowerValue(table.Get(), 0.00123, Metrand::EUNITS_W, value, unit, p);
    EXPECT_EQ(unit, "mW");
    EXPECT_NEAR(QLocale().toDouble(value), 1.23, 1e-9);
    LONG digitsInW = 0;
    table->get_NumberOfDigitsForValue(Unit_Watt, 0.00123, &digitsInW);   // chosen on the value in W
    int q = 0;
    EXPECT_EQ(value, ModuleAutoDigit::FormatToDigits(1.23, digitsInW, q));
    // A length unit cannot express a power. The call then returns without touching its three
    // outputs, so a caller must give them values beforehand.
    value = "keep";
    unit = "keep";
    p = 77;
    ModuleAutoDigit::FormatPowerValue(table.Get(), 1.0, Metrand::EUNITS_km, value, unit, p);
    EXPECT_EQ(value, "keep");
    EXPECT_EQ(unit, "keep");
    EXPECT_EQ(p, 77);
}

INSTANTIATE_TEST_SUITE_P(UsersLocale, Locales, ::testing::Values("en_US", "fr_FR"));

TEST(TextHelpers, TranslateTextPlaceholders) {
    EXPECT_EQ(ModGlobal::TranslateText("Data Converter application not found.%nl%%nl%Application file name: %1%",
                                       QStringLiteral("/opt/olts/bin/cablecart")),
              "Data Converter application not found.\r\n\r\nApplication file name: /opt/olts/bin/cablecart");
    // Placeholders are filled in order over the whole text: %1% becomes %2%, giving "%2% %2%", and
    // the next step turns both into x.
    EXPECT_EQ(ModGlobal::TranslateText("%1% %2%", QStringLiteral("%2%"), QStringLiteral("x")), "x x");
    // A placeholder without an argument stays in the text.
    EXPECT_EQ(ModGlobal::TranslateText("%1%"), "%1%");
    // The line break mark is matched in either case.
    EXPECT_EQ(ModGlobal::TranslateText("a%NL%b%Nl%c"), "a\r\nb\r\nc");
    EXPECT_EQ(ModGlobal::TranslateText("%1% of %2%", 3, QStringLiteral("five")), "3 of five");
}

TEST(TextHelpers, ParseDoubleInTheUsersLocale) {
    // This test is outside the Locales fixture, so it saves the default locale here and restores
    // it at its end.
    const QLocale saved;
    QLocale::setDefault(QLocale("en_US"));
    EXPECT_EQ(ModGlobal::ParseDouble(" 1.5 "), 1.5);
    try {
        // In en_US the comma groups thousands, so "1,5" is refused and not read as 1.5. The
        // message shows a sample number in the user's own format.
        ModGlobal::ParseDouble("1,5");
        ADD_FAILURE() << "no error";
    } catch (const AppError& e) {
        // 0x80040001 is too large for a signed 32-bit number, so the comparison uses the negative
        // number with the same bits.
        EXPECT_EQ(e.Number, static_cast<std::int32_t>(0x80040001u));
        EXPECT_EQ(e.Description, "Error Valid Format is :1.234.  Your value: 1,5");
    }
    QLocale::setDefault(QLocale("fr_FR"));
    EXPECT_EQ(ModGlobal::ParseDouble("1,5"), 1.5);
    try {
        ModGlobal::ParseDouble("x");
    } catch (const AppError& e) {
        EXPECT_EQ(e.Description, "Error Valid Format is :1,234.  Your value: x");
    }
    QLocale::setDefault(saved);
}

TEST(TextHelpers, FoldersAndPaths) {
    // An empty folder stays empty; a separator added to it would name the root folder.
    EXPECT_EQ(ModGlobal::AddBackslash(""), "");
    EXPECT_EQ(ModGlobal::AddBackslash("/a/b"), "/a/b/");
    EXPECT_EQ(ModGlobal::AddBackslash("/a/b/"), "/a/b/");
    // A backslash at the end counts as a separator too, so no second one is added.
    EXPECT_EQ(ModGlobal::AddBackslash("C:\\x\\"), "C:\\x\\");
    QTemporaryDir dir;
    const QString deep = dir.path() + "/one/two/";
    // Two missing levels are made in one call, and the trailing separator does no harm.
    ModGlobal::EnsureFolder(deep);
    EXPECT_TRUE(QFileInfo(dir.path() + "/one/two").isDir());
    ModGlobal::EnsureFolder(deep);   // already there
    shelltest::WriteFile(dir.path() + "/file", "x");
    // A plain file stands where a parent folder is needed, so the folder cannot be made and the
    // call throws.
    EXPECT_THROW(ModGlobal::EnsureFolder(dir.path() + "/file/sub"), AppError);
    EXPECT_EQ(ModGlobal::GetLocaleString(1036, 0x59), "fr");
    EXPECT_EQ(ModGlobal::GetLocaleString(1036, 0x5A), "FR");
    EXPECT_EQ(ModGlobal::GetLocaleString(1036, 0x14), "");
}

TEST(TextHelpers, WidenARowOfButtons) {
    QWidget row;
    auto* cancel = new QPushButton("Cancel", &row);
    auto* print = new QPushButton("Print", &row);
    auto* preview = new QPushButton("Preview", &row);
    // Listed right to left, moving left: the first keeps its right edge.
    cancel->setGeometry(300, 0, 80, 25);
    print->setGeometry(210, 0, 80, 25);
    preview->setGeometry(120, 0, 80, 25);
    // The buttons grow by 20 to the left and the gaps of 10 stay, so the shifts add up. Cancel
    // keeps its right edge at 380 and starts at 280, Print at 280 - 10 - 100 = 170 and Preview at
    // 170 - 10 - 100 = 60.
    ModGlobal::WidenControls(100, true, {cancel, print, preview});
    EXPECT_EQ(cancel->geometry(), QRect(280, 0, 100, 25));
    EXPECT_EQ(print->geometry(), QRect(170, 0, 100, 25));
    EXPECT_EQ(preview->geometry(), QRect(60, 0, 100, 25));
    ModGlobal::WidenControls(50, true, {cancel, print, preview});   // wide enough: nothing moves
    EXPECT_EQ(preview->geometry(), QRect(60, 0, 100, 25));
    // The result is the text's advance plus 12, with the last argument as the least width: 0 has
    // no effect here, while 500 wins over a single letter.
    const double w = ModGlobal::GetTextWidth(&row, cancel, "Preview", 0);
    EXPECT_EQ(w, QFontMetricsF(row.font()).horizontalAdvance("Preview") + 12);
    EXPECT_EQ(ModGlobal::GetTextWidth(&row, cancel, "x", 500), 500);
}

}  // namespace
