// The threshold editor on the offscreen platform, over real Tallyworks thresholds and the real
// unit converter: the list of sets (file-default row, deletion, rename, the Current toggle and
// what counts as a change of the current set), the rows of a set with their units and limits,
// and the value commands. Also the flat threshold list checker.
#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>

#include <cmath>

#include "data/CAppThreshold.h"
#include "data/CThreshold.h"
#include "fake_setup_shell.h"
#include "lossdesk_test_support.h"
#include "setup/CTextboxNumber.h"
#include "setup/CThresholdMgr.h"
#include "setup/FrmThresholdName.h"
#include "setup/ucThresholdManager.h"
#include "ui/up_down_list.h"
#include "uitest/modal.h"

namespace {

using namespace lossdesktest;
using lossdesk::CAppThreshold;
using lossdesk::CThreshold;
using lossdesk::ucThresholdManager;

// Used both as the default locale and as the editor's own, so that the expected texts can be
// written with a decimal point whatever the machine's settings are.
const QLocale kEnglish(QLocale::English, QLocale::UnitedStates);

// Values are held as the model stores them, not as the editor shows them. A ratio r shows as -10
// log10(r) dB, so 0.5 is 3.01 dB and 1e-4 is 40 dB; a power of 1e-3 W is 0 dBm.
struct Limits {
    double wavelength, loss, orl, power;   // m, ratio, ratio, W
};

// Tests fill the shell's collection with AddSet, open an editor over it and check the editor's own
// copy, NewThresholds. Item(1) is the file-default set in both, so sets added by a test start at
// Item(2), while list rows count from 1 without the default set unless a results file is open.
class ThresholdEditor : public ApartmentTest {
protected:
    // Init also empties the collection, which lets a test call SetUp again to start over between
    // the cases of a table.
    void SetUp() override {
        ApartmentTest::SetUp();
        QLocale::setDefault(kEnglish);
        ASSERT_TRUE(folder.isValid());
        Sets().Init(folder.path(), QStringLiteral("\\*.threshold"), QString());
    }
    // The default locale belongs to the whole process; left in place, it would change how later
    // tests read and write numbers.
    void TearDown() override { QLocale::setDefault(QLocale::system()); }

    CAppThreshold& Sets() { return shell.Sets(); }

    // The reference points into the program's collection, not into the copy an editor makes; to
    // see edits, look the set up in the copy by its Key. Tests use an earlier reference after
    // adding further sets, so adding must not move the sets already there.
    CThreshold& AddSet(const QString& name, const std::vector<Limits>& rows = {}, bool perLength = false) {
        CThreshold& set = Sets().Add(QString(), name, QString(), true);
        const ComPtr<IThreshold> threshold = set.Threshold();
        threshold->put_ThresholdPerLength(perLength ? VARIANT_TRUE : VARIANT_FALSE);
        for (const Limits& r : rows) {
            ComPtr<IThresholdValues> item;
            threshold->NewWavelengthThreshold(&item);
            item->put_Wavelength(r.wavelength);
            item->put_InsertionLoss(r.loss);
            item->put_Orl(r.orl);
            item->put_Power(r.power);
        }
        // Filling the set may count as a change. Clearing the flag here means that a later
        // HasChanged comes from what the test itself does.
        Sets().HasChanged = false;
        return set;
    }

    // The editor is really shown, because isVisible is true for a child just when its parents are
    // shown, and because Click needs rows that are laid out at a real position.
    std::unique_ptr<ucThresholdManager> NewEditor(LONG distanceUnit = Metrand::EUNITS_km) {
        auto editor = std::make_unique<ucThresholdManager>(shell, kEnglish);
        editor->SetMeasurmentSystem(distanceUnit);
        editor->Setup();
        editor->resize(900, 420);
        editor->show();
        return editor;
    }

