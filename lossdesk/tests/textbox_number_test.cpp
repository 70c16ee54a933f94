// The numeric text-box validator: its key filter as a function (one table under a point and a
// comma locale), the same filter wired to a real line edit, the bounds, the limits message and
// the numeric keypad.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QLineEdit>
#include <QLocale>
#include <QTest>

#include "ModGlobal.h"
#include "fake_setup_shell.h"
#include "setup/CTextboxNumber.h"
#include "ui/on_screen_keyboard.h"
#include "uitest/modal.h"

namespace {

using lossdesk::CTextboxNumber;
using lossdesk::NumberKeyAccepted;
using lossdesktest::FakeSetupShell;

// The two locales differ in their decimal separator, a point and a comma. The tables are written
// once with a point and translated for each locale, so a rule that hard-codes the point fails in
// the French pass.
const QLocale kPoint(QLocale::English, QLocale::UnitedStates);
const QLocale kComma(QLocale::French, QLocale::France);

// NumberKeyAccepted gets the text as it stands before the key, with the caret and the selection
// length, and judges what the key would do to it. No widget is involved here, so a failure points
// at the rules and not at the wiring.
TEST(NumberKeyFilter, AcceptsWhatTheRulesAllow) {
    struct Case {
        const char* what;
        const char* text;   // "." stands for the locale's separator
        int caret, selected;
        char key;           // '.' the separator, ',' a point under a comma locale (a foreign separator)
        LONG precision, sign;
        bool accepted;
    };
    // Selected characters count as already gone: in "12.34" a 5 at caret 5 would be a third
    // decimal and is refused, but with "34" selected from caret 3 it gives "12.5" and is accepted.
    // A minus before "-5" is let in and makes "--5"; from then on digits and signs are refused,
    // while control codes such as backspace still pass, so the text can be repaired. In these rows
    // sign 1 admits a minus but no plus, 2 refuses a plus and 3 admits both.
    const Case cases[] = {
        {"digit after two decimals", "12.34", 5, 0, '5', 2, 0, false},
        {"digit before the first digit", "12.34", 0, 0, '5', 2, 0, true},
        {"digit over the selected decimals", "12.34", 3, 2, '5', 2, 0, true},
        {"digit in the integer part with two decimals", "12.34", 1, 0, '5', 2, 0, true},
        {"digit after one decimal", "12.3", 4, 0, '5', 2, 0, true},
        {"any decimals with a negative precision", "1.23456", 7, 0, '7', -1, 0, true},
        {"separator with precision 0", "12", 2, 0, '.', 0, 0, false},
        {"separator with precision 2", "12", 2, 0, '.', 2, 0, true},
        {"second separator", "1.2", 3, 0, '.', 2, 0, false},
        {"separator over the selected separator", "1.2", 1, 1, '.', 2, 0, true},
        {"foreign separator", "12", 2, 0, ',', 2, 0, false},
        {"minus with sign 0", "12", 0, 0, '-', 2, 0, false},
        {"minus at 0 with sign 3", "12", 0, 0, '-', 2, 3, true},
        {"minus at 1 with sign 3", "12", 1, 0, '-', 2, 3, false},
        {"plus with sign 1", "12", 0, 0, '+', 2, 1, false},
        {"plus with sign 2", "", 0, 0, '+', 2, 2, false},
        {"minus at 0 with sign 1", "12", 0, 0, '-', 2, 1, true},
        {"plus at 0 with sign 3", "12", 0, 0, '+', 2, 3, true},
        {"minus before a leading minus", "-5", 0, 0, '-', 2, 3, true},
        {"digit with an inner sign", "--5", 3, 0, '1', 2, 3, false},
        {"sign with an inner sign", "--5", 0, 0, '-', 2, 3, false},
        {"digit with the inner sign after blanks", "  --5", 5, 0, '1', 2, 3, false},
        {"digit after a leading blank and a sign", " -5", 3, 0, '1', 2, 3, true},
        {"backspace", "12.34", 5, 0, '\b', 2, 0, true},
        {"other control code", "--5", 3, 0, '\x01', 0, 0, true},
        {"letter", "12", 2, 0, 'a', -1, 3, false},
        {"blank", "12", 2, 0, ' ', -1, 3, false},
        {"digit into an empty box", "", 0, 0, '0', 0, 0, true},
    };
    for (const QLocale& locale : {kPoint, kComma}) {
        const QChar separator = locale.decimalPoint().front();
        const QChar foreign = separator == u'.' ? u',' : u'.';
        for (const Case& c : cases) {
            QString text = QString::fromLatin1(c.text);
            text.replace(u'.', separator);
            int key = static_cast<unsigned char>(c.key);
            // Both tests look at c.key, not at the translated key. Under the comma locale '.'
            // becomes ','; testing key on the next line would turn it straight back into a point
            // and the separator rows would check the wrong character.
            if (c.key == '.') key = separator.unicode();
            if (c.key == ',') key = foreign.unicode();
            EXPECT_EQ(NumberKeyAccepted(key, text, c.caret, c.selected, c.precision, c.sign, separator), c.accepted)
                << c.what << " under " << locale.name().toStdString();
        }
    }
}

// With precision 2 and sign 3 the keys -12.3456,7x+ leave "-12.34": 5, 6 and 7 would be further
// decimals, the foreign separator and the letter are refused, and the plus does not stand at the
// start.
TEST(NumberKeyFilter, TypingIntoTheBoxGoesThroughIt) {
    FakeSetupShell shell;
    for (const QLocale& locale : {kPoint, kComma}) {
        QLineEdit box;
        CTextboxNumber number(shell, locale);
        number.Init(&box, 2, 3);
        const QString separator = locale.decimalPoint();
        const QString foreign = separator == QStringLiteral(".") ? QStringLiteral(",") : QStringLiteral(".");
        QTest::keyClicks(&box, QStringLiteral("-12") + separator + QStringLiteral("3456") + foreign + QStringLiteral("7x+"));
        const QString expected = QStringLiteral("-12") + separator + QStringLiteral("34");
        EXPECT_EQ(box.text(), expected) << locale.name().toStdString();
        QTest::keyClick(&box, Qt::Key_Backspace);
        // Backspace has to get through the filter even though the decimals are full.
        EXPECT_EQ(box.text(), expected.chopped(1));
        // Moved to another box: the first is free again.
        QLineEdit other;
        // A second Init must take the filter off the first box, which then accepts a letter. The
        // new box has precision 0 and sign 0, so of "-1.5" just the digits remain, giving "15" in
        // both locales.
        number.Init(&other, 0, 0);
        QTest::keyClicks(&box, QStringLiteral("x"));
        EXPECT_EQ(box.text(), expected.chopped(1) + u'x');
        QTest::keyClicks(&other, QStringLiteral("-1.5"));
        EXPECT_EQ(other.text(), QStringLiteral("15"));
    }
}

TEST(NumberBounds, IsValidIsInclusiveAndNeedsANumber) {
    FakeSetupShell shell;
    struct Case {
        const char* text;
        bool valid;
    };
    // The texts are set directly, so they can hold what the key filter would refuse, such as
    // blanks or an exponent: "9e2" reads as 900 and lies within 800 to 1700. An empty text is
    // invalid here, although no bound is broken.
    const Case cases[] = {
        {"800", true}, {"1700", true}, {"799.9", false}, {"1700.1", false}, {"1234.5", true},
        {"", false},   {"abc", false}, {" 900 ", true},  {"9e2", true},
    };
    for (const QLocale& locale : {kPoint, kComma}) {
        QLineEdit box;
        CTextboxNumber number(shell, locale);
        number.Init(&box, 1, 0);
        number.InitVKeyboard(QStringLiteral("W"), 1, 800.0, 1700.0, true, true);
        for (const Case& c : cases) {
            QString text = QString::fromLatin1(c.text);
            text.replace(u'.', locale.decimalPoint());
            box.setText(text);
            EXPECT_EQ(number.IsValid(), c.valid) << c.text << " under " << locale.name().toStdString();
        }
    }
    // No bounds: any number.
    QLineEdit box;
    // InitVKeyboard is not called for this validator, so it has no bounds. MinValue still gives 0
    // then, which is why HasMinValue must be asked to tell an unset minimum from a real minimum of
    // 0.
    CTextboxNumber number(shell, kPoint);
    number.Init(&box, 2, 3);
    box.setText(QStringLiteral("-1e300"));
    EXPECT_TRUE(number.IsValid());
    EXPECT_FALSE(number.HasMinValue());
    EXPECT_EQ(number.MinValue(), 0.0) << "an empty bound reads as 0";
}

TEST(NumberBounds, TheLimitsMessageNamesTheBoundsThatAreSet) {
    FakeSetupShell shell;
    QLineEdit box;
    CTextboxNumber number(shell, kPoint);
    number.Init(&box, 0, 0);
    number.InitVKeyboard(QString(), 1, 800.0, 1700.0, true, true);
    // The box is empty at this point; the message quotes the number passed in, not the box's text.
    number.ShowLimits(1800.0);
    ASSERT_EQ(shell.shell.messages.size(), 1u);
    EXPECT_EQ(shell.shell.messages[0].text,
              QStringLiteral("Value \"1800\" is out of bounds or is an invalid number. Please enter a valid value.\r\n"
                             "Minimum = 800\r\nMaximum = 1700"));
    EXPECT_EQ(shell.shell.messages[0].icon, lossdesk::ResultsShell::Icon::Information);
    EXPECT_EQ(shell.shell.messages[0].title, ModGlobal::Texts().ErrorTitlePrefix + ModGlobal::Texts().ProgramTitle);

    // With just a maximum set, the message has no minimum line. %value% is replaced by the box's
    // text as it stands when no number is given, and by the number in the validator's locale
    // otherwise, so -8.5 becomes "-8,5". The bound keeps its five decimals.
    CTextboxNumber upper(shell, kComma);
    upper.Init(&box, 2, 3);
    upper.SetMaxValue(96.56064);
    upper.SetMessage(QStringLiteral("The \"Loss\" value \"%value%\" is out of bounds."));
    box.setText(QStringLiteral("abc"));
    EXPECT_EQ(upper.LimitsText(), QStringLiteral("The \"Loss\" value \"abc\" is out of bounds.\r\nMaximum = 96,56064"));
    EXPECT_EQ(upper.LimitsText(-8.5), QStringLiteral("The \"Loss\" value \"-8,5\" is out of bounds.\r\nMaximum = 96,56064"));
}

TEST(NumberKeypad, OpensOnAClickWhenTheOnScreenKeyboardIsInUse) {
    FakeSetupShell shell;
    QLineEdit box;
    box.show();
    CTextboxNumber number(shell, QLocale());
    number.Init(&box, 0, 0);
    number.InitVKeyboard(QStringLiteral("Enter the wavelength"), 1, 800.0, 1700.0, true, true);
    box.setText(QStringLiteral("1310"));

    // Without the keyboard a click does nothing.
    QTest::mouseClick(&box, Qt::LeftButton);
    EXPECT_EQ(box.text(), QStringLiteral("1310"));

    // The setting is switched on after Init and InitVKeyboard, so the click handler has to read it
    // at the time of the click.
    shell.useVirtualKbd = true;
    struct Case {
        const char* what;
        QString typed;          // into the keypad, which starts from the box's value
        bool confirm;
        QString boxAfter;
        size_t messages;
    };
    // The order of the cases matters, since box and messages carry over: the first leaves 1550,
    // which the other two start from and must keep.
    const Case cases[] = {
        {"a value within the bounds", QStringLiteral("1550"), true, QStringLiteral("1550"), 0},
        {"cancelled", QStringLiteral("900"), false, QStringLiteral("1550"), 0},
        {"below the minimum", QStringLiteral("700"), true, QStringLiteral("1550"), 1},
    };
    for (const Case& c : cases) {
        double started = 0;
        QString title;
        // The handler is set up before the click that opens the modal keypad. It fills started and
        // title by reference, so they can be checked once the click has returned.
        uitest::WhenModal<ui::OnScreenKeyboard>([&](ui::OnScreenKeyboard* keypad) {
            started = keypad->Value();
            title = keypad->windowTitle();
            EXPECT_EQ(keypad->Layout(), ui::OnScreenKeyboard::kLayoutNumeric);
            keypad->SetText(c.typed);
            keypad->Key(c.confirm ? QStringLiteral("OK") : QStringLiteral("Cancel"))->click();
        });
        // The text is taken before the click, because a confirmed value replaces it.
        const QString before = box.text();
        QTest::mouseClick(&box, Qt::LeftButton);
        EXPECT_EQ(started, QLocale().toDouble(before)) << c.what;
        EXPECT_EQ(title, QStringLiteral("Enter the wavelength")) << c.what;
        EXPECT_EQ(box.text(), c.boxAfter) << c.what;
        EXPECT_EQ(shell.shell.messages.size(), c.messages) << c.what;
    }
    EXPECT_TRUE(shell.shell.messages.back().text.startsWith(QStringLiteral("Value \"700\"")));
}

}  // namespace
