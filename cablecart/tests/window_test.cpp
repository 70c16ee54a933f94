// The main window as a whole: its lists by mode, the source state, the close rules, the
// settings it takes, the editor of each output type and the export of one cable.
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QTest>
#include <QFile>
#include <QLineEdit>
#include <QRadioButton>
#include <QTimer>
#include <QTreeWidget>
#include <QPointer>

#include <functional>

#include "appstub/app_stub.h"
#include "com/runtime.h"
#include "registry/registry.h"
#include "ui/help_viewer.h"
#include "uitest/event_loop.h"
#include "uitest/focus.h"
#include "uitest/modal.h"
#include "window_support.h"
#include "windows/frmConfirmOverwriteFile.h"
#include "windows/frmSetup.h"

using carttest::CartWindow;

namespace {

QStringList Items(QComboBox* box) {
    QStringList out;
    for (int i = 0; i < box->count(); ++i) out << box->itemText(i);
    return out;
}

// The ASSERT_ macros cannot be used in a function that returns a value, hence EXPECT_EQ. The id is
// set through the information object that the cable hands out.
com::ComPtr<ICable> NewCable(const std::u16string& id) {
    com::ComPtr<ICable> cable;
    EXPECT_EQ(com::CreateInstance(CLSID_Cable, cable.ReleaseAndGetAddressOf()), S_OK);
    com::ComPtr<ICableInformation> info;
    cable->get_CableInformation(&info);
    info->put_CableId(com::Bstr(std::u16string_view(id)));
    return cable;
}

bool FileExists(const QString& path) { return QFile::exists(path); }

// A registry that cannot be written while it is in use: its folder is a file.
class UnwritableRegistry {
public:
    // Takes the current registry folder as the one to go back to, so construct it while the test's
    // normal registry is in force. Nothing is switched until Use is called.
    UnwritableRegistry() : m_saved(qgetenv("OLTS_REGISTRY_DIR")), m_path(m_folder.Q() + "/registry") {
        // The open creates the file, and it stays when the QFile goes. With a plain file at that
        // path, no folder or file can be made beneath it.
        QFile blocker(m_path);
        EXPECT_TRUE(blocker.open(QIODevice::WriteOnly));
    }
    // Puts the variable back even when an ASSERT_ leaves the test between Use and Leave. After an
    // explicit Leave it just sets the same value again.
    ~UnwritableRegistry() { Leave(); }
    void Use() const { qputenv("OLTS_REGISTRY_DIR", m_path.toUtf8()); }
    void Leave() const { qputenv("OLTS_REGISTRY_DIR", m_saved); }

private:
    const QByteArray m_saved;
    // Has to be declared before m_path, whose initialiser reads it: members are initialised in the
    // order of their declaration.
    carttest::TempFolder m_folder;
    const QString m_path;
};

}  // namespace

TEST(MainWindow, TheListsAndTheTitleByMode) {
    {
        CartWindow cart;
        EXPECT_EQ(Items(cart.W().cboSourceType), (QStringList{"HLT-640 Module", "QMB-7716 File", "OLTS Data File"}));
        // The item data does not follow the position in the list: index 1 carries 3 and index 2
        // carries 2. Code that selects a source must look it up by data, as ChooseSource does.
        EXPECT_EQ(cart.W().cboSourceType->itemData(1).toInt(), 3);
        EXPECT_EQ(cart.W().cboSourceType->itemData(2).toInt(), 2);
        EXPECT_EQ(cart.W().windowTitle(), "HLT-640 Data Converter");
        EXPECT_EQ(Items(cart.W().cboDestType),
                  (QStringList{"OLTS Data File (.OLTS)", "Text File (.csv)", "Text File (.txt)", "XML File (.xml)"}));
        EXPECT_EQ(cart.W().lvCables->headerItem()->text(0), "Cable ID");
        EXPECT_EQ(cart.W().lvCables->headerItem()->text(1), "No. of Fibers");
        EXPECT_EQ(cart.W().lvCables->headerItem()->text(2), "Output Filename");
        EXPECT_FALSE(cart.W().cmdHelp->isHidden());
        // Cancel Conversion lies exactly where Convert is, so one can stand in for the other
        // without moving anything else.
        EXPECT_EQ(cart.W().cmdCancelConvert->geometry(), cart.W().cmdConvert->geometry());
        EXPECT_EQ(cart.W().cmdSetup->width(), cart.W().cmdExit->width());
    }
    {
        // The simple mode leaves the handheld as the one source and changes the title from
        // Converter to Transfer.
        CartWindow cart({"/APPMODE:simple"});
        EXPECT_EQ(Items(cart.W().cboSourceType), QStringList{"HLT-640 Module"});
        EXPECT_EQ(cart.W().windowTitle(), "HLT-640 Data Transfer");
    }
}

// Tab and Shift+Tab leave the cable list for the next and the previous control, whichever row
// is current; the arrow keys move inside it.
TEST(MainWindow, TabLeavesTheCableListAndArrowsMoveInIt) {
    CartWindow cart;
    QTreeWidget* list = cart.W().lvCables;
    // The rows are put in directly, with no handheld connected. Each item is owned by the list
    // passed as its parent, so nothing here deletes it.
    for (const char* id : {"A", "B", "C"}) new QTreeWidgetItem(list, {QString::fromLatin1(id), "1", QString()});
    cart.W().activateWindow();
    // A widget has the keyboard focus only in the active window, so the hasFocus checks below
    // would fail without this wait.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&cart.W()));
    list->setCurrentItem(list->topLevelItem(0));
    list->setFocus();
    ASSERT_TRUE(list->hasFocus());
    QTest::keyClick(list, Qt::Key_Down);
    EXPECT_EQ(list->currentItem(), list->topLevelItem(1));
    EXPECT_TRUE(list->hasFocus());
    for (int row : {1, 2}) {   // a middle row and the last one
        list->setCurrentItem(list->topLevelItem(row));
        // Qt reports Shift+Tab as its own key, Key_Backtab, and not as Key_Tab with a modifier.
        for (const auto& [key, modifiers] : {std::pair{Qt::Key_Tab, Qt::NoModifier}, std::pair{Qt::Key_Backtab, Qt::ShiftModifier}}) {
            // The previous key moved the focus away, so it is put back on the list before each
            // key.
            list->setFocus();
            QTest::keyClick(list, key, modifiers);
            QWidget* focus = QApplication::focusWidget();
            EXPECT_NE(focus, list) << row << " " << key;
            // The check above would also pass with no focus anywhere, because a null pointer
            // differs from the list. This one demands a control inside the window.
            EXPECT_TRUE(focus && cart.W().isAncestorOf(focus)) << row << " " << key;
        }
    }
}

