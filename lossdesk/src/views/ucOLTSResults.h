// ucOLTSResults: the results view. Six pages (the loss, ORL, dispersion and power grids, the
// cable and the job information) chosen by a column of result-type options or by their tabs, a
// fibre strip under the grids (identifier, comment, length, date, Delete), a toolbar (Save As,
// Copy All, Data Transfer) and, with "/showbuttons", four buttons adding simulated tests.
//
// The view keeps no document: it shows and edits the results document it is given, which fills
// its grids through the fillers. Its handlers ignore the failure of a single step, as the user
// can do nothing about it; the failures of the toolbar's commands are shown and logged.
//
// Changes made in code never run a handler by a signal: where a change made in code is to have
// the handler's effect (a threshold chosen by the document, an option chosen by a page), the
// code calls the handler itself.
#pragma once

#include <QList>
#include <QString>
#include <QWidget>

#include <array>
#include <optional>

#include "com/ptr.h"
#include "data/ResultsViews.h"
#include "ui/flex_grid.h"

class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QToolBar;
class QAction;
struct IFiberTest;
namespace ui {
class FlexGridView;
class TabStrip;
}  // namespace ui

namespace lossdesk {
class CAppResults;
class CThreshold;
class ResultsShell;
}  // namespace lossdesk

class ucOLTSResults : public QWidget, public lossdesk::IResultsView {
    Q_OBJECT
    Q_CLASSINFO("ControlType", "ucOLTSResults")
public:
    enum Option { OptLoss = 0, OptOrl, OptCD, OptPower, OptCable, OptJob, kOptions };

    ucOLTSResults(lossdesk::ResultsShell& shell, lossdesk::CAppResults& document, QWidget* parent = nullptr);
    ~ucOLTSResults() override;

    // For the translator: the view's controls.
    QList<QObject*> XControls() const;
    QString CurrentFiberID() const { return m_currentFiberId; }
    int ThresholdCount() const;
    void ThresholdSelect(lossdesk::CThreshold* set) override;
    ui::FlexGrid& GridOrl() override { return m_grids[OptOrl]; }
    ui::FlexGrid& GridLoss() override { return m_grids[OptLoss]; }
    ui::FlexGrid& GridPower() override { return m_grids[OptPower]; }
    ui::FlexGrid& GridCD() override { return m_grids[OptCD]; }
    void SetToolbarState(bool enabled);
    void FillCableInfo() override;
    void FillJobInfo() override;
    void FillThreshold(bool suppress = false) override;
    void UpdateFiberInfoState(long index);
    void UpdateCustomFields() override;
    // Shows one fibre in the strip: `fiberId`, in grid row `row` when known; without an
    // identifier the one in the selected row of the grid shown.
    void UpdateFiberInfo(const std::optional<QString>& fiberId = std::nullopt, int row = -1);
    // Hands the document what its boxes show and it does not hold yet. Every box but the fibre
    // identifier writes into the document as it is typed in; a typed identifier is a rename,
    // checked and made here (as by Enter, or by leaving the box). Every command that works on
    // the whole document (save, save as, exports, copy, print, open, close, exit, settings)
    // calls this first, as do a change of page and a change of the fibre shown. False when the
    // identifier is refused, or its rename failed: its message was shown, the focus is back in
    // the box, and the caller goes no further. Never throws.
    bool CommitEdits();

    // The 1-based cable position of the fibre in the strip, -1 for none (the control state reads it).
    long SelectedFiberIndex() const { return m_selectedFiberIndex; }
    // The help topic of the result type shown.
    int HelpTopic() const { return m_helpTopic; }

    // The text and unit of a fibre length (m) in a measurement system (1003 km, 90000 mi,
    // 81003 kft): miles and kilofeet with three decimals, metres below 1000 m with two,
    // kilometres from 1000 m on with three.
    static void FiberLengthText(double metres, long measurmentSystem, QString& text, QString& unit);

