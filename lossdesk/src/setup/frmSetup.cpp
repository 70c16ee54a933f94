// The settings dialog: its window, the General and Results tabs, the threshold editor it hosts,
// loading and saving (see frmSetup.h). The other four tabs are frmSetupTabs.cpp's.

#include "setup/frmSetup.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>


#include "AppError.h"
#include "CAppConfig.h"
#include "CError.h"
#include "ModGlobal.h"
#include "common/CMousePointer.h"
#include "data/CAppThreshold.h"
#include "data/CThreshold.h"
#include "data/ComText.h"
#include "data/ReservedFile.h"
#include "setup/FormHelpers.h"
#include "setup/SetupShell.h"
#include "setup/ucThresholdManager.h"
#include "tallyworks/tallyworks.h"
#include "ui/one_line.h"
#include "unitconverter/metrand.h"

namespace lossdesk {

// Each key is the page's object name, its first caption, the argument of TabIndex and the value
// stored as the last tab, so it must stay untranslated. The order fixes the tab indexes and must
// match kTabHelpTopics: Threshold is index 3 and gets topic 2200.
const QStringList frmSetup::kTabKeys = {QStringLiteral("General"),     QStringLiteral("Bisweep"),
                                        QStringLiteral("Power Meter"), QStringLiteral("Threshold"),
                                        QStringLiteral("Preferences"), QStringLiteral("Compatibility"),
                                        QStringLiteral("Results")};

namespace {

// The help topic of each tab, in the order of kTabKeys; 0: none (the guide's start).
constexpr int kTabHelpTopics[] = {2100, 0, 0, 2200, 0, 0, 2300};

// Reads one text property through a pointer to its getter. The pointer's type names the interface,
// so there is one overload for the cable's information and one for the job's, and the argument
// picks between them.
QString Read(HRESULT (ICableInformation::*get)(BSTR*), ICableInformation* info) {
    com::Bstr text;
    Check((info->*get)(&text));
    return ToQString(text);
}
QString Read(HRESULT (IJobInformation::*get)(BSTR*), IJobInformation* info) {
    com::Bstr text;
    Check((info->*get)(&text));
    return ToQString(text);
}

}  // namespace

frmSetup::frmSetup(SetupShell& shell, QWidget* owner, QLocale locale)
    : QDialog(owner), m_shell(shell), m_locale(std::move(locale)) {
    // Numbers are written without group separators, 1500 and not 1,500. This comes before the tabs
    // are built because the threshold manager is handed m_locale in its constructor.
    m_locale.setNumberOptions(m_locale.numberOptions() | QLocale::OmitGroupSeparator);
    setObjectName(QStringLiteral("frmSetup"));
    m_tabs = Named(new QTabWidget(this), "SSActiveTabsSetup");
    // All pages are added before any is filled, so that each Build call can look its page up by
    // key.
    for (const QString& key : kTabKeys) {
        auto* page = new QWidget(m_tabs);
        page->setObjectName(key);
        m_tabs->addTab(page, key);
    }
    BuildGeneralTab(m_tabs->widget(TabIndex(QStringLiteral("General"))));
    BuildBisweepTab(m_tabs->widget(TabIndex(QStringLiteral("Bisweep"))));
    BuildPowerMeterTab(m_tabs->widget(TabIndex(QStringLiteral("Power Meter"))));
    m_thresholdManager = new ucThresholdManager(m_shell, m_locale, m_tabs->widget(TabIndex(QStringLiteral("Threshold"))));
    (new QVBoxLayout(m_tabs->widget(TabIndex(QStringLiteral("Threshold")))))->addWidget(m_thresholdManager);
    BuildPreferencesTab(m_tabs->widget(TabIndex(QStringLiteral("Preferences"))));
    BuildCompatibilityTab(m_tabs->widget(TabIndex(QStringLiteral("Compatibility"))));
    BuildResultsTab(m_tabs->widget(TabIndex(QStringLiteral("Results"))));

    m_cmdOK = Named(new QPushButton(QStringLiteral("OK"), this), "cmdOK");
    m_cmdOK->setDefault(true);
    m_cmdCancel = Named(new QPushButton(QStringLiteral("Cancel"), this), "cmdCancel");
    m_cmdHelp = Named(new QToolButton(this), "cmdHelp");
    m_cmdHelp->setText(QStringLiteral("?"));   // a sign, not a caption
    m_cmdHelp->setToolTip(QStringLiteral("Help"));
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_cmdHelp);
    buttons->addStretch(1);
    buttons->addWidget(m_cmdOK);
    buttons->addWidget(m_cmdCancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_tabs, 1);
    layout->addLayout(buttons);
    resize(860, 520);

