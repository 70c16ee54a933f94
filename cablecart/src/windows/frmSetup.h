// The settings dialog: the default folders, the serial port and baud rate of the handheld, the
// parts of the output file names of handheld transfers (with an example) and the units of
// exported values. OK stores everything in the registry and has the main window take it; Cancel
// (or any other way of closing) stores nothing. The dialog edits a working copy
// (m_oEditSettings) and the controls; the stored settings change only on OK.
#pragma once

#include <QDialog>

#include <memory>

#include "settings/CSettings.h"

class PathBox;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

class frmSetup : public QDialog {
    Q_OBJECT
public:
    explicit frmSetup(QWidget* parent = nullptr);
    ~frmSetup() override;

    // Loads the controls from the stored settings.
    void InitSettings();
    const CSettings& EditSettings() const { return *m_oEditSettings; }

    QGroupBox* fraFolders;
    QLabel* lblFolder1;
    PathBox* txtSourcePath;
    QPushButton* cmdBrowseSource;
    QLabel* lblFolder2;
    PathBox* txtDestPath;
    QPushButton* cmdBrowseDest;
    QGroupBox* fraCom;
    QLabel* lblComPort;
    QComboBox* cboComPort;
    QLabel* lblBaud;
    QComboBox* cboBaud;
    QGroupBox* fraFile;
    QCheckBox* chkDateTime;
    QCheckBox* chkPrefix;
    QLineEdit* txtPrefix;
    QLabel* lblSample;
    PathBox* txtSample;
    QGroupBox* FrameMeasurment;
    QRadioButton* optKm;
    QRadioButton* optMile;
    QRadioButton* optFoot;
    QGroupBox* frmPowerUnits;
    QRadioButton* optPUWatt;
    QRadioButton* optPUdBm;
    QPushButton* cmdOK;
    QPushButton* cmdCancel;

    void cmdOK_Click();
    void cmdCancel_Click() { reject(); }
    void cmdBrowseSource_Click();
    void cmdBrowseDest_Click();
    void txtPrefix_Click();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Form_Load();
    void FillPortAndBaudLists();
    void UpdateSample();
    void ApplyDistanceUnit();
    void ApplyPowerUnit();

    std::unique_ptr<CSettings> m_oEditSettings;
};
