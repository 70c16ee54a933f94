/*
 * Fills a cable through its component interfaces with fixed sample texts, thresholds and twenty
 * fibre tests, and draws the insertion losses of a cable into a grid. All three jobs work on
 * m_cable, which has to be set before they run, while m_random and m_clock supply the values that
 * vary. The two filling methods only add to or overwrite what the cable holds; the drawing method
 * only reads it, taking its columns from the cable's wavelength list and its rows from the fibre
 * tests. A failed call leaves through Check as an exception, and what was written to the cable
 * before it stays there.
 */
#include "data/CResultMgr.h"

#include <QLocale>

#include <random>

#include "AppError.h"
#include "CError.h"
#include "ModuleAutoDigit.h"
#include "data/ComText.h"
#include "data/GridFiller.h"
#include "data/ResultHelpers.h"
#include "tallyworks/tallyworks.h"
#include "ui/flex_grid.h"

namespace lossdesk {
namespace {

const QString kFiller = QStringLiteral(
    "fhjdsfhjdsfhfjk hdsjkfhdsfdshjfhdsfjkhdsfjdsfhfhdsjfhfhdsjfhdsfjhdfjkhdsfhdsfjkfhdsfhdsfhdsfhdsjfhdsjfhdsjkfhdsf"
    "hjdsfhdsfhdsjfhjkhds");

// "#0.0", "#0.00": at least one integer digit and the decimals.
QString Fixed(double value, int decimals) {
    // Zero decimals need a format of their own: "0." with nothing after it would still carry the
    // separator.
    return ModuleAutoDigit::FormatSpecialValue(value, decimals ? QStringLiteral("0.") + QString(decimals, QLatin1Char('0'))
                                                               : QStringLiteral("0"));
}

}  // namespace

// Both sources are set here so that filling works without further setup. SetRandom and SetClock
// replace them whole, which lets a caller make the sample values repeatable.
CResultMgr::CResultMgr() {
    // Seeded from the clock, as the sample data want different values each time.
    m_random = [engine = std::mt19937(std::random_device{}())]() mutable {
        // The engine lives inside the closure, which is mutable so that each call moves it on. The
        // result can be 0.0 but stays below 1.0.
        return std::uniform_real_distribution<double>(0.0, 1.0)(engine);
    };
    m_clock = [] { return com::LocalNowAsDate(); };
}

// Overwrites the single-valued information of the cable, then asks its threshold for three new
// wavelength rows. Nothing is cleared first, so a second call asks for three more.
void CResultMgr::FillCable() {
    com::ComPtr<ICableInformation> cable;
    Check(m_cable->get_CableInformation(&cable));
    // Pairs each setter with its text, so one loop makes and checks all the calls. The temporary
    // Bstr in that loop lives until its statement ends, which covers the call.
    const std::pair<HRESULT (ICableInformation::*)(BSTR), const char16_t*> cableTexts[] = {
        {&ICableInformation::put_CableId, u"Cable ID 007"},     {&ICableInformation::put_CableMfg, u"Cable Mfg 007"},
        {&ICableInformation::put_CableType, u"Cable Type 007"}, {&ICableInformation::put_CodeBar, u"Code Bar 007"},
        {&ICableInformation::put_Comment, u"Comment 007"},      {&ICableInformation::put_CustomField1, u"Field 1 007"},
        {&ICableInformation::put_CustomField2, u"Field 2 007"}, {&ICableInformation::put_CustomTitle1, u"Title 1 007"},
        {&ICableInformation::put_CustomTitle2, u"Title 2 007"}, {&ICableInformation::put_LocationA, u"Location A 007"},
        {&ICableInformation::put_LocationB, u"Location B 007"},
    };
    for (const auto& [put, text] : cableTexts) Check((cable.Get()->*put)(com::Bstr(text).Get()));

    com::ComPtr<IJobInformation> job;
    Check(m_cable->get_JobInformation(&job));
    const std::pair<HRESULT (IJobInformation::*)(BSTR), const char16_t*> jobTexts[] = {
        {&IJobInformation::put_Contractor, u"Contractor 007"},   {&IJobInformation::put_Customer, u"Customer 007"},
        {&IJobInformation::put_CustomField3, u"Field 3 007"},    {&IJobInformation::put_CustomField4, u"Field 4 007"},
        {&IJobInformation::put_CustomTitle3, u"Title 3 007"},    {&IJobInformation::put_CustomTitle4, u"Title 4 007"},
        {&IJobInformation::put_JobId, u"Job ID 007"},            {&IJobInformation::put_OperatorA, u"Operator A 007"},
        {&IJobInformation::put_OperatorB, u"Operator B 007"},    {&IJobInformation::put_Reason, u"Reason 007"},
        {&IJobInformation::put_SerialNumberA, u"SN A 007"},      {&IJobInformation::put_SerialNumberB, u"SN B 007"},
        {&IJobInformation::put_UnitA, u"Unit A 007"},            {&IJobInformation::put_UnitB, u"Unit B 007"},
    };
    for (const auto& [put, text] : jobTexts) Check((job.Get()->*put)(com::Bstr(text).Get()));
    // The date is a number from m_clock rather than a text, so it stands outside the table.
    Check(job->put_TestDate(m_clock()));

    com::ComPtr<IFiberInformation> fiber;
    Check(m_cable->get_FiberInformation(&fiber));
    Check(fiber->put_Detail(7));
    Check(fiber->put_Ior(7.77));
    Check(fiber->put_Type(7));

    com::ComPtr<IThreshold> threshold;
    Check(m_cable->get_Threshold(&threshold));
    Check(threshold->put_Title(com::Bstr(u"Threshold 7").Get()));
    // Wavelengths are in metres: 1.31e-6 is 1310 nm. Each row has to be created before its limits
    // can be set.
    for (double wavelength : {1.31e-6, 1.55e-6, 1.625e-6}) {
        com::ComPtr<IThresholdValues> values;
        Check(threshold->NewWavelengthThreshold(&values));
        Check(values->put_InsertionLoss(3.0));
        Check(values->put_Orl(3.0));
        Check(values->put_Power(3.0));
        Check(values->put_Wavelength(wavelength));
    }
}

// Adds twenty fibre tests with seven results each. Existing tests are not removed, so a second
// call asks for twenty more with the same identifiers.
void CResultMgr::FillResults() {
    struct Item {
        double display;
        LONG direction;
        double source;
        bool randomReflection;
    };
    // Directions 0 and 1 alternate over three wavelengths, and a seventh item adds 1725 nm in
    // direction 1 only. The source wavelengths differ slightly from the displayed ones, 1310.11
    // against 1310 nm for example, so the two can be told apart when read back.
    static constexpr Item kItems[] = {
        {1.31e-6, 0, 1.31011e-6, false},   {1.31e-6, 1, 1.31011e-6, true},  {1.55e-6, 0, 1.55011e-6, true},
        {1.55e-6, 1, 1.55011e-6, true},    {1.625e-6, 0, 1.62511e-6, true}, {1.625e-6, 1, 1.62511e-6, true},
        {1.725e-6, 1, 1.62511e-6, false},
    };
    const VARIANT_BOOL yes = VARIANT_TRUE;
    for (int i = 1; i <= 20; ++i) {
        com::ComPtr<IFiberTest> fiber;
        Check(m_cable->NewFiberTest(&fiber));
        Check(fiber->put_BranchCfg(7));
        Check(fiber->put_Comment(com::Bstr(u"Comment 007").Get()));
        Check(fiber->put_Date(m_clock()));
        Check(fiber->put_DeltaTimer(7.77));
        // The number is padded to three digits, so text order equals numeric order: 7 gives "Fiber
        // ID007" and 20 gives "Fiber ID020".
        Check(fiber->put_FiberId(ToBstr(QStringLiteral("Fiber ID%1").arg(i, 3, 10, QLatin1Char('0'))).Get()));
        Check(fiber->put_TemperatureA(7.771));
        Check(fiber->put_TemperatureB(7.772));
        Check(fiber->put_Type(6));
        Check(fiber->put_BranchCfg(i));
        Check(fiber->put_Comment(ToBstr(kFiller).Get()));
        // The same test seen through its results interface; the results created below belong to
        // this fibre.
        const auto result = Query<IResult>(fiber);
        for (std::size_t n = 0; n < std::size(kItems); ++n) {
            const Item& item = kItems[n];
            LONG key = 0;
            // The key handed back names the new result in every setter that follows, so creation
            // has to come first.
            Check(result->CreateNewResult(&key));
            Check(result->put_DisplayWavelength(key, item.display));
            Check(result->put_Direction(key, item.direction));
            Check(result->put_SourceWavelength(key, item.source));
            Check(result->SetGroupDelayResult(key, 1000.12, yes, yes));
            // Random reflections lie from 0 up to, but not including, 3.4. The second to sixth
            // items draw one each, so a fibre takes five numbers and the whole fill a hundred, in
            // a fixed order that an injected source can rely on.
            const double reflected = item.randomReflection ? m_random() * 3.4 : 2.2;
            Check(result->SetOrlResult(key, 1.1, reflected, 3.3, 4.4, yes, yes));
            // Only the seventh item, the one at 1725 nm, gets a power result.
            if (n == 6) Check(result->SetPowerResult(key, 23.0, 0, 0, 0, yes, yes));
        }
    }
}

// Draws two header rows, then one row per fibre test. Each wavelength owns three columns, for the
// two directions and their average, and column 0 holds the identifiers. Most cells are written
// through the grid's current row and column, so the order of SetRow, SetCol and SetText matters.
void CResultMgr::FillLossFlexGrid(ui::FlexGrid& grid) {
    try {
        grid.SetRedraw(false);
        grid.SetMergeRow(0, false);
        grid.SetMergeRow(1, false);
        grid.SetMergeCol(0, false);
        SAFEARRAY* array = nullptr;
        Check(m_cable->ListOfWavelength(ETYPE_IL, &array));
        // TakeDoubles takes over the array and destroys it, so it must not be used or freed
        // afterwards.
        const std::vector<double> list = TakeDoubles(array);
        grid.SetCols(3 * static_cast<int>(list.size()) + 1);
        for (std::size_t i = 0; i < list.size(); ++i) {
            // Columns of wavelength i start at 3 * i + 1: the first takes 1 to 3, the second 4 to
            // 6. Two wavelengths therefore need 7 columns with the identifiers.
            const int first = 3 * static_cast<int>(i) + 1;
            grid.SetRow(0);
            for (int c = first; c < first + 3; ++c) {
                grid.SetCol(c);
                grid.SetCellAlignment(ui::FlexGrid::AlignCenterCenter);
                // The same title goes into all three cells, which lets them merge into one heading
                // once merging is on.
                grid.SetText(ModuleAutoDigit::FormatWholeNanometres(list[i]));
            }
            const char* labels[] = {"A", "B", "Avg."};
            for (int k = 0; k < 3; ++k) {
                grid.SetColAlignment(first + k, ui::FlexGrid::AlignCenterCenter);
                grid.SetColWidth(first + k, 675);
                grid.SetTextMatrix(1, first + k, QString::fromLatin1(labels[k]));
            }
        }
        LONG count = 0;
        Check(m_cable->get_Count(&count));
        grid.SetRows(static_cast<int>(count) + 2);
        for (LONG n = 1; n <= count; ++n) {
            com::ComPtr<IFiberTest> fiber;
            Check(m_cable->get_Item(n, &fiber));
            const auto result = Query<IResult>(fiber);
            // Tests count from 1 and two header rows stand above them, so test 1 is in row 2 and
            // the grid needs count + 2 rows.
            const int row = static_cast<int>(n) + 1;
            grid.SetRow(row);
            grid.SetCol(0);
            com::Bstr id;
            Check(fiber->get_FiberId(&id));
            grid.SetText(ToQString(id));
            LONG items = 0;
            Check(fiber->get_ResultCount(&items));
            // A start value of one metre, which no optical wavelength equals, so the first result
            // drawn also gets its average.
            double remembered = 1.0;
            for (LONG key = 0; key < items; ++key) {
                double wavelength = 0;
                Check(result->get_DisplayWavelength(key, &wavelength));
                const int position = modResults::IndexOfValue(list, wavelength);
                // Positions count from 1, and one past the end of the list means the wavelength
                // has no column. Such a result is skipped before its loss is asked for.
                if (position > static_cast<int>(list.size())) continue;
                const int i = position - 1;
                LONG direction = 0;
                Check(result->get_Direction(key, &direction));
                grid.SetCol(direction == EDIR_A_TO_B ? 3 * i + 1 : 3 * i + 2);
                // Late bound, by the member's name, as this layout was drawn.
                com::ComPtr<IDispatch> dispatch = Query<IDispatch>(result);
                std::vector<com::Variant> args{com::Variant(key)};
                com::Variant loss;
                Check(com::InvokeByName(dispatch.Get(), u"IlAttenuation", DISPATCH_PROPERTYGET, args, &loss));
                // Converted in place, because dblVal may be read only when the variant really
                // holds a double.
                Check(VariantChangeType(&loss, &loss, 0, VT_R8));
                grid.SetText(Fixed(loss.dblVal, 1));
                // The red marking comes from chance, for about one in twenty A to B values, and
                // not from a threshold. It moves the current column to the identifier, so later
                // writes in this row have to set their column again.
                if (direction == EDIR_A_TO_B && m_random() > 0.95) {
                    grid.SetCellBackColor(kRed);
                    grid.SetCellForeColor(kWhite);
                    grid.SetCol(0);
                    grid.SetCellBackColor(kRed);
                    grid.SetCellForeColor(kWhite);
                }
                // The average belongs to the wavelength, not to a direction, so it is drawn once
                // for each run of results with equal wavelengths. With results at 1310, 1310 and
                // 1550 nm it is fetched at the first and the third.
                if (wavelength != remembered) {
                    double average = 0;
                    Check(fiber->get_LossAvegrage(wavelength, &average));
                    grid.SetCol(3 * i + 3);
                    grid.SetText(Fixed(average, 2));
                    remembered = wavelength;
                }
            }
        }
        grid.SetRedraw(true);
        grid.SetMergeCells(4);
        grid.SetMergeRow(0, true);
        grid.SetMergeRow(1, true);
        grid.SetMergeCol(0, true);
    } catch (...) {
        // The failure as it came, after drawing is on again.
        grid.SetRedraw(true);
        throw;
    }
}

}  // namespace lossdesk
