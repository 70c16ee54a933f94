// What the keyboard does beyond a control's own keys: one-line boxes that take no tab or line
// break.

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>

#include "ui/on_screen_keyboard.h"
#include "ui/one_line.h"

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
        QSignalSpy edited(box, &QLineEdit::textEdited);
        // A paste (Ctrl+V) into a box holding "x", the cursor at its end.
        box->setText(QStringLiteral("x"));
        QApplication::clipboard()->setText(c.pasted);
        QTest::keyClick(box, Qt::Key_V, Qt::ControlModifier);
        EXPECT_EQ(box->text(), QStringLiteral("x") + c.shown);
        EXPECT_EQ(box->cursorPosition(), box->text().size()) << "the cursor after the paste";
        ASSERT_FALSE(edited.isEmpty());
        EXPECT_EQ(edited.last().at(0).toString(), box->text()) << "the text edited is the text shown";
        // Inserted (a drop, an input method) the same way.
        box->clear();
        box->insert(c.pasted);
        EXPECT_EQ(box->text(), c.shown);
        EXPECT_EQ(ui::OneLineText(c.pasted), c.shown);
    }
}

TEST(OneLineBox, TheOnScreenKeyboardGivesOneLineUnlessAskedForSeveral) {
    ui::OnScreenKeyboard keyboard;
    keyboard.SetText(QStringLiteral("a\tb\nc"));
    EXPECT_EQ(keyboard.Text(), QStringLiteral("a b c"));
    keyboard.SetMultiLine(true);
    keyboard.SetText(QStringLiteral("a\nb"));
    EXPECT_EQ(keyboard.Text(), QStringLiteral("a\nb"));
}
