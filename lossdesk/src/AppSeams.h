// What the application context needs of the parts of Lossdesk built elsewhere: the main window
// and the open results document. The context makes them through the factories of AppParts; the
// tests hand it small fakes.
#pragma once

#include <QList>
#include <QObject>
#include <QSize>
#include <QString>

#include <functional>
#include <memory>

#include "ThresholdSets.h"
#include "appstub/platform_rights.h"

class CAppContext;
class QWidget;
class XQmbButtons;
namespace battery {
class Battery;
}
namespace ui {
class StatusBar;
}

// The main window, as the context sees it.
//
// The context hooks the window (Window()) for its minimum size, dropped files, resizing and
// closing: a close request goes through the context's query-unload and unload handlers, with the
// unload mode the window's property "UnloadMode" holds when it is asked to close (0, the close
// box, when it holds none; the Exit command sets 1). The context may release the main window from
// inside its close event: the window itself must then be deleted later (deleteLater), never at
// once.
class IMainForm {
public:
    virtual ~IMainForm() = default;
    virtual QWidget* Window() = 0;
    // The window's own set-up when it loads (before the context's load handler runs).
    virtual void Load() = 0;
    virtual ui::StatusBar* StatusBar() = 0;       // fsbAppStatusBar
    virtual QWidget* StatusStrip() = 0;           // picStatus, which holds the status bar
    virtual XQmbButtons* CommandBar() = 0;        // fbQmbButtons
    virtual QList<QObject*> Controls() = 0;       // the window's controls, for the translator
    virtual QList<QObject*> ResultsViewControls() = 0;   // the results view's XControls
    virtual void InitializeMain(CAppContext& context) = 0;
    virtual bool QueryTerminate(int unloadMode) = 0;
    virtual bool TerminateMain() = 0;
    virtual void ProcessOpenFile(const QString& path) = 0;
    // The window's control state (enabled flag and update).
    virtual void SetControlStateEnabled(bool enabled) = 0;
    virtual void UpdateControlState() = 0;
};

// The open results document, as the shell sees it.
class IAppResults {
public:
    virtual ~IAppResults() = default;
    virtual void ResetFile() = 0;
};

// How the context makes its parts, and what it asks the platform.
struct AppParts {
    std::function<std::unique_ptr<IAppResults>()> results;
    std::function<std::unique_ptr<IMainForm>(CAppContext&)> mainForm;
    std::function<std::unique_ptr<IThresholdSets>()> thresholdSets;
    // Null: the machine's battery (/sys/class/power_supply), if it has one.
    std::function<std::unique_ptr<battery::Battery>()> battery;
    appstub::RightsSource rights;
    // The program's file name without extension and its folder; empty: the running program's.
    QString programName;
    QString programFolder;
    // The screen's size in pixels; null: the screen of the main window.
    std::function<QSize()> screenSize;
};
