// The flex grid: its store, what its views are told and when, merged areas, the view's choice
// of a row, and columns wide enough for their texts.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include "ui/flex_grid.h"
#include "ui/flex_grid_view.h"
#include "ui/ole_color.h"
#include "uitest/grid_texts.h"

namespace {

using ui::FlexGrid;
using ui::GridError;

// A header of two fixed rows and one fixed column as the result grids draw it.
void DrawHeader(FlexGrid& grid, const QStringList& top, const QStringList& second, int dataRows) {
    grid.SetRows(2 + dataRows);
    grid.SetCols(static_cast<int>(top.size()));
    grid.SetFixedRows(2);
    grid.SetFixedCols(1);
    grid.SetMergeCells(4);
    grid.SetMergeRow(0, true);
    grid.SetMergeRow(1, true);
    grid.SetMergeCol(0, true);
    for (int c = 0; c < top.size(); ++c) {
        grid.SetTextMatrix(0, c, top[c]);
        grid.SetTextMatrix(1, c, second[c]);
    }
}

TEST(FlexGrid, CountsRowsAndCurrentCell) {
    FlexGrid grid;
    EXPECT_EQ(grid.Rows(), 2);
    EXPECT_EQ(grid.Cols(), 2);
    grid.SetRows(4);
    grid.SetCols(3);
    grid.SetRow(3);
    grid.SetCol(2);
    grid.SetText(QStringLiteral("x"));
    grid.SetCellBackColor(0xFF);
    grid.SetCellForeColor(0xFFFFFF);
    grid.SetCellFontBold(true);
    grid.SetCellAlignment(7);
    EXPECT_EQ(grid.TextMatrix(3, 2), QStringLiteral("x"));
    EXPECT_EQ(grid.BackColorAt(3, 2), 0xFFu);
    EXPECT_EQ(grid.ForeColorAt(3, 2), 0xFFFFFFu);
    EXPECT_TRUE(grid.BoldAt(3, 2));
    EXPECT_EQ(grid.CellAlignment(), 7);

    grid.AddItem(QStringLiteral("new"), 2);
    EXPECT_EQ(grid.Rows(), 5);
    EXPECT_EQ(grid.TextMatrix(2, 0), QStringLiteral("new"));
    EXPECT_EQ(grid.TextMatrix(4, 2), QStringLiteral("x"));
    grid.RemoveItem(2);
    EXPECT_EQ(grid.TextMatrix(3, 2), QStringLiteral("x"));

    grid.Clear();
    EXPECT_EQ(grid.TextMatrix(3, 2), QString());
    EXPECT_EQ(grid.BackColorAt(3, 2), 0u);
    EXPECT_FALSE(grid.BoldAt(3, 2));
    EXPECT_EQ(grid.Rows(), 4);   // a clear keeps the counts

    // A text with tabs stays whole in the first cell.
    grid.AddItem(QStringLiteral("a\tb"));
    EXPECT_EQ(grid.TextMatrix(4, 0), QStringLiteral("a\tb"));
    EXPECT_EQ(grid.TextMatrix(4, 1), QString());
}

TEST(FlexGrid, RefusesWrongIndexesAndChangesNothing) {
    FlexGrid grid;
    DrawHeader(grid, {"dB", "1310 nm"}, {"dB", "A"}, 1);
    struct Case {
        const char* what;
        std::function<void()> call;
    };
    const Case cases[] = {
        {"row beyond the grid", [&] { grid.SetRow(3); }},
        {"column beyond the grid", [&] { grid.SetCol(2); }},
        {"text of a missing cell", [&] { grid.SetTextMatrix(0, 5, QStringLiteral("x")); }},
        {"more fixed rows than rows", [&] { grid.SetFixedRows(4); }},
        {"a fixed row removed", [&] { grid.RemoveItem(1); }},
        {"the last data row removed", [&] { grid.RemoveItem(2); }},
        {"a row inserted beyond the end", [&] { grid.AddItem(QStringLiteral("x"), 4); }},
        {"a negative count", [&] { grid.SetRows(-1); }},
        {"an unknown alignment", [&] { grid.SetCellAlignment(10); }},
    };
    for (const Case& c : cases) {
        EXPECT_THROW(c.call(), GridError) << c.what;
        EXPECT_EQ(grid.Rows(), 3) << c.what;
        EXPECT_EQ(grid.Cols(), 2) << c.what;
    }
    // Equal counts are allowed: a header without data rows.
    grid.SetRows(2);
    EXPECT_EQ(grid.FixedRows(), 2);
    grid.SetRows(0);
    EXPECT_EQ(grid.FixedRows(), 0);
}

TEST(FlexGrid, WithDrawingOffTheViewsAreToldNothingThenResetOnce) {
    FlexGrid grid;
    QSignalSpy resets(&grid, &QAbstractItemModel::modelReset);
    QSignalSpy inserted(&grid, &QAbstractItemModel::rowsInserted);
    QSignalSpy changed(&grid, &QAbstractItemModel::dataChanged);
    QSignalSpy layout(&grid, &FlexGrid::LayoutChanged);

    grid.SetRedraw(false);
    DrawHeader(grid, {"dB", "1310 nm", "1310 nm"}, {"dB", "A", "B"}, 100);
    for (int n = 0; n < 50; ++n) grid.AddItem(QStringLiteral("f%1").arg(n), 2);
    EXPECT_EQ(grid.rowCount(), 2);   // what the views were last told
    EXPECT_EQ(resets.count(), 0);
    EXPECT_EQ(inserted.count(), 0);
    EXPECT_EQ(changed.count(), 0);
    EXPECT_EQ(layout.count(), 0);

    grid.SetRedraw(true);
    EXPECT_EQ(resets.count(), 1);
    EXPECT_EQ(grid.rowCount(), grid.Rows());
    EXPECT_EQ(grid.columnCount(), 3);
    grid.SetRedraw(true);
    EXPECT_EQ(resets.count(), 1);

    // Drawing on: each change is told as it happens.
    grid.AddItem(QStringLiteral("late"), 2);
    EXPECT_EQ(inserted.count(), 1);
    grid.SetTextMatrix(2, 1, QStringLiteral("1.00"));
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(grid.data(grid.index(2, 1), Qt::DisplayRole).toString(), QStringLiteral("1.00"));
}

TEST(FlexGrid, MergesEqualHeaderTextsIntoSpans) {
    struct Case {
        const char* what;
        QStringList top, second;
        int mode;
        std::vector<FlexGrid::Span> expected;
    };
    const Case cases[] = {
        {"loss blocks of 3 and the corner",
         {"dB", "1310 nm", "1310 nm", "1310 nm", "1550 nm", "1550 nm", "1550 nm"},
         {"dB", "A->B", "B->A", "Avg.", "A->B", "B->A", "Avg."},
         4,
         {{0, 0, 2, 1}, {0, 1, 1, 3}, {0, 4, 1, 3}}},
        {"blank corner merges, empty texts never do",
         {" ", "", ""}, {" ", "x", "y"}, 4, {{0, 0, 2, 1}}},
        {"fixed and data columns never merge", {"x", "x", "x"}, {"a", "b", "c"}, 4, {{0, 1, 1, 2}}},
        {"restricted rows: row 1 merges only under a merged row 0",
         {"d", "p", "q", "q"}, {"d", "s", "s", "s"}, 4, {{0, 0, 2, 1}, {0, 2, 1, 2}, {1, 2, 1, 2}}},
        {"free merging ignores the row above", {"d", "p", "q", "q"}, {"d", "s", "s", "s"}, 1,
         {{0, 0, 2, 1}, {0, 2, 1, 2}, {1, 1, 1, 3}}},
        {"merging off", {"d", "q", "q"}, {"d", "s", "s"}, 0, {}},
    };
    for (const Case& c : cases) {
        FlexGrid grid;
        DrawHeader(grid, c.top, c.second, 2);
        grid.SetMergeCells(c.mode);
        // Two data rows with one text keep their own cells.
        grid.SetTextMatrix(2, 0, QStringLiteral("same"));
        grid.SetTextMatrix(3, 0, QStringLiteral("same"));
        EXPECT_EQ(grid.Spans(), c.expected) << c.what;
    }
}

TEST(FlexGrid, ViewFollowsTheUsersChoiceAndIgnoresHeaderRows) {
    FlexGrid grid;
    DrawHeader(grid, {"dB", "1310 nm", "1310 nm"}, {"dB", "A", "B"}, 3);
    for (int r = 2; r < 5; ++r) grid.SetTextMatrix(r, 0, QStringLiteral("f%1").arg(r));
    grid.SetColWidth(0, 1500);
    grid.SetRowHeight(1, 600);
    ui::FlexGridView view;
    view.SetGrid(&grid);
    view.resize(400, 300);
    view.show();
    QSignalSpy choices(&grid, &FlexGrid::SelChange);

    EXPECT_EQ(view.columnWidth(0), 100);
    EXPECT_EQ(view.rowHeight(1), 40);
    EXPECT_EQ(view.rowHeight(3), grid.DefaultRowHeight() / ui::kTwipsPerPixel);
    EXPECT_EQ(view.rowSpan(0, 0), 2);
    EXPECT_EQ(view.columnSpan(0, 1), 2);

    // Moving the current cell in code chooses nothing.
    grid.SetRow(4);
    EXPECT_EQ(choices.count(), 0);
    EXPECT_EQ(view.currentIndex().row(), 4);

    // A click on a data row chooses it; one on a header row does not.
    QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, view.visualRect(grid.index(3, 2)).center());
    EXPECT_EQ(choices.count(), 1);
    EXPECT_EQ(grid.Row(), 3);
    view.selectionModel()->setCurrentIndex(grid.index(1, 1), QItemSelectionModel::ClearAndSelect);
    EXPECT_EQ(choices.count(), 1);
    EXPECT_EQ(grid.Row(), 3);
    EXPECT_EQ(view.currentIndex().row(), 3);

