// A main window over the stand-in readers and editors: the program started with the fakes,
// scripted answers, no pauses, a source and a destination folder, and the handheld's port
// mapped to a pseudo-terminal so that the probe finds it.
#pragma once

#include <pty.h>
#include <unistd.h>

#include <QComboBox>
#include <QProgressBar>
#include <QPushButton>
#include <QTreeWidgetItem>

#include <memory>

#include "cart_support.h"
#include "fake_components.h"
#include "widgets/CableListView.h"
#include "widgets/CartStatusBar.h"
#include "widgets/LockableComboBox.h"
#include "widgets/PathBox.h"
#include "windows/frmMain.h"

namespace carttest {

struct Pty {
    Pty() {
        char name[128] = {};
        if (::openpty(&master, &slave, name, nullptr, nullptr) == 0) path = name;
    }
    ~Pty() {
        if (slave >= 0) ::close(slave);
        if (master >= 0) ::close(master);
    }
    int master = -1, slave = -1;
    std::string path;
};

class CartWindow {
public:
    static constexpr unsigned kPort = 200;

    explicit CartWindow(QStringList arguments = {}) : fakes(std::make_shared<fakes::FakeComponents>()) {
        MapPort(kPort, pty.path);
        Program::Options options;
        options.arguments = arguments;
        options.components = fakes;
        options.ports = Ports({QStringLiteral("COM%1").arg(kPort)});
        program = std::make_unique<Program>(options);
        source = program->Root().Sub("source");
        dest = program->Root().Sub("dest");
        modMain::g_oSettings->SetSourcePath(source);
        modMain::g_oSettings->SetDestPath(dest);
        modMain::g_oSettings->SetComPort(kPort);
        window = std::make_unique<frmMain>();
        window->show();
    }
    ~CartWindow() {
        window.reset();
        program.reset();
        MapPort(kPort, "");
    }

    ScriptedInteraction& Ask() { return program->Ask(); }
    fakes::Shared& Script() { return fakes->shared(); }
    frmMain& W() { return *window; }

    // Chooses a source type by its item data, as a user would.
    void ChooseSource(int itemData) {
        const int index = window->cboSourceType->findData(itemData);
        window->cboSourceType->setCurrentIndex(index);
        window->cboSourceType_Click();
    }
    // Connects to the (fake) handheld and waits for the list.
    bool Connect() {
        window->cmdConnect_Click();
        return WaitUntil([&] { return !window->IsConnecting(); });
    }
    // The rows: text of a column, check state, key.
    QStringList Column(int column) const {
        QStringList out;
        for (int i = 0; i < window->lvCables->topLevelItemCount(); ++i) out << window->lvCables->topLevelItem(i)->text(column);
        return out;
    }
    QList<bool> Checked() const {
        QList<bool> out;
        for (int i = 0; i < window->lvCables->topLevelItemCount(); ++i)
            out << (window->lvCables->topLevelItem(i)->checkState(0) == Qt::Checked);
        return out;
    }
    QStringList Keys() const {
        QStringList out;
        for (int i = 0; i < window->lvCables->topLevelItemCount(); ++i)
            out << window->lvCables->topLevelItem(i)->data(0, Qt::UserRole).toString();
        return out;
    }
    QString Status() const { return window->sbarStatus->Panel("main")->Text(); }
    StatusPanel* Connection() const { return window->sbarStatus->Panel("connection"); }
    // Checks only the rows listed.
    void CheckOnly(const QList<int>& rows) {
        for (int i = 0; i < window->lvCables->topLevelItemCount(); ++i)
            window->lvCables->topLevelItem(i)->setCheckState(0, rows.contains(i) ? Qt::Checked : Qt::Unchecked);
    }

    Pty pty;
    std::shared_ptr<fakes::FakeComponents> fakes;
    std::unique_ptr<Program> program;
    QString source, dest;
    std::unique_ptr<frmMain> window;
};

}  // namespace carttest