    // In the values list column 0 is the wavelength, 1 the loss, 2 the ORL and 3 the power; the
    // list of sets has its name in column 0.
    static QStringList Rows(QTreeWidget* list, int column = 0) {
        QStringList texts;
        for (int i = 0; i < list->topLevelItemCount(); ++i) texts << list->topLevelItem(i)->text(column);
        return texts;
    }
    // The 1-based position of the selected row, -1 for none.
    static int Selected(QTreeWidget* list) {
        const auto items = list->selectedItems();
        return items.isEmpty() ? -1 : list->indexOfTopLevelItem(items.front()) + 1;
    }
    // The row is scrolled into view first, since visualItemRect gives viewport coordinates and a
    // row outside the view could not be hit. A failed ASSERT leaves this helper but not the
    // calling test.
    static void Click(QTreeWidget* list, int position) {
        QTreeWidgetItem* row = list->topLevelItem(position - 1);
        ASSERT_NE(row, nullptr);
        list->scrollToItem(row);
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(row).center());
    }
    static bool Blue(QTreeWidget* list, int position) {
        return list->topLevelItem(position - 1)->foreground(0).color() == ucThresholdManager::kCurrentRowColour;
    }
    // Renames through the name dialog; an empty name cancels it.
    static void AnswerNameDialog(const QString& name) {
        // Call this before the click that opens the dialog. The handler runs after this function
        // has returned, so it holds its own copy of the name.
        uitest::WhenModal<lossdesk::FrmThresholdName>([name](lossdesk::FrmThresholdName* d) {
            if (name.isEmpty()) return d->CancelButton()->click();
            d->NameBox()->setText(name);
            d->OkButton()->click();
        });
    }
    // Text is set without key events, so it does not pass the key filters; values out of range
    // reach ApplyCurrentThresholdChages and are judged there.
    void Type(ucThresholdManager& e, const QString& wavelength, const QString& loss, const QString& orl,
              const QString& power) {
        e.txtWavelength()->setText(wavelength);
        e.TextLoss()->setText(loss);
        e.TextOrl()->setText(orl);
        e.TextPower()->setText(power);
    }
    // Reads a value of row n, counted from 1, straight from the model in metres, ratios or watts,
    // past all formatting of the editor. The getter is passed as a member pointer, so one helper
    // serves all four values.
    static double Stored(CThreshold& set, LONG n, HRESULT (IThresholdValues::*get)(double*)) {
        ComPtr<IThresholdValues> item;
        set.Threshold()->get_Item(n, &item);
        double value = 0;
        (item.Get()->*get)(&value);
        return value;
    }

    // Declared before the shell and so destroyed after it: the folder outlives the collection that
    // was given its path.
    QTemporaryDir folder;
    FakeSetupShell shell;
};

TEST_F(ThresholdEditor, TheFileDefaultSetIsListedOnlyWhileAResultsFileIsOpen) {
    AddSet(QStringLiteral("Std"));
    // The default set is current but has no row, so nothing is selected and the commands that need
    // a set are off.
    Sets().SetCurrentNoAction(&Sets().Item(1));   // the file-default set is current
    Sets().HasChanged = false;
    {
        auto editor = NewEditor();
        EXPECT_EQ(Rows(editor->ListViewCollThreshold()), QStringList{QStringLiteral("Std")});
        EXPECT_EQ(Selected(editor->ListViewCollThreshold()), -1);
        EXPECT_FALSE(editor->optSetCurrent()->isChecked());
        EXPECT_FALSE(editor->cmdRename()->isEnabled());
    }
    // The path is what tells the editor that a results file is open; the document itself is made
    // in memory below.
    shell.shell.workFile = QStringLiteral("/data/cable.olts");
    const ComPtr<ICable> document = NewCable();
    ComPtr<IThreshold> threshold;
    document->get_Threshold(&threshold);
    // The angle brackets tell the file-default set from a program set of the same name, so "<Std>"
    // and "Std" can stand side by side. An untitled one falls back to a fixed text.
    for (const QString& title : {QString(), QStringLiteral("Std")}) {
        threshold->put_Title(lossdesk::ToBstr(title).Get());
        Sets().CopyToDefault(threshold.Get());
        auto editor = NewEditor();
        const QString expected = title.isEmpty() ? QStringLiteral("<Result Default>") : QStringLiteral("<Std>");
        EXPECT_EQ(Rows(editor->ListViewCollThreshold()), (QStringList{expected, QStringLiteral("Std")}));
        EXPECT_EQ(Selected(editor->ListViewCollThreshold()), 1) << "the current set's row is selected";
        EXPECT_TRUE(Blue(editor->ListViewCollThreshold(), 1));
        EXPECT_TRUE(editor->optSetCurrent()->isChecked());
        EXPECT_FALSE(editor->cmdDeleteThreshold()->isEnabled()) << "the file-default set cannot be deleted";
        EXPECT_TRUE(editor->cmdRename()->isEnabled());
    }
    // This editor starts from the last pass, where the default set is titled "Std". The new name
    // appears inside the brackets.
    auto editor = NewEditor();
    AnswerNameDialog(QStringLiteral("Lab"));
    editor->cmdRename()->click();
    EXPECT_EQ(Rows(editor->ListViewCollThreshold()).front(), QStringLiteral("<Lab>"));
    EXPECT_TRUE(editor->NewThresholds()->HasChanged);
    EXPECT_FALSE(Sets().HasChanged) << "the program's collection is not edited";
}

