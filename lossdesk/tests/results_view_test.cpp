// The results view on the real document: pages and options, the test switch, grids and the
// fibre strip, renames and deletions, the threshold choice, the toolbar's start of Cablecart.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include <QAction>
#include <QCheckBox>
#include <QDir>
#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTest>

#include "AppError.h"
#include "ModGlobal.h"
#include "dialogs/frmConfirmDeleteFiber.h"
#include "ui/flex_grid_view.h"
#include "ui/tab_strip.h"
#include "uitest/modal.h"
#include "view_rig.h"

namespace {

using namespace lossdesktest;
using lossdesk::ResultsShell;

// Drives the results view with clicks and keys on top of a real document, then checks three places
// against each other: the cable, what the view shows, and what the fake shell recorded. Tests open
// a small file written here, choose a fibre by clicking its grid row, and edit through the strip,
// the Delete button or the toolbar. A grid has two header rows, so the fibre at position n is in
// row n + 1. Edits are taken when a box is left or a command runs, so many steps first wait until
// a box or the window has the focus.
Record BisweepLoss(double w, LONG dir) {
    Record r{w, dir};
    r.emitted = 1e-3, r.received = 4e-4, r.offset = 1.0, r.loss = true;
    return r;
}

// A results file written by Tallyworks: tests with these identifiers (and comments).
QString WriteFile(const QString& path, const QStringList& ids, const QStringList& comments = {}) {
    const ComPtr<ICable> cable = NewCable();
    for (qsizetype i = 0; i < ids.size(); ++i) {
        auto fiber = NewFiber(ids[i], ETYPE_BISWEEP_TEST, {BisweepLoss(1.31e-6, EDIR_A_TO_B), BisweepLoss(1.31e-6, EDIR_B_TO_A)});
        // There may be fewer comments than identifiers; the fibres beyond the last comment are
        // written without one.
        if (i < comments.size()) fiber->put_Comment(lossdesk::ToBstr(comments[i]).Get());
        cable->AddFiberTest(fiber.Get());
    }
    ComPtr<ICableInformation> info;
    cable->get_CableInformation(&info);
    info->put_CableId(Bstr(u"C-1").Get());
    SaveCable(cable.Get(), path);
    return path;
}

class ResultsView : public ::testing::Test {
protected:
    // Each call writes the same file anew and opens it through the document, so the view is filled
    // the way an ordinary open fills it. A second call in one test replaces what was open.
    void Open(const QStringList& ids, const QStringList& comments = {}) {
        rig.document->LoadResults(WriteFile(rig.folder.filePath(QStringLiteral("cable.olts")), ids, comments));
    }
    // The option comes first, because its click brings the grid's page to the front. `row` counts
    // the two header rows, so row 2 is the first fibre. The click lands in column 1 where there is
    // one, and in the identifier column of a grid that has no other.
    void ClickRow(int option, int row) {
        rig.view->OptionButton(option)->click();
        ui::FlexGridView* view = rig.view->GridView(option);
        const int column = view->model()->columnCount() > 1 ? 1 : 0;
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(view->model()->index(row, column)).center());
    }
    QLineEdit* Box(const char* name) { return rig.view->Box(QString::fromLatin1(name)); }
    // A click on Delete, answered Yes.
    void DeleteWithYes() {
        bool asked = false;
        // The answer has to be prepared before the click: the dialog is modal, so the click does
        // not return until it is closed. `asked` then tells a confirmed deletion from one that
        // went through without the question.
        uitest::WhenModal<lossdesk::frmConfirmDeleteFiber>([&](lossdesk::frmConfirmDeleteFiber* dialog) {
            asked = true;
            dialog->YesButton()->click();
        });
        QTest::mouseClick(rig.view->DeleteButton(), Qt::LeftButton);
        EXPECT_TRUE(asked);
    }
    ViewRig rig;
};

TEST_F(ResultsView, TheFourTestButtonsAddRowsToAllFourGrids) {
    for (int i = 0; i < 4; ++i) {
        ASSERT_TRUE(rig.view->TestButton(i)->isVisible());
        rig.view->TestButton(i)->click();
        // The fibres add up over the loop, and each row count is the fibres plus two header rows:
        // after the first button 1 and 3, after the last 4 and 6.
        EXPECT_EQ(rig.Count(), i + 1);
        EXPECT_EQ(rig.view->GridPower().Rows(), rig.Count() + 2) << "power, after button " << i;
        EXPECT_EQ(rig.view->GridOrl().Rows(), rig.Count() + 2) << "ORL, after button " << i;
        EXPECT_EQ(rig.view->GridCD().Rows(), rig.Count() + 2) << "dispersion, after button " << i;
    }
    // The Bisweep test has loss: the loss grid draws itself from then on.
    EXPECT_EQ(rig.view->GridLoss().Rows(), rig.Count() + 2);
    // Two of the buttons use "fiber2", so the second of those tests is stored with a number. The
    // list is in sorted order, not in the order of the clicks.
    EXPECT_EQ(rig.Ids(), (QStringList{"fiber2", "fiber2         (001)", "fiber7", "fiber785"}));
    EXPECT_EQ(rig.tested[0]->RowCount(), 4);
    EXPECT_TRUE(rig.shell.modified);
}

