// The results document on fake views: its states through open, save and failures, the
// simulated tests, rename, comment and delete, and its grids kept by one-row changes equal to
// grids drawn whole.
#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <random>

#include "data/CAppResults.h"
#include "data/CAppThreshold.h"
#include "data/CFillCD.h"
#include "data/CFillLoss.h"
#include "data/CFillOrl.h"
#include "data/CFillPower.h"
#include "fake_shell.h"
#include "fake_views.h"
#include "lossdesk_test_support.h"

namespace {

using namespace lossdesktest;
using lossdesk::CAppResults;

// Drives the results document without real windows: a fake shell and fake views record what the
// document tells them, and the tests compare those records with the cable. A typical test writes a
// file, opens it through LoadResults, edits by add, rename or delete, then reads the cable, the
// shell's flags and messages, and the grids. This state lives in the fixture, so steps within a
// test build on each other. The derived fixture near the end draws each grid from scratch and uses
// that as the reference for grids changed one row at a time.
class ResultsDocument : public ApartmentTest {
protected:
    void SetUp() override {
        ApartmentTest::SetUp();
        ASSERT_TRUE(folder.isValid());
        sets().Init(folder.filePath(QStringLiteral("config")), QStringLiteral("\\*.threshold"), QStringLiteral("<FileDefault>"));
        rig = std::make_unique<DocumentRig>(shell, sets());
        // The lambda looks up the document through rig at each call instead of holding on to a
        // cable. A reset or an open can therefore change the document's cable without the sets
        // having to be told.
        sets().SetDocumentCable([this] { return rig->document.GetCable(); });
        shell.longWorkDialogDelay = std::chrono::milliseconds(0);
    }
    lossdesk::CAppThreshold& sets() { return shell.Thresholds(); }
    CAppResults& document() { return rig->document; }
    LONG Count() {
        LONG n = 0;
        document().GetCable()->get_Count(&n);
        return n;
    }
    // The identifiers in cable order. Cable positions count from 1 and the list from 0, so the
    // test at `position` is Ids()[position - 1].
    QStringList Ids() {
        QStringList ids;
        for (LONG n = 1; n <= Count(); ++n) {
            ComPtr<IFiberTest> fiber;
            document().GetCable()->get_Item(n, &fiber);
            ids.append(FiberId(fiber.Get()));
        }
        return ids;
    }
    QString Path(const char* name) { return folder.filePath(QString::fromLatin1(name)); }
    // A results file of three Bisweep tests written by Tallyworks.
    QString WriteResults(const char* name, const QStringList& ids = {"F1", "F2", "F3"}) {
        const ComPtr<ICable> cable = NewCable();
        for (const QString& id : ids) {
            Record r{1.31e-6, EDIR_A_TO_B};
            r.emitted = 1e-3, r.received = 4e-4, r.offset = 1.0, r.loss = true;
            cable->AddFiberTest(NewFiber(id, ETYPE_BISWEEP_TEST, {r}).Get());
        }
        ComPtr<ICableInformation> info;
        cable->get_CableInformation(&info);
        // Two marks that later checks look for: the cable identifier comes through an open
        // unchanged, while the custom title is replaced by the one in the settings.
        info->put_CableId(Bstr(u"C-17").Get());
        info->put_CustomTitle1(Bstr(u"from the file").Get());
        SaveCable(cable.Get(), Path(name));
        return Path(name);
    }
    // A legacy file written by the legacy fixture writer from one of the project's seed
    // descriptions (outside/ledgerio/fuzz/seeds).
    QString WriteLegacy(const char* name, const char* seed) {
        const QString path = Path(name);
        // The writer and the seed are found through two environment variables. With one unset, its
        // part of the path is empty and the expectations below report the failure.
        const QString writer = QString::fromLocal8Bit(qgetenv("OLTS_BUILD_DIR")) + QStringLiteral("/bin/ledgerio-write");
        const QString description = QString::fromLocal8Bit(qgetenv("OLTS_SOURCE_DIR")) +
                                    QStringLiteral("/outside/ledgerio/fuzz/seeds/") + QString::fromLatin1(seed);
        QProcess process;
        process.start(writer, {description, path});
        // These are EXPECTs because an ASSERT cannot be used in a function that returns a value.
        // The path comes back even when the writer failed, so a caller that cannot go on without
        // the file has to check HasFailure itself.
        EXPECT_TRUE(process.waitForFinished()) << process.errorString().toStdString() << " " << writer.toStdString();
        EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
        return path;
    }