    // The controls, for the host and the tests.
    QRadioButton* OptionButton(int index) const { return m_options[static_cast<std::size_t>(index)]; }
    ui::TabStrip* Tabs() const { return m_tabs; }
    ui::FlexGridView* GridView(int option) const { return m_views[static_cast<std::size_t>(option)]; }
    QPushButton* TestButton(int index) const { return m_testButtons[static_cast<std::size_t>(index)]; }
    QAction* ToolbarAction(const QString& key) const;
    QComboBox* ComboThreshold() const { return m_comboThreshold; }
    QFrame* FiberStrip() const { return m_fiberStrip; }
    QLineEdit* Box(const QString& name) const;
    QLabel* Label(const QString& name) const;
    QPushButton* DeleteButton() const { return m_deleteFiber; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct InfoBox;
    void BuildToolbar();
    void BuildPages();
    void BuildFiberStrip();
    void BuildInfoPage(QWidget* page, bool cable);
    void Initialize();
    void LayoutControls();
    int Margin() const { return 4; }

    void OptionClicked(int index);
    void BeforeTabChange(int newIndex, bool* cancel);
    void TabChanged(int newIndex);
    void GridSelChange(int option);
    void TestButtonClicked(int index);

    void ToolbarButtonClick(const QString& key);
    void StartCablecart();
    void ThresholdChosen(bool propagate);
    void DeleteFiberClicked();

    void WriteBack(const InfoBox& box);
    bool RenameCheck();
    // RenameCheck with a failure of the rename itself (the document's, a view's) counted as a
    // refusal: shown and logged, and the box keeps what was typed, so that nothing goes on as if
    // the identifier had been taken.
    bool TryRename();
    void StoreComment();
    // A box's text changed by the user (typed, pasted, dropped, or set by the on-screen
    // keyboard): the document takes it, or, for the identifier, is marked changed at once.
    void BoxEdited(QLineEdit* box);
    // The identifier box shows a text the current fibre does not have.
    bool FiberIdPending() const;
    // Esc in the identifier box: the current identifier back, and the document's changed mark as
    // it was before the identifier was typed in.
    void RestoreFiberId();
    // Left with the mouse, the identifier box is checked once the click is done (no message box
    // inside the press); a page or a fibre chosen meanwhile is shown only when the identifier
    // was accepted.
    void ScheduleSettle();
    void Settle();

    lossdesk::ResultsShell& m_shell;
    lossdesk::CAppResults& m_document;
    std::array<ui::FlexGrid, 4> m_grids;
    std::array<ui::FlexGridView*, 4> m_views{};
    std::array<QRadioButton*, kOptions> m_options{};
    std::array<QPushButton*, 4> m_testButtons{};
    QToolBar* m_toolbar = nullptr;
    QWidget* m_holder = nullptr;
    ui::TabStrip* m_tabs = nullptr;
    QFrame* m_fiberStrip = nullptr;
    QComboBox* m_comboThreshold = nullptr;
    QPushButton* m_deleteFiber = nullptr;
    std::vector<InfoBox> m_infoBoxes;

    QString m_currentFiberId;
    long m_selectedFiberIndex = -1;
    int m_helpTopic = 1110;
    bool m_fillingThreshold = false;
    // A fibre's rows are being removed from the grids or moved in them: the views' selection
    // moving with them is not the user's choice of a fibre.
    bool m_movingRows = false;
    // The identifier typed in and not yet checked: the document's changed mark before it.
    bool m_fiberIdTyped = false;
    bool m_modifiedBeforeFiberId = false;
    // What waits for Settle: the check of the identifier box left with the mouse, a page chosen
    // (its index) and a fibre chosen in a grid (the grid, the fibre test).
    bool m_settleScheduled = false;
    bool m_checkDue = false;
    int m_pendingPage = -1;
    struct ChosenFibre {
        int option;
        com::ComPtr<IFiberTest> fiber;
    };
    std::optional<ChosenFibre> m_pendingFibre;
};