TEST_F(ResultsView, WithoutTheSwitchTheDispersionPageIsSkipped) {
    // The fixture's own rig shows the test buttons, so this test needs a second one made with the
    // switch off.
    ViewRig plain(false);
    ucOLTSResults* view = plain.view;
    for (int round = 0; round < 3; ++round) {
        view->resize(500 + round * 100, 400 + round * 50);
        // Loss, ORL, Power, Cable and Job stand without a gap; CD is hidden.
        EXPECT_FALSE(view->OptionButton(ucOLTSResults::OptCD)->isVisible());
        EXPECT_FALSE(view->OptionButton(ucOLTSResults::OptCD)->isEnabled());
        // The distance is measured anew at each of the three sizes, 500 by 400 up to 700 by 500,
        // so the test asks for even spacing and not for fixed places.
        const int step = view->OptionButton(ucOLTSResults::OptOrl)->y() - view->OptionButton(ucOLTSResults::OptLoss)->y();
        EXPECT_EQ(view->OptionButton(ucOLTSResults::OptPower)->y() - view->OptionButton(ucOLTSResults::OptOrl)->y(), step);
        EXPECT_EQ(view->OptionButton(ucOLTSResults::OptCable)->y() - view->OptionButton(ucOLTSResults::OptPower)->y(), step);
        EXPECT_EQ(view->OptionButton(ucOLTSResults::OptJob)->y() - view->OptionButton(ucOLTSResults::OptCable)->y(), step);
    }
    for (int i = 0; i < 4; ++i) EXPECT_FALSE(view->TestButton(i)->isVisible());
    ui::TabStrip* tabs = view->Tabs();
    struct Case {
        const char* what;
        int from, expected;
    };
    // Page 2 cannot be selected, so the request returns false and a neighbour is shown instead.
    // From ORL, the page just before it, the step goes on to Power; from the other pages tried it
    // falls back to ORL. The option button has to follow the page that was really selected.
    for (const Case& c : {Case{"from ORL onto CD lands on Power", 1, 3}, Case{"from Loss onto CD lands on ORL", 0, 1},
                          Case{"from Power onto CD lands on ORL", 3, 1}, Case{"from Job onto CD lands on ORL", 5, 1}}) {
        view->OptionButton(c.from)->click();
        ASSERT_EQ(tabs->SelectedIndex(), c.from) << c.what;
        EXPECT_FALSE(tabs->SelectTab(2)) << c.what;
        EXPECT_EQ(tabs->SelectedIndex(), c.expected) << c.what;
        EXPECT_TRUE(view->OptionButton(c.expected)->isChecked()) << c.what;
    }
    // A very small control lays out without failing.
    view->resize(3, 3);
    view->resize(0, 0);
}

TEST_F(ResultsView, OptionsAndPagesSelectEachOther) {
    Open({"A", "B", "C"});
    ucOLTSResults* view = rig.view;
    view->OptionButton(ucOLTSResults::OptCable)->click();
    EXPECT_EQ(view->Tabs()->SelectedIndex(), ucOLTSResults::OptCable);
    EXPECT_FALSE(view->FiberStrip()->isVisible());
    EXPECT_EQ(view->HelpTopic(), 1140);
    view->Tabs()->SelectTab(ucOLTSResults::OptJob);
    EXPECT_TRUE(view->OptionButton(ucOLTSResults::OptJob)->isChecked());
    EXPECT_EQ(view->HelpTopic(), 1150);

    // A grid page shows the strip and the fibre chosen in that grid.
    ClickRow(ucOLTSResults::OptOrl, 3);
    EXPECT_EQ(Box("TextFiberID")->text(), QStringLiteral("B"));
    // The row is set while the ORL page is in front. Each grid has a current row of its own, so
    // going back to Loss shows A from here and not B from the ORL grid.
    view->GridLoss().SetRow(2);
    view->OptionButton(ucOLTSResults::OptLoss)->click();
    EXPECT_TRUE(view->FiberStrip()->isVisible());
    EXPECT_EQ(Box("TextFiberID")->text(), QStringLiteral("A"));
    EXPECT_EQ(view->SelectedFiberIndex(), 1);

    // A click on a header row changes nothing.
    ui::FlexGridView* grid = view->GridView(ucOLTSResults::OptLoss);
    // Row 1 is the second header row and holds no fibre, so the strip has to stay on A.
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualRect(grid->model()->index(1, 1)).center());
    EXPECT_EQ(Box("TextFiberID")->text(), QStringLiteral("A"));
}

TEST_F(ResultsView, FibreStripOfTheSecondOfTwoEqualIdentifiers) {
    Open({"A", "B", "B", "C"}, {"a", "first", "second", "c"});
    // Row 4 is position 3, the second B. The identifier alone would find the first one, so the
    // comment "second" shows that the strip goes by position.
    ClickRow(ucOLTSResults::OptLoss, 4);
    EXPECT_EQ(Box("TextFiberID")->text(), QStringLiteral("B"));
    EXPECT_EQ(Box("TextFiberComment")->text(), QStringLiteral("second"));
    EXPECT_EQ(rig.view->SelectedFiberIndex(), 3);
    // With the question off, one click on Delete removes the fibre at once and no dialog has to be
    // answered.
    rig.shell.confirmDelete = false;
    rig.view->DeleteButton()->click();
    EXPECT_EQ(rig.Ids(), (QStringList{"A", "B", "C"}));
    ComPtr<IFiberTest> remaining;
    rig.document->GetCable()->get_Item(2, &remaining);
    Bstr comment;
    remaining->get_Comment(&comment);
    // Both fibres are called B, so only the comment can tell which one is left.
    EXPECT_EQ(comment.ToUtf8(), "first");
    EXPECT_EQ(rig.view->GridLoss().Rows(), 5);
}

TEST_F(ResultsView, RenameChecks) {
    Open({"A", "B", "C"});
    ClickRow(ucOLTSResults::OptLoss, 3);
    QLineEdit* id = Box("TextFiberID");
    const QString title = ModGlobal::Texts().ErrorTitlePrefix + ModGlobal::Texts().ProgramTitle;
    struct Case {
        const char* what;
        QString typed;
        QString message;   // empty: none
        QStringList ids;
    };
    // The row that succeeds comes last, since it changes the identifiers that the refused rows
    // expect to find unchanged.
    const Case cases[] = {
        {"unchanged", QStringLiteral("B"), QString(), {"A", "B", "C"}},
        {"empty", QString(), QStringLiteral("Fiber ID cannot be empty!"), {"A", "B", "C"}},
        {"taken", QStringLiteral("C"), QStringLiteral("Fiber ID 'C' already exists!"), {"A", "B", "C"}},
        {"new", QStringLiteral("Z"), QString(), {"A", "C", "Z"}},
    };
    for (const Case& c : cases) {
        rig.shell.messages.clear();
        id->setFocus();
        // The check runs when the box loses the focus, so it must have the focus before the text
        // is changed. Otherwise moving on to the comment box would not count as leaving this one.
        QTRY_VERIFY(id->hasFocus());
        id->setText(c.typed);
        Box("TextFiberComment")->setFocus();   // leaving the box validates it
        QApplication::processEvents();
        EXPECT_EQ(rig.Ids(), c.ids) << c.what;
        if (c.message.isEmpty()) {
            EXPECT_TRUE(rig.shell.messages.empty()) << c.what;
            EXPECT_EQ(rig.view->CurrentFiberID(), c.typed) << c.what;
        } else {
            ASSERT_EQ(rig.shell.messages.size(), 1u) << c.what;
            EXPECT_EQ(rig.shell.messages[0].text, c.message) << c.what;
            EXPECT_EQ(rig.shell.messages[0].title, title) << c.what;
            QTRY_VERIFY2(id->hasFocus(), c.what);   // the focus stays in the box
            EXPECT_EQ(id->text(), c.typed) << c.what;
            // Escape puts the fibre's present identifier back. The next row then starts from an
            // accepted text and not from the refused one.
            QTest::keyClick(id, Qt::Key_Escape);
            EXPECT_EQ(id->text(), rig.view->CurrentFiberID()) << c.what;
        }
    }
    // Z sorts behind C and so moves from position 2 to 3, which is grid row 4.
    EXPECT_EQ(rig.view->GridLoss().TextMatrix(4, 0), QStringLiteral("Z"));
    EXPECT_EQ(rig.tested[2]->RowName(3), QStringLiteral("Z"));
}

