// The four result grids of the results view show every text whole: the dispersion headers, losses
// of two digits, long numbered fibre identifiers, powers with their units, bold failing values.
// Each grid's columns are at least the widths the fillers give them and wide enough, in the
// grid's own font, for their headers and their widest values.
#include <gtest/gtest.h>

#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include <functional>

#include "data/ComText.h"
#include "ui/flex_grid_view.h"
#include "ui/ole_color.h"
#include "uitest/grid_texts.h"
#include "unitconverter/metrand.h"
#include "view_rig.h"

namespace {

using namespace lossdesktest;

const int kGrids[] = {ucOLTSResults::OptLoss, ucOLTSResults::OptOrl, ucOLTSResults::OptCD, ucOLTSResults::OptPower};

Record Loss(double w, LONG dir, double received, double offset = 1.0) {
    Record r{w, dir};
    r.emitted = 1e-3, r.received = received, r.offset = offset, r.loss = true;
    return r;
}

// A Bisweep test with losses at 1310, 1550 and 1625 nm both ways and the group delays of a fibre of
// `length` metres, so that the dispersion grid shows its figures.
ComPtr<IFiberTest> DispersionFibre(const QString& id, double length, double received) {
    std::vector<Record> records;
    for (LONG dir : {EDIR_A_TO_B, EDIR_B_TO_A})
        for (double w : {1.31e-6, 1.55e-6, 1.625e-6}) records.push_back(Loss(w, dir, received));
    const double mean = PutSellmeierDelays(records, length);
    auto fiber = NewFiber(id, ETYPE_BISWEEP_TEST, records, 3);
    fiber->put_MeanGroupDelay(mean);
    fiber->put_CyclesPerBurst(2);
    fiber->put_BurstPerFrame(1);
    return fiber;
}

// The grids' texts that are cut off, each with its grid; and that no column is narrower than the
// width its filler gave it.
std::vector<std::string> CutTexts(ucOLTSResults* view) {
    std::vector<std::string> cut;
    for (int option : kGrids) {
        view->OptionButton(option)->click();
        const ui::FlexGridView* grid = view->GridView(option);
        for (const std::string& text : uitest::CutTexts(*grid)) cut.push_back("grid " + std::to_string(option) + ": " + text);
        for (int c = 0; c < grid->Grid()->Cols(); ++c)
            if (grid->columnWidth(c) < ui::TwipsToPixels(grid->Grid()->ColWidth(c)))
                cut.push_back("grid " + std::to_string(option) + ": column " + std::to_string(c) + " below its width");
    }
    return cut;
}

bool Shows(const ui::FlexGrid& grid, const QString& text) {
    for (int r = 0; r < grid.Rows(); ++r)
        for (int c = 0; c < grid.Cols(); ++c)
            if (grid.TextMatrix(r, c) == text) return true;
    return false;
}

TEST(GridTexts, EveryTextIsShownWhole) {
    struct Case {
        const char* what;
        std::function<void(CAppConfig&)> settings;
        std::function<void(ICable*)> fibres;
        int grid;
        QString shown;   // a text of the case, to be sure the grid holds it
    };
    const Case cases[] = {
        {"dispersion headers and figures, lengths in kilofeet",
         [](CAppConfig& config) { config.SetMeasurmentSystem(Metrand::EUNITS_kft); },
         [](ICable* cable) { cable->AddFiberTest(DispersionFibre(QStringLiteral("C1"), 25000.0, 4e-4).Get()); },
         ucOLTSResults::OptCD, QString::fromUtf8("Slope 0\r\n(fs/nm\u00B2/km)")},
        {"a loss of two digits below zero, with references",
         [](CAppConfig& config) { config.SetDisplayReference(true); },
         [](ICable* cable) {
             cable->AddFiberTest(NewFiber(QStringLiteral("L1"), ETYPE_BISWEEP_TEST,
                                          {Loss(1.31e-6, EDIR_A_TO_B, 2.2131e-2), Loss(1.31e-6, EDIR_B_TO_A, 2.2131e-2, 0.045)})
                                     .Get());
         },
         ucOLTSResults::OptLoss, QStringLiteral("-13.45")},
        {"a failing loss of two digits: bold on red, without references",
         [](CAppConfig& config) { config.SetDisplayReference(false); },
         [](ICable* cable) {
             AddThreshold(cable, 1.31e-6, 0.5, 1e-3, 1e-5);
             cable->AddFiberTest(NewFiber(QStringLiteral("L2"), ETYPE_BISWEEP_TEST,
                                          {Loss(1.31e-6, EDIR_A_TO_B, 4.5186e-5), Loss(1.31e-6, EDIR_B_TO_A, 4.5186e-5)})
                                     .Get());
         },
         ucOLTSResults::OptLoss, QStringLiteral("13.45")},
        {"a long numbered fibre identifier",
         [](CAppConfig&) {},
         [](ICable* cable) {
             const QString id = QStringLiteral("fiber785").leftJustified(15, QLatin1Char(' ')) + QStringLiteral("(001)");
             cable->AddFiberTest(DispersionFibre(id, 5000.0, 4e-4).Get());
             cable->AddFiberTest(NewFiber(QStringLiteral("fiber785"), ETYPE_POWER_TEST, {}).Get());
         },
         ucOLTSResults::OptLoss, QStringLiteral("fiber785       (001)")},
        {"powers in watts, a failing one bold",
         [](CAppConfig& config) { config.SetResultPowerUnit(Metrand::EUNITS_W); },
         [](ICable* cable) {
             AddThreshold(cable, 1.31e-6, 0.5, 1e-3, 1e-5);
             Record power{1.31e-6, EDIR_A_TO_B};
             power.power = 2.5e-6, power.resolution = 0x0302, power.hasPower = true;
             Record wide{1.55e-6, EDIR_A_TO_B};
             wide.power = 3.2e-4, wide.resolution = 0x0605, wide.hasPower = true;
             cable->AddFiberTest(NewFiber(QStringLiteral("P1"), ETYPE_POWER_TEST, {power, wide}).Get());
         },
         ucOLTSResults::OptPower, QString::fromUtf8("2.5 \u00B5W")},
        {"powers in dBm, a meter's loss of two digits and its reference",
         [](CAppConfig& config) { config.SetResultPowerUnit(Metrand::EUNITS_dBm); },
         [](ICable* cable) {
             Record power{1.31e-6, EDIR_A_TO_B};
             power.power = 2.5e-9, power.resolution = 0x0605, power.hasPower = true;
             Record meter{1.55e-6, EDIR_A_TO_B};
             meter.ilPower = 4.5186e-8, meter.ilReference = 1e-6, meter.resolution = 0x0605, meter.powerMeterLoss = true;
             cable->AddFiberTest(NewFiber(QStringLiteral("P2"), ETYPE_POWER_TEST, {power}).Get());
             cable->AddFiberTest(NewFiber(QStringLiteral("I2"), ETYPE_IL_TEST, {meter}).Get());
         },
         ucOLTSResults::OptPower, QStringLiteral("-30.00 dBm")},
        {"an ORL beyond the sensitivity, bold, with sensitivities",
         [](CAppConfig& config) { config.SetDisplayOrlMax(true); },
         [](ICable* cable) {
             Record orl{1.31e-6, EDIR_A_TO_B};
             orl.orlTransmitted = 1e-3, orl.orlReflected = 1.2e-8, orl.orlParasitic = 1e-8, orl.orlOffset = 1.0;
             orl.orl = true;
             cable->AddFiberTest(NewFiber(QStringLiteral("O1"), ETYPE_BISWEEP_TEST, {orl}).Get());
         },
         ucOLTSResults::OptOrl, QStringLiteral(">53.00")},
    };
    for (const Case& c : cases) {
        ViewRig rig;
        c.settings(*rig.shell.config);
        const ComPtr<ICable> cable = NewCable();
        c.fibres(cable.Get());
        const QString path = rig.folder.filePath(QStringLiteral("cable.olts"));
        SaveCable(cable.Get(), path);
        rig.document->LoadResults(path);
        ASSERT_TRUE(rig.shell.messages.empty()) << c.what;
        ui::FlexGrid& grid = *rig.view->GridView(c.grid)->Grid();
        EXPECT_TRUE(Shows(grid, c.shown)) << c.what << ": " << c.shown.toStdString();
        EXPECT_EQ(CutTexts(rig.view), std::vector<std::string>{}) << c.what;
    }
}

TEST(GridTexts, SimulatedTestsAreShownWhole) {
    // As a user would: two Bisweep tests and a power test added with the test buttons, each
    // grid then drawn again in full or given one row.
    ViewRig rig;
    for (int button : {3, 3, 0}) rig.view->TestButton(button)->click();
    ASSERT_EQ(rig.Count(), 3);
    EXPECT_EQ(CutTexts(rig.view), std::vector<std::string>{});
    // A fourth test is inserted as one row into the grids drawn from the same wavelengths.
    rig.view->TestButton(3)->click();
    ASSERT_EQ(rig.Count(), 4);
    EXPECT_EQ(CutTexts(rig.view), std::vector<std::string>{});
}

}  // namespace