    connect(m_cmdOK, &QPushButton::clicked, this, [this] { cmdOK_Click(); });
    connect(m_cmdCancel, &QPushButton::clicked, this, [this] { reject(); });
    connect(m_cmdHelp, &QToolButton::clicked, this, [this] { cmdHelp_Click(); });
    // Connected only after the tabs exist: adding the first tab makes it current and emits this
    // signal, which would otherwise overwrite the stored last tab with General each time the
    // dialog is built.
    connect(m_tabs, &QTabWidget::currentChanged, this, [this](int index) { SSActiveTabsSetup_ActiveTabChange(index); });
    // General became current before the handler was connected, so its topic is set by hand.
    m_helpTopic = kTabHelpTopics[0];
}

// Covers a dialog destroyed without passing through done; after done the call does nothing. The
// child widgets still exist here, which Form_Unload needs to free the threshold manager.
frmSetup::~frmSetup() {
    Form_Unload();
}

void frmSetup::BuildGeneralTab(QWidget* page) {
    auto* frame = Named(new QGroupBox(QStringLiteral("Distance Unit"), page), "Frame2");
    m_optFoot = Named(new QRadioButton(QStringLiteral("Kilofeet"), frame), "optFoot");
    m_optMile = Named(new QRadioButton(QStringLiteral("Miles"), frame), "optMile");
    m_optKm = Named(new QRadioButton(QStringLiteral("Kilometers"), frame), "optKm");
    auto* options = new QVBoxLayout(frame);
    for (QRadioButton* o : {m_optKm, m_optMile, m_optFoot}) {
        options->addWidget(o);
        // A change of unit toggles two buttons, one off and one on. Acting only on the one
        // switched on gives a single call per change, at a moment when the new choice is already
        // readable.
        connect(o, &QRadioButton::toggled, this, [this](bool on) {
            if (on) DistanceUnit_Click();
        });
    }
    auto* layout = new QVBoxLayout(page);
    layout->addWidget(frame);
    layout->addStretch(1);
}

void frmSetup::BuildResultsTab(QWidget* page) {
    auto* view = Named(new QGroupBox(QStringLiteral("View"), page), "FrameView");
    m_checkDispMax = Named(new QCheckBox(QStringLiteral("Display ORL Sensitivity"), view), "checkDispMax");
    m_checkDispRef = Named(new QCheckBox(QStringLiteral("Display Bisweep Reference"), view), "checkDispRef");
    auto* viewLayout = new QVBoxLayout(view);
    viewLayout->addWidget(m_checkDispMax);
    viewLayout->addWidget(m_checkDispRef);

    auto* power = Named(new QGroupBox(QStringLiteral("Power Unit"), page), "FramePowerUnit");
    m_optPUdBm = Named(new QRadioButton(QStringLiteral("dBm"), power), "optPUdBm");
    m_optPUWatt = Named(new QRadioButton(QStringLiteral("Watts"), power), "optPUWatt");
    auto* powerLayout = new QVBoxLayout(power);
    powerLayout->addWidget(m_optPUdBm);
    powerLayout->addWidget(m_optPUWatt);

    auto* custom = Named(new QGroupBox(QStringLiteral("Custom Information"), page), "FrameCustom");
    auto* grid = new QGridLayout(custom);
    const char* labels[] = {"Custom Cable 1:", "Custom Cable 2:", "Custom Job 1:", "Custom Job 2:"};
    const char* labelNames[] = {"Label1", "Label2", "Label3", "Label4"};
    const char* boxNames[] = {"txtCableCustom1", "txtCableCustom2", "txtJobCustom1", "txtJobCustom2"};
    // Indexes 0 and 1 are the cable titles, 2 and 3 the job titles. LoadConfigPart2, SaveConfig
    // and SaveAndRefresh rely on the same order, and eventFilter pairs each box with its label by
    // index.
    for (int i = 0; i < 4; ++i) {
        m_lblCustom[i] = Named(new QLabel(QString::fromLatin1(labels[i]), custom), labelNames[i]);
        m_txtCustom[i] = Named(new QLineEdit(custom), boxNames[i]);
        // A title is one row of every export: no tab, no line break.
        ui::MakeOneLine(m_txtCustom[i]);
        m_lblCustom[i]->setBuddy(m_txtCustom[i]);
        m_txtCustom[i]->installEventFilter(this);
        grid->addWidget(m_lblCustom[i], i, 0);
        grid->addWidget(m_txtCustom[i], i, 1);
    }
    auto* top = new QHBoxLayout;
    top->addWidget(view);
    top->addWidget(power);
    auto* layout = new QVBoxLayout(page);
    layout->addLayout(top);
    layout->addWidget(custom);
    layout->addStretch(1);
}