TEST_F(ResultsView, ARenamedFibreIsTheOneShownCommentedAndDeleted) {
    // A fibre of the sample renamed so that it sorts first, last, further down and further up:
    // its new position in the cable.
    struct Case {
        const char* from;
        const char* to;
        // The fibre leaves its old place before the new one is counted. With Fiber010 gone,
        // Fiber001 to Fiber009 and Fiber011 to Fiber015 are 14 fibres, so Fiber015a is number 15.
        // Fiber005a follows five fibres and is number 6.
        int position;
    };
    const Case cases[] = {
        {"Fiber010", "Fiber000", 1},
        {"Fiber010", "Fiber050", 24},
        {"Fiber010", "Fiber015a", 15},
        {"Fiber020", "Fiber005a", 6},
    };
    // All five texts of the strip as one value. After the rename only the first may differ, which
    // shows that date, length and comment still belong to the same fibre.
    const auto strip = [&] {
        return QStringList{Box("TextFiberID")->text(), rig.view->Label(QStringLiteral("lblFiberDate"))->text(),
                           Box("TextFiberLength")->text(), rig.view->Label(QStringLiteral("lblFiberLengthMeasure"))->text(),
                           Box("TextFiberComment")->text()};
    };
    const auto commentOf = [&](const QString& fiberId) {
        LONG position = -1;
        // The lookup is by identifier, which is enough here because no two fibres compared in this
        // test share one. The position starts at -1 so that a failed lookup does not point at a
        // fibre.
        rig.document->GetCable()->get_IndexOfFiberID(lossdesk::ToBstr(fiberId).Get(), &position);
        ComPtr<IFiberTest> fiber;
        rig.document->GetCable()->get_Item(position, &fiber);
        Bstr comment;
        fiber->get_Comment(&comment);
        return lossdesk::ToQString(comment);
    };
    const auto focus = [](QLineEdit* box) {
        QTest::mouseClick(box, Qt::LeftButton);
        // An ASSERT inside a lambda leaves only the lambda. The test itself goes on, and its later
        // checks fail as well if the focus never came.
        ASSERT_TRUE(QTest::qWaitFor([&] { return box->hasFocus(); }, 10000));
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.to);
        const QString from = QString::fromLatin1(c.from), to = QString::fromLatin1(c.to);
        const QString path = rig.folder.filePath(QStringLiteral("sample.olts"));
        // QFile::copy does not overwrite, so the copy left by the case before, which the edits
        // belong to, has to go first.
        QFile::remove(path);
        ASSERT_TRUE(QFile::copy(QStringLiteral(LOSSDESK_SAMPLE_FILE), path));
        rig.document->LoadResults(path);
        // The open's progress window took the activation.
        rig.window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&rig.window));
        // Every fibre with a comment of its own.
        const QStringList before = rig.Ids();
        for (const QString& fiberId : before) rig.document->ChangeFiberComment(fiberId, QStringLiteral("comment of ") + fiberId);
        // indexOf counts from 0 and two header rows stand above the fibres, hence the 2: the first
        // fibre is in row 2.
        ClickRow(ucOLTSResults::OptLoss, static_cast<int>(before.indexOf(from)) + 2);
        QStringList expected = strip();
        ASSERT_EQ(expected[0], from);
        expected[0] = to;

        // Select all, type the new name, Tab.
        QLineEdit* id = Box("TextFiberID");
        focus(id);
        QTest::keyClick(id, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(id, to);
        QTest::keyClick(id, Qt::Key_Tab);
        ASSERT_EQ(rig.Ids().indexOf(to) + 1, c.position);
        EXPECT_TRUE(rig.shell.messages.empty());
        const int row = c.position + 1;
        EXPECT_EQ(rig.view->GridLoss().TextMatrix(row, 0), to);
        // The grid's own current row and the view's current index are kept in two places, so both
        // are checked. Had one stayed behind, the highlight would be on another fibre than the
        // strip.
        EXPECT_EQ(rig.view->GridLoss().Row(), row);
        EXPECT_EQ(rig.view->GridView(ucOLTSResults::OptLoss)->currentIndex().row(), row);
        EXPECT_EQ(strip(), expected);
        EXPECT_EQ(rig.view->CurrentFiberID(), to);
        EXPECT_EQ(rig.view->SelectedFiberIndex(), c.position);

        // The identifier entered and left as it is: nothing renamed, nothing said.
        focus(id);
        QTest::keyClick(id, Qt::Key_Tab);
        EXPECT_TRUE(rig.shell.messages.empty());
        EXPECT_EQ(rig.Ids().indexOf(to) + 1, c.position);

        // A comment typed now is the renamed fibre's; every other fibre keeps its own.
        QLineEdit* comment = Box("TextFiberComment");
        focus(comment);
        // The click may have put the cursor anywhere in the text. Moving it to the end makes what
        // is typed an addition, as the expected comment requires.
        comment->end(false);
        QTest::keyClicks(comment, QStringLiteral(", edited"));
        QTest::keyClick(comment, Qt::Key_Tab);
        EXPECT_EQ(commentOf(to), QStringLiteral("comment of ") + from + QStringLiteral(", edited"));
        // `before` still holds the old identifiers, so the renamed fibre is left out: no fibre
        // answers to its old name any more.
        for (const QString& fiberId : before) {
            if (fiberId != from) {
                EXPECT_EQ(commentOf(fiberId), QStringLiteral("comment of ") + fiberId);
            }
        }

        // Delete asks about the renamed fibre, and deletes it.
        rig.shell.confirmDelete = true;
        DeleteWithYes();
        EXPECT_TRUE(rig.shell.messages.empty());
        QStringList remaining = before;
        remaining.removeOne(from);
        EXPECT_EQ(rig.Ids(), remaining);
    }
}

