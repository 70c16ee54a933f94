#include "ProgramMain.h"

#include <QApplication>

#include "AppResultsShell.h"
#include "ModMain.h"
#include "com/runtime.h"
#include "frmMain.h"
#include "ui/clipboard.h"
#include "ui/qt_clipboard.h"

namespace {

// The windows the context let go of inside their close event are deleted later: now.
void DeleteReleasedWindows() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

}  // namespace

int LossdeskMain(int argc, char** argv, const std::function<void()>& beforeStart) {
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    int status = 0;
    {
        QApplication app(argc, argv);
        QApplication::setApplicationName(QStringLiteral("lossdesk"));
        ui::InstallQtApartmentWake();
        ui::InstallClipboard(ui::QtClipboard::Create());
        if (beforeStart) beforeStart();

        QStringList arguments = QApplication::arguments();
        arguments.removeFirst();
        AppParts parts;
        parts.results = ResultsDocumentFactory();
        parts.thresholdSets = ThresholdSetsFactory();
        parts.mainForm = MainFormFactory();
        if (const std::optional<int> end = modMain::Main(arguments, std::move(parts))) {
            status = *end;
        } else {
            status = QApplication::exec();
            DeleteReleasedWindows();
            modMain::Release();
        }
        DeleteReleasedWindows();
        ui::InstallClipboard(nullptr);
        // The hook posts to the application object: it goes before that object does.
        com::SetApartmentWakeHook(nullptr);
    }
    CoUninitialize();
    return status;
}
