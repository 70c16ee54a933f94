// The sample result manager: its sample cable and its older loss grid.
#include <gtest/gtest.h>

#include "AppError.h"
#include "data/CResultMgr.h"
#include "lossdesk_test_support.h"

namespace {

using namespace lossdesktest;

// Runs the sample result manager on a new cable and reads back through the cable's interfaces what
// the manager wrote. The manager works on the cable handed to it, so SetCable comes before either
// fill. The first test supplies its own random numbers and clock, so the generated readings can be
// compared exactly. The second draws a grid from such a cable, first without losses, then with one
// that makes the drawing fail.
class ResultManager : public ApartmentTest {};

TEST_F(ResultManager, SampleCable) {
    lossdesk::CResultMgr manager;
    std::vector<double> draws;
    // Each number handed out is also kept, so a reading can be traced to its draw: 0.25, 0.26,
    // 0.27 and so on.
    manager.SetRandom([&] {
        draws.push_back(0.25 + 0.01 * static_cast<double>(draws.size()));
        return draws.back();
    });
    manager.SetClock([] { return 46001.5; });
    const ComPtr<ICable> cable = NewCable();
    manager.SetCable(cable.Get());
    EXPECT_EQ(manager.GetResult().Get(), cable.Get());
    manager.FillResults();
    LONG count = 0;
    cable->get_Count(&count);
    ASSERT_EQ(count, 20);
    for (LONG n = 1; n <= count; ++n) {
        ComPtr<IFiberTest> fiber;
        cable->get_Item(n, &fiber);
        EXPECT_EQ(FiberId(fiber.Get()), QStringLiteral("Fiber ID%1").arg(n, 3, 10, QLatin1Char('0')));
        LONG items = 0, branch = 0, type = 0;
        fiber->get_ResultCount(&items);
        fiber->get_BranchCfg(&branch);
        fiber->get_Type(&type);
        EXPECT_EQ(items, 7);
        EXPECT_EQ(branch, n);
        EXPECT_EQ(type, 6);
        ComPtr<IResult> result;
        fiber.As(result);
        double first = 0, last = 0, random = 0, power = 0;
        result->get_OrlReflectPower(0, &first);
        result->get_OrlReflectPower(6, &last);
        result->get_OrlReflectPower(1, &random);
        result->get_Power(6, &power);
        EXPECT_EQ(first, 2.2);
        EXPECT_EQ(last, 2.2);
        // A fibre uses five draws, so fibre n starts at index (n - 1) * 5: fibre 2 takes draws[5],
        // 0.30, and reads 1.02. Twenty fibres make the 100 draws checked below.
        EXPECT_DOUBLE_EQ(random, draws[static_cast<std::size_t>((n - 1) * 5)] * 3.4);
        EXPECT_EQ(power, 23.0);
    }
    EXPECT_EQ(draws.size(), 100u);

    manager.FillCable();
    manager.FillCable();
    ComPtr<IThreshold> threshold;
    cable->get_Threshold(&threshold);
    LONG items = 0;
    threshold->get_Count(&items);
    EXPECT_EQ(items, 6) << "a second fill adds the three items again";
    Bstr id;
    ComPtr<ICableInformation> info;
    cable->get_CableInformation(&info);
    info->get_CableId(&id);
    EXPECT_EQ(id.ToUtf8(), "Cable ID 007");
}

TEST_F(ResultManager, OlderLossGrid) {
    lossdesk::CResultMgr manager;
    const ComPtr<ICable> cable = NewCable();
    manager.SetCable(cable.Get());
    manager.FillResults();
    ui::FlexGrid grid;
    manager.FillLossFlexGrid(grid);
    EXPECT_EQ(grid.Cols(), 1) << "no insertion loss: identifiers only";
    EXPECT_EQ(grid.Rows(), 22);
    EXPECT_EQ(grid.TextMatrix(21, 0), QStringLiteral("Fiber ID020"));
    EXPECT_TRUE(grid.Redraw());

    // A loss is asked for by a name the results model does not know.
    Record loss{1.31e-6, EDIR_A_TO_B};
    loss.emitted = 1e-3, loss.received = 4e-4, loss.offset = 1.0, loss.loss = true;
    cable->AddFiberTest(NewFiber("L1", ETYPE_BISWEEP_TEST, {loss}).Get());
    try {
        manager.FillLossFlexGrid(grid);
        // FAIL leaves the test by returning, not by throwing, so the catch below sees failures of
        // the fill only.
        FAIL() << "the unknown member was found";
    } catch (const AppError& failure) {
        EXPECT_EQ(static_cast<HRESULT>(failure.Number), DISP_E_UNKNOWNNAME);
    }
    EXPECT_TRUE(grid.Redraw()) << "drawing is on again before the failure is reported";
    // The heading for 1.31e-6 m was written before the failing lookup and stays in the grid.
    EXPECT_EQ(grid.TextMatrix(0, 1), QStringLiteral("1310"));
}

}  // namespace
