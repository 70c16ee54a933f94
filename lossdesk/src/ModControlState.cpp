/*
 * Brings the command bar, the results panel and the measurement tabs in line with the open
 * document. UpdateControlState is the entry point: it does nothing until the window's enabled flag
 * is set and the context is offline, then it sets the buttons and calls UpdateSaveState and
 * UpdateCloseState. The tabs are arranged on the first such pass only, which the window's
 * panesSetUp flag records.
 */
#include "ModControlState.h"

#include <QTabBar>

#include "CAppConfig.h"
#include "CAppContext.h"
#include "XQmbButtons.h"
#include "data/CAppResults.h"
#include "data/ComText.h"
#include "frmMain.h"
#include "frmMainTabs.h"
#include "ui/tab_strip.h"
#include "views/ucOLTSResults.h"

namespace modControlState {

bool IsControlStateEnabled(const frmMain& window) { return window.controlStateEnabled; }

void SetControlStateEnabled(frmMain& window, bool enabled) { window.controlStateEnabled = enabled; }

void UpdateControlState(frmMain& window) {
    if (!IsControlStateEnabled(window)) return;
    CAppContext& context = window.Context();
    if (!context.Offline) return;
    XQmbButtons& bar = *window.CommandBar();
    CAppConfig& config = *context.AppConfig;
    bar.SetEnableExit(config.AllowExitApp());
    bar.SetEnableHelp(true);
    bar.SetEnableAbout(true);
    bar.SetEnableOpen(true);
    bar.SetEnablePrint(!context.WorkFile.isEmpty() || context.WorkFileModified());
    bar.SetEnableSetup(config.AllowSetupApp());
    bar.SetEnableStart(false);
    bar.SetEnableUserDefined(false);
    UpdateSaveState(window);
    UpdateCloseState(window);
    // The flag is set before the call, so a nested UpdateControlState would not arrange the tabs a
    // second time.
    if (!window.panesSetUp) {
        window.panesSetUp = true;
        UpdatePanes(window);
    }
    // A position left over from a larger document shows no fibre.
    LONG count = 0;
    lossdesk::Check(window.Document().GetCable()->get_Count(&count));
    const long selected = window.ResultsPanel()->SelectedFiberIndex();
    // With 12 fibres a leftover 13 becomes -1, while 12 is passed on.
    window.ResultsPanel()->UpdateFiberInfoState(count == 0 || selected > count ? -1 : selected);
}

void UpdatePanes(frmMain& window) {
    ui::TabStrip& tabs = *window.MeasurementTabs().SSActiveTabsMain;
    QTabBar& bar = *tabs.TabBar();
    const int result = tabs.IndexOfKey(QStringLiteral("RESULT"));
    bar.setTabVisible(result, true);
    bar.setTabEnabled(result, true);
    // Selected before the others are hidden, since hiding the current tab makes a QTabBar move to
    // another by itself.
    tabs.SelectTab(result);
    for (const char* key : {"BISWEEP", "POWERMETER", "ORL", "SOURCEVFL", "TALKSETMAIL"}) {
        const int index = tabs.IndexOfKey(QString::fromLatin1(key));
        bar.setTabVisible(index, false);
        bar.setTabEnabled(index, false);
    }
}

// Unlike UpdateControlState, this and UpdateCloseState test neither the enabled flag nor Offline.
void UpdateSaveState(frmMain& window) { window.CommandBar()->SetEnableSave(window.Context().WorkFileModified()); }

void UpdateCloseState(frmMain& window) {
    const CAppContext& context = window.Context();
    const bool closable = !(context.WorkFileGeneratedName() && !context.WorkFileModified());
    window.CommandBar()->SetEnableClose(closable);
    window.ResultsPanel()->SetToolbarState(closable);
}

}  // namespace modControlState
