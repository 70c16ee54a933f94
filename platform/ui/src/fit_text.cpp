/*
 * Breaks long unbroken runs, such as file paths, so that a message box stays within the screen.
 * FitToScreen takes the font and a width from MessageTextWidth, WrapLongRuns splits the text at
 * blanks, and WrapRun inserts line feeds into runs that are too wide.
 */
#include "ui/fit_text.h"

#include <QGuiApplication>
#include <QLabel>
#include <QMessageBox>
#include <QScreen>
#include <QTextBoundaryFinder>
#include <QWidget>

#include <algorithm>

namespace ui {
namespace {

bool IsBreakAfter(QChar c) {
    return c == QLatin1Char('/') || c == QLatin1Char('\\') || c == QLatin1Char('_') || c == QLatin1Char('-') ||
           c == QLatin1Char('.');
}

// One run without blanks, broken into lines of at most `width` pixels.
QString WrapRun(const QString& run, const QFontMetrics& metrics, int width) {
    if (metrics.horizontalAdvance(run) <= width) return run;
    QString out;
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, run);
    qsizetype lineStart = 0, lastFit = 0, lastBreak = -1;
    for (qsizetype end = graphemes.toNextBoundary(); end > 0; end = graphemes.toNextBoundary()) {
        const QString line = run.mid(lineStart, end - lineStart);
        // The second condition guarantees progress: a single character wider than the whole width
        // still gets a line of its own.
        if (metrics.horizontalAdvance(line) > width && lastFit > lineStart) {
            // Break after a separator in the last third of the line, else after the last
            // character that fits.
            const qsizetype cut = lastBreak > lineStart + (lastFit - lineStart) * 2 / 3 ? lastBreak : lastFit;
            // With lineStart 0 and lastFit 30, a separator counts only if the break after it lies
            // beyond 20; at 20 or less the cut is at 30.
            out += run.mid(lineStart, cut - lineStart) + QLatin1Char('\n');
            lineStart = cut;
            lastBreak = -1;
        }
        lastFit = end;
        if (IsBreakAfter(run[end - 1]) && end > lineStart) lastBreak = end;
    }
    out += run.mid(lineStart);
    return out;
}

}  // namespace

QString WrapLongRuns(const QString& text, const QFontMetrics& metrics, int width) {
    width = std::max(width, 1);
    QString out;
    qsizetype i = 0;
    while (i < text.size()) {
        qsizetype j = i;
        while (j < text.size() && !text[j].isSpace()) ++j;
        // Blanks are copied unchanged, so line breaks already in the text survive.
        out += WrapRun(text.mid(i, j - i), metrics, width);
        while (j < text.size() && text[j].isSpace()) out += text[j++];
        i = j;
    }
    return out;
}

int MessageTextWidth(const QWidget* widget) {
    QScreen* screen = widget ? widget->screen() : nullptr;
    if (!screen) screen = QGuiApplication::primaryScreen();
    // An 800 pixel screen gives 400; below 480 the minimum of 240 applies.
    const int available = screen ? screen->availableGeometry().width() : 800;
    return std::max(240, available / 2);
}

void FitToScreen(QMessageBox& box) {
    // The box shows its text in this inner label, whose font can differ from the box's own.
    const QLabel* label = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
    const QFontMetrics metrics = label ? label->fontMetrics() : box.fontMetrics();
    const QWidget* owner = box.parentWidget() ? box.parentWidget() : &box;
    // Works on the text set so far, so the text must be set before this call.
    box.setText(WrapLongRuns(box.text(), metrics, MessageTextWidth(owner)));
}

}  // namespace ui