// A tested-fibre list whose update fails: a rename fails behind it, after the cable took the new
// identifier.
class FailingTestedList : public lossdesk::ITestedFiberList {
public:
    void AddTestedFiber(const QString&, LONG, LONG) override {}
    void AddTestedFibers(const QStringList&, LONG) override {}
    // Only the removal fails. Adding and resetting do nothing, so a file can still be opened while
    // this list is attached, as happens from the second round of the test on.
    void RemoveTestedFiber(LONG) override {
        throw AppError(5, QStringLiteral("The tested-fibre list cannot be updated."), QStringLiteral("test"));
    }
    void ResetList() override {}
};

// A rename that fails is refused as a taken identifier is, however the box is left: the failure
// is shown and logged, the box keeps what was typed, and nothing goes on as if it had been
// taken (no other fibre shown over it, the focus not moved on, no command run).
TEST_F(ResultsView, ARenameThatFailsIsShownAndGoesNoFurther) {
    FailingTestedList failing;
    const struct {
        const char* what;
        // What the user does to leave the box. Two of the actions need the view and take it from
        // the fixture, so they ignore the box passed to them.
        std::function<void(QLineEdit* id)> leave;
    } ways[] = {
        {"Tab", [](QLineEdit* id) { QTest::keyClick(id, Qt::Key_Tab); }},
        {"Enter", [](QLineEdit* id) { QTest::keyClick(id, Qt::Key_Return); }},
        {"another fibre clicked", [this](QLineEdit*) { ClickRow(ucOLTSResults::OptLoss, 2); }},
        {"Copy", [this](QLineEdit*) { rig.view->ToolbarAction(QStringLiteral("Copy"))->trigger(); }},
    };
    for (const auto& way : ways) {
        SCOPED_TRACE(way.what);
        Open({"A", "B", "C"});
        // Attach takes a complete set of panels, so the rig's own are named again and only the
        // tested list for Bisweep is exchanged for the failing one.
        lossdesk::ResultsPanels panels;
        panels.view = rig.view;
        panels.nextFiberPower = rig.next[0];
        panels.nextFiberOrl = rig.next[1];
        panels.nextFiberBisweep = rig.next[2];
        panels.testedFiberBisweep = &failing;
        panels.testedFiberOrl = rig.tested[1];
        panels.testedFiberPowerMeter = rig.tested[2];
        rig.document->Attach(panels);
        rig.window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&rig.window));
        // Row 3 is B, the fibre to be renamed. The third way of leaving then clicks row 2, so that
        // A would be shown if the refusal did not hold.
        ClickRow(ucOLTSResults::OptLoss, 3);
        ASSERT_EQ(rig.view->CurrentFiberID(), QStringLiteral("B"));
        QLineEdit* id = Box("TextFiberID");
        id->setFocus();
        ASSERT_TRUE(QTest::qWaitFor([&] { return id->hasFocus(); }, 10000));
        QTest::keyClick(id, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(id, QStringLiteral("Z"));
        // Cleared at the last moment, so that the single message and log line expected below can
        // only come from leaving the box.
        rig.shell.messages.clear();
        rig.shell.log.clear();
        const std::size_t copies = rig.shell.exporterCalls.size();

        way.leave(id);
        // A click is settled once it is done.
        EXPECT_TRUE(QTest::qWaitFor([&] { return !rig.shell.messages.empty(); }, 10000)) << "the failure is shown";
        ASSERT_EQ(rig.shell.messages.size(), 1u);
        EXPECT_EQ(rig.shell.messages[0].text, QStringLiteral("The tested-fibre list cannot be updated."));
        EXPECT_EQ(rig.shell.log,
                  std::vector<QString>{QStringLiteral("ucOLTSResults.RenameCheck: The tested-fibre list cannot be updated.")});
        EXPECT_EQ(id->text(), QStringLiteral("Z")) << "what was typed is kept";
        EXPECT_EQ(rig.shell.exporterCalls.size(), copies) << "no command ran";
        EXPECT_TRUE(QTest::qWaitFor([&] { return id->hasFocus(); }, 10000)) << "the focus stays in the box";
    }
}

TEST_F(ResultsView, ToolbarCommandsTakeWhatIsTypedInTheStrip) {
    // The toolbar's buttons take no focus: what is typed in the strip is stored by the command.
    const QString folder = rig.folder.filePath(QStringLiteral("bin"));
    ASSERT_TRUE(QDir().mkpath(folder));
    // An empty file is enough: this test only needs the program to be found, and the shell's
    // record of starts is what it counts.
    QFile(folder + QStringLiteral("/cablecart")).open(QIODevice::WriteOnly);
    rig.shell.programFolder = folder;
    // How often the command ran, taken from the record the fake shell keeps for it. These records
    // grow through the whole test, so the checks compare with the count taken at the start of a
    // round.
    const auto ran = [&](const QString& key) {
        if (key == QLatin1String("SaveAs")) return rig.shell.saveFileCalls.size();
        if (key == QLatin1String("Copy")) return rig.shell.exporterCalls.size();
        return rig.shell.started.size();
    };
    const auto type = [](QLineEdit* box, const QString& text) {
        box->setFocus();
        ASSERT_TRUE(QTest::qWaitFor([&] { return box->hasFocus(); }, 10000));
        QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(box, text);
    };
    // Reads position 2, which is B only until the rename at the end of the round: then Z moves
    // behind C, and position 2 holds C.
    const auto commentOfB = [&] {
        ComPtr<IFiberTest> b;
        rig.document->GetCable()->get_Item(2, &b);
        Bstr text;
        b->get_Comment(&text);
        return text.ToUtf8();
    };
    for (const QString& key : {QStringLiteral("SaveAs"), QStringLiteral("Copy"), QStringLiteral("Converter")}) {
        SCOPED_TRACE(key.toStdString());
        Open({"A", "B", "C"}, {"a", "b", "c"});
        rig.window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&rig.window));
        ClickRow(ucOLTSResults::OptLoss, 3);
        const std::size_t before = ran(key);

        // A comment: stored, then the command runs.
        type(Box("TextFiberComment"), QStringLiteral("typed"));
        rig.view->ToolbarAction(key)->trigger();
        EXPECT_EQ(commentOfB(), "typed");
        EXPECT_TRUE(rig.shell.modified);
        EXPECT_EQ(ran(key), before + 1);

        // A taken identifier: refused with its message, the command does not run.
        QLineEdit* id = Box("TextFiberID");
        type(id, QStringLiteral("C"));
        rig.shell.messages.clear();
        rig.view->ToolbarAction(key)->trigger();
        ASSERT_EQ(rig.shell.messages.size(), 1u);
        EXPECT_EQ(rig.shell.messages[0].text, QStringLiteral("Fiber ID 'C' already exists!"));
        // Still one more than at the start, from the run that stored the comment. The refused
        // identifier must not add a second.
        EXPECT_EQ(ran(key), before + 1);
        EXPECT_EQ(rig.Ids(), (QStringList{"A", "B", "C"}));
        EXPECT_TRUE(id->hasFocus());

        // A new one: the fibre renamed, then the command runs.
        type(id, QStringLiteral("Z"));
        rig.shell.messages.clear();
        rig.view->ToolbarAction(key)->trigger();
        EXPECT_TRUE(rig.shell.messages.empty());
        // Two runs in this round, with the comment and with the new identifier; the refused
        // attempt between them does not count.
        EXPECT_EQ(ran(key), before + 2);
        EXPECT_EQ(rig.Ids(), (QStringList{"A", "C", "Z"}));
        EXPECT_EQ(rig.view->CurrentFiberID(), QStringLiteral("Z"));
    }
}

