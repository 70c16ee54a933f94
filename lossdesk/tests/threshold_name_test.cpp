// The threshold name dialog, driven as the threshold editor drives it: the proposed name, the
// captions, the refusal of a blank name, names kept exactly as typed.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "ModGlobal.h"
#include "data/CAppThreshold.h"
#include "fake_setup_shell.h"
#include "setup/FrmThresholdName.h"
#include "uitest/modal.h"

namespace {

using lossdesk::CAppThreshold;
using lossdesk::FrmThresholdName;
using lossdesktest::FakeSetupShell;

// What the dialog displayed when it came up. It is copied out before the test acts, because typing
// would change the text and the selection.
struct Seen {
    QString caption, text, selected;
};

// Shows the dialog; `act` runs on it once it is up, after what it showed was noted.
Seen ShowDialog(FrmThresholdName& dialog, const std::function<void(FrmThresholdName*)>& act) {
    Seen seen;
    // The hook has to be in place before exec(), which blocks until the dialog closes. For the
    // same reason `act` must end by closing the dialog, and capturing the locals by reference is
    // sound.
    uitest::WhenModal<FrmThresholdName>([&](FrmThresholdName* d) {
        seen = {d->windowTitle(), d->NameBox()->text(), d->NameBox()->selectedText()};
        act(d);
    });
    dialog.exec();
    return seen;
}

TEST(ThresholdNameDialog, ProposesANameForANewSetAndUsesItsNumberUpEvenWhenCancelled) {
    FakeSetupShell shell;
    CAppThreshold sets;
    // A null name and one of blanks only both count as no name, so each round gets a proposal.
    for (const QString& initial : {QString(), QStringLiteral("   ")}) {
        FrmThresholdName dialog(shell);
        dialog.Setup(FrmThresholdName::kModeNew, initial, &sets);
        const Seen seen = ShowDialog(dialog, [](FrmThresholdName* d) { d->CancelButton()->click(); });
        EXPECT_EQ(seen.caption, QStringLiteral("New Threshold - Lossdesk"));
        EXPECT_TRUE(seen.text.startsWith(QStringLiteral("New Threshold "))) << seen.text.toStdString();
        EXPECT_EQ(seen.selected, seen.text) << "the whole name is selected";
        EXPECT_TRUE(dialog.Canceled);
        // On cancel the caller gets back what it passed in, blanks included, and not the proposal
        // that was on display.
        EXPECT_EQ(dialog.ThresholdName, initial);
    }
    EXPECT_EQ(sets.NextName(), QStringLiteral("New Threshold 3")) << "1 and 2 were used up by the two cancelled dialogs";
    // One entry for each of the two dialogs. The parentheses matter: this is a count and a value,
    // not a list of elements.
    EXPECT_EQ(shell.shell.translatedSections, std::vector<QString>(2, QStringLiteral("FrmThresholdName")));
}

TEST(ThresholdNameDialog, RenameShowsThePresentNameAndKeepsTheTypedOneExactly) {
    FakeSetupShell shell;
    CAppThreshold sets;
    FrmThresholdName dialog(shell);
    dialog.Setup(FrmThresholdName::kModeRename, QStringLiteral("Set A"), &sets);
    // Start values that fail the checks below if the callback never runs.
    int messagesAtBlankOk = -1;
    bool openAfterBlankOk = false;
    const Seen seen = ShowDialog(dialog, [&](FrmThresholdName* d) {
        d->NameBox()->setText(QStringLiteral("   "));
        d->OkButton()->click();
        messagesAtBlankOk = static_cast<int>(shell.shell.messages.size());
        // Noted here because the Return key below changes both. Canceled holds true while the
        // dialog is open and turns false only when a name is accepted.
        openAfterBlankOk = d->isVisible() && d->Canceled;
        d->NameBox()->setText(QStringLiteral("  Set B  "));
        QTest::keyClick(d->NameBox(), Qt::Key_Return);
    });
    EXPECT_EQ(seen.caption, QStringLiteral("Rename Threshold - Lossdesk"));
    EXPECT_EQ(seen.text, QStringLiteral("Set A"));
    EXPECT_EQ(seen.selected, QStringLiteral("Set A"));
    EXPECT_EQ(messagesAtBlankOk, 1);
    EXPECT_TRUE(openAfterBlankOk) << "a blank name keeps the dialog open";
    // Still one message at the end, so the accepted name raised none. The assertion also guards
    // the indexing that follows.
    ASSERT_EQ(shell.shell.messages.size(), 1u);
    EXPECT_EQ(shell.shell.messages[0].icon, lossdesk::ResultsShell::Icon::Stop);
    EXPECT_EQ(shell.shell.messages[0].text, QStringLiteral("The threshold name is invalid.\r\n\r\nPlease enter a valid name."));
    EXPECT_EQ(shell.shell.messages[0].title, ModGlobal::Texts().ErrorTitlePrefix + ModGlobal::Texts().ProgramTitle);
    EXPECT_FALSE(dialog.Canceled);
    EXPECT_EQ(dialog.ThresholdName, QStringLiteral("  Set B  "));
    EXPECT_EQ(sets.NextName(), QStringLiteral("New Threshold 1")) << "a rename proposes nothing";
}

TEST(ThresholdNameDialog, ClosingTheWindowIsACancelAndAClickOpensTheKeyboard) {
    FakeSetupShell shell;
    CAppThreshold sets;
    FrmThresholdName dialog(shell);
    dialog.Setup(FrmThresholdName::kModeRename, QStringLiteral("Std"), &sets);
    ShowDialog(dialog, [](FrmThresholdName* d) {
        QTest::mouseClick(d->NameBox(), Qt::LeftButton);
        // No button is involved, so Canceled must already be true without a click on Cancel.
        d->close();
    });
    EXPECT_TRUE(dialog.Canceled);
    EXPECT_EQ(shell.shell.keyboardTitles, std::vector<QString>{QStringLiteral("Threshold Name")});

    FrmThresholdName none(shell);
    // Setup takes the null collection without complaint. The failure comes from exec(), where a
    // new set with a blank name needs a proposal.
    none.Setup(FrmThresholdName::kModeNew, QString(), nullptr);
    EXPECT_THROW(none.exec(), AppError) << "no collection to propose a name from";
}

}  // namespace
