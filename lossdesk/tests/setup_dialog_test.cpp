// The settings dialog on the offscreen platform, with the real Tallyworks document and threshold
// files: what is stored and written into the open document on OK, when the results view refills,
// the stand-alone tabs, a save that fails keeping the dialog open, and the instrument and
// preference tabs' own rules.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QToolButton>
#include <QTreeWidget>

#include <cerrno>

#include "CAppConfig.h"
#include "data/CAppThreshold.h"
#include "data/CThreshold.h"
#include "fake_setup_shell.h"
#include "lossdesk_test_support.h"
#include "setup/FrmThresholdName.h"
#include "setup/frmSetup.h"
#include "setup/ucThresholdManager.h"
#include "uitest/modal.h"

namespace {

using namespace lossdesktest;
using lossdesk::CAppThreshold;
using lossdesk::CThreshold;
using lossdesk::frmSetup;

// Drives the settings dialog through its own controls and checks what OK and Cancel leave behind
// in the settings, the profile file, the threshold files and the open document. The fake shell
// owns the settings and the threshold sets and records what the dialog asks of it, such as grid
// refills, messages and colour switches. A test puts the shell and settings in the wanted state
// first, then opens the dialog, which loads from them, and reads the outcome back from the shell.
// Handlers for modal windows are registered before the click that opens the window.
class SetupDialog : public ApartmentTest {
protected:
    // The cable is made anew for each test, so titles and thresholds written by one test do not
    // reach the next.
    void SetUp() override {
        ApartmentTest::SetUp();
        shell.documentCable = NewCable();
    }
    CAppThreshold& Sets() { return shell.Sets(); }
    CAppConfig& Config() { return shell.Config(); }
    // Whether the profile is written while `work` runs.
    bool ProfileWritten(const std::function<void()>& work) {
        // With the old file gone, its existence afterwards proves a write during `work`. The
        // earlier profile is lost either way.
        QFile::remove(shell.ProfilePath());
        work();
        return QFile::exists(shell.ProfilePath());
    }

    // The dialog is shown without exec(), so the test goes on while it is open and can still read
    // its result after it closes. The caller owns it.
    std::unique_ptr<frmSetup> Open() {
        auto dialog = std::make_unique<frmSetup>(shell);
        dialog->BeforeLoadConfig();
        dialog->LoadConfig();
        dialog->show();
        return dialog;
    }
    // The document keeps titles 1 and 2 with the cable information and 3 and 4 with the job
    // information. Any other number leaves the text unset.
    QString DocumentTitle(int i) {
        ComPtr<ICableInformation> cable;
        ComPtr<IJobInformation> job;
        shell.documentCable->get_CableInformation(&cable);
        shell.documentCable->get_JobInformation(&job);
        Bstr text;
        if (i == 1) cable->get_CustomTitle1(&text);
        if (i == 2) cable->get_CustomTitle2(&text);
        if (i == 3) job->get_CustomTitle3(&text);
        if (i == 4) job->get_CustomTitle4(&text);
        return lossdesk::ToQString(text);
    }
    // Needs four entries, in the same order as the numbers of DocumentTitle: index 0 is title 1,
    // index 3 is title 4.
    void SetDocumentTitles(const QStringList& titles) {
        ComPtr<ICableInformation> cable;
        ComPtr<IJobInformation> job;
        shell.documentCable->get_CableInformation(&cable);
        shell.documentCable->get_JobInformation(&job);
        cable->put_CustomTitle1(lossdesk::ToBstr(titles[0]).Get());
        cable->put_CustomTitle2(lossdesk::ToBstr(titles[1]).Get());
        job->put_CustomTitle3(lossdesk::ToBstr(titles[2]).Get());
        job->put_CustomTitle4(lossdesk::ToBstr(titles[3]).Get());
    }
    // Reads the cable's own threshold, not the application's sets, so it shows what OK wrote into
    // the document.
    QString DocumentThresholdTitle() {
        ComPtr<IThreshold> threshold;
        shell.documentCable->get_Threshold(&threshold);
        Bstr title;
        threshold->get_Title(&title);
        return lossdesk::ToQString(title);
    }
    // The filter leaves out other files in the folder, such as the blocker file of the failed-save
    // test.
    QStringList Files() { return QDir(Config().ConfigPath()).entryList({QStringLiteral("*.threshold")}, QDir::Files, QDir::Name); }
    QString Folder() { return Config().ConfigPath(); }