TEST_F(ThresholdEditor, DeletingASetSelectsItsNeighbour) {
    struct Case {
        const char* what;
        int sets, deleted, selectedAfter;
        const char* selectedName;
    };
    // The selection stays at the same place, where the next set has moved up, so deleting the
    // second of five selects S3. With no set after it the one before is taken, and with none left
    // nothing is selected and the commands go off.
    const Case cases[] = {
        {"the last of five", 5, 5, 4, "S4"},
        {"the second of five", 5, 2, 2, "S3"},
        {"the only one", 1, 1, -1, ""},
    };
    for (const Case& c : cases) {
        // Starts each case with an empty collection; otherwise the second case would list the five
        // sets of the first as well and the counts would be wrong.
        SetUp();
        for (int i = 1; i <= c.sets; ++i) AddSet(QStringLiteral("S%1").arg(i));
        auto editor = NewEditor();
        Click(editor->ListViewCollThreshold(), c.deleted);
        ASSERT_TRUE(editor->cmdDeleteThreshold()->isEnabled()) << c.what;
        editor->cmdDeleteThreshold()->click();
        EXPECT_EQ(Selected(editor->ListViewCollThreshold()), c.selectedAfter) << c.what;
        EXPECT_EQ(editor->ListViewCollThreshold()->topLevelItemCount(), c.sets - 1) << c.what;
        if (c.selectedAfter > 0)
            EXPECT_EQ(Rows(editor->ListViewCollThreshold())[c.selectedAfter - 1], QString::fromLatin1(c.selectedName));
        else
            EXPECT_FALSE(editor->cmdRename()->isEnabled() || editor->optSetCurrent()->isEnabled() ||
                         editor->cmdDeleteThreshold()->isEnabled())
                << c.what;
        CAppThreshold& copy = *editor->NewThresholds();
        // The list drops the row but the copy keeps the set in its slot. The added 1 skips the
        // file-default set, which has no row here. None of the deleted sets was current, so the
        // current set does not count as changed.
        EXPECT_EQ(copy.Item(c.deleted + 1).State, CThreshold::StateToDelete) << "kept, marked, in the copy";
        EXPECT_TRUE(copy.HasChanged);
        EXPECT_FALSE(editor->HasCurrentChanged());
    }
}

TEST_F(ThresholdEditor, RenameComparesNamesExactly) {
    AddSet(QStringLiteral("Std"));
    // Confirming the same name and cancelling both leave the copy unmarked, while a difference in
    // case alone is a rename. Each pass opens a new editor over the unedited collection, so it
    // starts from "Std" again.
    for (const QString& answer : {QStringLiteral("Std"), QString(), QStringLiteral("STD")}) {
        auto editor = NewEditor();
        Click(editor->ListViewCollThreshold(), 1);
        AnswerNameDialog(answer);
        editor->cmdRename()->click();
        const bool renamed = answer == QStringLiteral("STD");
        EXPECT_EQ(editor->NewThresholds()->HasChanged, renamed) << answer.toStdString();
        EXPECT_EQ(Rows(editor->ListViewCollThreshold()).front(), renamed ? answer : QStringLiteral("Std"));
        EXPECT_FALSE(editor->HasCurrentChanged());
    }
}

TEST_F(ThresholdEditor, TheCurrentToggleAndChangesOfTheCurrentSet) {
    CThreshold& a = AddSet(QStringLiteral("A"), {{1.55e-6, 0.5, 1e-4, 1e-3}});
    AddSet(QStringLiteral("B"), {{1.55e-6, 0.5, 1e-4, 1e-3}});
    // Current is set through the program's collection before any editor exists, so each editor
    // below starts with A as its current set.
    Sets().SetCurrentNoAction(&a);
    Sets().HasChanged = false;
    {
        auto editor = NewEditor();
        QTreeWidget* list = editor->ListViewCollThreshold();
        EXPECT_EQ(Selected(list), 1);
        EXPECT_TRUE(Blue(list, 1));
        EXPECT_FALSE(Blue(list, 2));
        EXPECT_TRUE(editor->optSetCurrent()->isChecked());
        EXPECT_FALSE(editor->HasCurrentChanged());
        // The first click on the checked button leaves the copy with no current set at all, and
        // the second makes A current again. A is Item(2), after the file-default set.
        editor->optSetCurrent()->click();
        EXPECT_EQ(editor->NewThresholds()->Current(), nullptr);
        EXPECT_FALSE(Blue(list, 1));
        editor->optSetCurrent()->click();
        EXPECT_EQ(editor->NewThresholds()->Current(), &editor->NewThresholds()->Item(2));
        EXPECT_TRUE(Blue(list, 1));
        EXPECT_TRUE(editor->HasCurrentChanged()) << "off and on again is a change";
        // Another set made current.
        Click(list, 2);
        // The button tells whether the selected set is the current one, so it follows the
        // selection. Making B current takes the state and the colour away from A, as there is one
        // current set at most.
        EXPECT_FALSE(editor->optSetCurrent()->isChecked());
        editor->optSetCurrent()->click();
        EXPECT_TRUE(Blue(list, 2));
        EXPECT_FALSE(Blue(list, 1));
        Click(list, 1);
        EXPECT_FALSE(editor->optSetCurrent()->isChecked());
    }
    struct Case {
        const char* what;
        int row;
        bool currentChanged;
    };
    // Selecting the value row fills the boxes, then the ORL goes from 40 to 35 dB. Either edit
    // marks the copy as changed, but HasCurrentChanged reports it just for set A.
    for (const Case& c : {Case{"values of a set that is not current", 2, false}, Case{"values of the current set", 1, true}}) {
        auto editor = NewEditor();
        Click(editor->ListViewCollThreshold(), c.row);
        Click(editor->ListViewValues(), 1);
        editor->TextOrl()->setText(QStringLiteral("35"));
        // A returned true means that the editor has nothing left to apply; a refused edit gives
        // nullopt instead, as the tests below show.
        EXPECT_EQ(editor->ApplyCurrentThresholdChages(), std::optional<bool>(true));
        EXPECT_TRUE(editor->NewThresholds()->HasChanged) << c.what;
        EXPECT_EQ(editor->HasCurrentChanged(), c.currentChanged) << c.what;
    }
    auto editor = NewEditor();
    Click(editor->ListViewCollThreshold(), 1);
    editor->cmdDeleteThreshold()->click();
    EXPECT_TRUE(editor->HasCurrentChanged()) << "deleting the current set";
    // The copy goes on naming the deleted set as current, so code that takes over the copy has to
    // look at State as well as at Current.
    ASSERT_NE(editor->NewThresholds()->Current(), nullptr);
    EXPECT_EQ(editor->NewThresholds()->Current()->State, CThreshold::StateToDelete) << "still current, marked";
}

