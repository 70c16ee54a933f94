// Lossdesk's program: the GUI thread joins a single-threaded apartment, the Qt event loop
// services it, the clipboard is Qt's, and modMain starts the program.
#include <QApplication>

#include "AppResultsShell.h"
#include "ModMain.h"
#include "com/runtime.h"
#include "ui/clipboard.h"
#include "ui/qt_clipboard.h"

int main(int argc, char** argv) {
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    int status = 0;
    {
        QApplication app(argc, argv);
        QApplication::setApplicationName(QStringLiteral("lossdesk"));
        ui::InstallQtApartmentWake();
        ui::InstallClipboard(ui::QtClipboard::Create());

        QStringList arguments = QApplication::arguments();
        arguments.removeFirst();
        // The main window, the results document and the threshold sets are the parts the shell
        // is given; this build has no main window yet, so the start ends after the context is
        // initialised, naming the missing window.
        AppParts parts;
        parts.results = ResultsDocumentFactory();
        parts.thresholdSets = ThresholdSetsFactory();
        if (const std::optional<int> end = modMain::Main(arguments, std::move(parts))) {
            status = *end;
        } else {
            status = QApplication::exec();
            modMain::Release();
        }
        ui::InstallClipboard(nullptr);
    }
    CoUninitialize();
    return status;
}