void frmSetup::Form_Load() {
    ResultsShell& results = m_shell.Results();
    m_cmdHelp->setVisible(!m_shell.HelpFileName().isEmpty());
    // A document counts as open when it has a file or unsaved changes, so a new, changed document
    // without a file counts too. The answer is taken once, at loading, and later decides whether
    // SaveConfig writes titles to the cable and whether the document may be marked modified.
    m_bDocumentOpen = !results.WorkFile().isEmpty() || results.WorkFileModified();
    m_bRefreshResults = false;
    setWindowTitle(ModGlobal::TranslateText(QStringLiteral("Setup - %1%"), results.AppTitle()));
    results.TranslateControls(this, QStringLiteral("frmSetup"));
    // The hosted editor has its own translation section, so it is translated in a separate call
    // under its own name.
    results.TranslateControls(m_thresholdManager, QStringLiteral("ucThresholdManager"));
    for (const QString& key : {QStringLiteral("General"), QStringLiteral("Threshold"), QStringLiteral("Results")})
        m_tabs->setTabText(TabIndex(key), ModGlobal::TranslateText(key));
    m_thresholdManager->Setup();
}

// Runs Form_Load and then adapts the tabs. A failure is logged and not passed on, so the caller
// carries on with whatever was set up before it.
void frmSetup::BeforeLoadConfig() {
    try {
        Form_Load();
        if (m_shell.Results().Offline()) {
            const QString last = m_shell.LastSetupTab();
            // Without a stored tab General is chosen; a key that matches no tab gives a negative
            // index and leaves the current tab alone.
            const int index = last.isEmpty() ? TabIndex(QStringLiteral("General")) : TabIndex(last);
            if (index >= 0) m_tabs->setCurrentIndex(index);
            // Disabling the current tab makes Qt move to the next enabled one. A stored Bisweep
            // therefore goes to Power Meter, and when that is disabled in turn, to Threshold.
            for (const QString& key : {QStringLiteral("Bisweep"), QStringLiteral("Power Meter"),
                                       QStringLiteral("Preferences"), QStringLiteral("Compatibility")})
                m_tabs->setTabEnabled(TabIndex(key), false);
            m_tabs->setTabEnabled(TabIndex(QStringLiteral("Threshold")), true);
        }
        for (int i = 0; i < 3; ++i) {
            m_checkLossLaser[static_cast<std::size_t>(i)]->hide();
            m_checkOrlLaser[static_cast<std::size_t>(i)]->hide();
        }
    } catch (...) {
        CError failure;
        failure.Description.clear();
        m_shell.Results().LogError2(QStringLiteral("frmSetup::Form_Load"), failure);
    }
}