TEST_F(ResultsView, AfterADeleteTheHighlightAndTheStripNameOneFibreAndTheNextEditsActOnIt) {
    // In each grid, the first, a middle, the last and the only row deleted with Delete and Yes:
    // the highlighted row and the strip name one fibre; a comment typed then is that fibre's,
    // and the next Delete deletes it.
    const QStringList five{"F1", "F2", "F3", "F4", "F5"};
    const struct {
        const char* what;
        QStringList ids;
        int deleted;   // position in the cable
    } cases[] = {{"first", five, 1}, {"middle", five, 3}, {"last", five, 5}, {"only", {"F1"}, 1}};
    const auto commentOf = [&](const QString& fiberId) {
        ComPtr<IFiberTest> fiber;
        rig.document->GetCable()->get_Item(static_cast<LONG>(rig.Ids().indexOf(fiberId)) + 1, &fiber);
        Bstr comment;
        fiber->get_Comment(&comment);
        return lossdesk::ToQString(comment);
    };
    // Taken from the selection model of the view and not from the grid's current row. The two are
    // separate, and a deletion could move one without the other.
    const auto highlighted = [&](int option) {
        // The rows the user sees marked, by their fibre identifiers.
        ui::FlexGridView* view = rig.view->GridView(option);
        QStringList ids;
        for (const QModelIndex& row : view->selectionModel()->selectedRows())
            ids.append(view->model()->index(row.row(), 0).data().toString());
        return ids;
    };
    // Four grids with four cases each make 16 rounds. Every round opens its file again, so a
    // deletion in one grid does not reach the next.
    for (const int option : {ucOLTSResults::OptLoss, ucOLTSResults::OptOrl, ucOLTSResults::OptCD, ucOLTSResults::OptPower}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.what) + " row, option " + std::to_string(option));
            Open(c.ids);
            rig.window.activateWindow();
            ASSERT_TRUE(QTest::qWaitForWindowActive(&rig.window));
            rig.shell.confirmDelete = true;
            ClickRow(option, c.deleted + 1);
            const QString deleted = c.ids[c.deleted - 1];
            ASSERT_EQ(rig.view->CurrentFiberID(), deleted);
            ASSERT_EQ(highlighted(option), QStringList{deleted});

            DeleteWithYes();
            QStringList remaining = c.ids;
            remaining.removeOne(deleted);
            ASSERT_EQ(rig.Ids(), remaining);
            QLineEdit* id = Box("TextFiberID");
            if (remaining.isEmpty()) {
                // The grid keeps one empty data row when the last fibre is gone. It may be marked
                // or not, but it must not carry an identifier.
                for (const QString& marked : highlighted(option)) EXPECT_EQ(marked, QString());
                EXPECT_EQ(id->text(), QString());
                EXPECT_FALSE(id->isEnabled());
                EXPECT_FALSE(rig.view->DeleteButton()->isEnabled());
                continue;
            }
            // The fibre that took the deleted one's place; after the last, the new last.
            const QString shown = remaining[std::min<qsizetype>(c.deleted, remaining.size()) - 1];
            // From five fibres with F3 deleted, index min(3, 4) - 1 = 2 is F4, which moved up.
            // With F5 deleted, min(5, 4) - 1 = 3 is F4 again, now the last one.
            EXPECT_EQ(highlighted(option), QStringList{shown});
            EXPECT_EQ(id->text(), shown) << id->text().toStdString();
            EXPECT_EQ(rig.view->CurrentFiberID(), shown) << rig.view->CurrentFiberID().toStdString();

            // A comment typed now, Tab: the shown fibre's, nobody else's.
            rig.window.activateWindow();
            ASSERT_TRUE(QTest::qWaitForWindowActive(&rig.window));
            QLineEdit* comment = Box("TextFiberComment");
            QTest::mouseClick(comment, Qt::LeftButton);
            ASSERT_TRUE(QTest::qWaitFor([&] { return comment->hasFocus(); }, 10000));
            QTest::keyClick(comment, Qt::Key_A, Qt::ControlModifier);
            QTest::keyClicks(comment, QStringLiteral("typed after the delete"));
            QTest::keyClick(comment, Qt::Key_Tab);
            // The file was written without comments, so every other fibre must still have an empty
            // one. This catches a comment stored at the deleted fibre's old position.
            for (const QString& fiberId : remaining)
                EXPECT_EQ(commentOf(fiberId), fiberId == shown ? QStringLiteral("typed after the delete") : QString())
                    << fiberId.toStdString();

            // Delete again: the shown fibre goes.
            DeleteWithYes();
            remaining.removeOne(shown);
            EXPECT_EQ(rig.Ids(), remaining);
        }
    }
}

