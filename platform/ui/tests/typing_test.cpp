// What the keyboard does beyond a control's own keys: one-line boxes that take no tab or line
// break, Enter on a focused button.

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QDialog>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

#include <functional>
#include <map>
#include <memory>

#include "ui/enter_on_buttons.h"
#include "ui/on_screen_keyboard.h"
#include "ui/one_line.h"
#include "uitest/focus.h"

// Each tab or break character gives one blank of its own, so CR LF gives two: "a\nb\r\nc\rd" is
// shown as "a b  c d". Blanks at the end stay too.
TEST(OneLineBox, PastedTabsAndLineBreaksBecomeBlanks) {
    const struct {
        const char* what;
        QString pasted;
        QString shown;
    } cases[] = {
        {"plain", QStringLiteral("Fiber 7"), QStringLiteral("Fiber 7")},
        {"tab", QStringLiteral("a\tb"), QStringLiteral("a b")},
        {"LF, CR LF, CR", QStringLiteral("a\nb\r\nc\rd"), QStringLiteral("a b  c d")},
        {"a line from a spreadsheet", QStringLiteral("F1\t0.31\t\n"), QStringLiteral("F1 0.31  ")},
        {"vertical tab, form feed, NEL", QStringLiteral("a\vb\fc\u0085d"), QStringLiteral("a b c d")},
        {"line and paragraph separators", QStringLiteral("a\u2028b\u2029c"), QStringLiteral("a b c")},
        {"other characters stay", QStringLiteral("Zürich 5 µm ;,\"'"), QStringLiteral("Zürich 5 µm ;,\"'")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QWidget window;
        auto* box = new QLineEdit(&window);
        ui::MakeOneLine(box);
        window.show();
        box->setFocus();
        // QLineEdit does not emit textEdited for setText, so the "x" put in below leaves no entry
        // and the spy holds only what the paste causes.
        QSignalSpy edited(box, &QLineEdit::textEdited);
        // A paste (Ctrl+V) into a box holding "x", the cursor at its end.
        box->setText(QStringLiteral("x"));
        QApplication::clipboard()->setText(c.pasted);
        QTest::keyClick(box, Qt::Key_V, Qt::ControlModifier);
        EXPECT_EQ(box->text(), QStringLiteral("x") + c.shown);
        EXPECT_EQ(box->cursorPosition(), box->text().size()) << "the cursor after the paste";
        // Stops here when nothing was emitted, since last() needs an entry. Only the last signal
        // is compared, so an earlier one may carry another text.
        ASSERT_FALSE(edited.isEmpty());
        EXPECT_EQ(edited.last().at(0).toString(), box->text()) << "the text edited is the text shown";
        // Inserted (a drop, an input method) the same way.
        box->clear();
        box->insert(c.pasted);
        EXPECT_EQ(box->text(), c.shown);
        EXPECT_EQ(ui::OneLineText(c.pasted), c.shown);
    }
}

// The first text is set before any call of SetMultiLine and so shows the default; the second is
// set after the switch and keeps its line break.
TEST(OneLineBox, TheOnScreenKeyboardGivesOneLineUnlessAskedForSeveral) {
    ui::OnScreenKeyboard keyboard;
    keyboard.SetText(QStringLiteral("a\tb\nc"));
    EXPECT_EQ(keyboard.Text(), QStringLiteral("a b c"));
    keyboard.SetMultiLine(true);
    keyboard.SetText(QStringLiteral("a\nb"));
    EXPECT_EQ(keyboard.Text(), QStringLiteral("a\nb"));
}

namespace {

// A window (or dialog) with a push button, a tool button, a check box and a text box; the
// presses of each button counted.
struct Form {
    // The click handlers hold this, so a Form has to stay where it was built. The layout makes the
    // controls children of the window, which deletes them with itself.
    explicit Form(bool dialog) {
        window.reset(dialog ? new QDialog : new QWidget);
        auto* layout = new QHBoxLayout(window.get());
        for (QAbstractButton* b : std::initializer_list<QAbstractButton*>{push = new QPushButton("Push"),
                                                                          tool = new QToolButton,
                                                                          check = new QCheckBox("Check")}) {
            layout->addWidget(b);
            // StrongFocus takes focus by Tab as well as by click, which the test needs to reach
            // each button with TabTo.
            b->setFocusPolicy(Qt::StrongFocus);
            QObject::connect(b, &QAbstractButton::clicked, [this, b] { ++presses[b]; });
        }
        tool->setText("Tool");
        layout->addWidget(text = new QLineEdit);
        if (dialog) {
            auto* ok = new QPushButton("OK");
            ok->setDefault(true);
            layout->addWidget(ok);
            QObject::connect(ok, &QPushButton::clicked, [this, ok] { ++presses[ok]; });
            defaultButton = ok;
            // As in a dialog whose other buttons are no default: Enter on them went to OK.
            push->setAutoDefault(false);
        }
        window->show();
    }
    std::unique_ptr<QWidget> window;
    QPushButton* push = nullptr;
    QToolButton* tool = nullptr;
    QCheckBox* check = nullptr;
    QLineEdit* text = nullptr;
    // Stays null in a plain window, so the cases that expect the dialog's default expect no press
    // there.
    QPushButton* defaultButton = nullptr;
    // A button gets an entry with its first click, so a map without entries means that nothing was
    // pressed.
    std::map<QAbstractButton*, int> presses;
};

}  // namespace

TEST(EnterOnButtons, PressesTheFocusedButtonOnce) {
    ui::InstallEnterOnButtons();
    ui::InstallEnterOnButtons();   // again: still one press a key
    for (const bool dialog : {false, true}) {
        SCOPED_TRACE(dialog ? "in a dialog with a default button" : "in a window");
        const struct {
            const char* what;
            // A function rather than a pointer, as the table is filled before the Form with its
            // controls exists.
            std::function<QWidget*(Form&)> focused;
            Qt::Key key;
            Qt::KeyboardModifiers modifiers;
            bool autoRepeat;
            std::function<QAbstractButton*(Form&)> pressed;   // null: no button
        } cases[] = {
            {"Return on the push button", [](Form& f) { return f.push; }, Qt::Key_Return, Qt::NoModifier, false,
             [](Form& f) { return f.push; }},
            {"the keypad's Enter on the push button", [](Form& f) { return f.push; }, Qt::Key_Enter, Qt::KeypadModifier,
             false, [](Form& f) { return f.push; }},
            {"Return on the tool button", [](Form& f) { return f.tool; }, Qt::Key_Return, Qt::NoModifier, false,
             [](Form& f) { return f.tool; }},
            {"Ctrl+Return on the push button", [](Form& f) { return f.push; }, Qt::Key_Return, Qt::ControlModifier,
             false, [](Form&) { return nullptr; }},
            {"Return held down", [](Form& f) { return f.push; }, Qt::Key_Return, Qt::NoModifier, true,
             [](Form&) { return nullptr; }},
            {"Return on a check box: the dialog's default", [](Form& f) { return f.check; }, Qt::Key_Return,
             Qt::NoModifier, false, [](Form& f) { return f.defaultButton; }},
            {"Return in a text box: the dialog's default", [](Form& f) { return f.text; }, Qt::Key_Return,
             Qt::NoModifier, false, [](Form& f) { return f.defaultButton; }},
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(c.what);
            // A new form for each case, so the counts start empty and no focus is left over from
            // the case before.
            Form form(dialog);
            form.window->activateWindow();
            // Activation comes from the window system some time after the request; until then the
            // controls have no keyboard focus, and the case could not be judged.
            ASSERT_TRUE(QTest::qWaitForWindowActive(form.window.get()));
            QWidget* focused = c.focused(form);
            ASSERT_TRUE(uitest::TabTo(focused));
            if (c.autoRepeat) {
                // The first press of a key held down is a plain one; only the repeats are left.
                QKeyEvent repeat(QEvent::KeyPress, c.key, c.modifiers, QString(), true);
                // keyClick sends a plain press and release and cannot mark a repeat, so the event
                // is built by hand. sendEvent delivers it before returning and does not take
                // ownership, so it may live on the stack.
                QApplication::sendEvent(focused, &repeat);
            } else {
                QTest::keyClick(focused, c.key, c.modifiers);
            }
            std::map<QAbstractButton*, int> expected;
            // Null leaves the expected map empty. For Return in the text box that means {OK: 1} in
            // the dialog and nothing in the window.
            if (QAbstractButton* b = c.pressed(form)) expected[b] = 1;
            // Comparing whole maps also catches a second press of the right button, which would
            // count 2, and a press of another one, such as OK besides the focused button.
            EXPECT_EQ(form.presses, expected);
        }
    }
}
