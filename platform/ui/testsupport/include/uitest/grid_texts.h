// The texts a FlexGridView would not show whole. Each cell's text is laid out as the view's
// style lays it out: in the view's font (bold where the cell is), its lines broken at words
// within the cell's width less the style's text margins and the grid line. A text whose line
// is wider than that, that breaks into more lines than it has, or whose lines are taller than
// the cell, is drawn cut off with "…"; each is reported as "row r col c \"text\": why".
//
//   EXPECT_EQ(uitest::CutTexts(view), std::vector<std::string>{});
#pragma once

#include <QStyle>
#include <QTextLayout>

#include <string>
#include <vector>

#include "ui/flex_grid.h"
#include "ui/flex_grid_view.h"

namespace uitest {

inline std::vector<std::string> CutTexts(const ui::FlexGridView& view) {
    std::vector<std::string> cut;
    const ui::FlexGrid* grid = view.Grid();
    if (!grid) return cut;
    const int margin = view.style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, &view) + 1;
    const int gridLine = view.showGrid() ? 1 : 0;
    const auto spans = grid->Spans();
    for (int r = 0; r < grid->Rows(); ++r) {
        for (int c = 0; c < grid->Cols(); ++c) {
            // A merged area shows the text of its first cell across all of its cells.
            int rows = 1, cols = 1;
            bool covered = false;
            for (const ui::FlexGrid::Span& s : spans) {
                if (r < s.row || r >= s.row + s.rows || c < s.col || c >= s.col + s.cols) continue;
                covered = r != s.row || c != s.col;
                rows = s.rows, cols = s.cols;
            }
            const QString text = grid->TextMatrix(r, c);
            if (covered || text.trimmed().isEmpty()) continue;
            int width = 0, height = 0;
            for (int k = c; k < c + cols; ++k) width += view.columnWidth(k);
            for (int k = r; k < r + rows; ++k) height += view.rowHeight(k);
            const qreal lineWidth = width - gridLine - 2 * margin;
            QFont font = view.font();
            if (grid->BoldAt(r, c)) font.setBold(true);
            QString shown = text;
            shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
            const qsizetype lines = shown.count(QLatin1Char('\n')) + 1;
            shown.replace(QLatin1Char('\n'), QChar::LineSeparator);
            QTextLayout layout(shown, font);
            QTextOption option;
            option.setWrapMode(view.wordWrap() ? QTextOption::WordWrap : QTextOption::ManualWrap);
            layout.setTextOption(option);
            layout.beginLayout();
            qreal linesHeight = 0, widest = 0;
            int laidOut = 0;
            for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
                line.setLineWidth(lineWidth);
                linesHeight += line.height();
                widest = std::max(widest, line.naturalTextWidth());
                ++laidOut;
            }
            layout.endLayout();
            std::string why;
            if (widest > lineWidth) why = "needs " + std::to_string(widest) + " px, has " + std::to_string(lineWidth);
            else if (laidOut > lines) why = "breaks into " + std::to_string(laidOut) + " lines";
            else if (linesHeight > height - gridLine) why = "needs " + std::to_string(linesHeight) + " px of height";
            if (!why.empty())
                cut.push_back("row " + std::to_string(r) + " col " + std::to_string(c) + " \"" + text.toStdString() +
                              "\": " + why);
        }
    }
    return cut;
}

}  // namespace uitest