TEST_F(ThresholdEditor, RowsShowTheirUnitsAndAddingRefusesAnExistingWavelength) {
    // The rows are added with the longer wavelength first to show that the list sorts them. A
    // ratio of 10^-0.35 is 3.50 dB and 0.5 is 3.01 dB, so the loss column also shows that a row's
    // values move with it.
    CThreshold& set = AddSet(QStringLiteral("S"), {{1.31e-6, std::pow(10, -0.35), 1e-4, 1e-3},
                                                   {8.5e-7, 0.5, 1e-4, 1e-3}});
    auto editor = NewEditor();
    Click(editor->ListViewCollThreshold(), 1);
    QTreeWidget* values = editor->ListViewValues();
    EXPECT_EQ(Rows(values), (QStringList{QStringLiteral("   850 nm"), QStringLiteral(" 1310 nm")})) << "sorted";
    EXPECT_EQ(Rows(values, 1), (QStringList{QStringLiteral("3.01 dB"), QStringLiteral("3.50 dB")}));
    EXPECT_EQ(Rows(values, 2), (QStringList{QStringLiteral("40.00dB"), QStringLiteral("40.00dB")}));
    EXPECT_EQ(Rows(values, 3), (QStringList{QStringLiteral("0.00 dBm"), QStringLiteral("0.00 dBm")}));
    // Selecting a set selects its first row too and fills the boxes, which carry the bare number
    // without blanks or unit.
    EXPECT_EQ(Selected(values), 1);
    EXPECT_EQ(editor->txtWavelength()->text(), QStringLiteral("850"));

    struct Case {
        const char* what;
        const char* wavelength;
        bool refused;
    };
    // 1310.1 differs from the stored 1310 by 0.1 nm and is still taken for the same wavelength.
    const Case cases[] = {{"the same wavelength", "1310", true}, {"within the matching tolerance", "1310.1", true}};
    for (const Case& c : cases) {
        editor->cmdAddNew()->click();
        Type(*editor, QString::fromLatin1(c.wavelength), QStringLiteral("1"), QStringLiteral("30"), QStringLiteral("-10"));
        // Messages pile up over the cases, so each pass compares with the count before its own
        // attempt.
        const size_t messages = shell.shell.messages.size();
        EXPECT_EQ(editor->ApplyCurrentThresholdChages(), std::nullopt) << c.what;
        ASSERT_EQ(shell.shell.messages.size(), messages + 1) << c.what;
        EXPECT_EQ(shell.shell.messages.back().text, QStringLiteral("Wavelength already exist!"));
        EXPECT_EQ(shell.shell.messages.back().icon, lossdesk::ResultsShell::Icon::Exclamation);
        EXPECT_EQ(values->topLevelItemCount(), 2) << c.what;
        EXPECT_EQ(editor->txtWavelength()->text(), QString::fromLatin1(c.wavelength)) << "the boxes keep the edit";
        // Leaves the adding state. The Add command is off while a new row is pending, so without
        // this the next pass could not start one.
        editor->cmdEscValues()->click();
    }
    EXPECT_FALSE(editor->NewThresholds()->HasChanged);

    // An existing row may take another row's wavelength.
    Click(values, 1);
    editor->txtWavelength()->setText(QStringLiteral("1310"));
    EXPECT_EQ(editor->ApplyCurrentThresholdChages(), std::optional<bool>(true));
    // The check for an existing wavelength applies to a new row, not to an edited one: the former
    // 850 nm row stays in place beside its twin.
    EXPECT_EQ(Rows(values), (QStringList{QStringLiteral(" 1310 nm"), QStringLiteral(" 1310 nm")}));
    EXPECT_TRUE(editor->NewThresholds()->HasChanged);
    (void)set;
}

