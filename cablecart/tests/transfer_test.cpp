// The transfer of the checked cables from the handheld (stand-in reader and editors).
#include <QDir>
#include <QEvent>
#include <QFile>

#include <QTest>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <functional>

#include "app/LocalWait.h"
#include "window_support.h"

using carttest::CartWindow;

namespace {

// A window connected to a handheld with the cables A, B, C (keys 1 to 3), output as text.
struct Transfer : CartWindow {
    Transfer() {
        Script().handheld = {{u"A", 2, 37999.9791666667, S_OK, 1}, {u"B", 2, 37999.9791666667, S_OK, 2},
                             {u"C", 2, 37999.9791666667, S_OK, 3}};
        W().cboDestType->setCurrentIndex(2);
        W().cboDestType_Click();
        EXPECT_TRUE(Connect());
        // What the progress bar shows at each pause.
        Ask().onPause = [this](int ms) {
            seen.push_back({ms, W().pbarProgress->isHidden() ? -1 : W().pbarProgress->value()});
        };
    }
    QString Name(const char* cable) const { return QStringLiteral("QUORVEL_%1_2004-01-13_23-30.txt").arg(cable); }
    std::vector<std::pair<int, int>> seen;
};

// Calls back for each paint event of the objects it filters.
class PaintWatch : public QObject {
public:
    explicit PaintWatch(std::function<void(QObject*)> onPaint) : m_onPaint(std::move(onPaint)) {}
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint) m_onPaint(watched);
        return false;
    }

private:
    std::function<void(QObject*)> m_onPaint;
};

const QString kReadFailure = "An unexpected error occurred during data transfer from HLT 640!\n\nDo you want to continue?";

}  // namespace

TEST(Transfer, ThreeCablesWritten) {
    Transfer t;
    t.W().RunConversion();
    EXPECT_EQ(t.Status(), "Conversion complete. 3 of 3 cables transferred.");
    EXPECT_EQ(t.Checked(), (QList<bool>{false, false, false}));
    EXPECT_EQ(t.Column(2), (QStringList{t.Name("A"), t.Name("B"), t.Name("C")}));
    for (const char* c : {"A", "B", "C"}) EXPECT_TRUE(QFile::exists(t.dest + "/" + t.Name(c))) << c;
    EXPECT_EQ(t.Script().reads, (std::vector<std::u16string>{u"1", u"2", u"3"}));
    // 0..7: one step at the start, after each read and after each cable; hidden at the end.
    EXPECT_EQ(t.seen, (std::vector<std::pair<int, int>>{{75, 1}, {300, 2}, {75, 3}, {300, 4}, {75, 5}, {300, 6}}));
    EXPECT_TRUE(t.W().pbarProgress->isHidden());
    EXPECT_FALSE(t.W().Busy());
    EXPECT_TRUE(t.W().cmdConvert->isVisible());
    EXPECT_FALSE(t.W().cmdConvert->isEnabled());
    // Reading and converting ran on workers, never on the GUI thread.
    const auto threads = t.fakes->Locked([](fakes::Shared& s) { return s.workThreads; });
    EXPECT_GE(threads.size(), 6u);
    for (const auto& id : threads) EXPECT_NE(id, std::this_thread::get_id());
    // A second run transfers nothing: nothing is left checked.
    t.W().RunConversion();
    EXPECT_EQ(t.Script().reads.size(), 3u);
}

TEST(Transfer, TheWindowRepaintsAndTheProgressBarMovesWhileCablesOf144FibresAreRead) {
    Transfer t;
    for (fakes::SourceCable& c : t.Script().handheld) c.fibers = 144;
    auto reading = [&] { return t.fakes->Locked([](fakes::Shared& s) { return s.reading; }); };
    // The paints of the bar and of the window that arrive while a read runs, and the bar's
    // value at each.
    std::vector<int> barValues;
    std::atomic<int> windowPaints{0}, barPainted{-1};
    PaintWatch watch([&](QObject* painted) {
        if (!reading()) return;
        if (painted == t.W().pbarProgress) {
            barValues.push_back(t.W().pbarProgress->value());
            barPainted = barValues.back();
        } else {
            ++windowPaints;
        }
    });
    // Each read lasts until the window has been painted during it and the bar has shown the
    // read's step (1 for the first cable, two more for each next one).
    int step = 1;
    t.Script().duringRead = [&] {
        const int before = windowPaints;
        EXPECT_TRUE(carttest::WaitOnWorker([&] { return barPainted == step && windowPaints > before; })) << step;
        step += 2;
    };
    t.W().installEventFilter(&watch);
    t.W().pbarProgress->installEventFilter(&watch);
    // The window system asks for repaints meanwhile (as when the window is uncovered).
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] {
        if (localwait::Waiting()) t.W().update();
    });
    timer.start(20);
    t.W().RunConversion();
    timer.stop();
    EXPECT_EQ(t.Status(), "Conversion complete. 3 of 3 cables transferred.");
    EXPECT_GT(windowPaints, 0);
    // The bar as painted during each read: the step before the first read, then two more for
    // each cable.
    barValues.erase(std::unique(barValues.begin(), barValues.end()), barValues.end());
    EXPECT_EQ(barValues, (std::vector<int>{1, 3, 5}));
}