// A failure at any point of the loading, even after some controls were filled, hands over to
// DefaultConfig.
void frmSetup::LoadConfig() {
    try {
        LoadConfigPart2();
    } catch (...) {
        DefaultConfig();
    }
}

void frmSetup::LoadConfigPart2() {
    const CAppConfig& config = m_shell.Results().Config();
    m_txtCustom[0]->setText(config.CableCustom1());
    m_txtCustom[1]->setText(config.CableCustom2());
    m_txtCustom[2]->setText(config.JobCustom1());
    m_txtCustom[3]->setText(config.JobCustom2());
    const LONG distance = config.MeasurmentSystem();
    (distance == Metrand::EUNITS_kft ? m_optFoot : distance == Metrand::EUNITS_mi ? m_optMile : m_optKm)->setChecked(true);
    // Passed on explicitly because setChecked emits toggled only when the state changes: if the
    // right button was already checked, DistanceUnit_Click has not run and the editor would keep
    // its former unit.
    m_thresholdManager->SetMeasurmentSystem(distance);
    (config.ResultPowerUnit() == Metrand::EUNITS_W ? m_optPUWatt : m_optPUdBm)->setChecked(true);
    m_checkDispRef->setChecked(config.DisplayReference());
    m_checkDispMax->setChecked(config.DisplayOrlMax());
}

// Kilometers is the fallback, so the result is a usable unit even while no button is checked.
LONG frmSetup::DistanceUnitOfOptions() const {
    return m_optMile->isChecked() ? Metrand::EUNITS_mi : m_optFoot->isChecked() ? Metrand::EUNITS_kft : Metrand::EUNITS_km;
}

void frmSetup::DistanceUnit_Click() {
    IgnoringFailure([&] { m_thresholdManager->SetMeasurmentSystem(DistanceUnitOfOptions()); });
}

// Clearing the mark is always allowed, setting it only with a document open; with none, a call
// with true changes nothing. An unchanged flag returns early, so the shell's setter runs only on a
// real change.
void frmSetup::SetDocumentModified(bool flag) {
    ResultsShell& results = m_shell.Results();
    if (flag == results.WorkFileModified()) return;
    if (!flag)
        results.SetWorkFileModified(false);
    else if (m_bDocumentOpen)
        results.SetWorkFileModified(true);
}