// A set's wavelengths are listed in whole nanometres by the rule of the grids and exports: a
// 32-bit float's 1549.99998 nm is 1550, and 1310.9 nm is 1310 (truncated, not rounded).
TEST_F(ThresholdEditor, RowsShowWavelengthsInWholeNanometres) {
    // Going through float gives the slightly low value that a stored 32-bit number has. Plain
    // truncation would list it as 1549 nm and plain rounding would list 1310.9 nm as 1311, so the
    // two rows together rule out both.
    const auto asFloat = [](double metres) { return static_cast<double>(static_cast<float>(metres)); };
    AddSet(QStringLiteral("H"), {{asFloat(1.55e-6), 0.5, 1e-4, 1e-3}, {1310.9e-9, 0.5, 1e-4, 1e-3},
                                 {asFloat(8.5e-7), 0.5, 1e-4, 1e-3}});
    auto editor = NewEditor();
    Click(editor->ListViewCollThreshold(), 1);
    EXPECT_EQ(Rows(editor->ListViewValues()),
              (QStringList{QStringLiteral("   850 nm"), QStringLiteral(" 1310 nm"), QStringLiteral(" 1550 nm")}));
}

// The shipped sample's own set, as opened from the file: each of its rows can be edited and
// applied as it stands, without first being told that another of its values is out of bounds.
TEST_F(ThresholdEditor, TheShippedSamplesSetCanBeEdited) {
    // The set takes the way of an opened file: read into a document, copied to the file-default
    // slot, made current, and listed because a work file is set.
    const ComPtr<ICable> document = NewCable();
    ComPtr<ITesselBypass> bypass;
    ASSERT_EQ(com::CreateInstance(CLSID_TesselBypass, &bypass), S_OK);
    ASSERT_EQ(bypass->ReadData(lossdesk::ToBstr(lossdesktest::SampleCopy()).Get(), com::Bstr(u"OLTS7740").Get(),
                               document.Get(), VARIANT_FALSE),
              S_OK);
    ComPtr<IThreshold> threshold;
    document->get_Threshold(&threshold);
    Sets().CopyToDefault(threshold.Get());
    Sets().SetCurrentNoAction(&Sets().Item(1));
    Sets().HasChanged = false;
    shell.shell.workFile = QStringLiteral("/data/Sample Cable.olts");
    auto editor = NewEditor();
    ASSERT_EQ(Rows(editor->ListViewCollThreshold()).front(), QStringLiteral("<Campus acceptance>"));
    Click(editor->ListViewCollThreshold(), 1);
    QTreeWidget* values = editor->ListViewValues();
    ASSERT_EQ(values->topLevelItemCount(), 2);
    // Clicks and keys act on a focused control, and a control has focus just while its window is
    // active, so the test waits for that first.
    editor->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(editor.get()));
    for (int row = 1; row <= 2; ++row) {
        SCOPED_TRACE(row);
        Click(values, row);
        QTest::mouseClick(editor->TextLoss(), Qt::LeftButton);
        // Selecting all makes the typed number replace the old loss instead of being inserted into
        // it.
        QTest::keyClick(editor->TextLoss(), Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(editor->TextLoss(), QStringLiteral("0.65"));
        QTest::mouseClick(editor->cmdModifyValues(), Qt::LeftButton);
        // The text after << is evaluated just when the check fails, that is, when there is a
        // message, so back() is not called on an empty list.
        EXPECT_TRUE(shell.shell.messages.empty()) << shell.shell.messages.back().text.toStdString();
        EXPECT_EQ(values->topLevelItem(row - 1)->text(1), QStringLiteral("0.65 dB"));
    }
    EXPECT_TRUE(editor->NewThresholds()->HasChanged);
}

// Tab and Shift+Tab go round every control of the editor, the two lists included; the arrow
// keys move inside a list.
TEST_F(ThresholdEditor, TabGoesRoundTheEditorAndArrowsMoveInItsLists) {
    AddSet(QStringLiteral("S"), {{1.31e-6, 0.5, 1e-4, 1e-3}, {1.55e-6, 0.5, 1e-4, 1e-3}});
    auto editor = NewEditor();
    editor->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(editor.get()));
    Click(editor->ListViewCollThreshold(), 1);
    QTreeWidget* values = editor->ListViewValues();
    Click(values, 1);
    ASSERT_TRUE(values->hasFocus());
    // Moving by key must do what a click does: select the row and load it into the boxes. The
    // focus stays in the list.
    QTest::keyClick(values, Qt::Key_Down);
    EXPECT_EQ(Selected(values), 2);
    EXPECT_EQ(editor->txtWavelength()->text(), QStringLiteral("1550"));
    QTest::keyClick(values, Qt::Key_Up);
    EXPECT_EQ(Selected(values), 1);
    EXPECT_TRUE(values->hasFocus());

    // The list view that has the focus comes first. "dB/km" is the text of the per-length button,
    // which follows the editor's distance unit; NewEditor takes kilometres unless told otherwise.
    const QStringList round = {QStringLiteral("ListViewValues"), QStringLiteral("txtWavelength"), QStringLiteral("TextLoss"),
                               QStringLiteral("TextOrl"), QStringLiteral("TextPower"), QStringLiteral("UpDownListUnit"),
                               QStringLiteral("dB/km"), QStringLiteral("+"), QStringLiteral("\u2714"),
                               QStringLiteral("\u2212"), QStringLiteral("\u21b6"), QStringLiteral("ListViewCollThreshold"),
                               QStringLiteral("Current"), QStringLiteral("New"), QStringLiteral("Rename"),
                               QStringLiteral("Delete")};
    EXPECT_EQ(FocusRound(true), round);
    QStringList back = round;
    // Both rounds begin at the same control, so the first entry stays and the rest is turned
    // round: A, B, C becomes A, C, B.
    std::reverse(back.begin() + 1, back.end());
    EXPECT_EQ(FocusRound(false), back);
}

