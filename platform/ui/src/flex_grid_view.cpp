#include "ui/flex_grid_view.h"

#include <QEvent>
#include <QFontMetrics>
#include <QFontMetricsF>
#include <QHash>
#include <QHeaderView>
#include <QScrollBar>
#include <QStyle>

#include <algorithm>
#include <array>
#include <cmath>

#include "ui/flex_grid.h"
#include "ui/ole_color.h"

namespace ui {
namespace {

int Pixels(int twips) {
    return TwipsToPixels(twips);
}

void PrepareTable(QTableView* view) {
    view->horizontalHeader()->hide();
    view->verticalHeader()->hide();
    view->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    view->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    view->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    view->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->setSelectionMode(QAbstractItemView::SingleSelection);
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view->setWordWrap(true);
    view->setCornerButtonEnabled(false);
    // As the grid control it stands for: Tab and Shift+Tab move the focus to the next and the
    // previous control; the arrow keys move inside the grid.
    view->setTabKeyNavigation(false);
}

}  // namespace

// Widths of one-line texts in one font, as the view lays them out. A text of printable ASCII
// (the numbers, units and most identifiers of a grid) is measured as the sum of its characters'
// advances plus, for each neighbouring pair, what the font's kerning adds between the two: each
// advance and each pair is measured once, so the widths of a grid of thousands of rows cost a
// few look-ups per character. Kerning that draws a pair closer is left out, so the sum is never
// below the width the text is laid out at. Other texts are measured whole, and remembered.
class FlexGridView::TextWidths {
public:
    explicit TextWidths(const QFont& font) : m_metrics(font), m_pairs(kAscii * kAscii, kUnknown) {
        m_advances.fill(kUnknown);
        // Row 0 stands for "no character before": nothing to add.
        std::fill(m_pairs.begin(), m_pairs.begin() + kAscii, 0.0f);
    }

    // The width of a line of printable ASCII; -1 for a line with any other character.
    qreal AsciiWidth(QStringView line) {
        qreal width = 0;
        unsigned previous = 0;
        for (const QChar ch : line) {
            const unsigned c = ch.unicode();
            if (c - kFirst >= kAscii - kFirst) [[unlikely]]
                return -1;
            float advance = m_advances[c];
            if (advance < 0) [[unlikely]]
                advance = MeasureAdvance(c);
            float widening = m_pairs[previous * kAscii + c];
            if (widening < 0) [[unlikely]]
                widening = MeasurePair(previous, c);
            width += advance;
            width += widening;
            previous = c;
        }
        return width;
    }

    qreal Width(QStringView line) {
        const qreal width = AsciiWidth(line);
        return width >= 0 ? width : Whole(line);
    }

private:
    static constexpr unsigned kFirst = 0x20;   // the blank, the first printable character
    static constexpr unsigned kAscii = 128;
    static constexpr float kUnknown = -1.0f;
    static constexpr qsizetype kWholeKept = 4096;

    Q_DECL_COLD_FUNCTION float MeasureAdvance(unsigned c) {
        return m_advances[c] = static_cast<float>(m_metrics.horizontalAdvance(QChar(static_cast<char16_t>(c))));
    }

    Q_DECL_COLD_FUNCTION float MeasurePair(unsigned first, unsigned second) {
        const QChar pair[] = {QChar(static_cast<char16_t>(first)), QChar(static_cast<char16_t>(second))};
        const qreal together = m_metrics.horizontalAdvance(QString(pair, 2));
        const float apart = (m_advances[first] < 0 ? MeasureAdvance(first) : m_advances[first]) +
                            (m_advances[second] < 0 ? MeasureAdvance(second) : m_advances[second]);
        return m_pairs[first * kAscii + second] = std::max(0.0f, static_cast<float>(together) - apart);
    }

    qreal Whole(QStringView line) {
        const QString text = line.toString();
        const auto known = m_whole.constFind(text);
        if (known != m_whole.constEnd()) return *known;
        if (m_whole.size() >= kWholeKept) m_whole.clear();
        const qreal width = m_metrics.horizontalAdvance(text);
        m_whole.insert(text, width);
        return width;
    }

