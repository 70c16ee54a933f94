/*
 * Holds a grid of cells with texts, colours and alignments, and offers it to Qt views as a table
 * model. The setters of sizes, texts and looks check their arguments, throw GridError for values
 * out of range, change the storage and send signals only while Announcing() holds. Two sizes are
 * therefore kept: that of the storage, and m_shownRows by m_shownCols, which the views are told.
 * They may drift apart while changes go unannounced, and SetRedraw(true) levels them with one
 * reset. Spans works out the merged areas from the texts and merge flags on each call.
 */
#include "ui/flex_grid.h"

#include "ui/ole_color.h"

#include <QFont>

#include <algorithm>
#include <string>

namespace ui {
namespace {

// AlignGeneral has no case of its own and falls to the default, left and vertically centred.
Qt::Alignment QtAlignment(int alignment) {
    switch (alignment) {
    case FlexGrid::AlignLeftTop: return Qt::AlignLeft | Qt::AlignTop;
    case FlexGrid::AlignLeftCenter: return Qt::AlignLeft | Qt::AlignVCenter;
    case FlexGrid::AlignLeftBottom: return Qt::AlignLeft | Qt::AlignBottom;
    case FlexGrid::AlignCenterTop: return Qt::AlignHCenter | Qt::AlignTop;
    case FlexGrid::AlignCenterCenter: return Qt::AlignCenter;
    case FlexGrid::AlignCenterBottom: return Qt::AlignHCenter | Qt::AlignBottom;
    case FlexGrid::AlignRightTop: return Qt::AlignRight | Qt::AlignTop;
    case FlexGrid::AlignRightCenter: return Qt::AlignRight | Qt::AlignVCenter;
    case FlexGrid::AlignRightBottom: return Qt::AlignRight | Qt::AlignBottom;
    default: return Qt::AlignLeft | Qt::AlignVCenter;
    }
}

// The value is added to the message, as in "Invalid row value (7)".
[[noreturn]] void Fail(const char* what, int value) {
    throw GridError(std::string(what) + " (" + std::to_string(value) + ")");
}

}  // namespace

FlexGrid::FlexGrid(QObject* parent) : QAbstractTableModel(parent) {
    // A new grid as the toolkit's: two rows, two columns, one of each fixed.
    m_cells.assign(2, std::vector<Cell>(2));
    // The containers must keep matching sizes: one RowInfo per row of m_cells, one ColumnInfo per
    // column, and m_cols cells in every row. Whatever adds or removes rows or columns has to
    // change them together.
    m_rowInfo.assign(2, RowInfo{});
    m_colInfo.assign(2, ColumnInfo{});
    m_cols = 2;
    m_fixedRows = 1;
    m_fixedCols = 1;
    m_shownRows = 2;
    m_shownCols = 2;
}

// The checks come before the casts, since a negative int would turn into a huge index.
const FlexGrid::Cell& FlexGrid::CellAt(int row, int col) const {
    CheckRow(row);
    CheckCol(col);
    return m_cells[static_cast<std::size_t>(row)][static_cast<std::size_t>(col)];
}

// In a grid without rows or columns the current position is still 0, so the checks throw here and
// the cell setters fail instead of writing outside the storage.
FlexGrid::Cell& FlexGrid::CurrentCell() {
    CheckRow(m_row);
    CheckCol(m_col);
    return m_cells[static_cast<std::size_t>(m_row)][static_cast<std::size_t>(m_col)];
}

void FlexGrid::CheckRow(int row) const {
    if (row < 0 || row >= Rows()) Fail("Invalid row value", row);
}

void FlexGrid::CheckCol(int col) const {
    if (col < 0 || col >= m_cols) Fail("Invalid column value", col);
}

void FlexGrid::CellChanged(int row, int col) {
    if (!Announcing()) return;
    const QModelIndex at = index(row, col);
    emit dataChanged(at, at);
    // A header text can make or break a merged area.
    if (m_mergeCells != 0 && row < m_fixedRows &&
        (m_rowInfo[static_cast<std::size_t>(row)].merge || m_colInfo[static_cast<std::size_t>(col)].merge))
        emit LayoutChanged();
}

void FlexGrid::LayoutTouched() {
    if (Announcing()) emit LayoutChanged();
}

// Qt wants the begin call before the change and the end call after it, with rowCount() giving the
// new count by then; hence m_shownRows is set between the two. Growing from 2 to 5 rows announces
// rows 2 to 4 as inserted, shrinking from 5 to 2 announces the same rows as removed.
void FlexGrid::SetRows(int rows) {
    if (rows < 0) Fail("Invalid row count", rows);
    const int old = Rows();
    if (rows == old) return;
    if (Announcing()) {
        if (rows > old)
            beginInsertRows({}, old, rows - 1);
        else
            beginRemoveRows({}, rows, old - 1);
    }
    m_cells.resize(static_cast<std::size_t>(rows), std::vector<Cell>(static_cast<std::size_t>(m_cols)));
    m_rowInfo.resize(static_cast<std::size_t>(rows));
    if (Announcing()) {
        m_shownRows = rows;
        if (rows > old)
            endInsertRows();
        else
            endRemoveRows();
    }
    m_fixedRows = std::min(m_fixedRows, rows);
    // The inner max keeps the upper bound at 0 for an empty grid, as std::clamp must not get a
    // bound below its lower one.
    m_row = std::clamp(m_row, 0, std::max(rows - 1, 0));
    LayoutTouched();
}

void FlexGrid::SetCols(int cols) {
    if (cols < 0) Fail("Invalid column count", cols);
    const int old = m_cols;
    if (cols == old) return;
    if (Announcing()) {
        if (cols > old)
            beginInsertColumns({}, old, cols - 1);
        else
            beginRemoveColumns({}, cols, old - 1);
    }
    // Cells are stored by row, so a new column count touches every row; cells in the columns that
    // remain keep their content.
    for (auto& row : m_cells) row.resize(static_cast<std::size_t>(cols));
    m_colInfo.resize(static_cast<std::size_t>(cols));
    m_cols = cols;
    if (Announcing()) {
        m_shownCols = cols;
        if (cols > old)
            endInsertColumns();
        else
            endRemoveColumns();
    }
    m_fixedCols = std::min(m_fixedCols, cols);
    m_col = std::clamp(m_col, 0, std::max(cols - 1, 0));
    LayoutTouched();
}

void FlexGrid::SetFixedRows(int rows) {
    if (rows < 0 || rows > Rows()) Fail("Invalid FixedRows value", rows);
    m_fixedRows = rows;
    LayoutTouched();
}

void FlexGrid::SetFixedCols(int cols) {
    if (cols < 0 || cols > m_cols) Fail("Invalid FixedCols value", cols);
    m_fixedCols = cols;
    LayoutTouched();
}

void FlexGrid::SetRow(int row) {
    CheckRow(row);
    if (row == m_row) return;
    m_row = row;
    if (Announcing()) emit CurrentCellMoved();
}

void FlexGrid::SetCol(int col) {
    CheckCol(col);
    if (col == m_col) return;
    m_col = col;
    if (Announcing()) emit CurrentCellMoved();
}

// For choices made in the view. CurrentCellMoved is left out because the view answers it by
// setting its selection again; SelChange is sent instead, even if the cell is the same as before.
void FlexGrid::SetCurrentCellFromUser(int row, int col) {
    CheckRow(row);
    CheckCol(col);
    m_row = row;
    m_col = col;
    emit SelChange();
}

void FlexGrid::SetTextMatrix(int row, int col, const QString& text) {
    CheckRow(row);
    CheckCol(col);
    QString& cell = m_cells[static_cast<std::size_t>(row)][static_cast<std::size_t>(col)].text;
    // Writing the same text again costs no signal, so views are not asked to repaint or measure
    // for it.
    if (cell == text) return;
    cell = text;
    CellChanged(row, col);
}

// A row equal to Rows() appends. The text goes to the first column and the other cells start
// empty, which is why at least one column is needed.
void FlexGrid::AddItem(const QString& text, int row) {
    if (row < 0 || row > Rows()) Fail("Invalid row value", row);
    if (m_cols < 1) Fail("Invalid column value", 0);
    if (Announcing()) beginInsertRows({}, row, row);
    std::vector<Cell> cells(static_cast<std::size_t>(m_cols));
    cells[0].text = text;
    m_cells.insert(m_cells.begin() + row, std::move(cells));
    m_rowInfo.insert(m_rowInfo.begin() + row, RowInfo{});
    if (Announcing()) {
        m_shownRows = Rows();
        endInsertRows();
    }
    // m_fixedRows stays as it is, so a row inserted at 0 under one fixed row becomes the header
    // and pushes the old one into the body; the layout has to follow.
    if (row < m_fixedRows) LayoutTouched();
}

// At least one row below the fixed ones must remain. With 3 rows, 1 of them fixed, the first
// removal passes (3 - 1 = 2) and the second throws (2 - 1 = 1).
void FlexGrid::RemoveItem(int row) {
    CheckRow(row);
    if (row < m_fixedRows) Fail("Cannot remove a fixed row", row);
    if (Rows() - m_fixedRows <= 1) Fail("Cannot remove the last non-fixed row", row);
    if (Announcing()) beginRemoveRows({}, row, row);
    m_cells.erase(m_cells.begin() + row);
    m_rowInfo.erase(m_rowInfo.begin() + row);
    if (Announcing()) {
        m_shownRows = Rows();
        endRemoveRows();
    }
    // No lower bound is needed, since the checks above leave at least one row.
    m_row = std::min(m_row, Rows() - 1);
}

// Resets texts and the cells' own looks; the grid's size, widths, heights, merge flags and current
// cell stay.
void FlexGrid::Clear() {
    for (auto& row : m_cells)
        for (Cell& cell : row) cell = Cell{};
    if (Announcing() && Rows() > 0 && m_cols > 0) {
        emit dataChanged(index(0, 0), index(Rows() - 1, m_cols - 1));
        emit LayoutChanged();
    }
}

void FlexGrid::SetRedraw(bool on) {
    if (on == m_redraw) return;
    m_redraw = on;
    if (on) {
        // One reset tells the views everything that changed while they were not told.
        beginResetModel();
        // The shown sizes must be level with the storage before endResetModel(), when views read
        // the counts again.
        m_shownRows = Rows();
        m_shownCols = m_cols;
        endResetModel();
        emit RedrawChanged(true);
        emit LayoutChanged();
        // Comes last because a reset drops the views' selection: the current cell has to be marked
        // again once the new layout stands.
        emit CurrentCellMoved();
    } else {
        emit RedrawChanged(false);
    }
}

// A negative stored width means "not set" and gives the default; 0 is a real width and is returned
// as it is.
int FlexGrid::ColWidth(int col) const {
    CheckCol(col);
    const int w = m_colInfo[static_cast<std::size_t>(col)].width;
    return w < 0 ? kDefaultColWidth : w;
}

void FlexGrid::SetColWidth(int col, int twips) {
    CheckCol(col);
    m_colInfo[static_cast<std::size_t>(col)].width = twips < 0 ? -1 : twips;
    LayoutTouched();
}

int FlexGrid::RowHeight(int row) const {
    CheckRow(row);
    const int h = m_rowInfo[static_cast<std::size_t>(row)].height;
    return h < 0 ? m_defaultRowHeight : h;
}

void FlexGrid::SetRowHeight(int row, int twips) {
    CheckRow(row);
    // Any negative height is stored as -1, which returns the row to the default height and keeps
    // it out of OwnRowHeights().
    m_rowInfo[static_cast<std::size_t>(row)].height = twips < 0 ? -1 : twips;
    LayoutTouched();
}

// Rows without a height of their own look this value up in RowHeight(), so they follow a change at
// once. Unlike for a single row, 0 is refused.
void FlexGrid::SetDefaultRowHeight(int twips) {
    if (twips <= 0) Fail("Invalid row height", twips);
    m_defaultRowHeight = twips;
    LayoutTouched();
}

int FlexGrid::ColAlignment(int col) const {
    CheckCol(col);
    return m_colInfo[static_cast<std::size_t>(col)].alignment;
}

void FlexGrid::SetColAlignment(int col, int alignment) {
    CheckCol(col);
    if (alignment < AlignLeftTop || alignment > AlignGeneral) Fail("Invalid alignment", alignment);
    m_colInfo[static_cast<std::size_t>(col)].alignment = alignment;
    // Alignment affects neither sizes nor merged areas, so a repaint of the column is enough and
    // no layout is asked for.
    if (Announcing() && Rows() > 0) emit dataChanged(index(0, col), index(Rows() - 1, col));
}

// A negative alignment in the cell means it has none of its own, and the column's applies; data()
// decides in the same way.
int FlexGrid::CellAlignment() const {
    const Cell& cell = CellAt(m_row, m_col);
    return cell.alignment >= 0 ? cell.alignment : m_colInfo[static_cast<std::size_t>(m_col)].alignment;
}

void FlexGrid::SetCellAlignment(int alignment) {
    if (alignment < AlignLeftTop || alignment > AlignGeneral) Fail("Invalid alignment", alignment);
    CurrentCell().alignment = static_cast<signed char>(alignment);
    CellChanged(m_row, m_col);
}

// 0 stands for "no colour of its own": data() then falls back to the fixed cells' colour or to the
// view's.
void FlexGrid::SetCellBackColor(std::uint32_t color) {
    CurrentCell().back = color;
    CellChanged(m_row, m_col);
}

void FlexGrid::SetCellForeColor(std::uint32_t color) {
    CurrentCell().fore = color;
    CellChanged(m_row, m_col);
}

void FlexGrid::SetCellFontBold(bool bold) {
    CurrentCell().bold = bold;
    CellChanged(m_row, m_col);
}

// Mode 0 merges nothing and 1 merges freely; 2 restricts the runs along rows, 3 those down
// columns, and 4 both. Rows and columns still need their own merge flags.
void FlexGrid::SetMergeCells(int mode) {
    if (mode < 0 || mode > 4) Fail("Invalid MergeCells value", mode);
    m_mergeCells = mode;
    LayoutTouched();
}

bool FlexGrid::MergeRow(int row) const {
    CheckRow(row);
    return m_rowInfo[static_cast<std::size_t>(row)].merge;
}

void FlexGrid::SetMergeRow(int row, bool merge) {
    CheckRow(row);
    m_rowInfo[static_cast<std::size_t>(row)].merge = merge;
    LayoutTouched();
}

bool FlexGrid::MergeCol(int col) const {
    CheckCol(col);
    return m_colInfo[static_cast<std::size_t>(col)].merge;
}

void FlexGrid::SetMergeCol(int col, bool merge) {
    CheckCol(col);
    m_colInfo[static_cast<std::size_t>(col)].merge = merge;
    LayoutTouched();
}

std::vector<std::pair<int, int>> FlexGrid::OwnRowHeights() const {
    std::vector<std::pair<int, int>> heights;
    for (std::size_t r = 0; r < m_rowInfo.size(); ++r)
        if (m_rowInfo[r].height >= 0) heights.emplace_back(static_cast<int>(r), m_rowInfo[r].height);
    return heights;
}

// Finds neighbouring cells with equal, non-empty texts in two passes: first runs along each row
// that merges, then runs down the fixed rows in columns that merge. Each cell notes where its run
// starts, so a run is a stretch of equal start values. In a restricted mode, with row 0 as "A A B"
// and row 1 as "x x x", the starts of row 0 are 0 0 2; row 1 then joins columns 0 and 1 only,
// because row 0 separates columns 1 and 2.
std::vector<FlexGrid::Span> FlexGrid::Spans() const {
    std::vector<Span> spans;
    if (m_mergeCells == 0 || Rows() == 0 || m_cols == 0) return spans;
    const bool restrictRows = m_mergeCells == 2 || m_mergeCells == 4;
    const bool restrictCols = m_mergeCells == 3 || m_mergeCells == 4;
    auto text = [&](int r, int c) -> const QString& {
        return m_cells[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)].text;
    };
    // The horizontal run each cell belongs to: its first column (cells of no run point at
    // themselves). Rows are taken top down so a restricted row can look at the one above.
    // Rows without their merge flag have no runs: only the rows that merge (and the fixed rows,
    // which vertical runs look at) get their tables.
    std::vector<std::vector<int>> runStart(static_cast<std::size_t>(Rows()));
    std::vector<std::vector<bool>> inHorizontal(static_cast<std::size_t>(Rows()));
    auto sameRun = [&](int r, int c1, int c2) {
        const auto& starts = runStart[static_cast<std::size_t>(r)];
        // A body row without the merge flag has an empty table, so a restricted row right below it
        // gets no runs.
        return !starts.empty() && starts[static_cast<std::size_t>(c1)] == starts[static_cast<std::size_t>(c2)];
    };
    for (int r = 0; r < Rows(); ++r) {
        const bool merges = m_rowInfo[static_cast<std::size_t>(r)].merge;
        if (!merges && r >= m_fixedRows) continue;
        auto& starts = runStart[static_cast<std::size_t>(r)];
        starts.resize(static_cast<std::size_t>(m_cols));
        inHorizontal[static_cast<std::size_t>(r)].assign(static_cast<std::size_t>(m_cols), false);
        for (int c = 0; c < m_cols; ++c) starts[static_cast<std::size_t>(c)] = c;
        if (!merges) continue;
        for (int c = 1; c < m_cols; ++c) {
            // A run must not cross the border between fixed and scrolling columns: with one fixed
            // column, column 1 does not join column 0 even if the texts are equal.
            const bool sameSide = (c < m_fixedCols) == (c - 1 < m_fixedCols);
            const bool equal = !text(r, c).isEmpty() && text(r, c) == text(r, c - 1);
            const bool allowed = !restrictRows || r == 0 || sameRun(r - 1, c - 1, c);
            // Copying the neighbour's start, not its index, gives the whole run one value: three
            // equal cells from column 2 get 2 2 2.
            if (sameSide && equal && allowed) starts[static_cast<std::size_t>(c)] = starts[static_cast<std::size_t>(c - 1)];
        }
        for (int c = 0; c < m_cols;) {
            int end = c + 1;
            while (end < m_cols && starts[static_cast<std::size_t>(end)] == c) ++end;
            if (end - c > 1) {
                spans.push_back({r, c, 1, end - c});
                for (int k = c; k < end; ++k) inHorizontal[static_cast<std::size_t>(r)][static_cast<std::size_t>(k)] = true;
            }
            c = end;
        }
    }
    // Vertical runs, inside the fixed rows only, of cells that are in no horizontal run.
    std::vector<std::vector<int>> colStart(static_cast<std::size_t>(m_fixedRows),
                                           std::vector<int>(static_cast<std::size_t>(m_cols)));
    for (int c = 0; c < m_cols; ++c) {
        for (int r = 0; r < m_fixedRows; ++r) colStart[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)] = r;
        if (!m_colInfo[static_cast<std::size_t>(c)].merge) continue;
        for (int r = 1; r < m_fixedRows; ++r) {
            // Both cells must be outside horizontal runs, so that no cell ends up in two spans.
            const bool free = !inHorizontal[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)] &&
                              !inHorizontal[static_cast<std::size_t>(r - 1)][static_cast<std::size_t>(c)];
            const bool equal = !text(r, c).isEmpty() && text(r, c) == text(r - 1, c);
            // Columns are taken left to right, so the left neighbour's starts are final here. It
            // must join the same two rows; one without the merge flag keeps its rows apart and
            // blocks the join. Column 0 has no neighbour and is free.
            const bool allowed = !restrictCols || c == 0 ||
                                 colStart[static_cast<std::size_t>(r)][static_cast<std::size_t>(c - 1)] ==
                                     colStart[static_cast<std::size_t>(r - 1)][static_cast<std::size_t>(c - 1)];
            if (free && equal && allowed)
                colStart[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)] =
                    colStart[static_cast<std::size_t>(r - 1)][static_cast<std::size_t>(c)];
        }
        for (int r = 0; r < m_fixedRows;) {
            int end = r + 1;
            while (end < m_fixedRows && colStart[static_cast<std::size_t>(end)][static_cast<std::size_t>(c)] == r) ++end;
            if (end - r > 1) spans.push_back({r, c, end - r, 1});
            r = end;
        }
    }
    // Horizontal spans were collected row by row and vertical ones column by column; callers get
    // one order, by row and then column.
    std::sort(spans.begin(), spans.end(),
              [](const Span& a, const Span& b) { return a.row != b.row ? a.row < b.row : a.col < b.col; });
    return spans;
}