TEST(Transfer, NothingCheckedDoesNothing) {
    Transfer t;
    t.CheckOnly({});
    t.W().RunConversion();
    EXPECT_EQ(t.Status(), "");
    EXPECT_TRUE(t.Script().reads.empty());
}

TEST(Transfer, AFileNotOverwrittenStaysChecked) {
    Transfer t;
    QFile(t.dest + "/" + t.Name("B")).open(QIODevice::WriteOnly);
    t.Ask().overwriteReplies.push_back({OverwriteReply::No, false});
    t.W().RunConversion();
    EXPECT_EQ(t.Status(), "Conversion complete. 2 of 3 cables transferred.");
    EXPECT_EQ(t.Checked(), (QList<bool>{false, true, false}));
    EXPECT_EQ(t.Column(2), (QStringList{t.Name("A"), "", t.Name("C")}));
    EXPECT_EQ(t.Ask().overwriteQuestions, std::vector<QString>{t.Name("B")});
}

TEST(Transfer, AFailedReadAsksWhetherToGoOn) {
    for (const bool goOn : {false, true}) {
        SCOPED_TRACE(goOn ? "Yes" : "No");
        Transfer t;
        t.Script().handheld[1].readFailure = static_cast<HRESULT>(0xC5103000);
        t.Ask().answers.push_back(goOn ? msgbox::kYes : msgbox::kNo);
        t.W().RunConversion();
        ASSERT_EQ(t.Ask().messages.size(), 1u);
        EXPECT_EQ(t.Ask().messages[0].text, kReadFailure);
        EXPECT_EQ(t.Ask().messages[0].style, msgbox::kYesNo | msgbox::kInformation);
        EXPECT_EQ(t.Ask().messages[0].title, modMain::ErrorTitle());
        if (goOn) {
            EXPECT_EQ(t.Status(), "Conversion complete. 2 of 3 cables transferred.");
            EXPECT_EQ(t.Checked(), (QList<bool>{false, true, false}));
        } else {
            EXPECT_EQ(t.Status(), "Transfer canceled. 1 of 3 cables transferred.");
            EXPECT_EQ(t.Checked(), (QList<bool>{false, true, true}));
        }
        EXPECT_FALSE(t.W().ProcessCanceled) << "reset when the run ends";
    }
}

TEST(Transfer, AFailedExportNamesTheErrorAndItsNumber) {
    Transfer t;
    t.Script().editFailures[t.Name("A").toStdU16String()] = static_cast<HRESULT>(0x80030005);
    t.Ask().answers.push_back(msgbox::kYes);
    t.W().RunConversion();
    ASSERT_EQ(t.Ask().messages.size(), 1u);
    EXPECT_EQ(t.Ask().messages[0].text,
              "An unexpected error occurred!\n\nError N:-2147287035\nDescription: The file cannot be written.\n\nDo you "
              "want to continue?");
    EXPECT_EQ(t.Status(), "Conversion complete. 2 of 3 cables transferred.");
    EXPECT_EQ(t.Checked(), (QList<bool>{true, false, false}));
}

TEST(Transfer, CancelDuringTheFirstExportFinishesItAndStops) {
    Transfer t;
    t.Ask().onPause = [&](int ms) {
        if (ms == 300) {
            t.W().cmdCancelConvert->click();
            t.Ask().onPause = nullptr;
        }
    };
    t.W().RunConversion();
    EXPECT_EQ(t.Status(), "Transfer canceled. 1 of 3 cables transferred.");
    EXPECT_EQ(t.Checked(), (QList<bool>{false, true, true}));
}

TEST(Transfer, CancelInTheOverwriteQuestionStopsAfterThatCable) {
    Transfer t;
    QFile(t.dest + "/" + t.Name("A")).open(QIODevice::WriteOnly);
    t.Ask().overwriteReplies.push_back({OverwriteReply::Cancel, false});
    t.W().RunConversion();
    EXPECT_EQ(t.Status(), "Transfer canceled. 0 of 3 cables transferred.");
    EXPECT_EQ(t.Checked(), (QList<bool>{true, true, true}));
}

