// The panels of the main window: next-fibre name, tested-fibre list and the three reading
// panels with their colour switch and split readings.
#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QSignalSpy>
#include <QSplitter>
#include <QTest>
#include <QTreeWidget>

#include "AppError.h"
#include "ModuleAutoDigit.h"
#include "lossdesk_test_support.h"
#include "unitconverter/metrand.h"
#include "views/ucBisweepInfo.h"
#include "views/ucNextFiber.h"
#include "views/ucORLInfo.h"
#include "views/ucPowermeterInfo.h"
#include "views/ucTestedFiber.h"

namespace {

using namespace lossdesktest;

// Exercises the main window's panels as separate widgets: values go in through setters or
// simulated keys and clicks, and the checks read labels, signals, colours and splitter sizes. The
// colour tests take a snapshot with Colours before and after pairs of SwitchResultWindowColor
// calls. SplitReading sets a comma locale, creates a digit table and lends it to the panels
// through a function, then compares the split labels with the unsplit text that ModuleAutoDigit
// gives for the same value.
TEST(NextFiber, NumberAndFullName) {
    struct Case {
        const char* text;
        const char* expected;
    };
    // Numbers are rounded to whole ones and padded to three digits: 2.5 becomes 003, and the sign
    // of -5 stays outside the padding. Longer numbers are not cut, and a text that is no number
    // passes through unchanged.
    for (const Case& c : {Case{"5", "005"}, Case{"42", "042"}, Case{"1234", "1234"}, Case{"2.5", "003"}, Case{"-5", "-005"},
                          Case{"abc", "abc"}, Case{"", ""}})
        EXPECT_EQ(ucNextFiber::FormatNumber(QString::fromLatin1(c.text)).toStdString(), c.expected) << c.text;

    ucNextFiber panel;
    QSignalSpy changes(&panel, &ucNextFiber::PropertyChanged);
    panel.SetFiberPrefix(QStringLiteral("Fiber"));
    panel.SetFiberNumber(QStringLiteral("5"));
    EXPECT_EQ(panel.FiberNumber(), QStringLiteral("005"));
    EXPECT_EQ(panel.fiberName(), QStringLiteral("Fiber005"));
    panel.SetFiberNumber(QStringLiteral("1234"));
    EXPECT_EQ(panel.FiberNumber(), QStringLiteral("1234")) << "texts set in code are not cut";
    panel.SetFiberPrefix(QString());
    EXPECT_EQ(panel.fiberName(), QStringLiteral("1234"));
    // Four setter calls so far, two for the prefix and two for the number, and one signal from
    // each.
    EXPECT_EQ(changes.count(), 4);
    // InitName also skips the padding: "5" stays "5", where SetFiberNumber made it "005".
    panel.InitName(QStringLiteral("F"), QStringLiteral("5"));
    EXPECT_EQ(panel.FiberNumber(), QStringLiteral("5"));
    EXPECT_EQ(panel.fiberName(), QStringLiteral("F5"));
    EXPECT_EQ(changes.count(), 4) << "InitName reports no change";

    // The user types at most three digits.
    panel.NumberBox()->clear();
    QTest::keyClicks(panel.NumberBox(), QStringLiteral("12345"));
    EXPECT_EQ(panel.FiberNumber(), QStringLiteral("123"));
    EXPECT_EQ(panel.fiberName(), QStringLiteral("F123"));
    EXPECT_TRUE(panel.CableBox()->isReadOnly());

    // Stored values: the number comes back as stored, without "000".
    PropertyBag bag;
    panel.SetCableName(QStringLiteral("C7"));
    panel.SetEnabledProperty(true);
    panel.WriteProperties(bag);
    // A second panel reads the bag, so the values checked below can only have come through it.
    ucNextFiber other;
    other.ReadProperties(bag);
    EXPECT_EQ(other.FiberNumber(), QStringLiteral("123"));
    EXPECT_EQ(other.FiberPrefix(), QStringLiteral("F"));
    EXPECT_EQ(other.CableName(), QStringLiteral("C7"));
    EXPECT_TRUE(other.EnabledProperty());
    EXPECT_EQ(other.fiberName(), QStringLiteral("F123"));
}

TEST(TestedFiber, RowsEventsAndSelection) {
    ucTestedFiber list;
    QSignalSpy replace(&list, &ucTestedFiber::ReplaceFiber);
    QSignalSpy add(&list, &ucTestedFiber::AddToFiber);
    list.ResetList();
    list.ReplaceButton()->click();
    list.AddSameButton()->click();
    EXPECT_EQ(replace.count() + add.count(), 0) << "an empty list raises nothing";
    // With no row there is nothing to select, and asking for the selection throws instead of
    // returning an empty name.
    EXPECT_THROW(list.SelectedItem(), AppError);

    for (const char* name : {"b", "a", "b", "B", ""}) {
        list.AddTestedFiber(QString::fromLatin1(name), 12345, 2);
        // The new row is the selected one wherever sorting puts it, and an empty name is a row
        // like the others.
        EXPECT_EQ(list.SelectedItem(), QString::fromLatin1(name));
    }
    QStringList rows;
    // Rows are numbered from 1.
    for (int i = 1; i <= list.RowCount(); ++i) rows << list.RowName(i);
    // Capital B has a lower code than small a, so it comes first, and the empty name comes before
    // both.
    EXPECT_EQ(rows, (QStringList{"", "B", "a", "b", "b"})) << "character codes; equal names stay two rows";

    // Many at once end in the order one by one gives.
    ucTestedFiber bulk;
    bulk.AddTestedFibers({"b", "a", "b", "B", ""}, 1);
    QStringList bulkRows;
    for (int i = 1; i <= bulk.RowCount(); ++i) bulkRows << bulk.RowName(i);
    EXPECT_EQ(bulkRows, rows);
    // The last name given is selected, as with single adds. It is the empty one, which Qt treats
    // as equal to a null QString.
    EXPECT_EQ(bulk.SelectedItem(), QString());

    list.ReplaceButton()->click();
    list.AddSameButton()->click();
    EXPECT_EQ(replace.count(), 1);
    EXPECT_EQ(add.count(), 1);
    // Row 2 is "B", so "a" moves up into its place. Four rows remain, which puts 5 just past the
    // end, and 0 lies before the first row.
    list.RemoveTestedFiber(2);
    EXPECT_EQ(list.RowName(2), QStringLiteral("a"));
    EXPECT_THROW(list.RemoveTestedFiber(5), AppError);
    EXPECT_THROW(list.RemoveTestedFiber(0), AppError);
}

// Every colour of a panel, for comparing before and after switches.
std::vector<unsigned> Colours(QWidget* panel) {
    // Two snapshots are compared entry by entry, which works because the same children are visited
    // in the same order. The panel itself is not among its children, so its own colours are left
    // out.
    std::vector<unsigned> colours;
    for (QWidget* w : panel->findChildren<QWidget*>()) {
        colours.push_back(reading::ForeColor(w));
        colours.push_back(reading::BackColor(w));
    }
    return colours;
}

TEST(ReadingPanels, TwoColourSwitchesRestoreEveryColour) {
    ucBisweepInfo bisweep;
    const auto bisweepStart = Colours(&bisweep);
    bisweep.SwitchResultWindowColor();
    EXPECT_EQ(reading::BackColor(bisweep.Picture1()), reading::kWhite);
    EXPECT_EQ(reading::ForeColor(bisweep.SwitchedLabels().first()), reading::kDarkBlue);
    EXPECT_EQ(reading::ForeColor(bisweep.Lines().last()), reading::kDarkBlue);
    EXPECT_EQ(reading::ForeColor(bisweep.LinkCaption()), reading::kGreen) << "the link caption is not switched";
    bisweep.SwitchResultWindowColor();
    EXPECT_EQ(Colours(&bisweep), bisweepStart);
    // A label in neither scheme's colour becomes dark blue.
    reading::SetForeColor(bisweep.SwitchedLabels().first(), 0x123456);
    bisweep.SwitchResultWindowColor();
    EXPECT_EQ(reading::ForeColor(bisweep.SwitchedLabels().first()), reading::kDarkBlue);

    // An empty digit table is enough, as this test displays no value.
    ucPowermeterInfo meter({});
    const auto meterStart = Colours(&meter);
    meter.SwitchResultWindowColor();
    EXPECT_EQ(reading::ForeColor(meter.Child("Label7")), reading::kLightBlue);
    EXPECT_EQ(reading::ForeColor(meter.Child("Label9")), reading::kDarkGreen);
    EXPECT_EQ(reading::ForeColor(meter.Child("LabelPower")), reading::kGreen);
    meter.SwitchResultWindowColor();
    EXPECT_EQ(Colours(&meter), meterStart);

    // The ORL panel starts on the button face: black first, then white and black.
    ucORLInfo orl({});
    orl.SwitchResultWindowColor();
    EXPECT_EQ(reading::BackColor(orl.Picture1()), reading::kBlack);
    orl.SwitchResultWindowColor();
    EXPECT_EQ(reading::BackColor(orl.Picture1()), reading::kWhite);
    for (QLabel* label : orl.SwitchedLabels()) EXPECT_EQ(reading::ForeColor(label), reading::kGreen);
}

TEST(ReadingPanels, SidePaneButton) {
    ucBisweepInfo panel;
    panel.resize(ui::TwipsToPixels(9855), ui::TwipsToPixels(3780));
    QSplitter* splitter = panel.Splitter();
    // The side pane starts open at 2000 twips, so the first click closes it and the second opens
    // it again.
    splitter->setSizes({ui::TwipsToPixels(7855), ui::TwipsToPixels(2000)});
    panel.Command1Click();
    EXPECT_EQ(splitter->sizes()[1], 0);
    EXPECT_EQ(panel.ButtonImage(), 1);
    panel.Command1Click();
    // Reopening uses a width of 3000 twips, not the 2000 the pane had before it was closed.
    EXPECT_EQ(splitter->sizes()[1], ui::TwipsToPixels(3000));
    EXPECT_EQ(panel.ButtonImage(), 2);
    // The button follows the divider, staying 600 twips to the left of the first pane's edge.
    EXPECT_EQ(panel.PaneButton()->x(), splitter->sizes()[0] - ui::TwipsToPixels(600));
}

class SplitReading : public ApartmentTest {
protected:
    void SetUp() override {
        ApartmentTest::SetUp();
        m_saved = QLocale();
        QLocale::setDefault(QLocale(QStringLiteral("fr_FR")));
        table = NewAutoDigit();
    }
    void TearDown() override { QLocale::setDefault(m_saved); }
    static ComPtr<IAutoDigit> NewAutoDigit() {
        ComPtr<IAutoDigit> digits;
        // This function returns a value, so it cannot use ASSERT_EQ, which leaves by a plain
        // return.
        EXPECT_EQ(S_OK, com::CreateInstance(CLSID_AutoDigit, &digits));
        return digits;
    }
    ComPtr<IAutoDigit> table;
    reading::DigitTable Digits() {
        // The function lends a raw pointer and keeps no reference. The fixture owns the table, and
        // the panels are locals of the test bodies, so the table outlives them.
        return [this] { return table.Get(); };
    }

private:
    QLocale m_saved;
};

TEST_F(SplitReading, UnderACommaLocale) {
    ucORLInfo orl(Digits());
    // The expected split: the shell's own reading of the same value, cut at its separator.
    int withDecimals = 0, without = 0;
    for (double ratio : {0.001, 2.5, 1.0e-6, 0.5, 3.3, -2.5}) {
        orl.DisplayValues(ratio, 0.001);
        QString text, unit;
        int integerDigits = 0;
        // The reference text is made from the absolute value because the panel drops the sign of
        // the ratio.
        ModuleAutoDigit::FormatPowerValue(table.Get(), std::fabs(ratio), Metrand::EUNITS_dB, text, unit, integerDigits);
        const reading::SplitLabels& labels = orl.OrlLabels();
        EXPECT_EQ(labels.unit->text(), QStringLiteral("dB"));
        // Under fr_FR a point would mean that the text ignored the user's locale.
        EXPECT_FALSE(text.contains(QLatin1Char('.'))) << text.toStdString();
        if (text.contains(QLatin1Char(','))) {
            ++withDecimals;
            EXPECT_EQ(labels.integer->text() + QLatin1Char(',') + labels.decimals->text(), text) << ratio;
            // The panel is never shown, so isVisible would be false for its labels in any case;
            // isHidden tells whether the label itself was hidden.
            EXPECT_FALSE(labels.point->isHidden()) << ratio;
        } else {
            ++without;
            EXPECT_EQ(labels.integer->text(), text) << ratio;
            // The decimals must be emptied as well as the point hidden, or digits of the previous
            // ratio would remain.
            EXPECT_EQ(labels.decimals->text(), QString()) << ratio;
            EXPECT_TRUE(labels.point->isHidden()) << ratio;
        }
    }
    EXPECT_GT(withDecimals, 0);
    EXPECT_GT(without, 0);
    // A negative ratio reads as its absolute value.
    orl.DisplayValues(-2.5, -2.5);
    const QString negative = orl.OrlLabels().integer->text() + orl.OrlLabels().decimals->text();
    orl.DisplayValues(2.5, 2.5);
    EXPECT_EQ(orl.OrlLabels().integer->text() + orl.OrlLabels().decimals->text(), negative);
}

TEST_F(SplitReading, PowerMeterUnits) {
    ucPowermeterInfo meter(Digits());
    meter.SetWavelength(QStringLiteral("1310"));
    EXPECT_EQ(meter.Child("LabelWavelength")->text(), QStringLiteral("1310nm"));
    // With false the given "-3.2" is not shown and dashes take its place, though the unit still
    // appears.
    meter.ReferenceValue(false, QStringLiteral("-3.2"), QStringLiteral("dB"));
    EXPECT_EQ(meter.Child("Label8")->text(), QStringLiteral("--.--"));
    EXPECT_EQ(meter.Child("Label9")->text(), QStringLiteral("dB"));
    EXPECT_EQ(meter.DisplayUnit, 2);

    struct Case {
        long unit;
        double value;
        const char* unitText;
    };
    // DisplayUnit picks the scale: 0 is dB, 1 is watts with a fitting prefix, so 2.5e-6 reads in
    // microwatts, and 2 is dBm.
    for (const Case& c : {Case{0, 0.5, "dB"}, Case{1, 2.5e-6, "\u00B5W"}, Case{2, 1e-3, "dBm"}}) {
        meter.DisplayUnit = c.unit;
        meter.DisplayValue(c.value);
        EXPECT_EQ(meter.PowerLabels().unit->text(), QString::fromUtf8(c.unitText)) << c.unit;
    }
    // A unit the panel does not know leaves every label as it was.
    const QString before = meter.PowerLabels().integer->text() + meter.PowerLabels().decimals->text();
    meter.DisplayUnit = 5;
    meter.DisplayValue(123.0);
    EXPECT_EQ(meter.PowerLabels().integer->text() + meter.PowerLabels().decimals->text(), before);
    // dBm of a negative power fails to the caller; dB of it does not.
    meter.DisplayUnit = 2;
    // A negative power has no logarithm, and the panel lets the exception through, so the caller
    // must be ready to catch it.
    EXPECT_THROW(meter.DisplayValue(-1.0), std::exception);
    meter.DisplayUnit = 0;
    EXPECT_NO_THROW(meter.DisplayValue(-1.0));
}

}  // namespace