TEST_F(ResultsView, DeleteAsksAndNeverDeletesAnUnacceptedIdentifier) {
    Open({"A", "B", "C"});
    ClickRow(ucOLTSResults::OptLoss, 3);
    QLineEdit* id = Box("TextFiberID");

    // A typed identifier that is taken: the check runs first and nothing is deleted.
    id->setText(QStringLiteral("C"));
    // No answer is prepared for this click, because the refused identifier has to stop it before
    // the question is asked.
    rig.view->DeleteButton()->click();
    EXPECT_EQ(rig.Ids(), (QStringList{"A", "B", "C"}));
    EXPECT_FALSE(rig.shell.messages.empty());
    // Restores B in the box. With the taken identifier still there, the following clicks on Delete
    // would be refused as well and their dialogs would not appear.
    QTest::keyClick(id, Qt::Key_Escape);

    // No, with "do not show again" ticked: nothing deleted, the question stays on.
    uitest::WhenModal<lossdesk::frmConfirmDeleteFiber>([](lossdesk::frmConfirmDeleteFiber* dialog) {
        // Ticking the box turns the question off at once, as the next test shows. Answering No
        // therefore has to turn it on again, which is checked after the click.
        dialog->DontShowBox()->click();
        dialog->NoButton()->click();
    });
    rig.view->DeleteButton()->click();
    EXPECT_EQ(rig.Ids(), (QStringList{"A", "B", "C"}));
    EXPECT_TRUE(rig.shell.confirmDelete);

    // Closing the dialog counts as No.
    uitest::WhenModal<lossdesk::frmConfirmDeleteFiber>([](lossdesk::frmConfirmDeleteFiber* dialog) { dialog->close(); });
    rig.view->DeleteButton()->click();
    EXPECT_EQ(rig.Ids(), (QStringList{"A", "B", "C"}));

    // Yes, ticked: deleted, and the question is not asked again.
    uitest::WhenModal<lossdesk::frmConfirmDeleteFiber>([](lossdesk::frmConfirmDeleteFiber* dialog) {
        dialog->DontShowBox()->click();
        dialog->YesButton()->click();
    });
    rig.view->DeleteButton()->click();
    EXPECT_EQ(rig.Ids(), (QStringList{"A", "C"}));
    EXPECT_FALSE(rig.shell.confirmDelete);
    EXPECT_TRUE(rig.shell.modified);
    EXPECT_EQ(rig.tested[0]->RowCount(), 2);
}

TEST_F(ResultsView, ConfirmationBoxTickedThenUntickedLeavesTheQuestionOn) {
    lossdesk::frmConfirmDeleteFiber dialog(rig.shell);
    // The dialog starts out as cancelled, so closing it by any way other than Yes leaves nothing
    // confirmed.
    EXPECT_TRUE(dialog.Cancelled);
    EXPECT_EQ(dialog.windowTitle(), ModGlobal::Texts().WarningTitlePrefix + QStringLiteral("Lossdesk"));
    EXPECT_EQ(rig.shell.translatedSections.back(), QStringLiteral("frmConfirmDeleteFiber"));
    dialog.DontShowBox()->click();
    EXPECT_FALSE(rig.shell.confirmDelete);
    dialog.DontShowBox()->click();
    EXPECT_TRUE(rig.shell.confirmDelete);
}

TEST_F(ResultsView, CommentAndInformationBoxesWriteStraightIntoTheDocument) {
    Open({"A", "B"});
    EXPECT_FALSE(rig.shell.modified) << "an opened file has no changes";
    EXPECT_EQ(Box("TextCableID")->text(), QStringLiteral("C-1"));
    EXPECT_EQ(rig.next[2]->CableName(), QStringLiteral("C-1"));
    rig.view->OptionButton(ucOLTSResults::OptCable)->click();
    QTest::keyClicks(Box("TextCableID"), QStringLiteral("x"));
    EXPECT_TRUE(rig.shell.modified) << "at the first keystroke";
    Bstr cableId;
    rig.document->CableInfo()->get_CableId(&cableId);
    // The key is added to the end of the text, and the cable has the new identifier without the
    // box having been left. The panels for the next fibre follow at the same time.
    EXPECT_EQ(cableId.ToUtf8(), "C-1x");
    EXPECT_EQ(rig.next[0]->CableName(), QStringLiteral("C-1x"));
    // A click opens the on-screen keyboard titled by the box's label.
    QTest::mouseClick(Box("TextCableMfg"), Qt::LeftButton);
    ASSERT_FALSE(rig.shell.keyboardTitles.empty());
    EXPECT_EQ(rig.shell.keyboardTitles.back(), QStringLiteral("Cable Mfr.:"));

    ClickRow(ucOLTSResults::OptLoss, 2);
    QLineEdit* comment = Box("TextFiberComment");
    comment->setFocus();
    QTRY_VERIFY(comment->hasFocus());
    // setText replaces the text without key events. The comment is expected in the document once
    // the focus has moved on, which the next two lines bring about.
    comment->setText(QStringLiteral("bent"));
    Box("TextFiberID")->setFocus();
    QApplication::processEvents();
    ComPtr<IFiberTest> first;
    rig.document->GetCable()->get_Item(1, &first);
    Bstr text;
    first->get_Comment(&text);
    EXPECT_EQ(text.ToUtf8(), "bent");

    // Custom titles: a colon once; an empty title shows ":".
    rig.shell.config->SetCableCustom1(QStringLiteral("Route:"));
    rig.shell.config->SetCableCustom2(QString());
    // Changing the settings does not touch the labels; this call reads the titles again. "Route:"
    // keeps its one colon, while "Custom Job 1" below gets one added.
    rig.view->UpdateCustomFields();
    EXPECT_EQ(rig.view->Label(QStringLiteral("lblCableCustom1"))->text(), QStringLiteral("Route:"));
    EXPECT_EQ(rig.view->Label(QStringLiteral("lblCableCustom2"))->text(), QStringLiteral(":"));
    EXPECT_EQ(rig.view->Label(QStringLiteral("lblJobCustom1"))->text(), QStringLiteral("Custom Job 1:"));
    // A cable without a test date, tests without a date.
    EXPECT_EQ(Box("TextTestDate")->text(), QString());
    EXPECT_EQ(rig.view->Label(QStringLiteral("lblFiberDate"))->text(), QString());
}

