// FlexGridView: shows a FlexGrid. The fixed rows and columns stay in view while the rest
// scrolls (three views of the same model lie over the corner, the top rows and the left
// columns); rows have one fixed height (the grid's default, or a row's own); widths and
// heights follow the grid's twips at 15 twips a pixel; merged areas become spans. Nothing is
// a widget per cell.
//
// The user chooses a data row with the mouse or the keyboard; the grid's current cell follows
// and the grid raises SelChange. A click on a fixed row chooses nothing. A current cell moved
// in code is shown without SelChange.
#pragma once

#include <QTableView>

namespace ui {

class FlexGrid;

class FlexGridView : public QTableView {
    Q_OBJECT

public:
    explicit FlexGridView(QWidget* parent = nullptr);
    ~FlexGridView() override;

    // Shows `grid` (not owned); its default row height becomes this view's font's.
    void SetGrid(FlexGrid* grid);
    FlexGrid* Grid() const { return m_grid; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void updateGeometries() override;
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
    void scrollTo(const QModelIndex& index, ScrollHint hint = EnsureVisible) override;

private:
    QTableView* MakeOverlay();
    void ApplyLayout();
    void PlaceOverlays();
    void ShowGridCurrentCell();
    void RedrawChanged(bool on);
    int FixedHeight() const;
    int FixedWidth() const;

    FlexGrid* m_grid = nullptr;
    QTableView* m_top = nullptr;
    QTableView* m_left = nullptr;
    QTableView* m_corner = nullptr;
    bool m_syncing = false;
};

}  // namespace ui
