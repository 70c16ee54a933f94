// What the threshold editor, the settings and report dialogs and the exporter need of the
// application beyond what the document and its views need (ResultsShell, which also gives the
// settings object): the on-screen keyboard, the report's language and the program's legal
// notice, help, the settings dialog's last tab, the open document's cable, the results view and
// the main window's reading panels. The program implements it over its context and main window
// (AppSetupShell); tests hand in fakes. Texts and number texts are the shell's own helpers
// (ModGlobal, ModuleAutoDigit), used directly.
#pragma once

#include <QString>
#include <QVariant>

#include "com/ptr.h"
#include "data/ResultsShell.h"

struct ICable;

namespace lossdesk {

class SetupShell {
public:
    virtual ~SetupShell() = default;

    virtual ResultsShell& Results() = 0;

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