TEST_F(ResultsView, DatesInTheUsersShortFormat) {
    // The job's test date and the fibre's date: the user's short date, and the time when there
    // is one. Days counted from 1899-12-30 (Python: datetime(1899, 12, 30) + timedelta(days=d)).
    Open({"A"});
    ComPtr<IFiberTest> fiber;
    rig.document->GetCable()->get_Item(1, &fiber);
    // A default QLocale is a copy of the present default, so it has to be made before the loop
    // changes it. The loop uses only EXPECT, so a wrong text does not skip the line that restores
    // it.
    const QLocale saved;
    struct Case {
        const char* locale;
        DATE date;
        const char* text;
    };
    const Case cases[] = {
        {"en_US", 46000.5, "12/9/25 12:00:00"},     // 2025-12-09 12:00:00
        {"de_DE", 46000.5, "09.12.25 12:00:00"},
        {"fr_FR", 45300.25, "09/01/2024 06:00:00"},  // 2024-01-09 06:00:00
        {"en_US", 45300.0, "1/9/24"},               // midnight: the date alone
    };
    for (const Case& c : cases) {
        QLocale::setDefault(QLocale(QString::fromLatin1(c.locale)));
        rig.document->JobInfo()->put_TestDate(c.date);
        fiber->put_Date(c.date);
        // The dates are put straight into the job and the fibre, past the view. Both fill calls
        // are needed to show them and to format them with the locale just set.
        rig.view->FillJobInfo();
        rig.view->UpdateFiberInfo(QStringLiteral("A"));
        EXPECT_EQ(Box("TextTestDate")->text().toStdString(), c.text) << c.locale << " " << c.date;
        EXPECT_EQ(rig.view->Label(QStringLiteral("lblFiberDate"))->text().toStdString(), c.text) << c.locale << " " << c.date;
    }
    QLocale::setDefault(saved);
}

TEST_F(ResultsView, AnEmptyCableClearsTheStrip) {
    Open({"A"});
    ClickRow(ucOLTSResults::OptLoss, 2);
    EXPECT_TRUE(rig.view->DeleteButton()->isEnabled());
    rig.document->ResetFile();
    // Asks for a fibre the reset has removed. The view must not go on showing it: the strip is
    // emptied and disabled, and no position is selected, so Delete has nothing to act on.
    rig.view->UpdateFiberInfo(QStringLiteral("A"));
    EXPECT_FALSE(rig.view->DeleteButton()->isEnabled());
    EXPECT_FALSE(Box("TextFiberID")->isEnabled());
    EXPECT_EQ(Box("TextFiberID")->text(), QString());
    EXPECT_EQ(rig.view->SelectedFiberIndex(), -1);
}

TEST_F(ResultsView, FibreLengthTexts) {
    struct Case {
        // The unit system picks the unit, and in metric the length does as well: 999.99 stays in
        // metres with two decimals, while 1000.0 becomes 1.000 km. Dividing 25000 by 1609.344
        // gives 15.534 miles; 304.8 metres are 1000 feet, or 1.000 kft.
        double metres;
        long system;
        const char* text;
        const char* unit;
    };
    const Case cases[] = {
        {1609.344, 90000, "1.000", "mi"}, {304.8, 81003, "1.000", "kft"}, {999.99, 1003, "999.99", "m"},
        {1000.0, 1003, "1.000", "km"},    {25000.0, 90000, "15.534", "mi"},
    };
    for (const Case& c : cases) {
        QString text, unit;
        ucOLTSResults::FiberLengthText(c.metres, c.system, text, unit);
        EXPECT_EQ(text.toStdString(), c.text) << c.metres;
        EXPECT_EQ(unit.toStdString(), c.unit) << c.metres;
    }
}

TEST_F(ResultsView, ThresholdChoice) {
    // A set in the configuration folder, and the file's own.
    const ComPtr<ICable> holder = NewCable();
    ComPtr<IThreshold> stored;
    holder->get_Threshold(&stored);
    stored->put_Title(Bstr(u"Strict").Get());
    AddThreshold(holder.Get(), 1.31e-6, 0.9, 1e-3, 1e-5);   // every loss of the file fails it
    QDir().mkpath(rig.folder.filePath(QStringLiteral("config")));
    SaveCable(holder.Get(), rig.folder.filePath(QStringLiteral("config/strict.threshold")));
    // The set must be saved before this call, and the call must come before the reset below, which
    // fills the list with what was found.
    rig.shell.Thresholds().Init(rig.folder.filePath(QStringLiteral("config")), QStringLiteral("\\*.threshold"), QString());

    // Counts how often the loss grid is drawn whole. A refresh of the view resets the grid's model
    // once, so the spy stands in for counting refreshes.
    QSignalSpy fills(&rig.view->GridLoss(), &QAbstractItemModel::modelReset);
    rig.document->ResetFile();
    QComboBox* combo = rig.view->ComboThreshold();
    EXPECT_EQ(rig.view->ThresholdCount(), 3);
    EXPECT_EQ(combo->itemText(0), QStringLiteral("<None>"));
    EXPECT_EQ(combo->itemText(1), QStringLiteral("<Result Default>"));
    EXPECT_EQ(combo->itemText(2), QStringLiteral("Strict"));
    EXPECT_EQ(combo->currentIndex(), 0) << "no current set";
    EXPECT_FALSE(rig.shell.modified);

    struct Case {
        const char* what;
        std::function<void()> action;
        // The choice made in one row is the starting point of the next. The set selected in the
        // third row is still current when the fourth refills the list, and that is what the fourth
        // checks.
        int refreshes;
        int selected;
    };
    // A set with a key that the list does not contain, to show that selecting it falls back to the
    // first entry instead of keeping the old choice.
    lossdesk::CThreshold stranger(rig.folder.path());
    stranger.SetKey(QStringLiteral("<Key>99"));
    const Case cases[] = {
        {"refill, suppressed", [&] { rig.view->FillThreshold(true); }, 0, 0},
        {"refill", [&] { rig.view->FillThreshold(false); }, 1, 0},
        {"select a set", [&] { rig.view->ThresholdSelect(&rig.shell.Thresholds().Item(2)); }, 1, 2},
        {"refill keeps the current set", [&] { rig.view->FillThreshold(false); }, 1, 2},
        {"an unknown key selects <None>", [&] { rig.view->ThresholdSelect(&stranger); }, 1, 0},
        {"none", [&] { rig.view->ThresholdSelect(nullptr); }, 1, 0},
    };
    for (const Case& c : cases) {
        fills.clear();
        c.action();
        EXPECT_EQ(fills.count(), c.refreshes) << c.what;
        EXPECT_EQ(combo->currentIndex(), c.selected) << c.what;
    }
    EXPECT_FALSE(rig.shell.modified) << "choosing for an untitled document changes nothing";

    // An opened document: the file's set is listed by its name, choosing marks it changed.
    Open({"A", "B"});
    EXPECT_FALSE(rig.shell.modified);
    combo->setCurrentIndex(2);
    // Changing the index from code does not send activated, which Qt keeps for a choice made by
    // the user. It is sent by hand so that the view treats this as such a choice.
    emit combo->activated(2);
    EXPECT_TRUE(rig.shell.modified);
    // Row 2 is fibre A, the first below the headers. The colour changes without a further call, so
    // choosing a set also applies it to the cable and redraws the grid.
    EXPECT_EQ(rig.view->GridLoss().ForeColorAt(2, 0), 0xFFu) << "the set is applied: A fails";
    ComPtr<IThreshold> applied;
    rig.document->GetCable()->get_Threshold(&applied);
    Bstr title;
    applied->get_Title(&title);
    EXPECT_EQ(title.ToUtf8(), "Strict");
    // Choosing <None> again has to take the failure colour off, not merely leave the list on its
    // first entry.
    combo->setCurrentIndex(0);
    emit combo->activated(0);
    EXPECT_EQ(rig.view->GridLoss().ForeColorAt(2, 0), 0u);
}

