// What the threshold editor, the settings and report dialogs and the exporter need of the
// application shell beyond what the document and its views need (ResultsShell): the settings
// they write, the folders of the report, the open document's cable, the results view and the
// main window's panels, help and the on-screen keyboard. The shell implements it over its
// context; tests hand in fakes.
#pragma once

#include <QString>
#include <QVariant>

#include "com/ptr.h"
#include "data/ResultsShell.h"

struct ICable;

namespace lossdesk {

// The settings these parts write, and the folders and texts they read.
class SetupSettings {
public:
    virtual ~SetupSettings() = default;
    virtual void SetMeasurmentSystem(LONG unit) = 0;
    virtual void SetResultPowerUnit(LONG unit) = 0;
    virtual void SetDisplayReference(bool on) = 0;
    virtual void SetDisplayOrlMax(bool on) = 0;
    virtual void SetCableCustom1(const QString& text) = 0;
    virtual void SetCableCustom2(const QString& text) = 0;
    virtual void SetJobCustom1(const QString& text) = 0;
    virtual void SetJobCustom2(const QString& text) = 0;

    // The folder of the threshold files and of the profile.
    virtual QString ConfigPath() const = 0;
    // The report folder (which holds the style sheet) and the folder of temporary reports, the
    // same folder; the logos' folder "images" inside it.
    virtual QString ReportPath() const = 0;
    virtual QString PrintPath() const = 0;
    virtual QString PrintImagesPath() const = 0;

    virtual QString ReportName() const = 0;
    virtual void SetReportName(const QString& text) = 0;
    virtual QString LogoFileName() const = 0;
    virtual void SetLogoFileName(const QString& path) = 0;

    // Writes the profile, and with `saveThresholds` the changed threshold sets. 0, or an errno
    // value when the profile could not be written (the old file then stays).
    virtual int SaveConfig(bool saveThresholds) = 0;
};

class SetupShell {
public:
    virtual ~SetupShell() = default;

    virtual ResultsShell& Results() = 0;
    virtual SetupSettings& Settings() = 0;

    // The on-screen keyboard ("VKEY" on the command line).
    virtual bool UseVirtualKbd() const = 0;
    // With the keyboard in use, edits `text`; true when the user confirmed.
    virtual bool EditTextWithKeyboard(QString& text, bool fromText, const QString& title, const QString& extra,
                                      int multiLine) = 0;

    // The report's language ("en", "zh-cn"...) and the program's legal notice.
    virtual QString ReportLanguage() const = 0;
    virtual QString LegalCopyright() const = 0;

    // The program's help file name (empty: no Help buttons) and the help at a topic.
    virtual QString HelpFileName() const = 0;
    virtual void ShowApplicationHelp(const QVariant& topic) = 0;

    // The settings dialog's last tab (frmMain.LastSetupTab).
    virtual QString LastSetupTab() const = 0;
    virtual void SetLastSetupTab(const QString& key) = 0;

    // The open document's cable (CAppResults.GetCable).
    virtual com::ComPtr<ICable> DocumentCable() = 0;
    // The results view: its threshold list (and with false the grids), its custom titles.
    virtual void FillThreshold(bool refreshListOnly) = 0;
    virtual void UpdateCustomFields() = 0;
    // Flips the main window's result panels (power meter, ORL, Bisweep), then its source and
    // talk-set pictures, between their dark and light colours, in that order.
    virtual void SwitchResultWindowColors() = 0;
};

}  // namespace lossdesk