// Enter on a button the user tabbed to presses it, in the window and in its dialogs; in a dialog
// the focused button, not the default one.
TEST(MainWindow, EnterPressesTheFocusedButton) {
    CartWindow cart;
    CSettings& s = *modMain::g_oSettings;
    s.SetPrefix("QUORVEL");
    cart.W().activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&cart.W()));
    // Setup, a prefix typed, then Cancel (OK is the default) and again with OK.
    for (const bool ok : {false, true}) {
        SCOPED_TRACE(ok ? "OK" : "Cancel");
        bool shown = false;
        // Has to be set up before the key that opens the dialog, since the test goes on after that
        // key only when the dialog has closed.
        uitest::WhenModal<frmSetup>([&](frmSetup* d) {
            shown = true;
            EXPECT_TRUE(QTest::qWaitForWindowActive(d));
            d->chkPrefix->setChecked(true);
            QTest::mouseClick(d->txtPrefix, Qt::LeftButton);
            // Selects the whole prefix so that the typing replaces it. Without this the result
            // could be the old prefix with LAB added to it.
            QTest::keyClick(d->txtPrefix, Qt::Key_A, Qt::ControlModifier);
            QTest::keyClicks(d->txtPrefix, "LAB");
            QPushButton* button = ok ? d->cmdOK : d->cmdCancel;
            EXPECT_TRUE(uitest::TabTo(button));
            QTest::keyClick(button, Qt::Key_Return);
            if (d->isVisible()) d->reject();   // Enter did nothing: the test ends all the same
        });
        ASSERT_TRUE(uitest::TabTo(cart.W().cmdSetup));
        QTest::keyClick(cart.W().cmdSetup, Qt::Key_Return);
        EXPECT_TRUE(shown);
        // The Cancel pass leaves QUORVEL in force, and the OK pass stores LAB.
        EXPECT_EQ(s.Prefix(), ok ? "LAB" : "QUORVEL");
    }
    // The overwrite question: No, focused, with the keypad's Enter.
    {
        frmConfirmOverwriteFile dialog;
        dialog.FileName = "QUORVEL_A.olts";
        uitest::WhenModal<frmConfirmOverwriteFile>([](frmConfirmOverwriteFile* d) {
            EXPECT_TRUE(QTest::qWaitForWindowActive(d));
            EXPECT_TRUE(uitest::TabTo(d->cmdNo));
            // The keypad's Enter is Key_Enter, a different key code from the Key_Return used for
            // the other buttons, so both are covered.
            QTest::keyClick(d->cmdNo, Qt::Key_Enter, Qt::KeypadModifier);
            if (d->isVisible()) d->close();
        });
        EXPECT_EQ(dialog.Ask().button, OverwriteReply::No);
    }
    // Exit.
    cart.W().activateWindow();
    // The dialogs took the activation from the main window, and tabbing to Exit needs it back.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&cart.W()));
    ASSERT_TRUE(uitest::TabTo(cart.W().cmdExit));
    QTest::keyClick(cart.W().cmdExit, Qt::Key_Return);
    EXPECT_FALSE(cart.W().isVisible());
}

TEST(MainWindow, TheStoredOutputTypeIsSelectedAndWithoutHelpSetupTakesItsPlace) {
    for (int type = 0; type < 4; ++type) {
        SCOPED_TRACE(type);
        auto fakes = std::make_shared<fakes::FakeComponents>();
        carttest::Program::Options options;
        options.components = fakes;
        carttest::Program program(options);
        // Stored after the Program is made, because its constructor clears the stored settings.
        // LoadSettings then takes the value in, and the window is built last, as it selects its
        // output type while it is constructed.
        carttest::StoreNumber("OutputType", static_cast<std::uint32_t>(type));
        modMain::g_oSettings->LoadSettings(CComPorts());
        // One pass of the four runs without a help file, which is enough to see Setup move into
        // the place of the hidden Help button.
        if (type == 2) modMain::App.HelpFile.clear();
        frmMain window;
        EXPECT_EQ(window.cboDestType->currentIndex(), type);
        if (type == 2) {
            EXPECT_TRUE(window.cmdHelp->isHidden());
            EXPECT_EQ(window.cmdSetup->pos(), window.cmdHelp->pos());
        }
    }
}

TEST(MainWindow, FileSourcesShowTheirArchiveState) {
    CartWindow cart;
    // The folder is put in the box before the source is chosen, so that the state shown after
    // ChooseSource is the one for this folder.
    cart.W().txtSourceFolder->SetText(cart.source + "/missing");
    cart.ChooseSource(frmMain::kSourceOlts);
    EXPECT_EQ(cart.Connection()->Text(), "  x640 Archive");
    EXPECT_EQ(cart.Connection()->PictureKey(), "archiveerror");
    EXPECT_EQ(cart.Connection()->toolTip(), "The source folder does not exist.");
    EXPECT_FALSE(cart.W().cmdConnect->isEnabled());
    cart.W().txtSourceFolder->SetText(cart.source);
    cart.ChooseSource(frmMain::kSourceDat);
    EXPECT_EQ(cart.Connection()->Text(), "  x616 Archive");
    EXPECT_EQ(cart.Connection()->PictureKey(), "archive");
    // The empty tip shows that the error text of the missing folder has been taken away, not just
    // the picture changed.
    EXPECT_EQ(cart.Connection()->toolTip(), "");
}