    QFontMetricsF m_metrics;
    std::array<float, kAscii> m_advances{};
    std::vector<float> m_pairs;   // [first * kAscii + second]
    QHash<QString, qreal> m_whole;
};

FlexGridView::FlexGridView(QWidget* parent) : QTableView(parent) {
    PrepareTable(this);
    m_top = MakeOverlay();
    m_left = MakeOverlay();
    m_corner = MakeOverlay();
    // The top rows scroll sideways with the body, the left columns up and down.
    connect(horizontalScrollBar(), &QScrollBar::valueChanged, m_top->horizontalScrollBar(), &QScrollBar::setValue);
    connect(verticalScrollBar(), &QScrollBar::valueChanged, m_left->verticalScrollBar(), &QScrollBar::setValue);
}

FlexGridView::~FlexGridView() = default;

QTableView* FlexGridView::MakeOverlay() {
    auto* overlay = new QTableView(this);
    PrepareTable(overlay);
    overlay->setFocusPolicy(Qt::NoFocus);
    overlay->setFrameShape(QFrame::NoFrame);
    overlay->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    overlay->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The overlays scroll only with the body, never to a current cell of their own.
    overlay->setAutoScroll(false);
    overlay->hide();
    return overlay;
}

void FlexGridView::SetGrid(FlexGrid* grid) {
    if (m_grid) disconnect(m_grid, nullptr, this, nullptr);
    m_grid = grid;
    setModel(grid);
    for (QTableView* overlay : {m_top, m_left, m_corner}) {
        overlay->setModel(grid);
        overlay->setSelectionModel(selectionModel());
        overlay->setVisible(grid != nullptr);
    }
    if (!grid) return;
    const QFontMetrics metrics(font());
    grid->SetDefaultRowHeight((metrics.height() + 6) * kTwipsPerPixel);
    connect(grid, &FlexGrid::LayoutChanged, this, &FlexGridView::ApplyLayout);
    connect(grid, &FlexGrid::CurrentCellMoved, this, &FlexGridView::ShowGridCurrentCell);
    connect(grid, &FlexGrid::RedrawChanged, this, &FlexGridView::RedrawChanged);
    // A reset (drawing switched on again) or new columns: the texts are measured anew.
    auto measureAnew = [this] { m_dataNeedsFixedRows = -1; };
    connect(grid, &QAbstractItemModel::modelReset, this, measureAnew);
    connect(grid, &QAbstractItemModel::columnsInserted, this, measureAnew);
    connect(grid, &QAbstractItemModel::columnsRemoved, this, measureAnew);
    connect(grid, &QAbstractItemModel::modelReset, this, &FlexGridView::ApplyLayout);
    connect(grid, &QAbstractItemModel::rowsInserted, this, &FlexGridView::PlaceOverlays);
    connect(grid, &QAbstractItemModel::rowsInserted, this,
            [this](const QModelIndex&, int first, int last) { GrowToCells(first, last, 0, m_grid->columnCount() - 1); });
    connect(grid, &QAbstractItemModel::dataChanged, this, [this](const QModelIndex& from, const QModelIndex& to) {
        GrowToCells(from.row(), to.row(), from.column(), to.column());
    });
    connect(grid, &QAbstractItemModel::rowsRemoved, this, &FlexGridView::PlaceOverlays);
    m_dataNeedsFixedRows = -1;
    ApplyLayout();
}

void FlexGridView::RedrawChanged(bool on) {
    // While the grid is being filled nothing is painted.
    setUpdatesEnabled(on);
}

void FlexGridView::ApplyLayout() {
    if (!m_grid || !m_grid->Redraw()) return;
    const int defaultHeight = Pixels(m_grid->DefaultRowHeight());
    // Every row has the plain height but those with their own (the views make new rows plain).
    const auto ownHeights = m_grid->OwnRowHeights();
    const auto spans = m_grid->Spans();
    const std::vector<int> widths = FittedWidths();
    for (QTableView* view : {static_cast<QTableView*>(this), m_top, m_left, m_corner}) {
        view->verticalHeader()->setMinimumSectionSize(1);
        view->horizontalHeader()->setMinimumSectionSize(1);
        view->verticalHeader()->setDefaultSectionSize(defaultHeight);
        for (std::size_t c = 0; c < widths.size(); ++c) view->setColumnWidth(static_cast<int>(c), widths[c]);
        for (const auto& [row, height] : ownHeights)
            if (row < m_grid->rowCount()) view->setRowHeight(row, Pixels(height));
        view->clearSpans();
        for (const FlexGrid::Span& s : spans) view->setSpan(s.row, s.col, s.rows, s.cols);
    }
    PlaceOverlays();
    ShowGridCurrentCell();
}

int FlexGridView::TextPadding() const {
    // The style keeps its focus frame's margin and one pixel clear on each side of a cell's
    // text; the grid line takes the cell's last pixel.
    const int margin = style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, this) + 1;
    return 2 * margin + (showGrid() ? 1 : 0);
}

