// Cablecart, the transfer program.
#include <QApplication>

#include "app/modMain.h"
#include "com/runtime.h"
#include "ui/qt_clipboard.h"

int main(int argc, char** argv) {
    // The GUI thread is a single-threaded apartment: the readers' events arrive on it.
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    int result = 1;
    {
        QApplication app(argc, argv);
        ui::InstallQtApartmentWake();
        modMain::StartOptions options;
        const QStringList all = QApplication::arguments();
        options.arguments = all.mid(1);
        if (modMain::Main(options)) result = app.exec();
        modMain::TerminateApplication();
        // The hook posts to the application object: it goes before that object does.
        com::SetApartmentWakeHook(nullptr);
    }
    CoUninitialize();
    return result;
}