TEST_F(ResultsView, ToolbarCopyAndSaveAs) {
    rig.view->ToolbarAction(QStringLiteral("SaveAs"))->trigger();
    EXPECT_EQ(rig.shell.saveFileCalls, std::vector<bool>{true});
    rig.view->ToolbarAction(QStringLiteral("Copy"))->trigger();
    EXPECT_EQ(rig.shell.exporterCalls, std::vector<QString>{QStringLiteral("CopyToClipboard")});
    // The first copy has already shown the normal way. From here on the exporter fails, and the
    // view must turn that into one message and one log line instead of letting the exception out
    // of the button's handler.
    rig.shell.failExport = true;
    rig.view->ToolbarAction(QStringLiteral("Copy"))->trigger();
    ASSERT_EQ(rig.shell.messages.size(), 1u);
    EXPECT_EQ(rig.shell.messages[0].text, QStringLiteral("copy failed"));
    ASSERT_EQ(rig.shell.log.size(), 1u);
    EXPECT_TRUE(rig.shell.log[0].startsWith(QStringLiteral("ucOLTSResults.tbResults_ButtonClick")));
    // Only what needs results goes grey: Copy is disabled, while the data transfer stays
    // available.
    rig.view->SetToolbarState(false);
    EXPECT_FALSE(rig.view->ToolbarAction(QStringLiteral("Copy"))->isEnabled());
    EXPECT_TRUE(rig.view->ToolbarAction(QStringLiteral("Converter"))->isEnabled());
}

}  // namespace

namespace {

TEST_F(ResultsView, DataTransferStartsCablecartWithItsLanguage) {
    // A stub beside the "program" that writes each argument it gets on a line of its own, in a
    // folder whose name has blanks and quotes.
    const QString folder = rig.folder.filePath(QStringLiteral("bin dir \"quoted\" 'too'"));
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString stub = folder + QStringLiteral("/cablecart");
    {
        // The block closes the file before the script is run. Linux refuses to execute a file that
        // is still open for writing.
        QFile file(stub);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // The arguments go to a temporary name first and the finished file is then renamed. The
        // test waits for argv.txt to exist, so it cannot read it half written.
        file.write("#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$(dirname \"$0\")/argv.tmp\"\n"
                   "mv \"$(dirname \"$0\")/argv.tmp\" \"$(dirname \"$0\")/argv.txt\"\n");
    }
    QFile::setPermissions(stub, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    rig.shell.programFolder = folder;
    // From here the fake shell really starts the program, instead of only recording the call.
    rig.shell.realStart = true;
    rig.shell.config->SetLanguage(1036);
    rig.view->ToolbarAction(QStringLiteral("Converter"))->trigger();
    EXPECT_TRUE(rig.shell.messages.empty());
    const QString argv = folder + QStringLiteral("/argv.txt");
    // The script runs in a process of its own and may finish well after the command has returned,
    // so its result is waited for, up to ten seconds.
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(argv), 10000);
    QFile recorded(argv);
    ASSERT_TRUE(recorded.open(QIODevice::ReadOnly));
    // The stub ends each argument with a line break, so a single line shows that the argument was
    // not split and that no other was passed.
    EXPECT_EQ(recorded.readAll(), QByteArray("/LanguageID:1036\n")) << "one argument, as given";

    // No program: the message with the full path, and nothing started.
    rig.shell.started.clear();
    rig.shell.programFolder = rig.folder.filePath(QStringLiteral("nowhere"));
    rig.view->ToolbarAction(QStringLiteral("Converter"))->trigger();
    EXPECT_TRUE(rig.shell.started.empty());
    ASSERT_EQ(rig.shell.messages.size(), 1u);
    EXPECT_EQ(rig.shell.messages[0].icon, ResultsShell::Icon::Information);
    EXPECT_EQ(rig.shell.messages[0].text, QStringLiteral("Data Converter application not found.\r\n\r\nApplication file name: ") +
                                              rig.folder.filePath(QStringLiteral("nowhere/cablecart")));

    // A program that is there but does not start: the failure is shown, never taken for a start.
    struct Failed {
        const char* what;
        QByteArray text;
        QFile::Permissions permissions;
    };
    const QFile::Permissions executable = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;
    const Failed failures[] = {
        {"not executable", "#!/bin/sh\n", QFile::ReadOwner | QFile::WriteOwner},
        {"its interpreter missing", "#!/nonexistent/interpreter\n", executable},
    };
    for (const Failed& f : failures) {
        const QString broken = rig.folder.filePath(QStringLiteral("broken/cablecart"));
        ASSERT_TRUE(QDir().mkpath(QFileInfo(broken).path()));
        // Removes the program of the round before, so that each round writes its file afresh and
        // sets its own permissions on it.
        QFile::remove(broken);
        QFile file(broken);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(f.text);
        file.close();
        QFile::setPermissions(broken, f.permissions);
        rig.shell.messages.clear();
        rig.shell.started.clear();
        rig.shell.programFolder = QFileInfo(broken).path();
        rig.view->ToolbarAction(QStringLiteral("Converter"))->trigger();
        // One recorded attempt sets this apart from the missing program, for which nothing was
        // started. The icon differs too: Exclamation here, Information there.
        EXPECT_EQ(rig.shell.started.size(), 1u) << f.what;
        ASSERT_EQ(rig.shell.messages.size(), 1u) << f.what;
        EXPECT_EQ(rig.shell.messages[0].icon, ResultsShell::Icon::Exclamation) << f.what;
        EXPECT_EQ(rig.shell.messages[0].text, QStringLiteral("The program '") + broken + QStringLiteral("' could not be started."))
            << f.what;
        EXPECT_EQ(static_cast<unsigned>(rig.shell.messages[0].number), static_cast<unsigned>(E_FAIL)) << f.what;
    }
}

}  // namespace