// Stores everything the dialog holds, in the order titles, units, display options, threshold sets,
// settings file. It throws on failure and undoes nothing itself; SaveAndRefresh, its caller, puts
// the settings back.
void frmSetup::SaveConfig() {
    ResultsShell& results = m_shell.Results();
    CAppConfig& config = results.Config();
    CAppConfig& settings = config;

    const QString titles[4] = {m_txtCustom[0]->text(), m_txtCustom[1]->text(), m_txtCustom[2]->text(), m_txtCustom[3]->text()};
    settings.SetCableCustom1(titles[0]);
    settings.SetCableCustom2(titles[1]);
    settings.SetJobCustom1(titles[2]);
    settings.SetJobCustom2(titles[3]);

    if (m_bDocumentOpen) {
        const com::ComPtr<ICable> cable = m_shell.DocumentCable();
        com::ComPtr<ICableInformation> cableInfo;
        com::ComPtr<IJobInformation> jobInfo;
        Check(cable->get_CableInformation(&cableInfo));
        Check(cable->get_JobInformation(&jobInfo));
        const QString stored[4] = {Read(&ICableInformation::get_CustomTitle1, cableInfo.Get()),
                                   Read(&ICableInformation::get_CustomTitle2, cableInfo.Get()),
                                   Read(&IJobInformation::get_CustomTitle3, jobInfo.Get()),
                                   Read(&IJobInformation::get_CustomTitle4, jobInfo.Get())};
        // The titles are written only when at least one differs, and then all four. Without the
        // test, pressing OK with nothing edited would mark the document modified.
        bool differs = false;
        for (int i = 0; i < 4; ++i) differs = differs || stored[i] != titles[i];   // case matters
        if (differs) {
            Check(cableInfo->put_CustomTitle1(ToBstr(titles[0]).Get()));
            Check(cableInfo->put_CustomTitle2(ToBstr(titles[1]).Get()));
            Check(jobInfo->put_CustomTitle3(ToBstr(titles[2]).Get()));
            Check(jobInfo->put_CustomTitle4(ToBstr(titles[3]).Get()));
            SetDocumentModified(true);
        }
    }

    const LONG distance = DistanceUnitOfOptions();
    // Each comparison must come before its setter, because config and settings refer to the same
    // object. With km stored and Miles checked the test sees a difference and asks for a refresh;
    // after the setter both sides would be equal and the grids would keep the old unit.
    if (distance != config.MeasurmentSystem()) m_bRefreshResults = true;
    settings.SetMeasurmentSystem(distance);
    if (m_thresholdManager->HasCurrentChanged()) m_bRefreshResults = true;
    const LONG power = m_optPUWatt->isChecked() ? Metrand::EUNITS_W : Metrand::EUNITS_dBm;
    if (power != config.ResultPowerUnit()) m_bRefreshResults = true;
    settings.SetResultPowerUnit(power);
    const bool reference = m_checkDispRef->checkState() == Qt::Checked;
    if (reference != config.DisplayReference()) m_bRefreshResults = true;
    settings.SetDisplayReference(reference);
    const bool orlMax = m_checkDispMax->checkState() == Qt::Checked;
    if (orlMax != config.DisplayOrlMax()) m_bRefreshResults = true;
    settings.SetDisplayOrlMax(orlMax);

    CAppThreshold* working = m_thresholdManager->NewThresholds();
    // The editor works on its own copy of the sets; without a copy or without changes in it,
    // neither the threshold files nor the program's collection are touched.
    if (working && working->HasChanged) {
        // Saving precedes the copy into the program's collection, so a failed save leaves that
        // collection as it was.
        working->SaveAll();   // a failure keeps the copy's change mark: OK can be pressed again
        CAppThreshold& program = results.Thresholds();
        program.CopyFrom(*working, true);
        if (CThreshold* current = program.Current()) {
            com::ComPtr<IThreshold> documentThreshold;
            Check(m_shell.DocumentCable()->get_Threshold(&documentThreshold));
            com::Bstr title;
            Check(documentThreshold->get_Title(&title));
            // The document stores the name of its threshold set as a title. When the current set
            // was renamed, the title follows, and the document is marked modified only in that
            // case.
            if (current->Name() != ToQString(title)) {
                Check(documentThreshold->put_Title(ToBstr(current->Name()).Get()));
                SetDocumentModified(true);
            }
        }
        // Covers a change to the current set that leaves its name alone, which the title
        // comparison above cannot see.
        if (m_thresholdManager->HasCurrentChanged()) SetDocumentModified(true);
    }

    // A nonzero result is turned into an exception, so that SaveAndRefresh shows the cause and
    // restores the settings. This step is the last one: when it fails, threshold files and
    // document titles have already been written.
    if (const int error = config.SaveConfig(false))
        throw AppError(kErrorPathNotFound,
                       ModGlobal::TranslateText(QStringLiteral("The settings could not be saved: %1%"), FileFailureCause(error)),
                       QStringLiteral("frmSetup::SaveConfig"));
}

