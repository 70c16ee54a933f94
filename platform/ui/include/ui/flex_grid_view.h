// FlexGridView: shows a FlexGrid. The fixed rows and columns stay in view while the rest
// scrolls (three views of the same model lie over the corner, the top rows and the left
// columns); rows have one fixed height (the grid's default, or a row's own); widths and
// heights follow the grid's twips at 15 twips a pixel; merged areas become spans. Nothing is
// a widget per cell.
//
// A column is shown at least as wide as the grid's width for it and wide enough for every text
// in it, line by line, in this view's font (bold where the cell is): a text is never cut off.
// A merged area of several columns is widened at its last column. The data rows are measured
// once when the grid is drawn in full (drawing switched on again, columns added or removed);
// after that a changed or inserted cell can only widen its column, so a removed row leaves its
// column as wide as it was until the next full drawing. The header rows are measured at every
// layout.
//
// The user chooses a data row with the mouse or the keyboard; the grid's current cell follows
// and the grid raises SelChange. A click on a fixed row chooses nothing. A current cell moved
// in code is shown without SelChange.
#pragma once

#include <QTableView>

#include <memory>
#include <vector>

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
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void updateGeometries() override;
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
    void scrollTo(const QModelIndex& index, ScrollHint hint = EnsureVisible) override;

private:
    class TextWidths;

    QTableView* MakeOverlay();
    void ApplyLayout();
    // The widths (pixels) the columns are shown at: the grid's, widened to their texts.
    std::vector<int> FittedWidths();
    // Measures the texts of every data row into m_dataNeeds.
    void MeasureDataRows();
    bool DataRowsMeasured() const;
    // Widens the columns of the given cells where their texts need it (drawing on).
    void GrowToCells(int firstRow, int lastRow, int firstCol, int lastCol);
    // The width (pixels) a text needs, its widest line; 0 for an empty one.
    int TextNeed(const QString& text, bool bold);
    // What a cell takes beside its text (pixels): the style's margins and the grid line.
    int TextPadding() const;
    void SetShownWidth(int col, int width);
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
    std::unique_ptr<TextWidths> m_plainWidths;
    std::unique_ptr<TextWidths> m_boldWidths;
    // Per column, the widest text (pixels) of the data rows as last measured, and the number of
    // header rows it was measured with (-1: not measured).
    std::vector<int> m_dataNeeds;
    int m_dataNeedsFixedRows = -1;
};

}  // namespace ui