    // Drawing off: nothing is painted until it is on again.
    grid.SetRedraw(false);
    EXPECT_FALSE(view.updatesEnabled());
    grid.SetRedraw(true);
    EXPECT_TRUE(view.updatesEnabled());
}

// Tab and Shift+Tab leave the grid for the next and the previous control, from any cell; the
// arrow keys choose inside it.
TEST(FlexGrid, TabLeavesTheViewAndArrowsMoveInIt) {
    FlexGrid grid;
    DrawHeader(grid, {"dB", "1310 nm", "1310 nm"}, {"dB", "A", "B"}, 3);
    QWidget window;
    auto* before = new QLineEdit(&window);
    auto* view = new ui::FlexGridView(&window);
    auto* after = new QPushButton(QStringLiteral("After"), &window);
    auto* layout = new QVBoxLayout(&window);
    for (QWidget* w : {static_cast<QWidget*>(before), static_cast<QWidget*>(view), static_cast<QWidget*>(after)})
        layout->addWidget(w);
    view->SetGrid(&grid);
    window.resize(400, 300);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    QSignalSpy choices(&grid, &FlexGrid::SelChange);

    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(grid.index(2, 1)).center());
    ASSERT_TRUE(view->hasFocus());
    QTest::keyClick(view, Qt::Key_Down);
    EXPECT_EQ(grid.Row(), 3);
    QTest::keyClick(view, Qt::Key_Right);
    EXPECT_EQ(grid.Col(), 2);
    EXPECT_TRUE(view->hasFocus());
    EXPECT_EQ(choices.count(), 3);

    for (int row : {3, 4}) {   // a middle cell and the last one
        grid.SetRow(row);
        view->setFocus();
        QTest::keyClick(view, Qt::Key_Tab);
        EXPECT_TRUE(after->hasFocus()) << row;
        view->setFocus();
        QTest::keyClick(view, Qt::Key_Backtab, Qt::ShiftModifier);
        EXPECT_TRUE(before->hasFocus()) << row;
    }
    EXPECT_EQ(choices.count(), 3) << "Tab chooses nothing";
}