bool frmSetup::SaveAndRefresh() {
    ResultsShell& results = m_shell.Results();
    const CMousePointer wait;
    // What is stored before a failure is put back, so that Cancel then leaves the settings as
    // they were; threshold files already written stay adopted, as they are on the disk.
    CAppConfig& config = results.Config();
    CAppConfig& settings = config;
    // Copies, not references: SaveConfig changes the same object, and the catch block needs the
    // values from before.
    const LONG distance = config.MeasurmentSystem(), power = config.ResultPowerUnit();
    const bool reference = config.DisplayReference(), orlMax = config.DisplayOrlMax();
    const QString titles[4] = {config.CableCustom1(), config.CableCustom2(), config.JobCustom1(), config.JobCustom2()};
    try {
        SaveConfig();
    } catch (...) {
        // A failure while restoring is swallowed so that the message about the first failure is
        // still shown.
        IgnoringFailure([&] {
            settings.SetMeasurmentSystem(distance);
            settings.SetResultPowerUnit(power);
            settings.SetDisplayReference(reference);
            settings.SetDisplayOrlMax(orlMax);
            settings.SetCableCustom1(titles[0]);
            settings.SetCableCustom2(titles[1]);
            settings.SetJobCustom1(titles[2]);
            settings.SetJobCustom2(titles[3]);
        });
        CError failure;
        failure.Routine = QStringLiteral("frmSetup::SaveConfig");
        results.ShowErrMessage(failure);
        return false;
    }
    // Everything is stored by now, so a view that fails to update must not turn the save into a
    // failure.
    IgnoringFailure([&] { m_shell.UpdateCustomFields(); });
    return true;
}

void frmSetup::cmdOK_Click() {
    try {
        // Edits still pending in the editor have to reach its working copy first, because
        // SaveConfig reads that copy.
        const std::optional<bool> applied = m_thresholdManager->ApplyCurrentThresholdChages();
        // Only a true result goes on; false and an empty optional both stop here.
        if (applied != std::optional<bool>(true)) return;   // the dialog stays open, nothing stored
        if (!SaveAndRefresh()) return;
        accept();
    } catch (...) {
    }
}

void frmSetup::cmdHelp_Click() {
    try {
        // Topic 0 is sent as an empty QVariant: Bisweep opens the help without a topic, Results
        // opens it at 2300.
        m_shell.ShowApplicationHelp(m_helpTopic ? QVariant(static_cast<qint32>(m_helpTopic)) : QVariant());
    } catch (...) {
        m_shell.Results().LogError2(QStringLiteral("frmSetup.cmdHelp_Click"), CError());
    }
}

void frmSetup::SSActiveTabsSetup_ActiveTabChange(int index) {
    // Qt reports -1 when no tab is current; the check keeps that from indexing the arrays.
    if (index < 0 || index >= kTabKeys.size()) return;
    m_helpTopic = kTabHelpTopics[index];
    IgnoringFailure([&] { m_shell.SetLastSetupTab(kTabKeys[index]); });
}

bool frmSetup::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::MouseButtonRelease && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        for (int i = 0; i < 4; ++i) {
            if (watched != m_txtCustom[static_cast<std::size_t>(i)]) continue;
            IgnoringFailure([&] {
                // The label's present text, translated or not, becomes the keyboard's title, so
                // the user sees which of the four titles is being edited.
                m_shell.Results().ShowTextBoxKeyboard(m_txtCustom[static_cast<std::size_t>(i)], true,
                                                      m_lblCustom[static_cast<std::size_t>(i)]->text(), QString());
            });
        }
    }
    // The click is passed on, so the box still handles it as usual.
    return QDialog::eventFilter(watched, event);
}

// OK, Cancel and Esc all end here, so the views are refreshed and the editor is freed before exec
// returns to the caller.
void frmSetup::done(int result) {
    Form_Unload();
    QDialog::done(result);
}

void frmSetup::Form_Unload() {
    if (m_unloaded) return;
    // Set before the steps, so that the destructor's call after done, or a call arriving while a
    // step runs, does nothing.
    m_unloaded = true;
    // The argument means list only, hence the negation: with m_bRefreshResults true it is false
    // and the grids are refilled as well. Each step is guarded separately, so a failing refresh
    // does not keep the editor from being freed.
    IgnoringFailure([&] { m_shell.FillThreshold(!m_bRefreshResults); });
    IgnoringFailure([&] { m_thresholdManager->Free(); });
    // Takes effect only when no document was open at loading but the modified mark is set now: the
    // flag passed is then false and the mark is cleared. With a document open the flag equals the
    // present state and nothing happens.
    IgnoringFailure([&] { SetDocumentModified(m_shell.Results().WorkFileModified() && m_bDocumentOpen); });
}

}  // namespace lossdesk
