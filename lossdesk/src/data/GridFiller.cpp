/*
 * Draws and updates a result grid whose rows follow the order of the tests in the cable. A full
 * fill switches drawing off, sets up the frame, lets the derived filler draw the header and then
 * each test's cells, and switches drawing on again. An insertion first tries to add a single row
 * and falls back to the full fill when the header or the position cannot be relied on. Derived
 * fillers share m_results, m_wavelengths and m_point with this frame, and the grid's current cell
 * carries the row from one step to the next.
 */
#include "data/GridFiller.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLocale>

#include <cstdlib>
#include <string>

#include "CError.h"
#include "ModuleAutoDigit.h"
#include "data/ComText.h"
#include "data/ResultsShell.h"
#include "tallyworks/tallyworks.h"

namespace lossdesk {

GridFiller::~GridFiller() = default;

void GridFiller::Results(ICable* cable) {
    m_results = cable;
}

// IsNumericText reads m_point, so this runs at the start of a full fill and of a single insertion.
// A locale without a separator falls back to the point.
void GridFiller::TakeDecimalPoint() {
    const QString point = QLocale().decimalPoint();
    m_point = point.isEmpty() ? QLatin1Char('.') : point.at(0);
}

// With a comma as separator, "-12,5" gives -12.5. A second separator, a minus further in, or a
// text without digits such as "-" or "" is refused, and value is then left untouched.
bool GridFiller::IsNumericText(const QString& text, double* value) const {
    const QChar point = m_point;
    // The number texts of the grids: an optional minus, digits, and one decimal separator (the
    // user's, or a point) with more digits. Read here without a locale lookup per cell: a full
    // fill reads tens of thousands of them.
    std::string number;
    number.reserve(static_cast<std::size_t>(text.size()));
    bool digits = false, separator = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        // isDigit also accepts digits of other scripts, which would not survive the cast to char.
        if (c.isDigit() && c.unicode() < 128) {
            digits = true;
            number.push_back(static_cast<char>(c.unicode()));
        } else if (c == QLatin1Char('-') && i == 0) {
            number.push_back('-');
        } else if ((c == point || c == QLatin1Char('.')) && !separator) {
            separator = true;
            number.push_back('.');
        } else {
            return false;
        }
    }
    if (!digits) return false;
    if (value) *value = std::strtod(number.c_str(), nullptr);
    return true;
}

QString GridFiller::WavelengthTitle(double wavelength) {
    return ModuleAutoDigit::FormatWholeNanometres(wavelength) + QStringLiteral(" nm");
}

void GridFiller::DrawCorner(ui::FlexGrid& grid, bool withWavelengths) {
    for (int row : {0, 1}) {
        grid.SetRow(row);
        grid.SetCol(0);
        grid.SetCellAlignment(ui::FlexGrid::AlignCenterCenter);
        grid.SetText(withWavelengths ? QStringLiteral("dB") : QStringLiteral(" "));
    }
}

void GridFiller::DrawBlockTitle(ui::FlexGrid& grid, int first, int columns, double wavelength) {
    const QString title = WavelengthTitle(wavelength);
    grid.SetRow(0);
    for (int c = first; c < first + columns; ++c) {
        grid.SetCol(c);
        grid.SetCellAlignment(ui::FlexGrid::AlignCenterCenter);
        grid.SetText(title);
    }
}

void GridFiller::KeepLoopTurning() {
    // One clock for every filler: the four grids of a refresh are one stretch of work.
    static QElapsedTimer since;
    if (!since.isValid()) since.start();
    if (since.elapsed() < kLoopTurnMs) return;
    // Timers and posted work may run here, between two rows of an unfinished fill; user input
    // waits.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    // Restarted after the events, so the time they took does not count towards the next turn.
    since.restart();
}

// The pointers given to fill are held only for that call, so a callback must not keep them without
// a reference of its own.
void GridFiller::ForEachTest(ui::FlexGrid& grid, const std::function<void(int, IResult*, IFiberTest*)>& fill) {
    LONG count = 0;
    Check(m_results->get_Count(&count));
    grid.SetRows(static_cast<int>(count) + 2);
    for (LONG n = 1; n <= count; ++n) {
        com::ComPtr<IFiberTest> fiber;
        Check(m_results->get_Item(n, &fiber));
        const auto result = Query<IResult>(fiber);
        const int row = static_cast<int>(n) + 1;
        grid.SetRow(row);
        fill(row, result.Get(), fiber.Get());
        KeepLoopTurning();
    }
}

// Meant for a catch block. A source already named by the failure is kept, and routine fills in
// only when there is none.
void GridFiller::FailFill(ui::FlexGrid& grid, const char* routine) {
    const CError caught;
    grid.SetRedraw(true);
    throw AppError(kGridFillFailed, caught.Description,
                   caught.Source.isEmpty() ? QString::fromLatin1(routine) : caught.Source);
}