TEST(Transfer, ACableWithoutATestDateHasNoDatePart) {
    Transfer t;
    t.Script().handheld[0].testDate = 0;
    t.CheckOnly({0});
    t.W().RunConversion();
    EXPECT_EQ(t.Column(2)[0], "QUORVEL_A.txt");
}

TEST(Transfer, EveryNameFromTheHandheldLandsInTheDestination) {
    CartWindow cart;
    const std::u16string ids[] = {u"../../x", u"a/b", u"a\\b", u"..", u"", u"%3%", u"\x01\x1f", std::u16string(300, u'y')};
    LONG key = 1;
    for (const auto& id : ids) cart.Script().handheld.push_back({id, 1, 37999.5, S_OK, key++});
    ASSERT_TRUE(cart.Connect());
    cart.W().RunConversion();
    EXPECT_EQ(cart.Status(), "Conversion complete. 8 of 8 cables transferred.") << cart.Ask().messages.size();
    const QStringList written = QDir(cart.dest).entryList(QDir::Files);
    EXPECT_EQ(written.size(), 8);
    for (const auto& path : cart.fakes->Locked([](fakes::Shared& s) { return s.edits; })) {
        const QFileInfo file(QString::fromStdU16String(path));
        EXPECT_EQ(file.absolutePath(), QDir(cart.dest).absolutePath()) << file.filePath().toStdString();
        EXPECT_LE(file.fileName().toUtf8().size(), 255);
    }
}

TEST(Transfer, TheWindowStaysAliveWhileACableIsRead) {
    Transfer t;
    t.CheckOnly({0});
    std::atomic<int> ticks{0};
    std::atomic<bool> sawWait{false};
    bool droppedClick = false;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] {
        ++ticks;
        if (!localwait::Waiting() || sawWait) return;
        sawWait = true;
        // Input to the window is dropped while it waits; Cancel Conversion still takes it.
        const Qt::CheckState before = t.W().lvCables->topLevelItem(1)->checkState(0);
        t.W().lvCables->setEnabled(true);
        QTest::mouseClick(t.W().lvCables->viewport(), Qt::LeftButton, {},
                          t.W().lvCables->visualItemRect(t.W().lvCables->topLevelItem(1)).center());
        droppedClick = t.W().lvCables->topLevelItem(1)->checkState(0) == before;
        t.W().lvCables->setEnabled(false);
        QTest::mouseClick(t.W().cmdCancelConvert, Qt::LeftButton);
    });
    timer.start(20);
    // The read lasts until timers have run and the clicks have been made during it.
    t.Script().duringRead = [&] { EXPECT_TRUE(carttest::WaitOnWorker([&] { return ticks >= 5 && sawWait; })); };
    t.W().RunConversion();
    EXPECT_GE(ticks, 5) << "timers ran during the read";
    EXPECT_TRUE(sawWait);
    EXPECT_TRUE(droppedClick);
    EXPECT_EQ(t.Status(), "Transfer canceled. 1 of 1 cables transferred.");
}

// Exit clicked while a cable is read says why the window stays, as the close box does; the
// transfer goes on to its end.
TEST(Transfer, ExitDuringATransferSaysWhyTheWindowStays) {
    Transfer t;
    t.CheckOnly({0, 1});
    bool clicked = false;
    t.Script().duringRead = [&] {
        if (clicked) return;
        clicked = true;
        EXPECT_TRUE(carttest::OnGuiThread([&] {
            EXPECT_TRUE(localwait::Waiting());
            EXPECT_TRUE(t.W().cmdExit->isEnabled());
            QTest::mouseClick(t.W().cmdExit, Qt::LeftButton);
        }));
    };
    t.W().RunConversion();
    EXPECT_TRUE(clicked);
    ASSERT_EQ(t.Ask().messages.size(), 1u) << "the click is answered";
    EXPECT_EQ(t.Ask().messages[0].text, "Cannot exit because the application is currently transferring/converting data.");
    EXPECT_EQ(t.Ask().messages[0].style, msgbox::kInformation);
    EXPECT_EQ(t.Ask().messages[0].title, "Warning! - " + modMain::App.Title);
    EXPECT_FALSE(t.W().Closing());
    EXPECT_TRUE(t.W().isVisible());
    EXPECT_EQ(t.Status(), "Conversion complete. 2 of 2 cables transferred.");
    // Idle, Exit closes the window.
    QTest::mouseClick(t.W().cmdExit, Qt::LeftButton);
    EXPECT_TRUE(t.W().Closing());
}