TEST(FlexGrid, FixedRowsAndColumnStayInViewWhileScrolling) {
    FlexGrid grid;
    QStringList top{QStringLiteral("dB")}, second{QStringLiteral("dB")};
    for (int c = 1; c <= 12; ++c) {
        top.append(QStringLiteral("%1 nm").arg(1300 + 10 * ((c - 1) / 2)));
        second.append(c % 2 ? QStringLiteral("A") : QStringLiteral("B"));
    }
    DrawHeader(grid, top, second, 60);
    for (int r = 2; r < grid.Rows(); ++r)
        for (int c = 0; c < grid.Cols(); ++c) grid.SetTextMatrix(r, c, QStringLiteral("%1.%2").arg(r).arg(c));
    ui::FlexGridView view;
    view.SetGrid(&grid);
    view.resize(300, 200);
    view.show();
    QApplication::processEvents();
    view.verticalScrollBar()->setValue(view.verticalScrollBar()->maximum());
    view.horizontalScrollBar()->setValue(view.horizontalScrollBar()->maximum());
    QApplication::processEvents();

    // The cell a user sees at a point of the viewport: that of whichever table lies on top.
    const QPoint origin = view.viewport()->geometry().topLeft();
    auto shownAt = [&](QPoint point) {
        QWidget* top = view.childAt(origin + point);
        auto* table = top ? qobject_cast<QTableView*>(top->parentWidget()) : nullptr;
        if (!table) return QModelIndex();
        return table->indexAt(top->mapFrom(&view, origin + point));
    };
    const int fixedWidth = view.columnWidth(0);
    const int fixedHeight = view.rowHeight(0) + view.rowHeight(1);
    const QPoint inBody(fixedWidth + 20, fixedHeight + 20);
    const QModelIndex body = view.indexAt(inBody);
    ASSERT_GT(body.row(), 10) << "scrolled down";
    ASSERT_GT(body.column(), 3) << "scrolled sideways";
    struct Case {
        const char* what;
        QPoint point;
        int row, column;
    };
    const Case cases[] = {
        {"body", inBody, body.row(), body.column()},
        {"top rows over the body's column", QPoint(inBody.x(), 2), 0, body.column()},
        {"second header row", QPoint(inBody.x(), view.rowHeight(0) + 2), 1, body.column()},
        {"identifier of the body's row", QPoint(2, inBody.y()), body.row(), 0},
        {"corner", QPoint(2, 2), 0, 0},
    };
    for (const Case& c : cases) {
        const QModelIndex shown = shownAt(c.point);
        EXPECT_EQ(shown.row(), c.row) << c.what;
        EXPECT_EQ(shown.column(), c.column) << c.what;
    }
    // A click on a scrolled row's identifier chooses that row.
    QWidget* idColumn = view.childAt(origin + QPoint(2, inBody.y()));
    ASSERT_NE(idColumn, nullptr);
    QTest::mouseClick(idColumn, Qt::LeftButton, {}, idColumn->mapFrom(&view, origin + QPoint(2, inBody.y())));
    EXPECT_EQ(grid.Row(), body.row());
}