TEST_F(ThresholdEditor, LossPerMileAndItsLimits) {
    // The stored ratio 10^-0.1 is 1 dB for each kilometre. A mile is 1.609344 km, so the row shows
    // 1.61 dB/mi, and the limits of -5 and 60 become -8.04672 and 96.56064.
    AddSet(QStringLiteral("Per length"), {{1.55e-6, std::pow(10, -0.1), 1e-4, 1e-3}}, true);
    auto editor = NewEditor(Metrand::EUNITS_mi);
    Click(editor->ListViewCollThreshold(), 1);
    EXPECT_TRUE(editor->optParDistanceUnit()->isChecked());
    EXPECT_EQ(editor->optParDistanceUnit()->text(), QStringLiteral("dB/mi"));
    EXPECT_EQ(editor->Label227()->text(), QStringLiteral("dB/mi"));
    EXPECT_EQ(Rows(editor->ListViewValues(), 1), QStringList{QStringLiteral("1.61 dB/mi")});
    EXPECT_EQ(editor->TextLoss()->text(), QStringLiteral("1.61"));
    EXPECT_DOUBLE_EQ(editor->LossNumber().MinValue(), -8.04672);
    EXPECT_DOUBLE_EQ(editor->LossNumber().MaxValue(), 96.56064);
    // Showing the values in another distance unit converts them for display and leaves the copy
    // unmarked.
    EXPECT_FALSE(editor->NewThresholds()->HasChanged);

    // The link's loss: the same stored ratio counts as a loss of the link, limits -5 to 60.
    editor->optGlobal()->click();
    // The stored number stays as it is, but it now means something else, so the switch counts as a
    // change.
    EXPECT_TRUE(editor->NewThresholds()->HasChanged);
    EXPECT_EQ(Rows(editor->ListViewValues(), 1), QStringList{QStringLiteral("1.00 dB")});
    EXPECT_DOUBLE_EQ(editor->LossNumber().MinValue(), -5);
    EXPECT_DOUBLE_EQ(editor->LossNumber().MaxValue(), 60);
    // In kilofeet, per length again.
    editor->SetMeasurmentSystem(Metrand::EUNITS_kft);
    // A kilofoot is 0.3048 km, so the limits are -5 x 0.3048 = -1.524 and 60 x 0.3048 = 18.288.
    editor->optParDistanceUnit()->click();
    EXPECT_DOUBLE_EQ(editor->LossNumber().MinValue(), -1.524);
    EXPECT_DOUBLE_EQ(editor->LossNumber().MaxValue(), 18.288);
}

