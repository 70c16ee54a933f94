#include "ui/flex_grid_view.h"

#include <QFontMetrics>
#include <QHeaderView>
#include <QScrollBar>

#include <algorithm>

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
}

}  // namespace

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
    connect(grid, &QAbstractItemModel::modelReset, this, &FlexGridView::ApplyLayout);
    connect(grid, &QAbstractItemModel::rowsInserted, this, &FlexGridView::PlaceOverlays);
    connect(grid, &QAbstractItemModel::rowsRemoved, this, &FlexGridView::PlaceOverlays);
    ApplyLayout();
}

void FlexGridView::RedrawChanged(bool on) {
    // While the grid is being filled nothing is painted.
    setUpdatesEnabled(on);
}

void FlexGridView::ApplyLayout() {
    if (!m_grid || !m_grid->Redraw()) return;
    const int cols = m_grid->columnCount();
    const int defaultHeight = Pixels(m_grid->DefaultRowHeight());
    // Every row has the plain height but those with their own (the views make new rows plain).
    const auto ownHeights = m_grid->OwnRowHeights();
    const auto spans = m_grid->Spans();
    for (QTableView* view : {static_cast<QTableView*>(this), m_top, m_left, m_corner}) {
        view->verticalHeader()->setMinimumSectionSize(1);
        view->horizontalHeader()->setMinimumSectionSize(1);
        view->verticalHeader()->setDefaultSectionSize(defaultHeight);
        for (int c = 0; c < cols; ++c) view->setColumnWidth(c, Pixels(m_grid->ColWidth(c)));
        for (const auto& [row, height] : ownHeights)
            if (row < m_grid->rowCount()) view->setRowHeight(row, Pixels(height));
        view->clearSpans();
        for (const FlexGrid::Span& s : spans) view->setSpan(s.row, s.col, s.rows, s.cols);
    }
    PlaceOverlays();
    ShowGridCurrentCell();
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
