// The results view in a test window with the document it shows, the three next-fibre panels and
// the three tested-fibre lists, on the fake shell.
#pragma once

#include <QApplication>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>

#include <memory>

#include "data/CAppResults.h"
#include "data/CAppThreshold.h"
#include "fake_shell.h"
#include "lossdesk_test_support.h"
#include "views/ucNextFiber.h"
#include "views/ucOLTSResults.h"
#include "views/ucTestedFiber.h"

namespace lossdesktest {

// Builds the real results view and document on a fake shell, so a test can drive them without the
// main window. The constructor prepares the shell's thresholds, creates the document on that
// shell, then the view on both, and attaches the panels before showing the window. Count and Ids
// read the document's current cable at each call.
struct ViewRig {
    explicit ViewRig(bool showButtons = true, const QString& currentSet = QString()) {
        EnsureApartment();
        shell.showButtons = showButtons;
        shell.longWorkDialogDelay = std::chrono::milliseconds(0);
        shell.Thresholds().Init(folder.filePath(QStringLiteral("config")), QStringLiteral("\\*.threshold"), currentSet);
        document = std::make_unique<lossdesk::CAppResults>(shell);
        shell.Thresholds().SetDocumentCable([this] { return document->GetCable(); });
        document->SetClock([] { return 46000.25; });
        view = new ucOLTSResults(shell, *document, &window);
        // The window is the parent and deletes these widgets; they start hidden.
        for (auto*& panel : next) panel = new ucNextFiber(&window), panel->hide();
        for (auto*& list : tested) list = new ucTestedFiber(&window), list->hide();
        lossdesk::ResultsPanels panels;
        panels.view = view;
        // Index order differs: next[0] is power, but tested[0] is Bisweep.
        panels.nextFiberPower = next[0];
        panels.nextFiberOrl = next[1];
        panels.nextFiberBisweep = next[2];
        panels.testedFiberBisweep = tested[0];
        panels.testedFiberOrl = tested[1];
        panels.testedFiberPowerMeter = tested[2];
        document->Attach(panels);
        window.resize(760, 560);
        view->resize(760, 560);
        window.show();
        window.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
    }
    ~ViewRig() {
        // The callback reads document, which is destroyed before shell, so it is cleared while
        // both still exist.
        shell.Thresholds().SetDocumentCable({});
    }
    LONG Count() const {
        LONG n = 0;
        document->GetCable()->get_Count(&n);
        return n;
    }
    QStringList Ids() const {
        QStringList ids;
        // Items count from 1: three fibres are read as 1, 2, 3, and an empty cable gives an empty
        // list.
        for (LONG n = 1; n <= Count(); ++n) {
            ComPtr<IFiberTest> fiber;
            document->GetCable()->get_Item(n, &fiber);
            ids.append(FiberId(fiber.Get()));
        }
        return ids;
    }

    // Members die in reverse order: window with its views, then document, shell and folder.
    QTemporaryDir folder;
    FakeShell shell;
    std::unique_ptr<lossdesk::CAppResults> document;
    QWidget window;
    ucOLTSResults* view = nullptr;
    ucNextFiber* next[3] = {};
    ucTestedFiber* tested[3] = {};
};

}  // namespace lossdesktest