TEST_F(ThresholdEditor, ValuesEnteredAreStoredInTheModelsUnits) {
    CThreshold& set = AddSet(QStringLiteral("S"), {{1.31e-6, 0.5, 1e-4, 1e-3}});
    auto editor = NewEditor();
    Click(editor->ListViewCollThreshold(), 1);
    // Nothing pending: nothing happens.
    editor->cmdEscValues()->click();
    // With no row selected there is nothing to apply, and the call reports success rather than a
    // refusal, so a caller may go on.
    editor->ListViewValues()->clearSelection();
    EXPECT_EQ(editor->ApplyCurrentThresholdChages(), std::optional<bool>(true));

    editor->cmdAddNew()->click();
    Type(*editor, QStringLiteral("1625"), QStringLiteral("0.5"), QStringLiteral("45"), QStringLiteral("-20"));
    EXPECT_EQ(editor->ApplyCurrentThresholdChages(), std::optional<bool>(true));
    // Edits land in the editor's copy, so the set is looked up there by key; reading through set
    // would give the old rows.
    CThreshold& copy = editor->NewThresholds()->Item(set.Key());
    EXPECT_EQ(Selected(editor->ListViewValues()), 2);
    // The entries are turned back into model units: 1625 nm is 1.625e-6 m, 45 dB is 10^-4.5, 0.5
    // dB is 10^-0.05, and -20 dBm is 1 mW x 10^-2 = 1e-5 W.
    EXPECT_DOUBLE_EQ(Stored(copy, 2, &IThresholdValues::get_Wavelength), 1.625e-6);
    EXPECT_DOUBLE_EQ(copy.LastAddedWavelength, 1.625e-6);
    EXPECT_DOUBLE_EQ(Stored(copy, 2, &IThresholdValues::get_Orl), std::pow(10, -4.5));
    EXPECT_DOUBLE_EQ(Stored(copy, 2, &IThresholdValues::get_InsertionLoss), std::pow(10, -0.05));
    EXPECT_DOUBLE_EQ(Stored(copy, 2, &IThresholdValues::get_Power), 1e-5);
    EXPECT_EQ(editor->TextOrl()->text(), QStringLiteral("45.00"));
    EXPECT_TRUE(editor->NewThresholds()->HasChanged);

    // Applying what the boxes show again writes it, but is no change.
    editor->NewThresholds()->HasChanged = false;
    // The boxes hold rounded texts such as "45.00"; applying them must give the stored values
    // again, or an untouched row would count as edited.
    EXPECT_EQ(editor->ApplyCurrentThresholdChages(), std::optional<bool>(true));
    EXPECT_FALSE(editor->NewThresholds()->HasChanged);

    // Out of bounds: 50 dBm is above the 40 dBm limit.
    editor->TextPower()->setText(QStringLiteral("50"));
    // A refused value gives nullopt and is not stored: the row keeps its 1e-5 W, as the last check
    // shows.
    EXPECT_EQ(editor->ApplyCurrentThresholdChages(), std::nullopt);
    ASSERT_FALSE(shell.shell.messages.empty());
    EXPECT_EQ(shell.shell.messages.back().text,
              QStringLiteral("The \"Power\" value \"50\" is out of bounds or is an invalid number.\r\nMinimum = -60\r\nMaximum = 40"))
        << "the line breaks are the shell's translation of the default texts";
    EXPECT_DOUBLE_EQ(Stored(copy, 2, &IThresholdValues::get_Power), 1e-5);
}

TEST_F(ThresholdEditor, PowerInSubUnitsOfTheWatt) {
    CThreshold& set = AddSet(QStringLiteral("S"), {{1.31e-6, 0.5, 1e-4, 0.012}, {1.49e-6, 0.5, 1e-4, 0.0125},
                                                   {1.55e-6, 0.5, 1e-4, 5e-13}});
    auto editor = NewEditor();
    Click(editor->ListViewCollThreshold(), 1);
    // Switches the power from dBm to watts and brings up the list of sub-units. 0.012 W then shows
    // as "12 mW" without decimals, 0.0125 W as "12.50 mW", and 5e-13 W is too small to show and
    // reads 0.
    editor->UpDownListUnit()->SetListIndex(1);
    EXPECT_TRUE(editor->udlPowerUnit()->isVisible());
    EXPECT_EQ(Rows(editor->ListViewValues(), 3),
              (QStringList{QStringLiteral("12 mW"), QStringLiteral("12.50 mW"), QStringLiteral("0 mW")}));
    struct Case {
        int row;
        const char* text;
        const char* unit;
    };
    for (const Case& c : {Case{1, "12", "mW"}, Case{2, "12.50", "mW"}}) {
        // Selecting a row sets the sub-unit list along with the number, so the two must be read
        // together.
        Click(editor->ListViewValues(), c.row);
        EXPECT_EQ(editor->TextPower()->text(), QString::fromLatin1(c.text));
        EXPECT_EQ(editor->udlPowerUnit()->Text(), QString::fromLatin1(c.unit));
    }
    // Below 1 nW the value shows in the sub-unit chosen; the list keeps it.
    editor->udlPowerUnit()->SetListIndex(3);
    // Entry 3 of the sub-unit list is nW. Selecting the 5e-13 W row keeps that choice, where the
    // rows above set their own.
    Click(editor->ListViewValues(), 3);
    EXPECT_EQ(editor->udlPowerUnit()->Text(), QStringLiteral("nW"));
    EXPECT_EQ(editor->TextPower()->text(), QStringLiteral("0")) << "0.0005 nW";

    // A typed number counts in the sub-unit chosen when it is applied.
    Click(editor->ListViewValues(), 1);
    editor->TextPower()->setText(QStringLiteral("5"));
    // Entry 2 is uW. Choosing it leaves the typed 5 as it is instead of converting it, so the
    // value applied is 5 uW, or 5e-6 W.
    editor->udlPowerUnit()->SetListIndex(2);
    EXPECT_EQ(editor->TextPower()->text(), QStringLiteral("5"));
    EXPECT_EQ(editor->ApplyCurrentThresholdChages(), std::optional<bool>(true));
    EXPECT_DOUBLE_EQ(Stored(editor->NewThresholds()->Item(set.Key()), 1, &IThresholdValues::get_Power), 5e-6);
    EXPECT_DOUBLE_EQ(editor->PowerNumber().MinValue(), 1e-3) << "1 nW in uW";
    // 1e7 uW is 10 W, or 40 dBm, and 1 nW is -60 dBm: the same range as in dBm, given in the
    // sub-unit chosen.
    EXPECT_DOUBLE_EQ(editor->PowerNumber().MaxValue(), 1e7);
}

