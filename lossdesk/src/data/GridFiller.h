// The grid filler contract of the four result grids (loss, ORL, power, dispersion).
//
// Rows 0 and 1 are header rows, column 0 holds the fibre identifiers, and the fibre test at
// 1-based position n of the cable stands in row n + 1 (the document sorts the cable before a
// full fill and before an insertion). Each filler draws its header from a list of wavelengths
// of the cable; while the cable's list still equals the one the header was drawn from and the
// cable holds at least 3 fibre tests, a new test is inserted as one row, otherwise the whole
// grid is drawn again.
//
// A full fill runs with the grid's drawing off; any failure switches it back on and becomes an
// AppError numbered kGridFillFailed with the first failure's description.
#pragma once

#include <cstdint>
#include <functional>

#include "com/ptr.h"
#include "data/ResultHelpers.h"
#include "ui/flex_grid.h"

struct ICable;
struct IFiberTest;
struct IResult;

namespace lossdesk {

class ResultsShell;

// A grid filler that cannot draw its cable reports this number (the object-error base + 1001).
inline constexpr std::int32_t kGridFillFailed = static_cast<std::int32_t>(0x800403E9u);

class GridFiller {
public:
    explicit GridFiller(ResultsShell& shell) : m_shell(shell) {}
    virtual ~GridFiller();
    GridFiller(const GridFiller&) = delete;
    GridFiller& operator=(const GridFiller&) = delete;

    // The cable to draw (held until replaced or until the filler goes).
    void Results(ICable* cable);
    ICable* Cable() const { return m_results.Get(); }

    // Clears the grid and draws the whole cable.
    virtual void FillFlexGrid(ui::FlexGrid& grid);
    // Shows a fibre test that was just added to the sorted cable.
    virtual void InsertFiber(ui::FlexGrid& grid, IResult* result, IFiberTest* fiber);
    // The test that stood at 1-based position `index` got a new identifier and the cable was
    // sorted again.
    virtual void ModifyFiber(ui::FlexGrid& grid, int index, IResult* result, IFiberTest* fiber);
    // The test at 1-based position `index` was removed from the cable.
    virtual void RemoveFiber(ui::FlexGrid& grid, int index);

    // The list the header was last drawn from (absent before the first header).
    const modResults::WavelengthList& Wavelengths() const { return m_wavelengths; }

protected:
    // The filler's wavelength list as the cable gives it now.
    virtual std::vector<double> CurrentWavelengths() = 0;
    // Draws the header rows and stores the list it was drawn from.
    virtual void FillHeader(ui::FlexGrid& grid) = 0;
    // Fills the cells of the current row (the fibre's) but its identifier.
    virtual void FillFiberRow(ui::FlexGrid& grid, IResult* result, IFiberTest* fiber) = 0;

    // The frame of a full fill shared by the loss, ORL and power fillers.
    void FillGrid(ui::FlexGrid& grid);
    // Inserts the row of `fiber` when the header still holds; false when a full fill is due.
    bool InsertOneRow(ui::FlexGrid& grid, IResult* result, IFiberTest* fiber);
    // True when no other test of the cable carries `fiber`'s identifier and `fiber` stands
    // where the identifier's lookup leads; gives its 1-based position.
    bool UniquePosition(IFiberTest* fiber, long& position);
    // The failure of a full fill: drawing back on, the code of a grid that cannot be drawn.
    [[noreturn]] void FailFill(ui::FlexGrid& grid, const char* routine);

    // Marks a failing value (current cell) and the identifier of its row.
    void MarkFailed(ui::FlexGrid& grid);
    // A header's wavelength (m) in whole nanometres: "1310 nm" (for 1309.99998 nm too).
    static QString WavelengthTitle(double wavelength);
    // The corner cells (0, 0) and (1, 0), centred: "dB" over a grid with wavelengths, else " ".
    static void DrawCorner(ui::FlexGrid& grid, bool withWavelengths);
    // Row 0 of a wavelength's block: every cell centred with the wavelength (they merge).
    static void DrawBlockTitle(ui::FlexGrid& grid, int first, int columns, double wavelength);
    // A fill of thousands of rows lets the event loop turn every kLoopTurnMs (user input held
    // back), so the program keeps painting and serving its apartment; the grid being filled
    // paints nothing until it is done.
    static constexpr int kLoopTurnMs = 40;
    static void KeepLoopTurning();
    // Each test of the cable in order with its row (position + 1), the current row set.
    void ForEachTest(ui::FlexGrid& grid, const std::function<void(int row, IResult*, IFiberTest*)>& fill);
    // Whether a cell text reads as a number (the program's texts for non-numbers do not).
    bool IsNumericText(const QString& text, double* value = nullptr) const;
    // The user's decimal separator, taken once per fill.
    void TakeDecimalPoint();

    ResultsShell& m_shell;
    com::ComPtr<ICable> m_results;
    modResults::WavelengthList m_wavelengths;
    QChar m_point = QLatin1Char('.');
};

inline constexpr std::uint32_t kRed = 0x0000FF;
inline constexpr std::uint32_t kWhite = 0xFFFFFF;

}  // namespace lossdesk
