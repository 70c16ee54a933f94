/*
 * Carries the session manager's end-of-session request to the program: Qt's commitDataRequest
 * leads to EndSession, which emits QueryEndSession, and an answer of false cancels the end of the
 * session.
 */
#include "appstub/app_stub.h"

#include <QGuiApplication>
#include <QSessionManager>
#include <QWidget>

namespace appstub {

PlatformAppStub::PlatformAppStub(QObject* parent) : QObject(parent) {}

void PlatformAppStub::Register(int appId, QWidget* mainWindow) {
    m_appId = appId;
    m_window = mainWindow;
    // A second Register changes the identifier and window but does not connect again, which would
    // ask the program twice.
    if (!m_connected && qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        connect(qGuiApp, &QGuiApplication::commitDataRequest, this, &PlatformAppStub::OnCommitDataRequest,
                Qt::DirectConnection);
        m_connected = true;
    }
}

bool PlatformAppStub::EndSession() {
    EndSessionAnswer answer;
    emit QueryEndSession(answer);
    return answer.Answer;
}

void PlatformAppStub::OnCommitDataRequest(QSessionManager& manager) {
    if (!EndSession()) manager.cancel();
}

}  // namespace appstub
