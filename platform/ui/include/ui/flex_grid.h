// FlexGrid: the result grid of the Qt programs. A store of cells (text, alignment, colours,
// bold) with the members the grid fillers drive (row and column counts, fixed header rows and
// columns, a current cell, widths and heights in twips, merging of equal neighbours), shown
// by a FlexGridView.
//
// The store is the model (QAbstractTableModel) of the views that show it. While drawing is off
// (SetRedraw(false)) the model tells its views nothing and they do not paint; switching it on
// again resets them once, so a full fill costs one reset whatever it changed. While drawing is
// on every change is announced as it happens (rows inserted or removed, cells changed).
//
// Values as the programs know them:
// - colours are 0x00BBGGRR; 0 is "not set" (the grid's default colour); a value with the high
//   bit set is a system colour index (0x8000000F the button face);
// - alignments: 0 left-top, 1 left-centre, 2 left-bottom, 3 centre-top, 4 centre-centre,
//   5 centre-bottom, 6 right-top, 7 right-centre, 8 right-bottom, 9 general (text left);
//   a cell without an alignment of its own takes its column's;
// - widths and heights are in twips (15 to a pixel); -1 is the default;
// - merge mode (MergeCells) 0 never, 1 free, 2 rows restricted, 3 columns restricted, 4 both
//   restricted: equal neighbouring texts merge in rows and columns whose merge flag is set.
//   Cells of the fixed rows never merge with cells below them, and cells of different data rows
//   never merge vertically: every data row keeps a cell of its own in every column, so that two
//   rows with one text stay two rows a user can choose.
//
// Wrong indexes (a row or column outside the grid, a fixed count above the total, removing a
// fixed row or the last data row) throw GridError and change nothing.
#pragma once

#include <QAbstractTableModel>
#include <QString>

#include <algorithm>
#include <cstdint>
#include <stdexcept>
#include <vector>

namespace ui {

class GridError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class FlexGrid : public QAbstractTableModel {
    Q_OBJECT

public:
    static constexpr int kDefaultColWidth = 960;    // twips
    static constexpr int kDefaultRowHeight = 285;   // twips, until a view sets its font's

    enum Alignment {
        AlignLeftTop = 0, AlignLeftCenter, AlignLeftBottom, AlignCenterTop, AlignCenterCenter,
        AlignCenterBottom, AlignRightTop, AlignRightCenter, AlignRightBottom, AlignGeneral
    };

    struct Span {
        int row, col, rows, cols;
        friend bool operator==(const Span&, const Span&) = default;
    };

    explicit FlexGrid(QObject* parent = nullptr);

    int Rows() const { return static_cast<int>(m_cells.size()); }
    void SetRows(int rows);
    int Cols() const { return m_cols; }
    void SetCols(int cols);
    int FixedRows() const { return m_fixedRows; }
    void SetFixedRows(int rows);
    int FixedCols() const { return m_fixedCols; }
    void SetFixedCols(int cols);

    // The current cell, which Text and the Cell* members act on.
    int Row() const { return m_row; }
    void SetRow(int row);
    int Col() const { return m_col; }
    void SetCol(int col);

    QString Text() const { return CellAt(m_row, m_col).text; }
    void SetText(const QString& text) { SetTextMatrix(m_row, m_col, text); }
    QString TextMatrix(int row, int col) const { return CellAt(row, col).text; }
    void SetTextMatrix(int row, int col, const QString& text);

    // Inserts a row at `row` (Rows() appends) whose first cell holds `text` whole.
    void AddItem(const QString& text, int row);
    void AddItem(const QString& text) { AddItem(text, Rows()); }
    void RemoveItem(int row);
    // Empties every cell: texts and cell formats. Counts, widths, heights and flags stay.
    void Clear();

    bool Redraw() const { return m_redraw; }
    void SetRedraw(bool on);

    // A view shows the column at least this wide, wider where its texts need it.
    int ColWidth(int col) const;
    void SetColWidth(int col, int twips);
    int RowHeight(int row) const;
    void SetRowHeight(int row, int twips);
    // The height of rows without one of their own (a view sets it from its font).
    int DefaultRowHeight() const { return m_defaultRowHeight; }
    void SetDefaultRowHeight(int twips);
    int ColAlignment(int col) const;
    void SetColAlignment(int col, int alignment);