int FlexGridView::TextNeed(const QString& text, bool bold) {
    if (text.isEmpty()) return 0;
    std::unique_ptr<TextWidths>& widths = bold ? m_boldWidths : m_plainWidths;
    if (!widths) {
        QFont shown = font();
        shown.setBold(bold);
        widths = std::make_unique<TextWidths>(shown);
    }
    qreal widest = widths->AsciiWidth(text);
    if (widest >= 0) return static_cast<int>(std::ceil(widest));
    // Texts made with "%nl%" break their lines with CR LF: each line is shown on its own.
    widest = 0;
    for (QStringView line : QStringView(text).tokenize(u'\n')) {
        if (line.endsWith(u'\r')) line.chop(1);
        widest = std::max(widest, widths->Width(line));
    }
    return static_cast<int>(std::ceil(widest));
}

bool FlexGridView::DataRowsMeasured() const {
    return m_dataNeedsFixedRows == m_grid->FixedRows() &&
           m_dataNeeds.size() == static_cast<std::size_t>(std::min(m_grid->Cols(), m_grid->columnCount()));
}

void FlexGridView::MeasureDataRows() {
    const int rows = std::min(m_grid->Rows(), m_grid->rowCount());
    const int cols = std::min(m_grid->Cols(), m_grid->columnCount());
    m_dataNeeds.assign(static_cast<std::size_t>(std::max(cols, 0)), 0);
    // Each data cell on its own: a data row that merges (no filler's does) is at worst wider.
    m_grid->ForEachText(m_grid->FixedRows(), rows - 1, 0, cols - 1, [this](int, int c, const QString& text, bool bold) {
        int& need = m_dataNeeds[static_cast<std::size_t>(c)];
        need = std::max(need, TextNeed(text, bold));
    });
    m_dataNeedsFixedRows = m_grid->FixedRows();
}

std::vector<int> FlexGridView::FittedWidths() {
    const int cols = std::min(m_grid->Cols(), m_grid->columnCount());
    const int headerRows = std::min(m_grid->FixedRows(), m_grid->rowCount());
    if (!DataRowsMeasured()) MeasureDataRows();
    const int padding = TextPadding();
    std::vector<int> widths(static_cast<std::size_t>(std::max(cols, 0)));
    for (int c = 0; c < cols; ++c) {
        const int need = m_dataNeeds[static_cast<std::size_t>(c)];
        widths[static_cast<std::size_t>(c)] = std::max(Pixels(m_grid->ColWidth(c)), need > 0 ? need + padding : 0);
    }
    // A merged area of several columns shows one text across them: it is measured against the
    // area, not against each column.
    std::vector<FlexGrid::Span> wide;
    for (const FlexGrid::Span& s : m_grid->Spans())
        if (s.cols > 1 && s.col < cols) wide.push_back(s);
    auto underWide = [&](int r, int c) {
        return std::any_of(wide.begin(), wide.end(), [&](const FlexGrid::Span& s) {
            return r >= s.row && r < s.row + s.rows && c >= s.col && c < s.col + s.cols;
        });
    };
    m_grid->ForEachText(0, headerRows - 1, 0, cols - 1, [&](int r, int c, const QString& text, bool bold) {
        if (underWide(r, c)) return;
        int& width = widths[static_cast<std::size_t>(c)];
        width = std::max(width, TextNeed(text, bold) + padding);
    });
    for (const FlexGrid::Span& s : wide) {
        const int need = TextNeed(m_grid->TextMatrix(s.row, s.col), m_grid->BoldAt(s.row, s.col));
        if (need == 0) continue;
        const int last = std::min(s.col + s.cols, cols) - 1;
        int shown = 0;
        for (int c = s.col; c <= last; ++c) shown += widths[static_cast<std::size_t>(c)];
        if (need + padding > shown) widths[static_cast<std::size_t>(last)] += need + padding - shown;
    }
    return widths;
}

void FlexGridView::SetShownWidth(int col, int width) {
    for (QTableView* view : {static_cast<QTableView*>(this), m_top, m_left, m_corner}) view->setColumnWidth(col, width);
}

void FlexGridView::GrowToCells(int firstRow, int lastRow, int firstCol, int lastCol) {
    if (!m_grid || !m_grid->Redraw()) return;
    // A header cell may lie under a merged area; and texts not measured yet are measured whole:
    // both with a layout.
    if (firstRow < m_grid->FixedRows() || !DataRowsMeasured()) {
        ApplyLayout();
        return;
    }
    const int padding = TextPadding();
    bool grown = false;
    m_grid->ForEachText(firstRow, lastRow, firstCol, std::min(lastCol, m_grid->columnCount() - 1),
                        [&](int, int c, const QString& text, bool bold) {
                            int& need = m_dataNeeds[static_cast<std::size_t>(c)];
                            need = std::max(need, TextNeed(text, bold));
                            if (need + padding > columnWidth(c)) {
                                SetShownWidth(c, need + padding);
                                grown = true;
                            }
                        });
    if (grown) PlaceOverlays();
}