// A destination folder that is not there (its drive not plugged in) loses its mark as soon as it
// appears, with nothing else happening in the window, and gets it back when it goes.
TEST(MainWindow, TheFolderMarkFollowsTheFolder) {
    // A CartWindow would set an existing destination before creating its window. Here the stored
    // folder has to be missing from the start, so the parts are set up by hand.
    carttest::Program program({.components = std::make_shared<fakes::FakeComponents>()});
    const QString drive = program.Root().Q() + "/drive";
    const QString missing = drive + "/OLTS";
    modMain::g_oSettings->SetDestPath(missing);
    frmMain window;
    window.show();
    PathBox* box = window.txtDestFolder;
    ASSERT_TRUE(carttest::WaitUntil([&] { return box->DrawnText().endsWith(" (not found)"); }));
    // mkpath creates the drive and the folder below it in one call, so two missing levels appear
    // together.
    ASSERT_TRUE(QDir().mkpath(missing));   // the drive and its folder appear
    // The test calls nothing on the window after the folder appears, so the window has to notice
    // by itself. The limit is set to ten seconds to leave time for that.
    EXPECT_TRUE(carttest::WaitUntil([&] { return box->DrawnText() == missing; }, 10000)) << box->DrawnText().toStdString();
    carttest::SaveScreenPicture("folder-mark-gone");
    // Removes the parent and not only the folder, as when a whole drive goes away.
    ASSERT_TRUE(QDir(drive).removeRecursively());
    EXPECT_TRUE(carttest::WaitUntil([&] { return box->DrawnText().endsWith(" (not found)"); }, 10000))
        << box->DrawnText().toStdString();
}

TEST(MainWindow, CloseRules) {
    CartWindow cart;
    // While the connection is being made: a beep, and the window stays.
    cart.Script().connectDelay = std::chrono::milliseconds(300);
    cart.W().cmdConnect_Click();
    ASSERT_TRUE(cart.W().IsConnecting());
    EXPECT_FALSE(cart.W().CloseFor(frmMain::vbFormControlMenu));
    EXPECT_FALSE(cart.W().CloseFor(frmMain::vbFormCode));
    // One beep for each of the two refused closes. The close box and Exit are treated alike here,
    // and neither brings up a message.
    EXPECT_EQ(cart.Ask().beeps, 2);
    EXPECT_TRUE(cart.Ask().messages.empty());
    ASSERT_TRUE(carttest::WaitUntil([&] { return !cart.W().IsConnecting(); }));
    EXPECT_TRUE(cart.W().IsConnected()) << "a refused close leaves the result to be processed";

    // While busy: the warning, and the window stays; the platform's question is answered no.
    bool closedWhileBusy = true, answerWhileBusy = true;
    // RunConversion returns only when the run is over, so the test acts from inside one of its
    // pauses. Both flags start as true, so the checks below fail if this callback never gets to a
    // busy pause.
    cart.Ask().onPause = [&](int) {
        if (!cart.W().Busy()) return;
        closedWhileBusy = cart.W().CloseFor(frmMain::vbFormControlMenu);
        appstub::EndSessionAnswer answer;
        cart.W().m_oAppStub_QueryEndSession(answer);
        answerWhileBusy = answer.Answer;
        cart.Ask().onPause = nullptr;
    };
    cart.Script().handheld = {{u"A", 2, 37999.5, S_OK, 1}};
    // The new cable list was set after the first connection was made, so the window has to
    // disconnect and connect again to list cable A.
    cart.W().cmdConnect_Click();   // disconnect
    ASSERT_TRUE(cart.Connect());
    cart.W().RunConversion();
    EXPECT_FALSE(closedWhileBusy);
    EXPECT_FALSE(answerWhileBusy);
    ASSERT_FALSE(cart.Ask().messages.empty());
    EXPECT_EQ(cart.Ask().messages.front().text,
              "Cannot exit because the application is currently transferring/converting data.");
    EXPECT_EQ(cart.Ask().messages.front().style, msgbox::kInformation);
    EXPECT_EQ(cart.Ask().messages.front().title, "Warning! - " + modMain::App.Title);
    appstub::EndSessionAnswer idle;
    // Preset to false so that the true checked below can only come from the handler.
    idle.Answer = false;
    cart.W().m_oAppStub_QueryEndSession(idle);
    EXPECT_TRUE(idle.Answer);
    // Idle: Exit closes it and lets the handheld go.
    EXPECT_TRUE(cart.W().CloseFor(frmMain::vbFormCode));
    EXPECT_TRUE(cart.W().Closing());
    EXPECT_FALSE(cart.W().Reader());
    // The reader may end a little after the window has let it go, hence a wait for the live count
    // and not a single look at it.
    EXPECT_TRUE(carttest::WaitUntil([&] { return cart.fakes->Locked([](fakes::Shared& s) { return s.live; }) == 0; }));
}

TEST(MainWindow, TheEndOfTheSessionIsNeverRefusedAndDropsAPendingResult) {
    CartWindow cart;
    cart.Script().connectDelay = std::chrono::milliseconds(200);
    cart.W().cmdConnect_Click();
    ASSERT_TRUE(cart.W().IsConnecting());
    // The same pending connection makes CloseFor refuse the close box and Exit; the end of the
    // session is the reason that gets through.
    EXPECT_TRUE(cart.W().CloseFor(frmMain::vbAppWindows));
    // The result that arrives later is never processed: no list, no message. The reader ends
    // once its worker has fired the result.
    EXPECT_TRUE(carttest::WaitUntil([&] { return cart.fakes->Locked([](fakes::Shared& s) { return s.live; }) == 0; }));
    // These checks mean something only after the wait above. Made earlier, they would hold simply
    // because the result had not been fired yet.
    EXPECT_EQ(cart.W().lvCables->topLevelItemCount(), 0);
    EXPECT_TRUE(cart.Ask().messages.empty());
    EXPECT_FALSE(cart.W().tmrDisconnect->isActive());
}

