// AppSetupShell: the shell of the threshold editor, the settings and report dialogs and the
// exporter over the program's application context (the global one) and the results shell. What
// only the main window and its results view can do (the view's threshold list and custom titles,
// the reading panels' colours) are hooks the main window fills in; the settings dialog's last tab
// lives here for the program's run.
//
// The main window's commands then read:
//   Setup:  lossdesk::frmSetup d(setupShell, window); d.BeforeLoadConfig(); d.LoadConfig(); d.exec();
//   Print:  lossdesk::frmPrint d(setupShell, lossdesk::ProgramFormatworks(), window); d.exec();
// and the results shell's exporter: results.converterFactory = lossdesk::ConverterFactory(setupShell).
#pragma once

#include <functional>
#include <memory>

#include "setup/SetupShell.h"

class CAppContext;

namespace lossdesk {

class FormatworksObjects;

class AppSetupShell : public SetupShell {
public:
    // `context`: the context to serve; null: the global one, looked up at each call.
    explicit AppSetupShell(ResultsShell& results, CAppContext* context = nullptr) : m_results(results), m_context(context) {}

    std::function<void(bool refreshListOnly)> fillThreshold;
    std::function<void()> updateCustomFields;
    std::function<void()> switchResultWindowColors;

    ResultsShell& Results() override { return m_results; }
    bool UseVirtualKbd() const override;
    bool EditTextWithKeyboard(QString& text, bool fromText, const QString& title, const QString& extra,
                              int multiLine) override;
    QString ReportLanguage() const override;
    QString LegalCopyright() const override;
    QString HelpFileName() const override;
    void ShowApplicationHelp(const QVariant& topic) override;
    QString LastSetupTab() const override { return m_lastSetupTab; }
    void SetLastSetupTab(const QString& key) override { m_lastSetupTab = key; }
    com::ComPtr<ICable> DocumentCable() override;
    void FillThreshold(bool refreshListOnly) override;
    void UpdateCustomFields() override;
    void SwitchResultWindowColors() override;

private:
    CAppContext& Context() const;

    ResultsShell& m_results;
    CAppContext* m_context;
    QString m_lastSetupTab;
};

// The program's Formatworks objects (made by class identifier).
FormatworksObjects& ProgramFormatworks();
// New exporters (CConverter) over `shell`, for the results shell's Save As and Copy.
std::function<std::unique_ptr<ResultsExporter>()> ConverterFactory(SetupShell& shell);

}  // namespace lossdesk
