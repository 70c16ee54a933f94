// frmSetup: the modal settings dialog. It edits the distance unit (General), the results display
// and the four custom information titles (Results) and, through the hosted threshold editor, the
// named threshold sets (Threshold). Four more tabs (Bisweep, Power Meter, Preferences,
// Compatibility) keep their controls consistent with each other and store nothing; in
// stand-alone mode they are switched off.
//
// The dialog edits a copy: nothing is stored before OK. On OK a pending threshold edit is
// applied first, then the settings are stored, the open document updated, the threshold files
// saved and the profile written; when any of that fails the failure is shown and the dialog
// stays open with its edits, to be tried again or cancelled.
#pragma once

#include <QDialog>
#include <QList>
#include <QLocale>
#include <QString>

#include <array>
#include <functional>
#include <vector>

#include "com/types.h"

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTabWidget;
class QToolButton;
class QTreeWidget;

namespace ui {
class UpDownList;
}

namespace lossdesk {

class SetupShell;
class ucThresholdManager;

class frmSetup : public QDialog {
    Q_OBJECT
    Q_CLASSINFO("ControlType", "frmSetup")
public:
    // `locale`: the decimal separator of the threshold editor and of the laser captions.
    explicit frmSetup(SetupShell& shell, QWidget* owner = nullptr, QLocale locale = QLocale());
    ~frmSetup() override;

    // Prepares the window and its tabs; a failure is logged and the dialog still shows.
    void BeforeLoadConfig();
    // Copies the stored settings into the controls (LoadConfigPart2); on a failure the controls
    // keep what was copied before it (DefaultConfig does nothing).
    void LoadConfig();
    void DefaultConfig() {}
    void LoadConfigPart2();
    // Stores the controls, updates the open document, saves and adopts the edited threshold
    // sets and writes the profile; throws the failure of a step, whose later steps are skipped.
    void SaveConfig();

    // The laser wavelengths of the test module for the Bisweep tab's fibre modes; none (the
    // program's instrument model offers no list): a fibre-mode click reports "ILaser".
    std::function<std::vector<double>()> LaserWavelengths;

    // Tab keys, in the order of the tabs.
    static const QStringList kTabKeys;
    QTabWidget* SSActiveTabsSetup() const { return m_tabs; }
    int TabIndex(const QString& key) const { return static_cast<int>(kTabKeys.indexOf(key)); }
    int HelpTopic() const { return m_helpTopic; }
    ucThresholdManager* ThresholdManager() const { return m_thresholdManager; }
    QPushButton* cmdOK() const { return m_cmdOK; }
    QPushButton* cmdCancel() const { return m_cmdCancel; }
    QToolButton* cmdHelp() const { return m_cmdHelp; }
    QRadioButton* optKm() const { return m_optKm; }
    QRadioButton* optMile() const { return m_optMile; }
    QRadioButton* optFoot() const { return m_optFoot; }
    QRadioButton* optPUdBm() const { return m_optPUdBm; }
    QRadioButton* optPUWatt() const { return m_optPUWatt; }
    QCheckBox* checkDispMax() const { return m_checkDispMax; }
    QCheckBox* checkDispRef() const { return m_checkDispRef; }
    QLineEdit* txtCableCustom1() const { return m_txtCustom[0]; }
    QLineEdit* txtCableCustom2() const { return m_txtCustom[1]; }
    QLineEdit* txtJobCustom1() const { return m_txtCustom[2]; }
    QLineEdit* txtJobCustom2() const { return m_txtCustom[3]; }
    QRadioButton* OptionSettingsUser() const { return m_optionSettingsUser; }
    QRadioButton* OptionSettingsAuto() const { return m_optionSettingsAuto; }
    QCheckBox* CheckLossLaser(int i) const { return m_checkLossLaser[static_cast<std::size_t>(i)]; }
    QCheckBox* CheckOrlLaser(int i) const { return m_checkOrlLaser[static_cast<std::size_t>(i)]; }
    QCheckBox* CheckFiberLength() const { return m_checkFiberLength; }
    QCheckBox* CheckCD() const { return m_checkCD; }
    QRadioButton* OptionFiberMode(int i) const { return m_optionFiberMode[static_cast<std::size_t>(i)]; }
    QLineEdit* txtNewValueWL() const { return m_txtNewValueWL; }
    QTreeWidget* lvwWavelength() const { return m_lvwWavelength; }
    QToolButton* SSCommand13() const { return m_ssCommand13; }
    QToolButton* cmdAddWl() const { return m_cmdAddWl; }
    QRadioButton* OptionScreen(int i) const { return m_optionScreen[static_cast<std::size_t>(i)]; }

protected:
    void done(int result) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BuildGeneralTab(QWidget* page);
    void BuildBisweepTab(QWidget* page);
    void BuildPowerMeterTab(QWidget* page);
    void BuildPreferencesTab(QWidget* page);
    void BuildCompatibilityTab(QWidget* page);
    void BuildResultsTab(QWidget* page);

    void Form_Load();
    void Form_Unload();
    void cmdOK_Click();
    void cmdHelp_Click();
    void SSActiveTabsSetup_ActiveTabChange(int index);
    void DistanceUnit_Click();
    bool SaveAndRefresh();
    void SetDocumentModified(bool flag);
    LONG DistanceUnitOfOptions() const;
    void UpdateLaserChecks();
    void SelectUserSettingsWhenAnyChecked(const QList<QCheckBox*>& boxes);

    SetupShell& m_shell;
    QLocale m_locale;
    bool m_bRefreshResults = false;
    bool m_bDocumentOpen = false;
    bool m_unloaded = false;
    int m_helpTopic = 0;

    QTabWidget* m_tabs;
    ucThresholdManager* m_thresholdManager;
    QPushButton *m_cmdOK, *m_cmdCancel;
    QToolButton* m_cmdHelp;
    // General and Results.
    QRadioButton *m_optFoot, *m_optMile, *m_optKm;
    QCheckBox *m_checkDispMax, *m_checkDispRef;
    QRadioButton *m_optPUdBm, *m_optPUWatt;
    std::array<QLineEdit*, 4> m_txtCustom{};
    std::array<QLabel*, 4> m_lblCustom{};
    // Bisweep.
    QRadioButton *m_optionSettingsUser, *m_optionSettingsAuto;
    std::array<QCheckBox*, 3> m_checkLossLaser{}, m_checkOrlLaser{};
    QCheckBox *m_checkFiberLength, *m_checkCD;
    std::array<QRadioButton*, 2> m_optionFiberMode{};
    QLineEdit *m_txtCDFunction, *m_txtIOR;
    ui::UpDownList* m_upDownListFiberType;
    // Power Meter.
    QCheckBox* m_checkAutoDetect;
    QLineEdit* m_txtNewValueWL;
    QTreeWidget* m_lvwWavelength;
    QToolButton *m_ssCommand13, *m_cmdAddWl;
    // Preferences.
    QPushButton* m_command1;
    std::array<QRadioButton*, 2> m_optionScreen{};
    QLineEdit *m_txtCablePrefix, *m_txtCableIncrement, *m_txtFiberPrefix, *m_txtFiberIncrement;
    // Compatibility.
    QRadioButton *m_optionCompatibilityAuto, *m_optionCompatibilityOnly;
};

}  // namespace lossdesk
