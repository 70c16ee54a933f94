// Lossdesk started in a test as the program starts: its own results document, threshold sets and
// main window, over the context's fakes for the rest (XDG folders of the test's own).
#pragma once

#include <QCoreApplication>
#include <QEvent>

#include <optional>

#include "AppResultsShell.h"
#include "frmMain.h"
#include "lossdesk_test_support.h"
#include "shell_fixtures.h"

namespace shelltest {

class ProgramTest : public ContextTest {
protected:
    void TearDown() override {
        ContextTest::TearDown();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // Starts the program's parts with `commandLine`; `window` is its main window.
    void Start(const QStringList& commandLine = {}, std::optional<appstub::RightsSource> rights = std::nullopt) {
        lossdesktest::EnsureApartment();
        AppParts parts = Parts();
        parts.results = ResultsDocumentFactory();
        parts.thresholdSets = ThresholdSetsFactory();
        parts.mainForm = MainFormFactory();
        if (rights) parts.rights = *rights;
        Make(commandLine, std::move(parts));
        context->InitializeContext();
        context->InitializeApplication();
        window = dynamic_cast<frmMain*>(context->MainForm());
        ASSERT_NE(window, nullptr);
    }

    frmMain* window = nullptr;
};

}  // namespace shelltest