    // Members are destroyed in reverse order: first the rig, which was built on the shell, then
    // the shell, and last the folder, which removes the files written into it. Keep this order
    // when adding a member.
    QTemporaryDir folder;
    FakeShell shell;
    std::unique_ptr<DocumentRig> rig;
};

TEST_F(ResultsDocument, FormatFiberNumber) {
    document().AddPowerResults(QStringLiteral("fiber2"));
    document().AddPowerResults(QStringLiteral("fiber2"));
    document().AddPowerResults(QStringLiteral("fiber2"));
    // Six characters and nine blanks: the identifier is filled up to 15 characters before the
    // number in brackets, so a numbered identifier is 20 characters long.
    const QString padded = QStringLiteral("fiber2         ");
    EXPECT_EQ(Ids(), (QStringList{QStringLiteral("fiber2"), padded + QStringLiteral("(001)"), padded + QStringLiteral("(002)")}));
    struct Case {
        const char* what;
        QString id;
        QString expected;
    };
    const Case cases[] = {
        {"taken: the next free number", QStringLiteral("fiber2"), padded + QStringLiteral("(003)")},
        {"a long identifier keeps its first 15 characters", QStringLiteral("abcdefghijklmnopqrst"),
         QStringLiteral("abcdefghijklmno(001)")},
        {"an empty identifier", QString(), QStringLiteral("               (001)")},
    };
    // The last two rows get (001) although no test holds those identifiers, so this function
    // appends a number whether or not one is needed. The first add above kept the plain "fiber2",
    // so an add does not number a free identifier.
    for (const Case& c : cases) EXPECT_EQ(document().FormatFiberNumber(c.id), c.expected) << c.what;
}

TEST_F(ResultsDocument, StatesThroughOpenSaveAndFailures) {
    const QString good = WriteResults("good.olts");
    const QString bak = WriteResults("report.olts.bak");
    QFile damaged(Path("damaged.olts"));
    ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
    damaged.write(QByteArray(300, 'x'));
    damaged.close();
    // A legacy file in capitals, written by the legacy fixture writer.
    const QString legacy = WriteLegacy("LEGACY.DAT", "bisweep.txt");
    // WriteLegacy reports its failures without stopping the test. Going on without the legacy file
    // would only make a later row fail for a misleading reason.
    ASSERT_FALSE(HasFailure());

    // The rows are one sequence, not independent cases: each starts from the state the row before
    // it left. The open gives 3 fibres, the edit 4, and the save keeps those 4, so a row put in
    // the middle changes what the following rows must expect.
    struct Case {
        const char* what;
        std::function<void()> action;
        QString workFile;
        bool modified;
        bool generated;
        LONG fibres;
        std::vector<lossdesk::ResultsShell::Icon> messages;
        // S_OK means that the row does not check the code. The damaged file and the data failure
        // are checked by the number and icon of their messages only.
        HRESULT code = S_OK;   // of the failure shown, when one is
    };
    using Icon = lossdesk::ResultsShell::Icon;
    const QString saved = Path("saved.olts");
    const Case cases[] = {
        {"new", [&] { document().ResetFile(); }, QString(), false, true, 0, {}},
        {"open", [&] { document().LoadResults(good); }, good, false, false, 3, {}},
        {"edit", [&] { document().AddPowerResults(QStringLiteral("P")); }, good, true, false, 4, {}},
        {"save as .olts (any case)", [&] { document().SaveResults(saved); }, saved, false, false, 4, {}},
        {"edit again", [&] { document().AddIlResults(QStringLiteral("I")); }, saved, true, false, 5, {}},
        {"save as .csv exports and keeps the mark", [&] { document().SaveResults(Path("x.csv")); }, saved, true, false, 5, {}},
        {"open missing", [&] { document().LoadResults(Path("missing.olts")); }, QString(), false, true, 0, {Icon::Exclamation}, static_cast<HRESULT>(0xC5000009)},
        {"open damaged", [&] { document().LoadResults(Path("damaged.olts")); }, QString(), false, true, 0, {Icon::Exclamation}},
        {"any ending but .dat is a results file", [&] { document().LoadResults(bak); }, bak, false, false, 3, {}},
        {".DAT in capitals is a legacy file", [&] { document().LoadResults(legacy); }, legacy, false, false, 2, {}},
        {"data failure",
         [&] {
             // The setting is put back inside the action, before the checks run. That line is
             // reached because LoadResults reports the failure through the shell and does not
             // throw; an exception would end the whole test here.
             shell.config->SetMeasurmentSystem(12345);   // the dispersion grid cannot be drawn
             document().LoadResults(good);
             shell.config->SetMeasurmentSystem(1003);
         },
         QString(), false, true, 0, {Icon::Stop}},
    };
    for (const Case& c : cases) {
        shell.messages.clear();
        c.action();
        EXPECT_EQ(shell.workFile, c.workFile) << c.what;
        EXPECT_EQ(shell.modified, c.modified) << c.what;
        EXPECT_EQ(shell.generatedName, c.generated) << c.what;
        EXPECT_EQ(Count(), c.fibres) << c.what;
        // This one is an ASSERT because the loop below indexes both lists by the expected size,
        // and the code check reads the first message.
        ASSERT_EQ(shell.messages.size(), c.messages.size()) << c.what;
        for (std::size_t i = 0; i < c.messages.size(); ++i) EXPECT_EQ(shell.messages[i].icon, c.messages[i]) << c.what;
        if (c.code != S_OK) {
            EXPECT_EQ(static_cast<unsigned>(shell.messages.at(0).number), static_cast<unsigned>(c.code)) << c.what;
        }
        // The tested-fibre list has to follow the cable through every row, including the failed
        // opens, after which both are empty.
        EXPECT_EQ(rig->testedBisweep.names, Ids()) << c.what;
    }
    EXPECT_EQ(shell.exporterCalls, std::vector<QString>{QStringLiteral("ExportToFile ") + Path("x.csv")});
    EXPECT_FALSE(QFile::exists(Path("x.csv"))) << "the exporter writes, not the document";
    // The log is not cleared between rows, so 2 covers the whole table: the missing and the
    // damaged file. The data failure shows its message but adds no line here.
    EXPECT_EQ(shell.log.size(), 2u) << "both read failures are logged";
}

// The project's legacy Bisweep seed, real readings with losses and ORLs written as negative dB,
// opens with its losses shown as losses ("-0.35" as 0.35) and its ORLs as valid ORLs: the ORL
// offset of a Bisweep file takes 3.00 dB off ("-45.1" shows 42.10, "-47.9" 44.90). A marker in
// an ORL text, or in the reference text of a wavelength and direction, reads "Invld".
TEST_F(ResultsDocument, ALegacyFileShowsItsReadingsAsLossesAndOrls) {
    document().LoadResults(WriteLegacy("bisweep.dat", "bisweep.txt"));
    ASSERT_EQ(Count(), 2);
    // A snapshot starts with a line of counts, then has one line for each grid row and one for
    // each merged area. With two header rows the first fibre is at index 3. Two fibres make four
    // rows, so the 8 lines are 1 + 4 + 3 merged areas.
    const std::vector<std::string> loss = Snapshot(rig->view.loss), orl = Snapshot(rig->view.orl);
    ASSERT_EQ(loss.size(), 8u);
    EXPECT_EQ(loss[3], "F001|0.35|N/A|0.36|N/A|0.35|Invld|N/A|Invld|N/A|");
    EXPECT_EQ(loss[4], "F002|0.40|N/A|0.41|N/A|0.40|Invld|N/A|Invld|N/A|");
    ASSERT_EQ(orl.size(), 8u);
    EXPECT_EQ(orl[3], "F001|42.10|N/A|||Invld|N/A||");
    EXPECT_EQ(orl[4], "F002|Invld|N/A|||44.90|N/A||");
}

TEST_F(ResultsDocument, MessagesOfFailedOpens) {
    const QString good = WriteResults("good.olts");
    document().LoadResults(Path("missing.olts"));
    ASSERT_EQ(shell.log.size(), 1u);
    EXPECT_TRUE(shell.log[0].startsWith(QStringLiteral("CAppResults.LoadResults")));

    shell.config->SetMeasurmentSystem(12345);
    shell.messages.clear();
    // The failed open above has already refreshed the view, so the count is taken here and the
    // check below is for the difference.
    const int refreshes = rig->view.calls["ThresholdSelect"];
    document().LoadResults(good);
    ASSERT_EQ(shell.messages.size(), 1u);
    EXPECT_EQ(shell.messages[0].text,
              QStringLiteral("An error occurred while processing the data.\r\n\r\nData file named '") + good +
                  QStringLiteral("' may be corrupt."));
    EXPECT_EQ(shell.messages[0].title, QStringLiteral("Error - HLT-640 Result Viewer"));
    EXPECT_EQ(rig->view.calls["ThresholdSelect"], refreshes + 2) << "the open's refresh, then one after the failure";
}

// An open whose grids are filled says so in the log, with the file and the number of fibre tests
// shown; a failed one does not.
TEST_F(ResultsDocument, AnOpenedFileIsLoggedOnceItsGridsAreFilled) {
    const QString good = WriteResults("good.olts");
    document().LoadResults(good);
    EXPECT_EQ(shell.infoLog,
              std::vector<QString>{QStringLiteral("CAppResults.LoadResults: Opened ") + good + QStringLiteral(": 3 fiber tests shown")});
    EXPECT_EQ(Count(), 3);

    shell.infoLog.clear();
    document().LoadResults(Path("missing.olts"));
    shell.config->SetMeasurmentSystem(12345);   // the dispersion grid cannot be drawn
    document().LoadResults(good);
    // The streamed text is evaluated only when the expectation fails, that is, when the log has an
    // entry. For that reason front() is not called on an empty log.
    EXPECT_TRUE(shell.infoLog.empty()) << shell.infoLog.front().toStdString();
}

TEST_F(ResultsDocument, SavedFileOpensAsTheSameCable) {
    WriteResults("good.olts");
    document().LoadResults(Path("good.olts"));
    document().AddBisweepResults(QStringLiteral("fiber785"));
    document().AddOrlResults(QStringLiteral("fiber2"));
    // The adds above changed the grids row by row. Drawing them whole first means that the
    // snapshot is not one of grids kept by single changes.
    document().RefreshGrids();
    const auto before = std::vector{Snapshot(rig->view.loss), Snapshot(rig->view.orl), Snapshot(rig->view.power), Snapshot(rig->view.cd)};
    const QString path = Path("copy.OLTS");
    document().SaveResults(path);
    // Emptying the document between the save and the open makes sure that the equal snapshots come
    // from the file and not from what was still in memory.
    document().ResetFile();
    EXPECT_EQ(Count(), 0);
    document().LoadResults(path);
    EXPECT_EQ(shell.workFile, path);
    const auto after = std::vector{Snapshot(rig->view.loss), Snapshot(rig->view.orl), Snapshot(rig->view.power), Snapshot(rig->view.cd)};
    EXPECT_EQ(after, before);
    Bstr title;
    document().CableInfo()->get_CustomTitle1(&title);
    EXPECT_EQ(title.ToUtf8(), "Custom Cable 1") << "the settings' titles replace the file's";
    EXPECT_EQ(rig->nextBisweep.cableName, QStringLiteral("C-17"));
}

TEST_F(ResultsDocument, AFailedSaveChangesNothing) {
    document().LoadResults(WriteResults("good.olts"));
    document().AddPowerResults(QStringLiteral("P"));
    // Unlike a failed open, which shows a message and leaves an empty document, a failed save
    // throws to its caller. The work file and the changed mark stay as they were, so the edits are
    // still there to be saved elsewhere.
    EXPECT_THROW(document().SaveResults(Path("no/such/folder/x.olts")), AppError);
    EXPECT_EQ(shell.workFile, Path("good.olts"));
    EXPECT_TRUE(shell.modified);
    shell.failExport = true;
    EXPECT_THROW(document().SaveResults(Path("x.txt")), AppError);
    shell.haveConverter = false;
    EXPECT_THROW(document().SaveResults(Path("x.txt")), AppError);
}

TEST_F(ResultsDocument, ResetAndTheDefaultName) {
    shell.config->SetCableNameCounterPart(41);
    // Set beforehand, so that the false expected below shows that the reset clears the mark.
    shell.modified = true;
    document().ResetFile();
    EXPECT_EQ(shell.config->CableNameCounterPart(), 42);
    EXPECT_EQ(shell.nextFiberNameShown, 1);
    EXPECT_FALSE(shell.modified) << "whatever applying the current set did";
    // Without a work file the name is built from the configured cable name, which ends in the
    // counter the reset moved from 41 to 42. Once a work file is set, as below, its path is
    // returned unchanged.
    EXPECT_EQ(document().ResultsFileName(), QStringLiteral("/data/OLTS/") + shell.config->CableName() + QStringLiteral(".OLTS"));
    EXPECT_TRUE(shell.config->CableName().endsWith(QStringLiteral("42")));
    shell.workFile = QStringLiteral("/x/y.olts");
    EXPECT_EQ(document().ResultsFileName(), QStringLiteral("/x/y.olts"));
    // These counts run from the making of the rig, so 1 means that the reset refreshed each part
    // once and that the setup did not do it before.
    EXPECT_EQ(rig->view.calls["FillThreshold"], 1);
    EXPECT_EQ(rig->view.calls["UpdateCustomFields"], 1);
    EXPECT_EQ(rig->view.calls["ThresholdSelect"], 1);
}

TEST_F(ResultsDocument, SimulatedTests) {
    std::vector<float> draws{0.5f, 0.25f, 0.5f, 0.25f, 0.5f, 0.25f, 0.5f, 0.25f, 0.6f, 0.4f, 0.3f, 0.9f, 0.6f};
    std::size_t next = 0;
    // The numbers are used in order, so the order of the four adds decides which test gets which
    // draw: 8 + 2 + 1 + 2 = 13. The modulo only keeps an unexpected extra draw inside the list,
    // and the check of `next` would then fail.
    document().SetRandom([&] { return draws[next++ % draws.size()]; });
    document().AddBisweepResults(QStringLiteral("B"));    // 8 draws
    document().AddOrlResults(QStringLiteral("O"));        // measurement 0.6, wavelength 0.4: 1550 nm
    document().AddIlResults(QStringLiteral("I"));         // wavelength 0.3: 1550 nm
    document().AddPowerResults(QStringLiteral("P"));      // measurement 0.9, wavelength 0.6: 1310 nm
    EXPECT_EQ(next, 13u);
    EXPECT_EQ(Ids(), (QStringList{"B", "I", "O", "P"}));

    auto fiber = [&](int n) {
        ComPtr<IFiberTest> f;
        document().GetCable()->get_Item(n, &f);
        return f;
    };
    ComPtr<IResult> bisweep;
    fiber(1).As(bisweep);
    double reflected0 = 0, reflected1 = 0, display = 0;
    bisweep->get_OrlReflectPower(0, &reflected0);
    bisweep->get_OrlReflectPower(1, &reflected1);
    // The draws alternate between 0.5 and 0.25, and the reflected power comes from a 0.25: times
    // 100 and 1e-6 it is 2.5e-5. The second reading is scaled by 1e-7 and gives 2.5e-6.
    EXPECT_DOUBLE_EQ(reflected0, 0.25 * 100 * 1e-6);
    EXPECT_DOUBLE_EQ(reflected1, 0.25 * 100 * 1e-7);
    bisweep->get_DisplayWavelength(3, &display);
    EXPECT_EQ(display, 1.8e-6);

    ComPtr<IResult> orl;
    fiber(3).As(orl);
    double source = 0;
    orl->get_DisplayWavelength(0, &display);
    orl->get_SourceWavelength(0, &source);
    EXPECT_EQ(display, 1.55e-6);
    EXPECT_EQ(source, 1.56e-6);
    ComPtr<IResult> power;
    fiber(4).As(power);
    power->get_DisplayWavelength(0, &display);
    EXPECT_EQ(display, 1.31e-6);
    DATE date = 0;
    fiber(1)->get_Date(&date);
    EXPECT_EQ(date, 46000.5);
    Bstr comment;
    fiber(1)->get_Comment(&comment);
    EXPECT_EQ(comment.Length(), 132u);

    // The IL test has no loss: it shows its identifier only.
    EXPECT_EQ(rig->view.power.TextMatrix(3, 0), QStringLiteral("I"));
    EXPECT_EQ(rig->testedOrl.names, Ids());
    EXPECT_TRUE(shell.modified);

    // A test that fails while it is made never reaches the cable.
    shell.modified = false;
    document().SetRandom([]() -> float { throw AppError(5, QStringLiteral("no number")); });
    // The generator throws while the readings are being made, and the exception reaches the
    // caller. Both the count of 4 and the cleared mark must survive it.
    EXPECT_THROW(document().AddBisweepResults(QStringLiteral("X")), AppError);
    EXPECT_EQ(Count(), 4);
    EXPECT_FALSE(shell.modified);
}

TEST_F(ResultsDocument, RenameCommentAndDelete) {
    const QString path = WriteResults("dup.olts", {"A", "B", "B", "C"});
    document().LoadResults(path);
    struct Case {
        const char* what;
        std::function<LONG()> call;
        // 0 is done, which includes a rename to the same identifier. 1 means that no test with
        // that identifier was found, or that the position holds another one. 2 means that another
        // test already has the new identifier.
        LONG status;
        QStringList ids;
    };
    const Case cases[] = {
        {"unchanged", [&] { return document().ChangeFiberID(1, QStringLiteral("A"), QStringLiteral("A")); }, 0, {"A", "B", "B", "C"}},
        {"taken", [&] { return document().ChangeFiberID(1, QStringLiteral("A"), QStringLiteral("C")); }, 2, {"A", "B", "B", "C"}},
        {"not the test at the position", [&] { return document().ChangeFiberID(2, QStringLiteral("A"), QStringLiteral("Z")); }, 1, {"A", "B", "B", "C"}},
        {"second of two equal identifiers", [&] { return document().ChangeFiberID(3, QStringLiteral("B"), QStringLiteral("D")); }, 0, {"A", "B", "C", "D"}},
        {"delete of an identifier no test has", [&] { return document().DeleteResults(QStringLiteral("Q")); }, 1, {"A", "B", "C", "D"}},
        {"delete by position", [&] { return document().DeleteResults(3, QStringLiteral("C")); }, 0, {"A", "B", "D"}},
        {"delete refused when the position holds another", [&] { return document().DeleteResults(3, QStringLiteral("B")); }, 1, {"A", "B", "D"}},
    };
    for (const Case& c : cases) {
        shell.modified = false;
        EXPECT_EQ(c.call(), c.status) << c.what;
        EXPECT_EQ(Ids(), c.ids) << c.what;
        EXPECT_EQ(rig->testedPower.names, c.ids) << c.what;
        // The row's label is part of the check: one that starts with "delete" expects the changed
        // mark whatever its status. A rename expects it only with status 0 and a list that differs
        // from the opening one. Keep the prefix when rewording a label.
        const bool isDelete = std::string(c.what).rfind("delete", 0) == 0;
        EXPECT_EQ(shell.modified, isDelete || (c.status == 0 && c.ids != cases[0].ids)) << c.what;
    }
    shell.modified = false;
    // Called without a position, the comment goes by identifier alone. The call below gives both,
    // and position 2 is B because the rows above left A, B and D.
    document().ChangeFiberComment(QStringLiteral("Q"), QStringLiteral("x"));
    EXPECT_FALSE(shell.modified) << "no test has that identifier";
    document().ChangeFiberComment(2, QStringLiteral("B"), QStringLiteral("bent"));
    EXPECT_TRUE(shell.modified);
    ComPtr<IFiberTest> b;
    document().GetCable()->get_Item(2, &b);
    Bstr comment;
    b->get_Comment(&comment);
    EXPECT_EQ(comment.ToUtf8(), "bent");
}

// Grids that one-row changes keep, against grids drawn whole from the same cable.
class IncrementalEqualsFull : public ResultsDocument {
protected:
    using Lines = std::vector<std::string>;
    // The grid a full fill draws from the cable as it is, and the list its header was drawn from.
    template <class Filler>
    Lines Full(lossdesk::modResults::WavelengthList* wavelengths = nullptr) {
        // A new filler and a new grid, so nothing an earlier change left in the document's own
        // fillers can reach the reference. It reads the same cable and the same shell settings as
        // they do.
        Filler filler(shell);
        filler.Results(document().GetCable().Get());
        ui::FlexGrid grid;
        filler.FillFlexGrid(grid);
        if (wavelengths) *wavelengths = filler.Wavelengths();
        return Snapshot(grid);
    }
    // The order loss, ORL, power, dispersion is relied on by CompareAllDeleted, which takes the
    // snapshots by index.
    std::vector<Lines> Keep() {
        return {Snapshot(rig->view.loss), Snapshot(rig->view.orl), Snapshot(rig->view.power), Snapshot(rig->view.cd)};
    }