TEST(FlexGrid, ColumnsAreWideEnoughForEveryTextAndNeverBelowTheirWidth) {
    FlexGrid grid;
    // Header texts of two lines, a title merged over two narrow columns, a short column.
    DrawHeader(grid, {"dB", "1550 nm", "1550 nm", " ", " "},
                     {"dB", "Slope 0\r\n(fs/nm\u00B2/km)", "CD Value\r\n(ps/(nm*km))", "x", "y"}, 2);
    grid.SetRowHeight(1, grid.DefaultRowHeight() * 2 + 15);
    const int widths[] = {1700, 300, 300, 960, 960};
    for (int c = 0; c < 5; ++c) grid.SetColWidth(c, widths[c]);
    grid.SetTextMatrix(2, 0, QStringLiteral("fiber785       (001)"));
    grid.SetTextMatrix(3, 0, QStringLiteral("F2"));
    grid.SetTextMatrix(2, 1, QStringLiteral("-13.45"));
    grid.SetRow(3);
    grid.SetCol(2);
    grid.SetText(QStringLiteral("-26.02 dBm"));
    grid.SetCellFontBold(true);   // a failing value is bold, and wider
    grid.SetTextMatrix(2, 3, QStringLiteral("1"));
    ui::FlexGridView view;
    view.SetGrid(&grid);
    view.resize(600, 300);
    view.show();
    QApplication::processEvents();
    EXPECT_EQ(uitest::CutTexts(view), std::vector<std::string>{});
    for (int c = 0; c < 5; ++c) EXPECT_GE(view.columnWidth(c), ui::TwipsToPixels(widths[c])) << "column " << c;
    // A column whose texts fit keeps its own width.
    EXPECT_EQ(view.columnWidth(3), ui::TwipsToPixels(960));
    EXPECT_EQ(view.columnWidth(4), ui::TwipsToPixels(960));

    // With drawing on, an inserted row and a changed cell widen their columns as they come.
    grid.AddItem(QStringLiteral("a much longer identifier than the others (002)"), 3);
    grid.SetTextMatrix(4, 3, QStringLiteral("123456789.123456789 dBm"));
    EXPECT_EQ(uitest::CutTexts(view), std::vector<std::string>{});
    // The fixed column over the body is as wide as the column it shows.
    QApplication::processEvents();
    QWidget* left = view.childAt(view.viewport()->geometry().topLeft() + QPoint(2, view.rowHeight(0) + view.rowHeight(1) + 2));
    ASSERT_NE(left, nullptr);
    EXPECT_EQ(left->parentWidget()->width(), view.columnWidth(0));

    // A full redraw measures again: the long texts gone, the columns are back to their widths.
    grid.SetRedraw(false);
    grid.RemoveItem(3);
    grid.SetTextMatrix(3, 3, QString());
    grid.SetTextMatrix(2, 0, QStringLiteral("F1"));
    grid.SetRedraw(true);
    EXPECT_EQ(view.columnWidth(0), ui::TwipsToPixels(1700));
    EXPECT_EQ(view.columnWidth(3), ui::TwipsToPixels(960));
    EXPECT_EQ(uitest::CutTexts(view), std::vector<std::string>{});
}

}  // namespace
