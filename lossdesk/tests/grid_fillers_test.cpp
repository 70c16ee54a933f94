// The four grid fillers against tables written from their rules, on cables of the real
// Tallyworks. Expected numbers were computed with Python (math.log10, struct for the single
// precision of the model's formulas), e.g. the loss of F01 at 1310 nm A->B:
//   f = lambda x: struct.unpack('f', struct.pack('f', x))[0]
//   '%.2f' % -10*math.log10((f(4e-4)/f(1e-3))/f(0.9))  ->  3.52
#include <gtest/gtest.h>

#include <QTemporaryDir>


#include "ModuleAutoDigit.h"
#include "com/runtime.h"
#include "data/CAppThreshold.h"
#include "data/CFillCD.h"
#include "data/CFillLoss.h"
#include "data/CFillOrl.h"
#include "data/CFillPower.h"
#include "fake_shell.h"
#include "lossdesk_test_support.h"

namespace {

using namespace lossdesktest;
using Lines = std::vector<std::string>;

// Powers are in watts and offset is a plain ratio, not dB. The expected loss is
// -10*log10((received/emitted)/offset): 8e-4 received of 1e-3 with offset 0.9 gives 0.8/0.9 =
// 0.889, shown as 0.51. The reference column is -10*log10(offset), so 0.9 shows as 0.46.
Record Loss(double w, LONG dir, double emitted, double received, double offset) {
    Record r{w, dir};
    r.emitted = emitted, r.received = received, r.offset = offset, r.loss = true;
    return r;
}
// The expected ORL takes the parasitic power off the reflected power before dividing by the
// transmitted one: (1e-7 - 1e-9)/1e-3 = 9.9e-5, which is 40.04 dB. The parasitic power also sets
// the sensitivity: 1e-9/1e-3 is 60 dB, shown as 63.00.
Record Orl(double w, LONG dir, double transmitted, double reflected, double parasitic, double reference, bool bisweep) {
    Record r{w, dir};
    r.orlTransmitted = transmitted, r.orlReflected = reflected, r.orlParasitic = parasitic;
    r.orlOffset = reference, r.orl = true, r.orlBisweep = bisweep;
    return r;
}
Record Power(double w, double power, LONG resolution) {
    Record r{w, EDIR_A_TO_B};
    r.power = power, r.resolution = resolution, r.hasPower = true;
    return r;
}
// A loss taken with a power meter, which appears in the power grid and not in the loss grid. Twice
// the reference power, 2e-3 W against 1e-3 W, is expected as 3.01 dB, with the reference itself as
// 0.00 dBm.
Record MeterLoss(double w, double power, double reference, LONG resolution) {
    Record r{w, EDIR_A_TO_B};
    r.ilPower = power, r.ilReference = reference, r.resolution = resolution, r.powerMeterLoss = true;
    return r;
}

class GridFillers : public ApartmentTest {
protected:
    // Makes a new filler and a new grid for each call, so a test can change the settings and fill
    // again with nothing carried over. Results() must come before FillFlexGrid(), as it gives the
    // filler its cable. The returned lines hold the size, the rows from the top, then the merged
    // spans.
    template <class Filler>
    Lines Fill(ICable* cable) {
        Filler filler(shell);
        filler.Results(cable);
        ui::FlexGrid grid;
        filler.FillFlexGrid(grid);
        EXPECT_TRUE(grid.Redraw());
        return Snapshot(grid);
    }
    // GoogleTest builds a new fixture for each test, so settings changed in one test do not reach
    // the next.
    FakeShell shell;
};

ComPtr<ICable> LossCable() {
    ComPtr<ICable> cable = NewCable();
    // The limits are ratios and watts, not dB: a loss ratio of 0.5 is 3.01 dB, an ORL ratio of
    // 1e-3 is 30 dB, and a power of 1e-5 W is -20 dBm. F01 at 3.52 dB fails the first, and its
    // 0.51 dB the other way passes.
    AddThreshold(cable.Get(), 1.31e-6, 0.5, 1e-3, 1e-5);   // nothing at 1550 nm: everything passes there
    cable->AddFiberTest(NewFiber("F01", ETYPE_BISWEEP_TEST,
                                 {Loss(1.31e-6, EDIR_A_TO_B, 1e-3, 4e-4, 0.9), Loss(1.31e-6, EDIR_B_TO_A, 1e-3, 8e-4, 0.9),
                                  Loss(1.55e-6, EDIR_A_TO_B, 1e-3, 4e-4, 1.0)})
                            .Get());
    auto by616 = NewFiber("F02", ETYPE_BISWEEP_TEST,
                          {Loss(1.31e-6, EDIR_A_TO_B, 1e-3, 9e-4, 1.0), Loss(1.31e-6, EDIR_B_TO_A, 1e-3, 9e-4, 1.0)});
    by616->put_IsMeasure616(1);
    cable->AddFiberTest(by616.Get());
    // Has no loss at all, yet it must still get a row in the loss grid, with blank cells.
    cable->AddFiberTest(NewFiber("F03", ETYPE_ORL_TEST, {Orl(1.31e-6, EDIR_A_TO_B, 1e-3, 1e-7, 1e-9, 1.0, false)}).Get());
    return cable;
}

TEST_F(GridFillers, LossBlocksWithAndWithoutReferences) {
    const ComPtr<ICable> cable = LossCable();
    shell.config->SetDisplayReference(true);
    // Five columns for each of two wavelengths plus the name column make 11; without references it
    // is three each, so 7. The average is taken over the ratios and not the dB figures: (0.444 +
    // 0.889)/2 = 0.667 gives 1.76, where averaging 3.52 and 0.51 would give 2.02.
    EXPECT_EQ(Fill<lossdesk::CFillLoss>(cable.Get()),
              (Lines{"rows 5 cols 11",
                     "dB|1310 nm|1310 nm|1310 nm|1310 nm|1310 nm|1550 nm|1550 nm|1550 nm|1550 nm|1550 nm",
                     "dB|A->B|Ref. A->B|B->A|Ref. B->A|Avg.|A->B|Ref. A->B|B->A|Ref. B->A|Avg.",
                     // fails at 1310 A->B only; measured at 1550 in one direction: no average
                     "F01^|3.52!|0.46|0.51|0.46|1.76|3.98|0.00|||",
                     // made by the 616: its references are not available
                     "F02|0.46|N/A|0.46|N/A|0.46|||||",
                     "F03||||||||||",
                     "span 0,0 2x1", "span 0,1 1x5", "span 0,6 1x5"}));
    shell.config->SetDisplayReference(false);
    EXPECT_EQ(Fill<lossdesk::CFillLoss>(cable.Get()),
              (Lines{"rows 5 cols 7",
                     "dB|1310 nm|1310 nm|1310 nm|1550 nm|1550 nm|1550 nm",
                     "dB|A->B|B->A|Avg.|A->B|B->A|Avg.",
                     "F01^|3.52!|0.51|1.76|3.98||",
                     "F02|0.46|0.46|0.46|||",
                     "F03||||||",
                     "span 0,0 2x1", "span 0,1 1x3", "span 0,4 1x3"}));
}

TEST_F(GridFillers, LossPerLengthWithoutALengthCountsAsPassed) {
    const ComPtr<ICable> cable = LossCable();
    ComPtr<IThreshold> threshold;
    cable->get_Threshold(&threshold);
    threshold->put_ThresholdPerLength(VARIANT_TRUE);   // the tests carry no group delays: no length
    shell.config->SetDisplayReference(false);
    const Lines lines = Fill<lossdesk::CFillLoss>(cable.Get());
    // Index 3 is the first fibre, after the size line and two header rows. The figures equal those
    // of the previous test, but the marks for a failing row and cell are gone.
    EXPECT_EQ(lines[3], "F01|3.52|0.51|1.76|3.98||");
}

TEST_F(GridFillers, OrlDecisionOrder) {
    ComPtr<ICable> cable = NewCable();
    AddThreshold(cable.Get(), 1.31e-6, 0.5, 1e-3, 1e-5);
    cable->AddFiberTest(NewFiber("O1", ETYPE_ORL_TEST, {Orl(1.31e-6, EDIR_A_TO_B, 1e-3, 5e-6, 1e-9, 1.0, false)}).Get());
    cable->AddFiberTest(NewFiber("O2", ETYPE_ORL_TEST,
                                 {Orl(1.31e-6, EDIR_A_TO_B, 1e-3, 1e-7, 1e-9, 1.0, false),
                                  Orl(1.55e-6, EDIR_B_TO_A, 1e-3, 2e-3, 1e-9, 1.0, false)})
                            .Get());
    // The reflected power barely exceeds the parasitic: (1.2e-8 - 1e-8)/1e-3 = 2e-6 is about 57
    // dB, past the 53 dB sensitivity. The cell therefore shows the sensitivity with ">" in front,
    // not the computed figure.
    cable->AddFiberTest(NewFiber("O3", ETYPE_BISWEEP_TEST, {Orl(1.31e-6, EDIR_A_TO_B, 1e-3, 1.2e-8, 1e-8, 1.0, true)}).Get());
    cable->AddFiberTest(NewFiber("O4", ETYPE_ORL_TEST, {Orl(1.31e-6, EDIR_A_TO_B, 0.0, 1e-7, 1e-9, 1.0, false)}).Get());
    cable->AddFiberTest(NewFiber("P1", ETYPE_POWER_TEST, {Power(1.31e-6, 1e-3, 0)}).Get());
    shell.config->SetDisplayOrlMax(true);
    // O1 gives (5e-6 - 1e-9)/1e-3, about 5e-3 or 23.01 dB, short of the 30 dB limit. O2 at 1550 nm
    // reflects twice what was transmitted, which has no meaningful return loss, so dashes replace
    // the number.
    EXPECT_EQ(Fill<lossdesk::CFillOrl>(cable.Get()),
              (Lines{"rows 7 cols 9",
                     "dB|1310 nm|1310 nm|1310 nm|1310 nm|1550 nm|1550 nm|1550 nm|1550 nm",
                     "dB|A|Sens.|B|Sens.|A|Sens.|B|Sens.",
                     "O1^|23.01!|63.00||||||",            // above the 30 dB limit's ratio: fails
                     "O2^|40.04|63.00|||||- - - -*|63.00",   // a ratio above 1: red text, no red cell
                     "O3^|>53.00!|53.00||||||",           // beyond the sensitivity
                     "O4|Invld|Invld||||||",              // no emitted power: not judged
                     "P1||||||||",
                     "span 0,0 2x1", "span 0,1 1x4", "span 0,5 1x4"}));
    shell.config->SetDisplayOrlMax(false);
    EXPECT_EQ(Fill<lossdesk::CFillOrl>(cable.Get()),
              (Lines{"rows 7 cols 5", "dB|1310 nm|1310 nm|1550 nm|1550 nm", "dB|A|B|A|B", "O1^|23.01!|||",
                     "O2^|40.04|||- - - -*", "O3^|>53.00!|||", "O4|Invld|||", "P1||||", "span 0,0 2x1",
                     "span 0,1 1x2", "span 0,3 1x2"}));
}

TEST_F(GridFillers, PowerInDbmAndW) {
    ComPtr<ICable> cable = NewCable();
    AddThreshold(cable.Get(), 1.31e-6, 0.5, 1e-3, 1e-5);
    cable->AddFiberTest(NewFiber("B1", ETYPE_BISWEEP_TEST, {Loss(1.55e-6, EDIR_A_TO_B, 1e-3, 4e-4, 1.0)}).Get());
    cable->AddFiberTest(NewFiber("I1", ETYPE_IL_TEST, {MeterLoss(1.31e-6, 2e-3, 1e-3, 0x0300)}).Get());
    cable->AddFiberTest(NewFiber("P1", ETYPE_POWER_TEST, {Power(1.31e-6, 2.5e-6, 0x0302)}).Get());
    // The 1550 nm record comes first on purpose or not, the grid still puts 1310 nm first, so the
    // negative power lands in the left block.
    cable->AddFiberTest(NewFiber("P2", ETYPE_POWER_TEST, {Power(1.55e-6, 0.0, 0x0302), Power(1.31e-6, -1e-6, 0x0302)}).Get());
    const Lines header{"rows 6 cols 5", " |1310 nm|1310 nm|1550 nm|1550 nm", " |Value|Ref.|Value|Ref.", "B1||||",
                       "I1|3.01 dB|0.00 dBm||"};   // losses are never judged here
    const Lines spans{"span 0,0 2x1", "span 0,1 1x2", "span 0,3 1x2"};
    // Joins the varying rows to the header and spans that stay the same for each unit. B1 and I1
    // sit in the common part because they read alike in dBm and in watts.
    auto with = [&](Lines rows) {
        Lines all = header;
        all.insert(all.end(), rows.begin(), rows.end());
        all.insert(all.end(), spans.begin(), spans.end());
        return all;
    };
    shell.config->SetResultPowerUnit(Metrand::EUNITS_dBm);
    // 10*log10(2.5e-6/1e-3) = -26.02 to 3 digits; 0 W and a negative power have no dBm.
    EXPECT_EQ(Fill<lossdesk::CFillPower>(cable.Get()), with({"P1^|-26.0 dBm!|||", "P2|Invld||Invld|"}));
    shell.config->SetResultPowerUnit(Metrand::EUNITS_W);
    // In watts zero and negative powers can be written, so they are judged too: -1.0 µW is under
    // the 1e-5 W limit at 1310 nm and fails, while 0.0 W at 1550 nm has no limit there and stays
    // unmarked.
    EXPECT_EQ(Fill<lossdesk::CFillPower>(cable.Get()),
              with({"P1^|2.5 \u00B5W!|||", "P2^|-1.0 \u00B5W!||0.0 W|"}));

    // No unit converter can be made (a registry without it): no power converts to a sub-unit of
    // the watt, so each shows "Invld" and none is judged; the meter's loss and reference too.
    const QTemporaryDir emptyRegistry;
    ASSERT_TRUE(emptyRegistry.isValid());
    const QByteArray registry = qgetenv("OLTS_REGISTRY_DIR");
    // The order matters. The shared converter is released first, or it would go on serving the
    // fill; then the registry folder is switched, and the class cache is reset so that the lookup
    // uses the new folder.
    ModuleAutoDigit::ReleaseSharedMetrand();
    qputenv("OLTS_REGISTRY_DIR", emptyRegistry.path().toLocal8Bit());
    com::ResetClassCache();
    Lines withoutConverter = Fill<lossdesk::CFillPower>(cable.Get());
    // The environment and the class cache belong to the whole process, so both are put back before
    // the results are compared. Otherwise later tests would look in the empty registry.
    qputenv("OLTS_REGISTRY_DIR", registry);
    com::ResetClassCache();
    Lines expected = with({"P1|Invld|||", "P2|Invld||Invld|"});
    // Index 4 is I1, after the size line, two header rows and B1. It is replaced here because the
    // shared header holds its normal figures.
    expected[4] = "I1|Invld|Invld||";
    EXPECT_EQ(withoutConverter, expected);
}

TEST_F(GridFillers, DispersionOfASellmeierFibre) {
    // tau(l) = A + B l^2 + C/l^2 per metre, l0 = 1316 nm, S0 = 90 s/m^3 (Python):
    //   D(1550 nm) = S0/4 (l - l0^4/l^3) = 16.7528 ps/(nm km); 25 km = 15.5343 mi.
    std::vector<Record> points;
    for (LONG dir : {EDIR_A_TO_B, EDIR_B_TO_A})
        for (double w : {1.31e-6, 1.55e-6, 1.625e-6}) points.push_back(Loss(w, dir, 1e-3, 4e-4, 1.0));
    // Must run before NewFiber, which is given the points with their delays already filled in. The
    // returned mean is then stored on the fibre itself.
    const double mean = PutSellmeierDelays(points, 25000.0);
    ComPtr<ICable> cable = NewCable();
    auto fibre = NewFiber("C1", ETYPE_BISWEEP_TEST, points, 3);
    fibre->put_MeanGroupDelay(mean);
    fibre->put_CyclesPerBurst(2);
    fibre->put_BurstPerFrame(1);
    cable->AddFiberTest(fibre.Get());
    cable->AddFiberTest(NewFiber("C2", ETYPE_BISWEEP_TEST, {Loss(1.31e-6, EDIR_A_TO_B, 1e-3, 4e-4, 1.0)}, 0).Get());
    // C2 and C3 carry the same single loss and differ in the last argument: 0 asks for no
    // dispersion, so C2 stays blank, while C3 asks for it without having delays.
    cable->AddFiberTest(NewFiber("C3", ETYPE_BISWEEP_TEST, {Loss(1.31e-6, EDIR_A_TO_B, 1e-3, 4e-4, 1.0)}, 3).Get());

    struct Case {
        LONG unit;
        const char* title;
        double length;
    };
    for (const Case& u : {Case{Metrand::EUNITS_km, "Length\r\n(km)", 25.0}, Case{Metrand::EUNITS_mi, "Length\r\n(mi)", 15.5343}}) {
        shell.config->SetMeasurmentSystem(u.unit);
        // Fill() is not used here, because the grid itself is needed afterwards for the numeric
        // comparisons, the row height and the second fill.
        lossdesk::CFillCD filler(shell);
        filler.Results(cable.Get());
        ui::FlexGrid grid;
        filler.FillFlexGrid(grid);
        const Lines lines = Snapshot(grid);
        // One size line, two header rows, three fibres and two spans. An ASSERT stops the test
        // here, before a shorter list is indexed below.
        ASSERT_EQ(lines.size(), 8u);
        EXPECT_EQ(lines[1], " |1550 nm|1550 nm|1550 nm|1550 nm");
        EXPECT_EQ(lines[2], std::string(" |Lambda 0\r\n(nm)|Slope 0\r\n(fs/nm\u00B2/km)|CD Value\r\n(ps/(nm*km))|") + u.title);
        EXPECT_EQ(grid.TextMatrix(1, 0), QStringLiteral(" "));
        // The fit works in single precision: its figures are compared within a tolerance.
        EXPECT_EQ(grid.TextMatrix(2, 0), QStringLiteral("C1"));
        EXPECT_NEAR(grid.TextMatrix(2, 1).toDouble(), 1316.0, 1.0);
        EXPECT_NEAR(grid.TextMatrix(2, 2).toDouble(), 90.0, 0.5);
        EXPECT_NEAR(grid.TextMatrix(2, 3).toDouble(), 16.7528, 0.1);
        // The tolerance is a thousandth of the length, 0.025 for 25 km, so it is equally strict in
        // both units. The next check asks for exactly three decimals, which a numeric comparison
        // would not notice.
        EXPECT_NEAR(grid.TextMatrix(2, 4).toDouble(), u.length, u.length * 1e-3);
        EXPECT_EQ(grid.TextMatrix(2, 4).section(QLatin1Char('.'), 1).size(), 3);
        EXPECT_EQ(lines[4], "C2||||") << "no dispersion requested";
        EXPECT_FALSE(grid.TextMatrix(4, 1).isEmpty()) << "requested without delays: figures, no length";
        EXPECT_TRUE(grid.TextMatrix(4, 4).isEmpty());
        EXPECT_EQ(lines[6], "span 0,0 2x1");
        EXPECT_EQ(lines[7], "span 0,1 1x4");
        // The titles hold a line break, so the header row needs two text lines plus a margin.
        // Filling the same grid again must give this height and not add to it.
        EXPECT_EQ(grid.RowHeight(1), grid.DefaultRowHeight() * 2 + 15);
        filler.FillFlexGrid(grid);
        EXPECT_EQ(grid.RowHeight(1), grid.DefaultRowHeight() * 2 + 15) << "a refill keeps the header's height";
    }
}

TEST_F(GridFillers, EmptyCableLeavesNoRows) {
    const ComPtr<ICable> cable = NewCable();
    // With no fibres even the two header rows go. Loss, ORL and power columns come from the
    // measured wavelengths, so just the name column is left; the dispersion grid has a fixed set
    // of five.
    EXPECT_EQ(Fill<lossdesk::CFillLoss>(cable.Get()), Lines{"rows 0 cols 1"});
    EXPECT_EQ(Fill<lossdesk::CFillOrl>(cable.Get()), Lines{"rows 0 cols 1"});
    EXPECT_EQ(Fill<lossdesk::CFillPower>(cable.Get()), Lines{"rows 0 cols 1"});
    EXPECT_EQ(Fill<lossdesk::CFillCD>(cable.Get()), Lines{"rows 0 cols 5"});
}

TEST_F(GridFillers, AFailedFillReportsItsCodeWithDrawingBackOn) {
    const ComPtr<ICable> cable = LossCable();
    shell.config->SetMeasurmentSystem(12345);   // no unit: the dispersion header cannot be drawn
    lossdesk::CFillCD filler(shell);
    filler.Results(cable.Get());
    // Declared outside the try block so that its state can still be checked after the exception. A
    // grid left with drawing off would stay frozen on screen after a failed fill.
    ui::FlexGrid grid;
    try {
        filler.FillFlexGrid(grid);
        FAIL() << "the fill succeeded";
    } catch (const AppError& failure) {
        EXPECT_EQ(failure.Number, lossdesk::kGridFillFailed);
        EXPECT_FALSE(failure.Description.isEmpty());
    }
    EXPECT_TRUE(grid.Redraw());
}

}  // namespace