    // After an add or a rename: the grid drawn whole.
    template <class Filler>
    void CompareFull(ui::FlexGrid& kept, const std::string& step) {
        EXPECT_EQ(Snapshot(kept), Full<Filler>()) << step;
    }
    // After deleting the test at `position`: the grid as it was without that row, header and
    // merged areas untouched (a block no test carries any more stays until the next full fill);
    // the last test gone leaves the identifier column and one empty row. While the header still
    // holds every block the cable carries, that is the grid drawn whole.
    template <class Filler>
    void CompareDeleted(ui::FlexGrid& kept, Filler& current, const Lines& before, LONG position, const std::string& step) {
        Lines expected = before;
        const std::string& counts = before[0];   // "rows R cols C"
        const int rows = std::stoi(counts.substr(5));
        if (rows < 4) {
            // Two header rows and one data row: the first column stays, its data cell emptied.
            auto first = [](const std::string& line) { return line.substr(0, line.find('|')); };
            // The other columns go with the last test, so each header line is cut at its first
            // bar. The data line is taken from the kept grid itself and cannot differ in the
            // comparison; that its text is empty is checked separately below.
            expected = {"rows 3 cols 1", first(before[1]), first(before[2]), CellText(kept, 2, 0)};
            // With three rows the merged areas start at index 4, after the counts and the rows.
            // Those kept begin in column 0 and are one column wide, since the columns of the
            // others are gone.
            for (std::size_t i = 4; i < before.size(); ++i) {
                const std::string& span = before[i];
                if (span.find(",0 ") != std::string::npos && span.substr(span.size() - 2) == "x1") expected.push_back(span);
            }
            EXPECT_EQ(kept.TextMatrix(2, 0), QString()) << step;
        } else {
            expected[0] = "rows " + std::to_string(rows - 1) + counts.substr(counts.find(" cols "));
            expected.erase(expected.begin() + 1 + position + 1);
        }
        EXPECT_EQ(Snapshot(kept), expected) << step;
        if (Count() == 0) return;
        lossdesk::modResults::WavelengthList list;
        const Lines full = Full<Filler>(&list);
        // The lists are compared with ==, so two absent lists count as the same here, which
        // AreArraysEqual would deny. If they differ, the header still shows a block that a fresh
        // drawing would leave out, and only the comparison above applies.
        if (current.Wavelengths() == list) {
            EXPECT_EQ(Snapshot(kept), full) << step;
        }
    }
    void CompareAll(const std::string& step) {
        CompareFull<lossdesk::CFillLoss>(rig->view.loss, step + " loss");
        CompareFull<lossdesk::CFillOrl>(rig->view.orl, step + " orl");
        CompareFull<lossdesk::CFillPower>(rig->view.power, step + " power");
        CompareFull<lossdesk::CFillCD>(rig->view.cd, step + " cd");
    }
    void CompareAllDeleted(const std::vector<Lines>& before, LONG position, const std::string& step) {
        CompareDeleted(rig->view.loss, document().FillerLoss(), before[0], position, step + " loss");
        CompareDeleted(rig->view.orl, document().FillerOrl(), before[1], position, step + " orl");
        CompareDeleted(rig->view.power, document().FillerPower(), before[2], position, step + " power");
        CompareDeleted(rig->view.cd, document().FillerCD(), before[3], position, step + " cd");
    }
};

TEST_F(IncrementalEqualsFull, RandomSequencesOfAddsRenamesAndDeletes) {
    const QStringList pool{"a", "b", "fiber2", "m", "z"};
    for (unsigned seed = 1; seed <= 12; ++seed) {
        std::mt19937 engine(seed);
        // The engine's numbers are fixed by the C++ standard for a given seed, and the remainder
        // keeps the choices the same with every library. A failure can therefore be repeated from
        // the seed and step in its message. n must not be 0.
        auto pick = [&](int n) { return static_cast<int>(engine() % static_cast<unsigned>(n)); };
        std::uniform_real_distribution<float> uniform(0.0f, 1.0f);
        document().SetRandom([&] { return uniform(engine); });
        // Start from a file of 0 to 10 tests, some of them with one identifier twice.
        QStringList start;
        const int size = pick(11);
        for (int i = 0; i < size; ++i) start.append(pool[pick(pool.size())]);
        std::sort(start.begin(), start.end());
        document().LoadResults(WriteResults("start.olts", start));
        shell.config->SetDisplayReference(pick(2) == 0);
        shell.config->SetDisplayOrlMax(pick(2) == 0);
        shell.config->SetResultPowerUnit(pick(2) == 0 ? 120000 : 140000);
        // The three settings were changed after the open had drawn the grids. Without this redraw
        // the kept grids would still show the old settings, and the first comparison with a fresh
        // grid would fail.
        document().RefreshGrids();
        for (int step = 0; step < 14; ++step) {
            const std::string where = "seed " + std::to_string(seed) + " step " + std::to_string(step);
            const int op = pick(4);
            // An empty cable leaves nothing to rename or delete, and pick(0) would divide by zero,
            // so it gets an add whatever was drawn. Otherwise one step in four is an add, two are
            // renames and one is a deletion.
            if (op == 0 || Count() == 0) {
                const QString id = pool[pick(pool.size())];
                switch (pick(4)) {
                case 0: document().AddBisweepResults(id); break;
                case 1: document().AddOrlResults(id); break;
                case 2: document().AddPowerResults(id); break;
                default: document().AddIlResults(id); break;
                }
                CompareAll(where + " add");
            } else if (op == 1 || op == 2) {
                const LONG position = pick(Count()) + 1;
                const QString oldId = Ids()[position - 1];
                // One draw after the other: the order of the draws is the same whatever the compiler.
                const QString base = pool[pick(pool.size())];
                // Five names with the digits 0 to 2 make only 15 identifiers, so taken ones, and a
                // test's own present one, turn up during the runs.
                const QString newId = base + QString::number(pick(3));
                const QStringList before = Ids();
                const std::vector<Lines> grids = Keep();
                // Refused (2) only when another test has the new identifier; otherwise renamed.
                const bool taken = newId != oldId && before.contains(newId);
                EXPECT_EQ(document().ChangeFiberID(position, oldId, newId), taken ? 2 : 0) << where;
                QStringList expected = before;
                if (!taken) expected[position - 1] = newId;
                // The rename may move the test, so both lists are sorted and only their contents
                // are compared. The position shows in the grid comparison below, which is made
                // against the cable's own order.
                QStringList now = Ids();
                std::sort(expected.begin(), expected.end());
                std::sort(now.begin(), now.end());
                EXPECT_EQ(now, expected) << where;
                // A test renamed to its own identifier leaves the grids as they were (a block a
                // deletion left stays too); another name redraws what changed.
                if (newId == oldId)
                    EXPECT_EQ(Keep(), grids) << where << " rename to the same identifier";
                else
                    CompareAll(where + " rename");
            } else {
                const LONG position = pick(Count()) + 1;
                const std::vector<Lines> before = Keep();
                // The identifier is read from the cable before the call removes it. The snapshots
                // also have to be taken first, as they are the basis of what the grids should look
                // like afterwards.
                EXPECT_EQ(document().DeleteResults(position, Ids()[position - 1]), 0) << where;
                CompareAllDeleted(before, position, where + " delete");
            }
            EXPECT_EQ(rig->testedBisweep.names, Ids()) << where;
            // Each step builds on the one before, so after a first difference the later steps
            // would only repeat it. Returning ends the remaining seeds too.
            if (HasFailure()) return;
        }
    }
}

}  // namespace