void FlexGridView::changeEvent(QEvent* event) {
    QTableView::changeEvent(event);
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) {
        // Texts are measured again in the new font or with the new style's margins.
        m_plainWidths.reset();
        m_boldWidths.reset();
        m_dataNeedsFixedRows = -1;
        ApplyLayout();
    }
}

int FlexGridView::FixedHeight() const {
    if (!m_grid) return 0;
    int height = 0;
    for (int r = 0; r < std::min(m_grid->FixedRows(), m_grid->rowCount()); ++r) height += rowHeight(r);
    return height;
}

int FlexGridView::FixedWidth() const {
    if (!m_grid) return 0;
    int width = 0;
    for (int c = 0; c < std::min(m_grid->FixedCols(), m_grid->columnCount()); ++c) width += columnWidth(c);
    return width;
}

void FlexGridView::PlaceOverlays() {
    if (!m_grid) return;
    const QRect area = viewport()->geometry();
    const int fixedHeight = std::min(FixedHeight(), area.height());
    const int fixedWidth = std::min(FixedWidth(), area.width());
    m_top->setGeometry(area.x(), area.y(), area.width(), fixedHeight);
    m_left->setGeometry(area.x(), area.y(), fixedWidth, area.height());
    m_corner->setGeometry(area.x(), area.y(), fixedWidth, fixedHeight);
    m_top->setVisible(fixedHeight > 0);
    m_left->setVisible(fixedWidth > 0);
    m_corner->setVisible(fixedHeight > 0 && fixedWidth > 0);
    m_left->raise();
    m_top->raise();
    m_corner->raise();
    m_top->horizontalScrollBar()->setValue(horizontalScrollBar()->value());
    m_top->verticalScrollBar()->setValue(0);
    m_left->verticalScrollBar()->setValue(verticalScrollBar()->value());
    m_left->horizontalScrollBar()->setValue(0);
    m_corner->horizontalScrollBar()->setValue(0);
    m_corner->verticalScrollBar()->setValue(0);
}

void FlexGridView::resizeEvent(QResizeEvent* event) {
    QTableView::resizeEvent(event);
    PlaceOverlays();
}

void FlexGridView::updateGeometries() {
    QTableView::updateGeometries();
    PlaceOverlays();
}

void FlexGridView::ShowGridCurrentCell() {
    if (!m_grid || !m_grid->Redraw() || !selectionModel()) return;
    // A current cell moved in code is marked, not scrolled to (the user's stay where they were).
    m_syncing = true;
    const bool scrolls = hasAutoScroll();
    setAutoScroll(false);
    const int row = m_grid->Row();
    if (row >= m_grid->FixedRows() && row < m_grid->rowCount() && m_grid->Col() < m_grid->columnCount()) {
        selectionModel()->setCurrentIndex(m_grid->index(row, m_grid->Col()),
                                          QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    } else {
        selectionModel()->clear();
    }
    setAutoScroll(scrolls);
    m_syncing = false;
    PlaceOverlays();
}

void FlexGridView::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
    QTableView::currentChanged(current, previous);
    if (m_syncing || !m_grid || !current.isValid()) return;
    if (current.row() < m_grid->FixedRows() || current.row() >= m_grid->Rows() || current.column() >= m_grid->Cols()) {
        // A header row is not a choice: the grid's own current cell stays shown.
        ShowGridCurrentCell();
        return;
    }
    m_grid->SetCurrentCellFromUser(current.row(), current.column());
}

void FlexGridView::scrollTo(const QModelIndex& index, ScrollHint hint) {
    QTableView::scrollTo(index, hint);
    if (!m_grid || !index.isValid()) return;
    // Keep the chosen cell clear of the fixed rows and columns that lie over the body.
    const QRect cell = visualRect(index);
    if (index.row() >= m_grid->FixedRows() && cell.top() < FixedHeight())
        verticalScrollBar()->setValue(verticalScrollBar()->value() - (FixedHeight() - cell.top()));
    if (index.column() >= m_grid->FixedCols() && cell.left() < FixedWidth())
        horizontalScrollBar()->setValue(horizontalScrollBar()->value() - (FixedWidth() - cell.left()));
}

}  // namespace ui