    int CellAlignment() const;
    void SetCellAlignment(int alignment);
    std::uint32_t CellBackColor() const { return CellAt(m_row, m_col).back; }
    void SetCellBackColor(std::uint32_t color);
    std::uint32_t CellForeColor() const { return CellAt(m_row, m_col).fore; }
    void SetCellForeColor(std::uint32_t color);
    bool CellFontBold() const { return CellAt(m_row, m_col).bold; }
    void SetCellFontBold(bool bold);

    int MergeCells() const { return m_mergeCells; }
    void SetMergeCells(int mode);
    bool MergeRow(int row) const;
    void SetMergeRow(int row, bool merge);
    bool MergeCol(int col) const;
    void SetMergeCol(int col, bool merge);

    // Formats of any cell, for views and tests (the current cell is not moved).
    std::uint32_t BackColorAt(int row, int col) const { return CellAt(row, col).back; }
    std::uint32_t ForeColorAt(int row, int col) const { return CellAt(row, col).fore; }
    bool BoldAt(int row, int col) const { return CellAt(row, col).bold; }
    // The cell's own alignment, -1 when it has none.
    int AlignmentAt(int row, int col) const { return CellAt(row, col).alignment; }
    // The merged areas of more than one cell that the merge mode and flags give now.
    std::vector<Span> Spans() const;
    // The rows with a height of their own, and that height (twips).
    std::vector<std::pair<int, int>> OwnRowHeights() const;
    // Calls visit(row, col, text, bold) for each cell with a text in the given rows and columns
    // (inside the grid), row by row: a view measures thousands of rows with it.
    template <class Visit>
    void ForEachText(int firstRow, int lastRow, int firstCol, int lastCol, Visit&& visit) const {
        lastRow = std::min(lastRow, Rows() - 1);
        lastCol = std::min(lastCol, m_cols - 1);
        for (int r = std::max(firstRow, 0); r <= lastRow; ++r) {
            const std::vector<Cell>& cells = m_cells[static_cast<std::size_t>(r)];
            for (int c = std::max(firstCol, 0); c <= lastCol; ++c) {
                const Cell& cell = cells[static_cast<std::size_t>(c)];
                if (!cell.text.isEmpty()) visit(r, c, cell.text, cell.bold);
            }
        }
    }

    // Called by a view when the user moves the current cell: sets it and raises SelChange.
    void SetCurrentCellFromUser(int row, int col);

    // QAbstractTableModel. Counts are those the views were last told of.
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

signals:
    // The user moved the current cell (never raised for changes made in code).
    void SelChange();
    // Drawing switched off or on.
    void RedrawChanged(bool on);
    // Widths, heights, fixed counts or merged areas may have changed (drawing on).
    void LayoutChanged();
    // The current cell was moved in code (drawing on).
    void CurrentCellMoved();

private:
    struct Cell {
        QString text;
        std::uint32_t back = 0;
        std::uint32_t fore = 0;
        signed char alignment = -1;
        bool bold = false;
    };
    struct ColumnInfo {
        int width = -1;
        int alignment = AlignGeneral;
        bool merge = false;
    };
    struct RowInfo {
        int height = -1;
        bool merge = false;
    };

    const Cell& CellAt(int row, int col) const;
    Cell& CurrentCell();
    void CheckRow(int row) const;
    void CheckCol(int col) const;
    void CellChanged(int row, int col);
    void LayoutTouched();
    bool Announcing() const { return m_redraw; }

    std::vector<std::vector<Cell>> m_cells;   // m_cells[row][col]
    std::vector<RowInfo> m_rowInfo;
    std::vector<ColumnInfo> m_colInfo;
    int m_cols = 0;
    int m_fixedRows = 0;
    int m_fixedCols = 0;
    int m_row = 0;
    int m_col = 0;
    int m_mergeCells = 0;
    int m_defaultRowHeight = kDefaultRowHeight;
    bool m_redraw = true;
    int m_shownRows = 0;   // what the views were last told
    int m_shownCols = 0;
};

}  // namespace ui