TEST(MainWindow, LeavingWithTheUserGuideOpenClosesItAndTheProgramEnds) {
    // Exit, the close box and the end of the session, the user guide open: its window closes with
    // the main window, and the event loop (the program) ends by itself.
    const struct {
        const char* way;
        std::function<void(frmMain&)> close;
    } ways[] = {
        {"Exit", [](frmMain& w) { w.cmdExit->click(); }},
        {"close box", [](frmMain& w) { w.close(); }},
        {"end of the session", [](frmMain& w) { w.CloseFor(frmMain::vbAppWindows); }},
    };
    // Each way gets a new window and program, since the one before has been closed.
    for (const auto& way : ways) {
        SCOPED_TRACE(way.way);
        CartWindow cart;
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&cart.W()));
        cart.W().cmdHelp->click();
        const QList<ui::HelpViewer*> viewers = ui::HelpViewer::OpenViewers();
        ASSERT_EQ(viewers.size(), 1);
        // Closing may delete the viewer. A QPointer then turns null where a plain pointer would
        // dangle, and the check further down accepts either a deleted viewer or a hidden one.
        const QPointer<ui::HelpViewer> viewer = viewers.front();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(viewer.data()));
        // Queued so that the close happens once the event loop below is running. Closing before
        // that would not show that the loop ends because of it.
        QTimer::singleShot(0, [&] { way.close(cart.W()); });
        EXPECT_EQ(uitest::ExecUntilItEnds(), 0) << "the program ended by itself";
        EXPECT_TRUE(cart.W().Closing());
        EXPECT_TRUE(!viewer || !viewer->isVisible());
        EXPECT_TRUE(ui::HelpViewer::OpenViewers().empty());
        // Closes whatever a failed pass left open, so that the next pass again finds exactly one
        // viewer.
        ui::HelpViewer::CloseAll();
    }
}

TEST(MainWindow, TakesTheSettingsButKeepsAFolderChosenInIt) {
    CartWindow cart;
    const QString other = cart.program->Root().Sub("other");
    modMain::g_oSettings->SetSourcePath(other);
    modMain::g_oSettings->SetDestPath(other);
    // No folder has been picked in the window yet, so both boxes follow the settings.
    cart.W().UpdateFromSettings();
    EXPECT_EQ(cart.W().txtSourceFolder->Text(), other);
    EXPECT_EQ(cart.W().txtDestFolder->Text(), other);
    EXPECT_EQ(cart.W().txtDestFolder->toolTip(), other);

    // A destination picked in the window stays when the settings change.
    const QString picked = cart.program->Root().Sub("picked");
    uitest::WhenModal<QFileDialog>([&](QFileDialog* d) {
        d->setDirectory(picked);
        // QFileDialog makes accept protected, so it cannot be called through this pointer. It is
        // still a slot and can be invoked by name.
        QMetaObject::invokeMethod(d, "accept");
    });
    cart.W().cmdBrowseDest_Click();
    EXPECT_EQ(cart.W().txtDestFolder->Text(), picked);
    // The stored folder now differs from the picked one, so the text checked after the update
    // shows which of the two wins.
    modMain::g_oSettings->SetDestPath(cart.dest);
    cart.W().UpdateFromSettings();
    EXPECT_EQ(cart.W().txtDestFolder->Text(), picked);

    // A source folder browsed to whose name differs from the stored one only in letter case is
    // another folder: it is a change, and stays when the settings change.
    const QString mixed = cart.program->Root().Sub("MixedCase");
    // Both folders are created, and they differ only in case. If the window compared the names
    // without regard to case, picking MixedCase would count as no change, and the update below
    // would replace it with the other folder.
    modMain::g_oSettings->SetSourcePath(cart.program->Root().Sub("mixedcase"));
    uitest::WhenModal<QFileDialog>([&](QFileDialog* d) {
        d->setDirectory(mixed);
        QMetaObject::invokeMethod(d, "accept");
    });
    cart.W().cmdBrowseSource_Click();
    EXPECT_EQ(cart.W().txtSourceFolder->Text(), mixed);
    modMain::g_oSettings->SetSourcePath(other);
    cart.W().UpdateFromSettings();
    EXPECT_EQ(cart.W().txtSourceFolder->Text(), mixed) << "the folder chosen in the window stays";
}