void GridFiller::FillGrid(ui::FlexGrid& grid) {
    const ModuleAutoDigit::SeparatorScope separator;   // one locale lookup for the whole fill
    TakeDecimalPoint();
    try {
        grid.SetRedraw(false);
        grid.Clear();
        // Leaves one row and one column beyond the fixed ones, 3 against 2 and 2 against 1. The
        // header and the row loop set the final sizes.
        grid.SetRows(3);
        grid.SetCols(2);
        grid.SetFixedRows(2);
        grid.SetFixedCols(1);
        grid.SetMergeCells(4);
        grid.SetMergeRow(0, true);
        grid.SetMergeRow(1, true);
        grid.SetMergeCol(0, true);
        FillHeader(grid);
        ForEachTest(grid, [&](int row, IResult* result, IFiberTest* fiber) {
            com::Bstr id;
            Check(fiber->get_FiberId(&id));
            grid.SetTextMatrix(row, 0, ToQString(id));
            FillFiberRow(grid, result, fiber);
        });
        // Only the identifier column and the two header rows are left, so there is neither a
        // wavelength nor a test to show, and the grid is emptied.
        if (grid.Cols() == 1 && grid.Rows() == 2) {
            grid.Clear();
            grid.SetRows(0);
        }
        grid.SetRedraw(true);
    } catch (...) {
        FailFill(grid, "FillFlexGrid");
    }
}

void GridFiller::FillFlexGrid(ui::FlexGrid& grid) {
    FillGrid(grid);
}

bool GridFiller::UniquePosition(IFiberTest* fiber, long& position) {
    com::Bstr id;
    Check(fiber->get_FiberId(&id));
    LONG first = -1;
    Check(m_results->get_IndexOfFiberID(id.Get(), &first));
    if (first < 1) return false;
    com::ComPtr<IFiberTest> atFirst;
    Check(m_results->get_Item(first, &atFirst));
    // Compares object identity, not the text: the lookup may have led to another test with the
    // same identifier.
    if (!com::IsSameObject(atFirst.Get(), fiber)) return false;
    LONG count = 0;
    Check(m_results->get_Count(&count));
    if (first < count) {
        // The cable is sorted: a second test with the identifier would stand right after.
        com::ComPtr<IFiberTest> next;
        Check(m_results->get_Item(first + 1, &next));
        com::Bstr nextId;
        Check(next->get_FiberId(&nextId));
        if (nextId == id) return false;
    }
    position = first;
    return true;
}

// The test is already in the cable, so count includes it: with two older tests it is 3 and one row
// is enough.
bool GridFiller::InsertOneRow(ui::FlexGrid& grid, IResult* result, IFiberTest* fiber) {
    TakeDecimalPoint();
    const modResults::WavelengthList current = CurrentWavelengths();
    LONG count = 0;
    Check(m_results->get_Count(&count));
    if (!modResults::AreArraysEqual(m_wavelengths, current) || count < 3) return false;
    long position = 0;
    if (!UniquePosition(fiber, position)) return false;
    com::Bstr id;
    Check(fiber->get_FiberId(&id));
    // Position 5 goes to row 6, below the two header rows, and AddItem moves the later rows down.
    const int row = static_cast<int>(position) + 1;
    grid.AddItem(ToQString(id), row);
    grid.SetRow(row);
    FillFiberRow(grid, result, fiber);
    return true;
}

void GridFiller::InsertFiber(ui::FlexGrid& grid, IResult* result, IFiberTest* fiber) {
    if (!InsertOneRow(grid, result, fiber)) FillFlexGrid(grid);
}

// The old row goes first, while index still matches the grid; the insertion then looks up the new
// position in the sorted cable.
void GridFiller::ModifyFiber(ui::FlexGrid& grid, int index, IResult* result, IFiberTest* fiber) {
    RemoveFiber(grid, index);
    InsertFiber(grid, result, fiber);
}

void GridFiller::RemoveFiber(ui::FlexGrid& grid, int index) {
    // Fewer than 4 rows means at most one test below the headers. Its row is kept but blanked and
    // the value columns go; the next insertion finds fewer than 3 tests and draws everything
    // again.
    if (grid.Rows() < 4) {
        grid.SetCols(1);
        grid.SetTextMatrix(2, 0, QString());
    } else {
        grid.RemoveItem(index + 1);
    }
}

void GridFiller::MarkFailed(ui::FlexGrid& grid) {
    grid.SetCellBackColor(kRed);
    grid.SetCellForeColor(kWhite);
    grid.SetCellFontBold(true);
    // The current column is now 0, so the caller has to set its column again before writing
    // another value.
    grid.SetCol(0);
    grid.SetCellForeColor(kRed);
}

}  // namespace lossdesk