    FakeSetupShell shell;
};

TEST_F(SetupDialog, WhatOkStoresAndWhenTheViewRefills) {
    // The order is cable 1, cable 2, job 1, job 2, so the settings' JobCustom2 corresponds to the
    // document's title 4.
    const QStringList stored = {QStringLiteral("custom 1"), QStringLiteral("custom 2"), QStringLiteral("custom 3"),
                                QStringLiteral("custom 4")};
    struct Case {
        const char* what;
        LONG storedUnit;
        QString workFile;
        bool modifiedBefore;
        std::function<void(frmSetup&)> edit;
        LONG unitAfter;
        bool documentTitlesWritten, modifiedAfter, gridsRefilled;
    };
    // An empty work file with no unsaved changes stands for no open document, and then changed
    // titles go to the settings alone. A file name or the modified flag is enough for them to be
    // written into the document too. Title changes do not refill the grids; units and display
    // flags do, including the unknown unit 0 that becomes km.
    const Case cases[] = {
        {"an unknown distance code shows and stores km", 0, QString(), false, [](frmSetup&) {}, Metrand::EUNITS_km,
         false, false, true},
        {"no change with a named file open", Metrand::EUNITS_mi, QStringLiteral("/d/a.olts"), false, [](frmSetup&) {},
         Metrand::EUNITS_mi, false, false, false},
        {"a change of letter case in a title", Metrand::EUNITS_km, QStringLiteral("/d/a.olts"), false,
         [](frmSetup& d) { d.txtCableCustom1()->setText(QStringLiteral("Custom 1")); }, Metrand::EUNITS_km, true, true,
         false},
        {"titles changed with no document open", Metrand::EUNITS_km, QString(), false,
         [](frmSetup& d) { d.txtJobCustom2()->setText(QStringLiteral("Job B")); }, Metrand::EUNITS_km, false, false,
         false},
        {"an untitled document with unsaved changes", Metrand::EUNITS_km, QString(), true,
         [](frmSetup& d) { d.txtJobCustom2()->setText(QStringLiteral("Job B")); }, Metrand::EUNITS_km, true, true, false},
        {"the power unit", Metrand::EUNITS_km, QString(), false, [](frmSetup& d) { d.optPUWatt()->click(); },
         Metrand::EUNITS_km, false, false, true},
        {"a display flag", Metrand::EUNITS_km, QString(), false, [](frmSetup& d) { d.checkDispMax()->click(); },
         Metrand::EUNITS_km, false, false, true},
        {"the distance unit", Metrand::EUNITS_km, QString(), false, [](frmSetup& d) { d.optFoot()->click(); },
         Metrand::EUNITS_kft, false, false, true},
    };
    for (const Case& c : cases) {
        // The shell and its settings are shared by all cases, so the records are cleared and every
        // value an earlier OK may have stored is set again.
        shell.fillThreshold.clear();
        shell.customFieldUpdates = 0;
        CAppConfig& settings = Config();
        settings.SetResultPowerUnit(Metrand::EUNITS_dBm);
        settings.SetDisplayOrlMax(true);
        settings.SetMeasurmentSystem(c.storedUnit);
        settings.SetCableCustom1(stored[0]);
        settings.SetCableCustom2(stored[1]);
        settings.SetJobCustom1(stored[2]);
        settings.SetJobCustom2(stored[3]);
        SetDocumentTitles(stored);
        shell.shell.workFile = c.workFile;
        shell.shell.modified = c.modifiedBefore;
        // Opened after the settings are in place, because loading copies them into the controls.
        auto dialog = Open();
        if (c.storedUnit == 0) {
            EXPECT_TRUE(dialog->optKm()->isChecked()) << c.what;
        }
        c.edit(*dialog);
        // The profile is written on every OK, even when nothing was edited.
        EXPECT_TRUE(ProfileWritten([&] { dialog->cmdOK()->click(); })) << c.what;
        EXPECT_EQ(dialog->result(), QDialog::Accepted) << c.what;
        EXPECT_EQ(settings.MeasurmentSystem(), c.unitAfter) << c.what;
        // Looks at just the two titles that the cases edit.
        const bool titlesChanged = settings.CableCustom1() != stored[0] || settings.JobCustom2() != stored[3];
        // Unedited titles agree in document and settings anyway, so a match is expected then. With
        // "Job B" and no document, the settings hold "Job B" while the document keeps "custom 4",
        // so a mismatch is expected.
        EXPECT_EQ(DocumentTitle(1) == settings.CableCustom1() && DocumentTitle(4) == settings.JobCustom2(),
                  c.documentTitlesWritten || !titlesChanged)
            << c.what;
        EXPECT_EQ(shell.shell.modified, c.modifiedAfter) << c.what;
        // The recorded flag is the opposite of a refill: false means the grids refill. The
        // one-element vector also demands exactly one call per OK.
        EXPECT_EQ(shell.fillThreshold, std::vector<bool>{!c.gridsRefilled}) << c.what;
        // The custom fields are updated once per OK, whether or not a title changed.
        EXPECT_EQ(shell.customFieldUpdates, 1) << c.what;
    }
}

TEST_F(SetupDialog, StandAloneModeSwitchesTabsOffAndReopensOnTheLastTab) {
    shell.shell.offline = true;
    {
        auto dialog = Open();
        QTabWidget* tabs = dialog->SSActiveTabsSetup();
        EXPECT_EQ(tabs->currentIndex(), dialog->TabIndex(QStringLiteral("General")));
        for (const char* key : {"Bisweep", "Power Meter", "Preferences", "Compatibility"})
            EXPECT_FALSE(tabs->isTabEnabled(dialog->TabIndex(QString::fromLatin1(key)))) << key;
        for (const char* key : {"General", "Threshold", "Results"})
            EXPECT_TRUE(tabs->isTabEnabled(dialog->TabIndex(QString::fromLatin1(key)))) << key;
        // isHidden reports the box's own state whichever tab is in front, whereas isVisible would
        // also be false for a box on a page behind.
        EXPECT_TRUE(dialog->CheckLossLaser(0)->isHidden());
        tabs->setCurrentIndex(dialog->TabIndex(QStringLiteral("Threshold")));
        EXPECT_EQ(dialog->HelpTopic(), 2200);
        // Help passes on the topic of the tab in front, here 2200 for Threshold.
        dialog->cmdHelp()->click();
        dialog->cmdCancel()->click();
    }
    EXPECT_EQ(shell.helpTopics, std::vector<QVariant>{QVariant(2200)});
    // The last tab is kept in the shell and survives Cancel, so the next dialog can start on it.
    EXPECT_EQ(shell.lastSetupTab, QStringLiteral("Threshold"));
    auto again = Open();
    EXPECT_EQ(again->SSActiveTabsSetup()->currentIndex(), again->TabIndex(QStringLiteral("Threshold")));
    EXPECT_FALSE(ProfileWritten([&] { again->cmdCancel()->click(); })) << "Cancel stores nothing";

    shell.shell.offline = false;
    // An empty help file name must be set before opening; the Help button is then not shown.
    shell.helpFileName.clear();
    auto online = Open();
    EXPECT_TRUE(online->SSActiveTabsSetup()->isTabEnabled(online->TabIndex(QStringLiteral("Bisweep"))));
    EXPECT_FALSE(online->cmdHelp()->isVisibleTo(online.get())) << "no help file";
}

TEST_F(SetupDialog, APendingInvalidThresholdEditKeepsTheDialogOpenAndStoresNothing) {
    auto dialog = Open();
    auto* editor = dialog->ThresholdManager();
    editor->ListViewCollThreshold();
    // New opens a modal name dialog that blocks the click, so the handler that presses its OK has
    // to be registered first.
    uitest::WhenModal<lossdesk::FrmThresholdName>([](lossdesk::FrmThresholdName* d) { d->OkButton()->click(); });
    editor->cmdNew()->click();
    editor->cmdAddNew()->click();
    editor->txtWavelength()->setText(QStringLiteral("5000"));   // beyond 1700 nm
    // A valid edit on another tab shows that one invalid threshold row holds back the whole OK.
    dialog->txtCableCustom1()->setText(QStringLiteral("changed"));
    EXPECT_FALSE(ProfileWritten([&] { dialog->cmdOK()->click(); }));
    EXPECT_TRUE(dialog->isVisible());
    // Zero is the result of a dialog not yet finished, but also that of a rejected one, so the
    // visibility check above is needed as well.
    EXPECT_EQ(dialog->result(), 0);
    EXPECT_EQ(Config().CableCustom1(), QStringLiteral("Custom Cable 1"));
    // The count stays at the one set there at the start; the new set exists in the editor's
    // working copy alone.
    EXPECT_EQ(Sets().count(), 1);
    EXPECT_TRUE(Files().isEmpty());
}

TEST_F(SetupDialog, AdoptsTheEditedSetsAndNamesTheDocumentsThreshold) {
    shell.shell.workFile = QStringLiteral("/d/a.olts");
    auto dialog = Open();
    auto* editor = dialog->ThresholdManager();
    uitest::WhenModal<lossdesk::FrmThresholdName>([](lossdesk::FrmThresholdName* d) {
        d->NameBox()->setText(QStringLiteral("Acceptance"));
        d->OkButton()->click();
    });
    editor->cmdNew()->click();
    editor->cmdAddNew()->click();
    editor->txtWavelength()->setText(QStringLiteral("1550"));
    editor->TextLoss()->setText(QStringLiteral("3"));
    editor->TextOrl()->setText(QStringLiteral("40"));
    editor->TextPower()->setText(QStringLiteral("-20"));
    // Makes the new set the current one, which is why the document later takes its title and the
    // grids refill.
    editor->optSetCurrent()->click();
    dialog->cmdOK()->click();   // applies the pending row first
    EXPECT_EQ(dialog->result(), QDialog::Accepted);
    ASSERT_EQ(Files().size(), 1);
    // The set there at the start plus "Acceptance". Just the new one has a file in the folder.
    ASSERT_EQ(Sets().count(), 2);
    ASSERT_NE(Sets().Current(), nullptr);
    EXPECT_EQ(Sets().Current()->Name(), QStringLiteral("Acceptance"));
    EXPECT_EQ(Sets().Current()->FileName(), QDir(Folder()).filePath(Files().front()));
    EXPECT_EQ(Sets().Current()->State, CThreshold::StateInStep);
    EXPECT_EQ(DocumentThresholdTitle(), QStringLiteral("Acceptance"));
    EXPECT_TRUE(shell.shell.modified);
    EXPECT_EQ(shell.fillThreshold, std::vector<bool>{false}) << "the current set changed: the grids refill";
    // A separate object loads the file, so this checks what reached the disk and not what is in
    // memory. The 1550 typed in nanometres is found as 1.55e-6 metres.
    CThreshold reread(Folder());
    reread.Init(Sets().Current()->FileName());
    EXPECT_EQ(reread.IndexOfWavlength(1.55e-6), 1);
}

TEST_F(SetupDialog, AFailedSaveIsShownAndKeepsTheDialogAndItsEdits) {
    auto dialog = Open();
    auto* editor = dialog->ThresholdManager();
    // The threshold file cannot be written: a path through a regular file fails for root too.
    QFile blocker(QDir(Folder()).filePath(QStringLiteral("file")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // The path is changed before New is pressed, so that the new set gets the unusable folder.
    editor->NewThresholds()->SetConfigPath(QDir(Folder()).filePath(QStringLiteral("file/sub")));
    uitest::WhenModal<lossdesk::FrmThresholdName>([](lossdesk::FrmThresholdName* d) { d->OkButton()->click(); });
    editor->cmdNew()->click();
    // An edit outside the thresholds, to show what happens to the unit when a save fails.
    dialog->optMile()->click();
    EXPECT_FALSE(ProfileWritten([&] { dialog->cmdOK()->click(); }));
    EXPECT_TRUE(dialog->isVisible());
    ASSERT_EQ(shell.shell.messages.size(), 1u);
    EXPECT_EQ(shell.shell.messages[0].icon, lossdesk::ResultsShell::Icon::Exclamation);
    // The edits must survive in the working copy, or pressing OK again would have nothing to save.
    EXPECT_TRUE(editor->NewThresholds()->HasChanged) << "the working copy keeps its edits";
    EXPECT_EQ(Sets().count(), 1) << "nothing adopted";
    EXPECT_EQ(Config().MeasurmentSystem(), Metrand::EUNITS_km) << "the stored unit is put back";

    // Then the profile cannot be written.
    editor->NewThresholds()->Item(2).SetFolder(Folder());
    shell.BreakProfile();
    dialog->cmdOK()->click();
    EXPECT_TRUE(dialog->isVisible());
    ASSERT_EQ(shell.shell.messages.size(), 2u);
    EXPECT_TRUE(shell.shell.messages[1].text.contains(QStringLiteral("The settings could not be saved")))
        << shell.shell.messages[1].text.toStdString();
    // The threshold file is written before the profile, and a failing profile does not undo the
    // adoption. The unit is put back, so the two parts end up in different states until OK
    // succeeds.
    EXPECT_EQ(Sets().count(), 2) << "the set written to its file is adopted";
    EXPECT_EQ(Config().MeasurmentSystem(), Metrand::EUNITS_km);

    // The third time it works.
    shell.MendProfile();
    EXPECT_TRUE(ProfileWritten([&] { dialog->cmdOK()->click(); }));
    EXPECT_EQ(dialog->result(), QDialog::Accepted);
    EXPECT_EQ(Config().MeasurmentSystem(), Metrand::EUNITS_mi);
    // The repeated OK did not create a second file for the set that the previous attempt had
    // already written.
    EXPECT_EQ(Files().size(), 1u) << "the new set's file";
}

TEST_F(SetupDialog, InstrumentAndPreferenceTabsKeepTheirControlsConsistent) {
    shell.shell.offline = false;   // with an instrument: the tabs are on
    auto dialog = Open();
    frmSetup& d = *dialog;
    d.SSActiveTabsSetup()->setCurrentIndex(d.TabIndex(QStringLiteral("Bisweep")));
    // Checking a box selects User Settings; Automatic Settings clears all eight.
    d.OptionSettingsAuto()->setChecked(true);
    d.CheckFiberLength()->click();
    EXPECT_TRUE(d.OptionSettingsUser()->isChecked());
    d.OptionSettingsAuto()->click();
    // Boxes are ticked again, one of them out of the user's sight, to show that Automatic Settings
    // clears hidden boxes too.
    d.CheckLossLaser(0)->setChecked(true);   // a hidden box, checked in code
    d.CheckCD()->setChecked(true);
    d.OptionSettingsAuto()->click();
    EXPECT_FALSE(d.CheckLossLaser(0)->isChecked() || d.CheckCD()->isChecked());
    EXPECT_TRUE(d.OptionSettingsAuto()->isChecked()) << "clearing in code selects nothing";
    // The first click ticks the box and selects User Settings; the second unticks it and does not
    // go back to Automatic.
    d.CheckFiberLength()->click();
    d.CheckFiberLength()->click();   // cleared again: nothing changes
    EXPECT_TRUE(d.OptionSettingsUser()->isChecked());

    // No laser list: a fibre-mode click reports it and shows no box.
    d.OptionFiberMode(0)->click();
    ASSERT_EQ(shell.shell.messages.size(), 1u);
    EXPECT_EQ(shell.shell.messages[0].text, QStringLiteral("ILaser"));
    EXPECT_EQ(shell.shell.messages[0].icon, lossdesk::ResultsShell::Icon::Exclamation);
    EXPECT_TRUE(d.CheckLossLaser(0)->isHidden());
    // With a list of two wavelengths, two boxes of each group show.
    d.LaserWavelengths = [] { return std::vector<double>{1310, 1550}; };
    d.OptionFiberMode(1)->click();
    for (int i = 0; i < 2; ++i) {
        EXPECT_FALSE(d.CheckLossLaser(i)->isHidden());
        EXPECT_FALSE(d.CheckOrlLaser(i)->isHidden());
    }
    // Box i of both groups carries wavelength i of the list, so box 0 reads 1310 and box 1 reads
    // 1550. Box 2 lies past the end and stays hidden.
    EXPECT_EQ(d.CheckLossLaser(0)->text(), QStringLiteral("1310"));
    EXPECT_EQ(d.CheckOrlLaser(1)->text(), QStringLiteral("1550"));
    EXPECT_TRUE(d.CheckLossLaser(2)->isHidden());

    // The wavelength list: the same value twice, then the selected one removed.
    d.txtNewValueWL()->setText(QStringLiteral("1490"));
    // SSCommand13 adds the typed value and cmdAddWl removes the selected row, whatever its name
    // suggests. Duplicates are accepted, so two clicks give two rows.
    d.SSCommand13()->click();
    d.SSCommand13()->click();
    EXPECT_EQ(d.lvwWavelength()->topLevelItemCount(), 2);
    EXPECT_EQ(d.txtNewValueWL()->text(), QStringLiteral("1490")) << "the box is kept";
    d.cmdAddWl()->click();
    EXPECT_EQ(d.lvwWavelength()->topLevelItemCount(), 2) << "nothing selected, nothing removed";
    // Removal goes by selection and not by value: of the two equal rows, one remains.
    d.lvwWavelength()->topLevelItem(1)->setSelected(true);
    d.cmdAddWl()->click();
    EXPECT_EQ(d.lvwWavelength()->topLevelItemCount(), 1);

    // The result panels' colours flip on each change of the option, at once.
    d.OptionScreen(1)->click();
    d.OptionScreen(0)->click();
    EXPECT_EQ(shell.colourSwitches, 2);
    // Cancel writes no profile, yet the colour switches already made stay in effect.
    EXPECT_FALSE(ProfileWritten([&] { d.cmdCancel()->click(); }));
    EXPECT_EQ(shell.colourSwitches, 2) << "Cancel does not undo it";
}

}  // namespace