TEST(SettingsDialog, LoadsTheStoredValuesAndStoresThemOnOk) {
    auto fakes = std::make_shared<fakes::FakeComponents>();
    carttest::Program::Options options;
    options.components = fakes;
    options.ports = carttest::Ports({"COM1", "COM3", "COM12"});
    carttest::Program program(options);
    frmMain window;
    CSettings& s = *modMain::g_oSettings;
    struct Case {
        const char* name;
        std::int32_t port, baud, distance, power;
        QString shownPort, shownBaud;
        // Pointers to members, because the table is built before any dialog exists. Each is
        // applied to the dialog that its pass creates.
        QRadioButton* frmSetup::*distanceOption;
        QRadioButton* frmSetup::*powerOption;
        std::int32_t storedPort, storedBaud, storedDistance, storedPower;
    };
    // The second row holds values the dialog does not offer. Port 7 is not in the list, so COM1 is
    // shown; baud rate 38400 becomes 115200; distance unit 0 selects kilometres and is stored as
    // 1003. In the third row the power unit 5 selects dBm and is stored as 140000. So OK stores
    // what was shown, not what was loaded.
    const Case cases[] = {
        {"Port12", 12, 57600, 90000, 140000, "COM12", "57600", &frmSetup::optMile, &frmSetup::optPUdBm, 12, 57600,
         90000, 140000},
        {"PortGoneAndOddBaud", 7, 38400, 0, 120000, "COM1", "115200", &frmSetup::optKm, &frmSetup::optPUWatt, 1, 115200,
         1003, 120000},
        {"Kilofeet", 3, 9600, 81003, 5, "COM3", "9600", &frmSetup::optFoot, &frmSetup::optPUdBm, 3, 9600, 81003, 140000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        s.SetComPort(c.port);
        s.SetBaudRate(c.baud);
        s.DistanceUnit = c.distance;
        s.PowerUnit = c.power;
        // The dialog reads the settings while it is constructed, so they are set before this line.
        frmSetup dialog(&window);
        EXPECT_EQ(dialog.cboComPort->currentText(), c.shownPort);
        EXPECT_EQ(dialog.cboBaud->currentText(), c.shownBaud);
        EXPECT_TRUE((dialog.*c.distanceOption)->isChecked());
        EXPECT_TRUE((dialog.*c.powerOption)->isChecked());
        dialog.cmdOK_Click();
        EXPECT_EQ(s.ComPort(), c.storedPort);
        EXPECT_EQ(s.BaudRate(), c.storedBaud);
        EXPECT_EQ(s.DistanceUnit, c.storedDistance);
        EXPECT_EQ(s.PowerUnit, c.storedPower);
        std::uint32_t stored = 0;
        reg::Key key;
        // Read from the registry directly, not through CSettings, which would give the same answer
        // with nothing written.
        ASSERT_EQ(reg::Key::Open(reg::Root::CurrentUser, CSettings::kRegistryKey, key), reg::Ok);
        ASSERT_EQ(key.GetDword("ComPort", stored), reg::Ok);
        EXPECT_EQ(stored, static_cast<std::uint32_t>(c.storedPort)) << "written at once";
    }
    // OK recreates the main window's editor with the new units.
    const auto editors = fakes->Locked([](fakes::Shared& sh) { return sh.editors; });
    ASSERT_FALSE(editors.empty());
    EXPECT_EQ(window.cboDestType->currentIndex(), 0);
}

// A prefix wider than the example's box: the middle of the name gives way to an ellipsis, so the
// end of the name (the cable's name and the extension) stays in view at the dialog's own width.
// The example name loses its middle, never its end, whatever the prefix typed holds: a "/" or a
// "\" in it makes no folder of the example.
TEST(SettingsDialog, ALongPrefixKeepsTheEndOfTheExampleInView) {
    carttest::Program program({.components = std::make_shared<fakes::FakeComponents>()});
    frmMain window;
    frmSetup dialog(&window);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    const struct {
        const char* picture;   // the screen's picture kept for the developer, or none
        QString prefix;
    } rows[] = {
        {"setup-long-prefix", "NORTH_CAMPUS_BUILDING_7_FLOOR_3_ROOM_12_BENCH_4_SPLICE_TRAY_LONG_RUN_A"},
        {"setup-long-prefix-slash", "LAB/NORTH_CAMPUS_BACKBONE_ACCEPTANCE_TESTS_2024_BUILDING_A_TO_B"},
        {nullptr, "LAB\\NORTH_CAMPUS_BACKBONE_ACCEPTANCE_TESTS_2024_BUILDING_A_TO_B"},
        {nullptr, "NORTH_CAMPUS_BACKBONE_ACCEPTANCE_TESTS_2024_BUILDING_A_TO_B/"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.prefix.toStdString());
        dialog.chkPrefix->setChecked(true);
        dialog.txtPrefix->setText(row.prefix);
        PathBox* sample = dialog.txtSample;
        // The box has three texts: Text is the whole name, DisplayedText the shortened one worked
        // out for the width, and DrawnText what has been painted.
        EXPECT_EQ(sample->Text(), row.prefix + "_Cable001.olts") << "the whole name is kept";
        const QString shown = sample->DisplayedText();
        // Stops the test if the name fits after all, since the checks below would then pass
        // without any shortening.
        ASSERT_NE(shown, sample->Text()) << "the name is wider than the box at the dialog's width";
        EXPECT_TRUE(shown.endsWith("_Cable001.olts")) << shown.toStdString();
        // The first five characters, such as NORTH or LAB/N, have to stay as well. Together with
        // the check on the end this shows that the middle was cut.
        EXPECT_TRUE(shown.startsWith(row.prefix.left(5))) << shown.toStdString();
        EXPECT_LE(sample->fontMetrics().horizontalAdvance(shown), sample->width());
        // The shortened text is available at once but painted only when events are processed, so
        // this waits for the painting to catch up before a picture is taken.
        ASSERT_TRUE(carttest::WaitUntil([&] { return sample->DrawnText() == shown; }));
        if (row.picture) carttest::SaveScreenPicture(row.picture);
    }
}

TEST(SettingsDialog, TheExampleNameAndCancel) {
    auto fakes = std::make_shared<fakes::FakeComponents>();
    carttest::Program::Options options;
    options.components = fakes;
    carttest::Program program(options);
    frmMain window;
    CSettings& s = *modMain::g_oSettings;
    s.SetPrefix("QUORVEL");
    {
        frmSetup dialog(&window);
        EXPECT_TRUE(dialog.chkDateTime->text().startsWith("Append Cable Test Date and Time (ex.: \""));
        // A %1% left in the caption would mean that the example date was never filled in.
        EXPECT_FALSE(dialog.chkDateTime->text().contains("%1%"));
        dialog.chkPrefix->setChecked(true);
        dialog.txtPrefix->setText("LAB");
        EXPECT_EQ(dialog.txtSample->Text(), "LAB_Cable001.olts");
        // Unticking drops the prefix together with its underscore: LAB_Cable001.olts becomes
        // Cable001.olts.
        dialog.chkPrefix->setChecked(false);
        EXPECT_EQ(dialog.txtSample->Text(), "Cable001.olts");
        // Toggled, not set, so that the state changes whatever value was loaded.
        dialog.chkDateTime->setChecked(!dialog.chkDateTime->isChecked());
        EXPECT_EQ(dialog.txtSample->Text(), "Cable001.olts") << "the example never shows a date";
        dialog.cmdCancel_Click();
    }
    EXPECT_EQ(s.Prefix(), "QUORVEL") << "Cancel stores nothing";
    // A second dialog, because the first still has LAB typed in it. This one loads its prefix from
    // the settings and so shows what Cancel left there.
    frmSetup again(&window);
    EXPECT_EQ(again.txtPrefix->text(), "QUORVEL");
    // With the on-screen keyboard off, a click on the prefix opens nothing.
    again.txtPrefix_Click();
    EXPECT_EQ(again.txtPrefix->text(), "QUORVEL");
}

TEST(Editors, OneForEachOutputTypeWithItsSettings) {
    CartWindow cart;
    CSettings& s = *modMain::g_oSettings;
    s.DistanceUnit = 90000;
    s.PowerUnit = 140000;
    struct Case {
        int type;
        CLSID clsid;
        std::u16string separator, copyright;
        LONG length, power;
    };
    const Case cases[] = {
        {0, CLSID_Editor7740, u"\t", u"", 0, 120000},
        {1, CLSID_EditorAscii, u",", u"", 90000, 140000},
        {2, CLSID_EditorAscii, u"\t", u"", 90000, 140000},
        {3, CLSID_EditorXml, u"\t", modMain::App.LegalCopyright.toStdU16String(), 90000, 140000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        cart.W().cboDestType->setCurrentIndex(c.type);
        cart.W().cboDestType_Click();
        EXPECT_EQ(s.OutputType(), c.type);
        // The fake records the editors in the order they are made, so the last entry belongs to
        // the type just chosen. It is copied out under the lock.
        const auto last = cart.fakes->Locked([](fakes::Shared& sh) { return sh.editors.back(); });
        EXPECT_EQ(last.clsid, c.clsid);
        EXPECT_EQ(last.separator, c.separator);
        EXPECT_EQ(last.copyright, c.copyright);
        EXPECT_EQ(last.lengthUnit, c.length);
        EXPECT_EQ(last.powerUnit, c.power);
    }
    // An output type outside 0 to 3 keeps the editor made last.
    const auto count = cart.fakes->Locked([](fakes::Shared& sh) { return sh.editors.size(); });
    // Set in the settings directly, because the list has no entry for 7. CreateEditor must then
    // leave the number of editors as it was.
    s.SetOutputType(7);
    cart.W().CreateEditor();
    EXPECT_EQ(cart.fakes->Locked([](fakes::Shared& sh) { return sh.editors.size(); }), count);
}

TEST(Editors, AnOutputTypeThatCannotBeStoredStillGetsItsEditor) {
    CartWindow cart;
    UnwritableRegistry unwritable;
    // Only the choice of the type runs against the blocked registry. It is put back before the
    // checks.
    unwritable.Use();
    cart.W().cboDestType->setCurrentIndex(1);
    cart.W().cboDestType_Click();
    unwritable.Leave();
    // The files of this run are named ".csv": they are written by the CSV editor.
    EXPECT_EQ(modMain::g_oSettings->OutputTypeText(), "csv");
    const auto last = cart.fakes->Locked([](fakes::Shared& sh) { return sh.editors.back(); });
    // Text output uses this class as well, so the comma checked next is what tells CSV from it.
    EXPECT_EQ(last.clsid, CLSID_EditorAscii);
    EXPECT_EQ(last.separator, u",");
}

TEST(Editors, AnOutputTypeOutsideTheListAtStartMakesNoEditor) {
    auto fakes = std::make_shared<fakes::FakeComponents>();
    carttest::Program::Options options;
    options.components = fakes;
    carttest::Program program(options);
    carttest::StoreNumber("OutputType", 9);
    modMain::g_oSettings->LoadSettings(CComPorts());
    // Given a folder that exists, so that the refusal below comes from the missing editor and not
    // from the destination. It is set after LoadSettings, which could otherwise replace it.
    modMain::g_oSettings->SetDestPath(program.Root().Sub("dest"));
    frmMain window;
    EXPECT_FALSE(window.Editor());
    // Without an editor the export returns false and does not throw, unlike the refused folders
    // and names in the Export test.
    EXPECT_FALSE(window.ExportCableToFile("x.olts", NewCable(u"A")));
    EXPECT_TRUE(fakes->Locked([](fakes::Shared& sh) { return sh.edits.empty(); }));
}

TEST(Export, TheDestinationFolderAndTheNameChecks) {
    CartWindow cart;
    cart.ChooseSource(frmMain::kSourceOlts);   // a reader to export through
    ASSERT_TRUE(cart.W().Reader());
    const auto cable = NewCable(u"A");
    // The box's folder when it exists, even when it is not the stored one.
    const QString boxFolder = cart.program->Root().Sub("box");
    // The box and the stored setting now name two different existing folders, so the place of the
    // file tells which one was used.
    cart.W().txtDestFolder->SetText(boxFolder);
    EXPECT_TRUE(cart.W().ExportCableToFile("one.olts", cable));
    EXPECT_TRUE(FileExists(boxFolder + "/one.olts"));
    // Else the stored one.
    cart.W().txtDestFolder->SetText(boxFolder + "/missing");
    EXPECT_TRUE(cart.W().ExportCableToFile("two.olts", cable));
    EXPECT_TRUE(FileExists(cart.dest + "/two.olts"));
    // Neither: refused, never the working folder.
    modMain::g_oSettings->SetDestPath(cart.dest + "/missing");
    try {
        cart.W().ExportCableToFile("three.olts", cable);
        // Reached only if the export did not throw. A plain EXPECT_THROW could not check the
        // description as the handler below does.
        ADD_FAILURE() << "exported without a destination";
    } catch (const CartError& e) {
        EXPECT_EQ(e.Description, "The destination folder does not exist.");
    }
    // A relative name, so this looks in the working folder, where a file would land if an empty
    // folder were joined with the name.
    EXPECT_FALSE(FileExists("three.olts"));
    modMain::g_oSettings->SetDestPath(cart.dest);
    // Names that would leave the folder are refused before anything is written.
    for (const QString& name : {QString("../up.olts"), QString("a/b.olts"), QString("a\\b.olts"), QString(".."),
                                QString(""), QString("x") + QChar(0) + "y"}) {
        SCOPED_TRACE(name.toStdString());
        EXPECT_THROW(cart.W().ExportCableToFile(name, cable), CartError);
    }
    // Just one.olts and two.olts reached an editor; the refused folder and the six refused names
    // added nothing.
    EXPECT_EQ(cart.fakes->Locked([](fakes::Shared& sh) { return sh.edits.size(); }), 2u);
    // One pause of 300 ms for each file written. A refused export never gets as far as the pause.
    EXPECT_EQ(cart.Ask().pauses, (std::vector<int>{300, 300}));
}

TEST(Export, TheOverwriteQuestionAndItsRememberedAnswer) {
    CartWindow cart;
    cart.ChooseSource(frmMain::kSourceOlts);
    const auto cable = NewCable(u"A");
    const auto edits = [&] { return cart.fakes->Locked([](fakes::Shared& sh) { return sh.edits.size(); }); };
    // Creates the file that every later step finds in its way.
    ASSERT_TRUE(cart.W().ExportCableToFile("f.olts", cable));
    EXPECT_TRUE(cart.Ask().overwriteQuestions.empty()) << "no question for a new file";
    CSettings& s = *modMain::g_oSettings;
    struct Step {
        const char* name;
        OverwriteReply reply;   // ignored when no question is expected
        bool asked, written, canceled, dontAsk, skipNext;
    };
    // The order matters, because the answers are remembered from step to step. The tick in
    // NoAndDontAskAgain is what makes the two steps after it skip the file with no question. Moved
    // to the front, those two would be asked.
    const Step steps[] = {
        {"No", {OverwriteReply::No, false}, true, false, false, false, true},
        {"Yes", {OverwriteReply::Yes, false}, true, true, false, false, false},
        {"Cancel", {OverwriteReply::Cancel, false}, true, false, true, false, true},
        {"ClosedByOtherMeans", {OverwriteReply::Closed, false}, true, false, false, false, true},
        {"NoAndDontAskAgain", {OverwriteReply::No, true}, true, false, false, true, true},
        {"SkippedSilently", {}, false, false, false, true, true},
        {"StillSkipped", {}, false, false, false, true, true},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        // The Cancel step sets this flag. It is reset here so that each step shows only its own
        // effect.
        cart.W().ProcessCanceled = false;
        // Questions and edits add up over the whole test, so each step compares with the counts
        // taken just before it.
        const std::size_t asked = cart.Ask().overwriteQuestions.size(), written = edits();
        // Queued only when a question is expected. A reply that nobody takes would stay in the
        // queue and answer a later step.
        if (step.asked) cart.Ask().overwriteReplies.push_back(step.reply);
        EXPECT_EQ(cart.W().ExportCableToFile("f.olts", cable), step.written);
        EXPECT_EQ(cart.Ask().overwriteQuestions.size(), asked + (step.asked ? 1 : 0));
        if (step.asked) {
            EXPECT_EQ(cart.Ask().overwriteQuestions.back(), "f.olts") << "the bare name";
        }
        EXPECT_EQ(edits(), written + (step.written ? 1 : 0));
        EXPECT_EQ(cart.W().ProcessCanceled, step.canceled);
        EXPECT_EQ(s.DoNotConfirmOverwrite, step.dontAsk);
        // OverwriteCancel ends up true after every answer but Yes, and the silent steps leave it
        // true.
        EXPECT_EQ(s.OverwriteCancel, step.skipNext);
    }
    // Ticked, then Yes: every later existing file is overwritten without a question.
    s.DoNotConfirmOverwrite = false;
    cart.Ask().overwriteReplies.push_back({OverwriteReply::Yes, true});
    EXPECT_TRUE(cart.W().ExportCableToFile("f.olts", cable));
    // Counted after the ticked Yes. The next export must write the file again without adding to
    // this number.
    const std::size_t asked = cart.Ask().overwriteQuestions.size();
    EXPECT_TRUE(cart.W().ExportCableToFile("f.olts", cable));
    EXPECT_EQ(cart.Ask().overwriteQuestions.size(), asked);
}

TEST(OverwriteDialog, NamesTheFileAndRemembersHowItClosed) {
    carttest::Program program;
    struct Case {
        const char* name;
        std::function<void(frmConfirmOverwriteFile*)> act;
        OverwriteReply::Button button;
        bool dontShow, cancel;
    };
    // Cancel is true for every way out but Yes. Escape and the close box both leave without
    // pressing No, yet they give different replies, Cancel and Closed. The tick is reported
    // whichever button follows it.
    const Case cases[] = {
        {"Yes", [](frmConfirmOverwriteFile* d) { d->cmdYes->click(); }, OverwriteReply::Yes, false, false},
        {"No", [](frmConfirmOverwriteFile* d) { d->cmdNo->click(); }, OverwriteReply::No, false, true},
        {"CancelByEscape",
         [](frmConfirmOverwriteFile* d) { QTest::keyClick(d, Qt::Key_Escape); }, OverwriteReply::Cancel, false, true},
        {"TickedThenNo",
         [](frmConfirmOverwriteFile* d) {
             // Three clicks take the box on, off and on again, so it is the state at closing that
             // counts and not whether it was ever clicked.
             d->chkDontShow->click();
             d->chkDontShow->click();
             d->chkDontShow->click();
             d->cmdNo->click();
         },
         OverwriteReply::No, true, true},
        {"ClosedByTheCloseBox", [](frmConfirmOverwriteFile* d) { d->close(); }, OverwriteReply::Closed, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        frmConfirmOverwriteFile dialog;
        dialog.FileName = "QUORVEL_A.olts";
        QString label, title;
        uitest::WhenModal<frmConfirmOverwriteFile>([&](frmConfirmOverwriteFile* d) {
            // Read while the dialog is open, then the case's action closes it. The checks follow
            // after Ask has returned.
            label = d->lblInfo->text();
            title = d->windowTitle();
            c.act(d);
        });
        // Blocks until the action has closed the dialog, so each action in the table has to end it
        // in some way.
        const OverwriteReply reply = dialog.Ask();
        EXPECT_EQ(reply.button, c.button);
        EXPECT_EQ(reply.dontShowAgain, c.dontShow);
        EXPECT_EQ(dialog.Cancel, c.cancel);
        EXPECT_EQ(label, "A file named 'QUORVEL_A.olts' already exists.\n\nAre you sure you want to overwrite it?");
        EXPECT_EQ(title, "Warning! - HLT-640 Data Transfer");
    }
}

TEST(OverwriteDialog, ShowsTheWholeMessage) {
    carttest::Program program;
    frmConfirmOverwriteFile dialog;
    dialog.FileName = "QUORVEL_NORTH_001_2004-01-13_23-30.csv";
    int height = 0, needed = 0;
    bool clear = false;
    uitest::WhenModal<frmConfirmOverwriteFile>([&](frmConfirmOverwriteFile* d) {
        // Gives the layout time to settle, since the heights are measured next.
        QTest::qWait(50);
        height = d->lblInfo->height();
        // The height that the wrapped text needs at the label's present width. A label lower than
        // this would cut off the last line.
        needed = d->lblInfo->heightForWidth(d->lblInfo->width());
        // Two conditions in one: the label does not overlap the check box, and it lies wholly
        // within the dialog.
        clear = !d->lblInfo->geometry().intersects(d->chkDontShow->geometry()) &&
                d->rect().contains(d->lblInfo->geometry());
        d->cmdNo->click();
    });
    dialog.Ask();
    EXPECT_GE(height, needed) << "the message's three lines have room";
    EXPECT_TRUE(clear) << "the message stays inside the dialog, clear of the check box";
}

TEST(SettingsDialog, AFailedSaveIsShownAndTheDialogStays) {
    auto fakes = std::make_shared<fakes::FakeComponents>();
    carttest::Program::Options options;
    options.components = fakes;
    carttest::Program program(options);
    frmMain window;
    frmSetup dialog(&window);
    dialog.txtPrefix->setText("LAB");
    UnwritableRegistry unwritable;
    // In force just for the press of OK, so the window and the dialog were built with a registry
    // that works.
    unwritable.Use();
    dialog.cmdOK_Click();
    unwritable.Leave();
    ASSERT_EQ(program.Ask().messages.size(), 1u);
    EXPECT_TRUE(program.Ask().messages[0].text.startsWith("Can't set registry value for <")) << program.Ask().messages[0].text.toStdString();
    EXPECT_EQ(program.Ask().messages[0].style, msgbox::kExclamation);
    // The dialog was never shown here, so its visibility would say nothing. The result is checked
    // instead.
    EXPECT_NE(dialog.result(), QDialog::Accepted) << "the dialog stays open";
}

TEST(SettingsDialog, CancelAfterAFailedOkLeavesTheSettingsAsTheyWere) {
    auto fakes = std::make_shared<fakes::FakeComponents>();
    carttest::Program::Options options;
    options.components = fakes;
    options.ports = carttest::Ports({"COM1", "COM3"});
    carttest::Program program(options);
    CSettings& s = *modMain::g_oSettings;
    const QString source = program.Root().Sub("source"), dest = program.Root().Sub("dest");
    const QString other = program.Root().Sub("other");
    // Each value is set by hand and then saved, so the registry and the settings in memory agree
    // before the dialog opens. The end of the test relies on this, as it compares both with the
    // same list.
    s.SetSourcePath(source);
    s.SetDestPath(dest);
    s.SetComPort(1);
    s.SetBaudRate(9600);
    s.SetAppendDate(true);
    s.SetUsePrefix(true);
    s.SetPrefix("QUORVEL");
    s.DistanceUnit = 1003;
    s.PowerUnit = 120000;
    s.SaveSettings();
    frmMain window;
    UnwritableRegistry unwritable;   // while OK is pressed
    bool stayedOpen = false;
    // Fields of every kind are changed, folders, port, baud rate, check boxes, prefix and units,
    // so that a setting which Cancel fails to put back shows up in the comparison.
    uitest::WhenModal<frmSetup>([&](frmSetup* d) {
        d->txtSourcePath->SetText(other);
        d->txtDestPath->SetText(other);
        d->cboComPort->setCurrentIndex(1);
        d->cboBaud->setCurrentIndex(1);
        d->chkDateTime->setChecked(false);
        d->chkPrefix->setChecked(false);
        d->txtPrefix->setText("LAB");
        d->optMile->setChecked(true);
        d->optPUdBm->setChecked(true);
        // Only OK meets the blocked registry. Cancel is pressed after it works again, so a value
        // wrongly kept could also be stored.
        unwritable.Use();
        d->cmdOK->click();
        unwritable.Leave();
        // Has to be read between the two clicks, because Cancel closes the dialog whatever OK did.
        stayedOpen = d->isVisible();
        d->cmdCancel->click();
    });
    window.cmdSetup_Click();
    ASSERT_EQ(program.Ask().messages.size(), 1u) << "the failed save is shown";
    EXPECT_TRUE(stayedOpen);
    // Turns nine settings into one list of strings, so that a single comparison covers them all
    // and a failure prints every value.
    const auto inForce = [](const CSettings& c) {
        return QStringList{c.SourcePath(), c.DestPath(), QString::number(c.ComPort()), QString::number(c.BaudRate()),
                           QString::number(c.AppendDate()), QString::number(c.UsePrefix()), c.Prefix(),
                           QString::number(c.DistanceUnit), QString::number(c.PowerUnit)};
    };
    // The two flags set to true appear as 1, the way QString::number prints them.
    const QStringList before{source, dest, "1", "9600", "1", "1", "QUORVEL", "1003", "120000"};
    EXPECT_EQ(inForce(s), before);
    // The main window must not have taken over the folders typed in the dialog either.
    EXPECT_EQ(window.txtSourceFolder->Text(), source);
    EXPECT_EQ(window.txtDestFolder->Text(), dest);
    // The next save, for whatever reason it comes, stores the values as they were.
    s.SaveSettings();
    // A new object filled from the registry, so this compares what was stored. Had s kept LAB or
    // the other folder after Cancel, the save just made would have written it.
    CSettings stored;
    stored.LoadSettings(*modMain::g_colComPorts);
    EXPECT_EQ(inForce(stored), before);
}
