// The results view on a real cable, drawn and kept as an image in the build tree
// (lossdesk/results-view.png) for the developer to look at; run it under Xvfb with
// QT_QPA_PLATFORM=xcb to see it as an X server draws it. The test checks the marks it can
// find in the image: a failing loss cell red with white text, its fibre identifier red.
#include <gtest/gtest.h>

#include <QImage>
#include <QRadioButton>
#include <QTest>


#include "ui/flex_grid_view.h"
#include "view_rig.h"

namespace {

using namespace lossdesktest;

// Twelve fibres: Bisweep at 1310 and 1550 nm both ways with group delays, two of them failing
// the 1310 nm loss limit; an ORL test and a power test.
QString WriteShowcase(const QString& path) {
    const ComPtr<ICable> cable = NewCable();
    AddThreshold(cable.Get(), 1.31e-6, 0.5, 2e-4, 1e-5);
    AddThreshold(cable.Get(), 1.55e-6, 0.4, 2e-4, 1e-5);
    for (int n = 1; n <= 10; ++n) {
        std::vector<Record> records;
        for (LONG dir : {EDIR_A_TO_B, EDIR_B_TO_A})
            for (double w : {1.31e-6, 1.55e-6, 1.625e-6}) {
                Record r{w, dir};
                r.emitted = 1e-3;
                r.received = (n == 3 || n == 7) && w == 1.31e-6 ? 4.2e-4 : 7.6e-4 + 1e-5 * n;
                r.offset = 0.98, r.loss = true;
                r.orlTransmitted = 1e-3, r.orlReflected = 2e-8 * n, r.orlParasitic = 1e-10, r.orlOffset = 1.0, r.orl = true;
                records.push_back(r);
            }
        const double mean = PutSellmeierDelays(records, 5000.0 + 250.0 * n);
        auto fiber = NewFiber(QStringLiteral("Fibre %1").arg(n, 2, 10, QLatin1Char('0')), ETYPE_BISWEEP_TEST, records, 3);
        fiber->put_MeanGroupDelay(mean);
        fiber->put_CyclesPerBurst(2);
        fiber->put_BurstPerFrame(1);
        cable->AddFiberTest(fiber.Get());
    }
    Record orl{1.55e-6, EDIR_A_TO_B};
    orl.orlTransmitted = 1e-3, orl.orlReflected = 1e-6, orl.orlParasitic = 1e-9, orl.orlOffset = 1.0, orl.orl = true,
    orl.orlBisweep = false;
    cable->AddFiberTest(NewFiber(QStringLiteral("ORL 01"), ETYPE_ORL_TEST, {orl}).Get());
    Record power{1.31e-6, EDIR_A_TO_B};
    power.power = 2.5e-6, power.resolution = 0x0302, power.hasPower = true;
    cable->AddFiberTest(NewFiber(QStringLiteral("Power 01"), ETYPE_POWER_TEST, {power}).Get());
    ComPtr<ICableInformation> info;
    cable->get_CableInformation(&info);
    info->put_CableId(Bstr(u"Route 7 North").Get());
    info->put_CableMfg(Bstr(u"Quorvel").Get());
    SaveCable(cable.Get(), path);
    return path;
}

TEST(ResultsViewPicture, ShowsTheCableWithItsMarks) {
    ViewRig rig(true, QStringLiteral("<FileDefault>"));   // the file's own thresholds judge it
    rig.window.resize(900, 600);
    rig.view->resize(900, 600);
    rig.document->LoadResults(WriteShowcase(rig.folder.filePath(QStringLiteral("showcase.olts"))));
    rig.view->GridLoss().SetRow(rig.view->GridLoss().Rows() - 1);
    QTest::qWait(50);
    const QImage image = rig.window.grab().toImage();
    const QString out = QString::fromLocal8Bit(qgetenv("OLTS_BUILD_DIR")) + QStringLiteral("/lossdesk/results-view.png");
    EXPECT_TRUE(image.save(out)) << out.toStdString();

    // Fibre 03 fails at 1310 nm A->B: its cell in row 4, column 1.
    ui::FlexGridView* grid = rig.view->GridView(ucOLTSResults::OptLoss);
    ASSERT_EQ(rig.view->GridLoss().TextMatrix(4, 0), QStringLiteral("Fibre 03"));
    ASSERT_EQ(rig.view->GridLoss().BackColorAt(4, 1), 0xFFu);
    const QRect cell = grid->visualRect(grid->model()->index(4, 1));
    const QPoint corner = grid->viewport()->mapTo(&rig.window, cell.topLeft() + QPoint(2, 2));
    EXPECT_EQ(image.pixelColor(corner), QColor(255, 0, 0)) << "the failing cell is red";
    bool white = false;
    for (int x = cell.left(); x < cell.right() && !white; ++x)
        for (int y = cell.top(); y < cell.bottom() && !white; ++y)
            white = image.pixelColor(grid->viewport()->mapTo(&rig.window, QPoint(x, y))) == QColor(255, 255, 255);
    EXPECT_TRUE(white) << "its text is white";

    // The other pages, kept for looking at.
    for (int option : {ucOLTSResults::OptOrl, ucOLTSResults::OptCD, ucOLTSResults::OptPower, ucOLTSResults::OptCable}) {
        rig.view->OptionButton(option)->click();
        QTest::qWait(20);
        rig.window.grab().save(QString::fromLocal8Bit(qgetenv("OLTS_BUILD_DIR")) +
                               QStringLiteral("/lossdesk/results-view-%1.png").arg(option));
    }
}

}  // namespace

namespace {

TEST(ResultsViewPicture, TheShippedSampleWithItsMarks) {
    ViewRig rig(true, QStringLiteral("<FileDefault>"));
    rig.window.resize(900, 600);
    rig.view->resize(900, 600);
    const QString sample = QString::fromLocal8Bit(qgetenv("OLTS_BUILD_DIR")) + QStringLiteral("/share/olts/samples/Sample Cable.olts");
    rig.document->LoadResults(sample);
    EXPECT_TRUE(rig.shell.messages.empty());
    EXPECT_EQ(rig.shell.workFile, sample);
    EXPECT_EQ(rig.Count(), 24);
    // Two fibres fail the file's threshold set: their identifiers are red in the loss grid.
    const ui::FlexGrid& loss = rig.view->GridLoss();
    int failing = 0;
    for (int r = 2; r < loss.Rows(); ++r)
        if (loss.ForeColorAt(r, 0) == 0xFFu) ++failing;
    EXPECT_EQ(failing, 2);
    QTest::qWait(20);
    rig.window.grab().save(QString::fromLocal8Bit(qgetenv("OLTS_BUILD_DIR")) + QStringLiteral("/lossdesk/results-view-sample.png"));
}

}  // namespace