TEST_F(ThresholdEditor, EscAfterAddAndDeletingRows) {
    // The ORL differs from row to row, 40, 50, 60 and 70 dB, so the ORL box tells which row is
    // loaded.
    AddSet(QStringLiteral("S"), {{1.31e-6, 0.5, 1e-4, 1e-3}, {1.49e-6, 0.5, 1e-5, 1e-3},
                                 {1.55e-6, 0.5, 1e-6, 1e-3}, {1.625e-6, 0.5, 1e-7, 1e-3}});
    auto editor = NewEditor();
    Click(editor->ListViewCollThreshold(), 1);
    QTreeWidget* values = editor->ListViewValues();
    Click(values, 2);
    EXPECT_EQ(editor->TextOrl()->text(), QStringLiteral("50.00"));
    // A pending new row has no selection and empty boxes that can be typed in. Deleting and a
    // second Add are off until it is applied or dropped.
    editor->cmdAddNew()->click();
    EXPECT_EQ(Selected(values), -1);
    EXPECT_EQ(editor->TextOrl()->text(), QString());
    EXPECT_FALSE(editor->cmdDeleteLine()->isEnabled());
    EXPECT_FALSE(editor->cmdAddNew()->isEnabled());
    EXPECT_TRUE(editor->TextOrl()->isEnabled());
    editor->cmdEscValues()->click();
    // Esc goes back to the row that was selected before the Add and loads its stored values again.
    EXPECT_EQ(Selected(values), 2);
    EXPECT_EQ(editor->TextOrl()->text(), QStringLiteral("50.00"));

    editor->cmdDeleteLine()->click();
    EXPECT_EQ(values->topLevelItemCount(), 3);
    EXPECT_EQ(Selected(values), 2) << "the row that moved into place 2";
    EXPECT_EQ(editor->TextOrl()->text(), QStringLiteral("60.00"));
    // Unlike the list of sets, deleting the last row selects no neighbour; the boxes are emptied
    // and the apply button goes off.
    Click(values, 3);
    editor->cmdDeleteLine()->click();
    EXPECT_EQ(Selected(values), -1) << "the last row deleted";
    EXPECT_EQ(editor->txtWavelength()->text(), QString());
    EXPECT_FALSE(editor->cmdModifyValues()->isEnabled());
    EXPECT_TRUE(editor->NewThresholds()->HasChanged);
}

TEST(ThresholdListChecker, JudgesByTheRoundedWavelength) {
    lossdesk::CThresholdMgr checker;
    // A wavelength without an entry has no limit, so any value passes.
    EXPECT_TRUE(checker.IsValid(1.55e-6, 100)) << "an empty list";
    checker.AddThreshold(1.55e-6, 3.0);
    checker.AddThreshold(1.3105e-6, 5.0);   // 1310.5 nm rounds to 1310 (half to even)
    struct Case {
        const char* what;
        double wavelength, value;
        bool valid, validInverse;
    };
    // IsValid takes the limit as a maximum and IsValidInverse as a minimum, both inclusive, so the
    // limit itself passes both. 1550.4 nm rounds to 1550 and meets that entry; 1550.6 rounds to
    // 1551, which has none. The 1310.4 row fails at 6.0 just because 1310.5 was filed under 1310;
    // rounding half up would have put it under 1311.
    const Case cases[] = {
        {"below the limit", 1.55e-6, 2.0, true, false},
        {"at the limit", 1.55e-6, 3.0, true, true},
        {"above the limit", 1.55e-6, 4.0, false, true},
        {"rounded to the same nanometre", 1.5504e-6, 4.0, false, true},
        {"another nanometre", 1.5506e-6, 4.0, true, true},
        {"half to even", 1.3104e-6, 6.0, false, true},
        {"no such wavelength", 1.625e-6, 1e9, true, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(checker.IsValid(c.wavelength, c.value), c.valid) << c.what;
        EXPECT_EQ(checker.IsValidInverse(c.wavelength, c.value), c.validInverse) << c.what;
    }
    // 3 m is 3,000,000,000 nm, above the largest signed 32-bit value of 2,147,483,647, and is
    // refused with an error rather than wrapped.
    EXPECT_THROW(checker.AddThreshold(3.0, 1.0), AppError) << "beyond 32 bits in nanometres";
    checker.Reset();
    EXPECT_EQ(checker.Count(), 0);
    // The value 100 was far above the limit of 3.0 at this wavelength; it passes again because
    // Reset has removed the entry.
    EXPECT_TRUE(checker.IsValid(1.55e-6, 100));
}

}  // namespace
