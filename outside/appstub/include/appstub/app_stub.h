// The test platform's application stub: a program that runs under the platform registers its
// application identifier and main window with it, and it asks the program whether it may close
// when the desktop session ends.
//
// On this platform the stub hears the end of the desktop session from Qt's session manager
// (QGuiApplication::commitDataRequest); an answer of false asks the session manager to cancel.
// The platform has no usage modes: ChangeUsageMode is declared for the programs' handlers and
// nothing raises it.
#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>

class QSessionManager;

namespace appstub {

// The program's answer to the close question; true unless a handler says otherwise.
struct EndSessionAnswer {
    bool Answer = true;
};

class PlatformAppStub : public QObject {
    Q_OBJECT
public:
    explicit PlatformAppStub(QObject* parent = nullptr);

    // Registers the program; from then on the end of the desktop session raises QueryEndSession.
    void Register(int appId, QWidget* mainWindow);
    int AppId() const { return m_appId; }
    QWidget* MainWindow() const { return m_window; }

    // What the end of the desktop session does: raises QueryEndSession and gives the answer.
    bool EndSession();

signals:
    void ChangeUsageMode(int mode);
    void QueryEndSession(appstub::EndSessionAnswer& answer);

private:
    void OnCommitDataRequest(QSessionManager& manager);

    int m_appId = 0;
    QPointer<QWidget> m_window;
    bool m_connected = false;
};

}  // namespace appstub