// Reports the announced count, not the stored one, so views do not see a size they were not told
// of. Cells have no children, hence 0 for a valid parent.
int FlexGrid::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : m_shownRows;
}

int FlexGrid::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : m_shownCols;
}

QVariant FlexGrid::data(const QModelIndex& index, int role) const {
    const int r = index.row();
    const int c = index.column();
    // An index inside the shown size can lie outside the storage if rows or columns were removed
    // unannounced; it yields no data.
    if (!index.isValid() || r >= Rows() || c >= m_cols) return {};
    const Cell& cell = m_cells[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)];
    const bool fixed = r < m_fixedRows || c < m_fixedCols;
    switch (role) {
    case Qt::DisplayRole:
        // Texts made with "%nl%" break their lines with CR LF; a cell breaks on LF alone.
        if (cell.text.contains(QLatin1Char('\r'))) return QString(cell.text).replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        return cell.text;
    case Qt::TextAlignmentRole: {
        const int alignment = cell.alignment >= 0 ? cell.alignment : m_colInfo[static_cast<std::size_t>(c)].alignment;
        return QVariant::fromValue(QtAlignment(alignment));
    }
    case Qt::BackgroundRole:
        // The cell's own colour comes before the shade of fixed cells; body cells without one
        // leave the background to the view.
        if (cell.back != 0) return ToQColor(cell.back);
        if (fixed) return ToQColor(0x8000000Fu);
        return {};
    case Qt::ForegroundRole:
        if (cell.fore != 0) return ToQColor(cell.fore);
        return {};
    case Qt::FontRole:
        // Cells that are not bold return nothing, which leaves the view's own font in force.
        if (cell.bold) {
            QFont font;
            font.setBold(true);
            return font;
        }
        return {};
    default:
        return {};
    }
}

// Fixed cells get the same flags as others; it is FlexGridView that turns down a header row as the
// current choice.
Qt::ItemFlags FlexGrid::flags(const QModelIndex& index) const {
    if (!index.isValid()) return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
}

}  // namespace ui
