// Threshold sets and their collection in a temporary folder, with threshold files written by
// the real Tallyworks.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <sys/resource.h>
#include <sys/stat.h>

#include "CError.h"
#include "data/CAppThreshold.h"
#include "data/CThreshold.h"
#include "data/ReservedFile.h"
#include "lossdesk_test_support.h"
#include "testsupport/test_child.h"

namespace {

using namespace lossdesktest;
using lossdesk::CAppThreshold;
using lossdesk::CThreshold;

// Gives each test a temporary folder of its own and real threshold files in it, so that sets are
// checked by what reaches the disk as well as by their state. A test typically writes files with
// WriteSet, reads them through a CThreshold or a whole CAppThreshold, and then compares Files()
// and Names() with what it expects.
class ThresholdSets : public ApartmentTest {
protected:
    void SetUp() override {
        ApartmentTest::SetUp();
        // A fatal failure in SetUp keeps the test body from running, so no test works with an
        // invalid folder.
        ASSERT_TRUE(folder.isValid());
    }
    // A threshold file of the given title with rows at 1310 and 1550 nm.
    QString WriteSet(const QString& fileName, const QString& title) {
        // The file holds a whole cable, and the threshold is reached through it: the title is put
        // on the cable's own threshold object and the rows are added to that same one. Wavelengths
        // are in metres, so 1.31e-6 is 1310 nm. The rows count from one: 1310 nm is row 1 and 1550
        // nm row 2.
        const ComPtr<ICable> cable = NewCable();
        ComPtr<IThreshold> threshold;
        cable->get_Threshold(&threshold);
        threshold->put_Title(lossdesk::ToBstr(title).Get());
        AddThreshold(cable.Get(), 1.31e-6, 0.5, 1e-3, 1e-5);
        AddThreshold(cable.Get(), 1.55e-6, 0.6, 2e-3, 2e-5);
        const QString path = folder.filePath(fileName);
        SaveCable(cable.Get(), path);
        return path;
    }
    // Hidden files are listed too, so a leftover with a leading dot would show up in the
    // comparisons. Folders are not listed.
    QStringList Files() const { return QDir(folder.path()).entryList(QDir::Files | QDir::Hidden, QDir::Name); }
    std::vector<QString> Names(const CAppThreshold& sets) const {
        std::vector<QString> names;
        // Sets count from one, and after an Init the first is the file-default set.
        for (int i = 1; i <= sets.count(); ++i) names.push_back(sets.Item(i).Name());
        return names;
    }
    QTemporaryDir folder;
};

TEST_F(ThresholdSets, ANewSetSavedTwiceIsOneFile) {
    CThreshold set(folder.path());
    set.InitAsNew(QString());
    set.SetName(QStringLiteral("Acceptance"));
    EXPECT_EQ(set.State, CThreshold::StateNew);
    set.Save();
    EXPECT_EQ(set.State, CThreshold::StateInStep);
    // The set was given no file name, so Save chose one in the folder. The second Save must go to
    // this name again and not choose another.
    const QString first = set.FileName();
    EXPECT_TRUE(first.startsWith(folder.path() + QLatin1Char('/')));
    EXPECT_TRUE(first.endsWith(QStringLiteral(".threshold")));
    set.Save();
    EXPECT_EQ(set.FileName(), first);
    EXPECT_EQ(Files(), QStringList{QFileInfo(first).fileName()});

    CThreshold read(folder.path());
    read.Init(first);
    EXPECT_EQ(read.Name(), QStringLiteral("Acceptance"));
    EXPECT_EQ(read.Key(), QString()) << "keys are not stored";
    EXPECT_EQ(read.State, CThreshold::StateInStep);

    // A second new set gets a file of its own: the first one is not replaced.
    CThreshold other(folder.path());
    other.InitAsNew(QString());
    other.SetName(QStringLiteral("Other"));
    other.Save();
    EXPECT_NE(other.FileName(), first);
    EXPECT_EQ(Files().size(), 2);
    read.Init(first);
    EXPECT_EQ(read.Name(), QStringLiteral("Acceptance"));
    // The same object is read into again: Init replaces the earlier name with that of the new
    // file.
    read.Init(other.FileName());
    EXPECT_EQ(read.Name(), QStringLiteral("Other"));
}

TEST_F(ThresholdSets, TheFileDefaultSetIsNeverWritten) {
    CThreshold set(folder.path());
    set.InitAsNew(QString());
    // The key alone marks the file-default set. Save then returns without an error and without
    // writing, and the state stays new.
    set.SetKey(QStringLiteral("<FileDefault>"));
    set.Save();
    EXPECT_EQ(set.State, CThreshold::StateNew);
    EXPECT_TRUE(Files().isEmpty());
}

TEST_F(ThresholdSets, AFailedFirstWriteLeavesNoFileAndKeepsTheName) {
    // A folder that cannot be made into: a path through a regular file fails for root too.
    QFile blocker(folder.filePath(QStringLiteral("file")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    CThreshold set(folder.filePath(QStringLiteral("file/sub")));
    set.InitAsNew(QString());
    EXPECT_THROW(set.Save(), AppError);
    // A failed write must not count as saved. Were the state in step here, nothing would show that
    // the set still has to be written.
    EXPECT_EQ(set.State, CThreshold::StateNew);
    EXPECT_EQ(Files(), QStringList{QStringLiteral("file")});
}

TEST_F(ThresholdSets, AWriteFailingAfterTheReservationRemovesTheEmptyFileAndKeepsTheName) {
    // The file is reserved, then its write fails as on a full disk: the file-size limit (which
    // binds root too) lets the empty reservation be made but not the file's contents. The limit
    // holds in a child of its own.
    if (testsupport::ChildRole() != "limited") {
        // The parent only starts this same test again in a child and expects exit code 0. The
        // child has the role "limited", skips this branch and runs the rest, so the lowered limit
        // never touches the other tests.
        EXPECT_EQ(testsupport::WaitChild(testsupport::StartChild({.role = "limited", .env = {}, .unprivileged = false, .groups = {}, .group = {}})), 0);
        return;
    }
    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    CThreshold set(folder.path());
    set.InitAsNew(QString());
    set.SetName(QStringLiteral("Acceptance"));
    rlimit limited = saved;
    // Only the soft limit is lowered. The hard limit stays as it was, so the process may raise the
    // soft one again without privileges. An empty file fits under 16 bytes, a threshold file does
    // not.
    limited.rlim_cur = 16;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limited), 0);
    EXPECT_THROW(set.Save(), AppError);
    // Put back before anything else is checked, since the second Save below has to be able to
    // write its file.
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &saved), 0);
    EXPECT_EQ(set.State, CThreshold::StateNew);
    // The state is still new although the set already has a file name: the two are independent
    // after a failed write.
    const QString name = set.FileName();
    EXPECT_TRUE(name.startsWith(folder.path() + QLatin1Char('/'))) << "the reserved name is kept";
    EXPECT_TRUE(Files().isEmpty()) << "the empty reservation is gone";

    // The next save writes under the kept name.
    set.Save();
    EXPECT_EQ(set.State, CThreshold::StateInStep);
    EXPECT_EQ(set.FileName(), name);
    EXPECT_EQ(Files(), QStringList{QFileInfo(name).fileName()});
}

TEST_F(ThresholdSets, IndexOfWavlengthBounds) {
    // Bounds (1 +- 1e-4) x 1550 nm and their neighbours, computed with Python doubles
    // (float.hex, math.nextafter): the bounds themselves lie outside.
    CThreshold set(folder.path());
    set.Init(WriteSet(QStringLiteral("a.threshold"), QStringLiteral("A")));
    struct Case {
        const char* what;
        double wavelength;
        LONG expected;
    };
    // The tolerance is relative: 1e-4 of 1550 nm is 0.155 nm, so row 2 answers between 1549.845
    // and 1550.155 nm. 1550.1 nm falls inside and 1550.2 nm outside. The hexadecimal literals give
    // the exact doubles, which matters for the bounds, where a bound and its accepted neighbour
    // differ in the last bit only.
    const Case cases[] = {
        {"1550.1 nm", 0x1.a01a0f966312dp-20, 2},
        {"1550.2 nm", 0x1.a020eece5988cp-20, -1},
        {"upper bound", 0x1.a01dd7285dd3bp-20, -1},
        {"just below the upper bound", 0x1.a01dd7285dd3ap-20, 2},
        {"lower bound", 0x1.a00889947b661p-20, -1},
        {"just above the lower bound", 0x1.a00889947b662p-20, 2},
        {"1310 nm", 1.31e-6, 1},
        {"none near", 1.625e-6, -1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(set.IndexOfWavlength(c.wavelength), c.expected) << c.what;
        // Starts at 0, which is neither a row number nor the answer for no match, so the check
        // below shows that HasWavelength writes the index in both outcomes.
        LONG index = 0;
        EXPECT_EQ(set.HasWavelength(c.wavelength, index), c.expected != -1) << c.what;
        EXPECT_EQ(index, c.expected) << c.what;
    }
    // A set that was never initialised has no rows. The search reports no match and does not
    // throw.
    CThreshold empty(folder.path());
    LONG index = 0;
    EXPECT_FALSE(empty.HasWavelength(1.55e-6, index));
    EXPECT_EQ(index, -1);
}

TEST_F(ThresholdSets, DeleteRemovesTheFileOnlyWhenMarked) {
    struct Case {
        const char* what;
        LONG state;
        bool withFile;
        bool fileStays;
        bool fails;
    };
    // Only a marked set loses its file. For the others Delete still empties the object, so state,
    // file name and name are cleared while the file stays on disk. In the last case the set was
    // never read from a file, so it has no name to delete and Delete throws.
    const Case cases[] = {
        {"in step", CThreshold::StateInStep, true, true, false},
        {"new", CThreshold::StateNew, true, true, false},
        {"marked", CThreshold::StateToDelete, true, false, false},
        {"marked without a file", CThreshold::StateToDelete, false, false, true},
    };
    for (const Case& c : cases) {
        const QString path = WriteSet(QStringLiteral("d.threshold"), QStringLiteral("D"));
        CThreshold set(folder.path());
        if (c.withFile) set.Init(path);
        // Set after Init, because Init itself leaves the state in step and would overwrite the
        // mark.
        set.State = c.state;
        if (c.fails) {
            EXPECT_THROW(set.Delete(), AppError) << c.what;
            // A failed deletion leaves the mark on the set.
            EXPECT_EQ(set.State, c.state) << c.what;
        } else {
            set.Delete();
            EXPECT_EQ(set.State, CThreshold::StateEmpty) << c.what;
            EXPECT_EQ(set.FileName(), QString()) << c.what;
            EXPECT_EQ(set.Name(), QString()) << c.what;
        }
        // Without Init the set knows nothing of the file written above, so that file has to
        // survive even though the set was marked.
        EXPECT_EQ(QFile::exists(path), c.fileStays || !c.withFile) << c.what;
        // Clears away the files that were meant to stay, so the next round starts from a fresh
        // one.
        QFile::remove(path);
    }
}

TEST_F(ThresholdSets, CopyFromWithAndWithoutIdentity) {
    CThreshold source(folder.path());
    source.Init(WriteSet(QStringLiteral("s.threshold"), QStringLiteral("Source")));
    source.SetKey(QStringLiteral("<Key>4"));
    source.LastAddedWavelength = 1.55e-6;

    CThreshold fresh(folder.path());
    fresh.InitAsNew(QString());
    // No key is given, so the source's key comes along. The false leaves the identity behind: the
    // file name stays empty, and a later save cannot land on the source's file.
    fresh.CopyFrom(source, std::nullopt, false);
    EXPECT_EQ(fresh.State, CThreshold::StateNew) << "a new set stays new";
    EXPECT_EQ(fresh.Key(), QStringLiteral("<Key>4")) << "the key came with the threshold";
    EXPECT_EQ(fresh.FileName(), QString());

    CThreshold other(folder.path());
    // A set in step turns into a copied one, since its contents no longer match what was saved. A
    // new set, as above, has no file yet and stays new. A key that is given replaces the one from
    // the source.
    other.State = CThreshold::StateInStep;
    other.CopyFrom(source, QStringLiteral("mine"), false);
    EXPECT_EQ(other.State, CThreshold::StateCopied);
    EXPECT_EQ(other.Key(), QStringLiteral("mine"));

    // With identity the clone stands for the same file: state, file name and last added wavelength
    // are carried over along with the rows.
    const auto clone = source.Clone(true);
    EXPECT_EQ(clone->State, CThreshold::StateInStep);
    EXPECT_EQ(clone->FileName(), source.FileName());
    EXPECT_EQ(clone->LastAddedWavelength, 1.55e-6);
    EXPECT_EQ(clone->IndexOfWavlength(1.55e-6), 2);
}

TEST_F(ThresholdSets, InitReadsTheFolderInNameOrderAndFindsTheCurrentSet) {
    WriteSet(QStringLiteral("b.threshold"), QStringLiteral("New Threshold 2"));
    // The extension matches in either letter case, and the order ignores case too: this file comes
    // before b.threshold. Its title, also in other letters, still counts as carrying the name
    // prefix.
    WriteSet(QStringLiteral("A.THRESHOLD"), QStringLiteral("new threshold 7"));
    WriteSet(QStringLiteral("c.threshold"), QStringLiteral("Threshold 9"));
    WriteSet(QStringLiteral("d.threshold"), QStringLiteral("New Threshold x"));
    WriteSet(QStringLiteral("e.threshold"), QStringLiteral("New Threshold 99999999999"));
    WriteSet(QStringLiteral(".hidden.threshold"), QStringLiteral("New Threshold 50"));
    WriteSet(QStringLiteral("other.olts"), QStringLiteral("New Threshold 60"));
    QDir(folder.path()).mkdir(QStringLiteral("dir.threshold"));
    // Sorts between b and c, so the sets read from c, d and e show that reading goes on after the
    // failure. The hidden file, the one with another extension and the folder are passed over
    // without a log entry.
    QFile corrupt(folder.filePath(QStringLiteral("bb.threshold")));
    ASSERT_TRUE(corrupt.open(QIODevice::WriteOnly));
    corrupt.write("not a results file");
    corrupt.close();

    CAppThreshold sets;
    std::vector<QString> logged;
    sets.SetLogger([&](const QString& routine) { logged.push_back(routine); });
    sets.HasChanged = true;
    // No file is spelled b.THRESHOLD exactly, so b.threshold is found by ignoring case.
    sets.Init(folder.path(), QStringLiteral("\\*.threshold"), QStringLiteral("b.THRESHOLD"));
    EXPECT_EQ(Names(sets), (std::vector<QString>{QStringLiteral("<Result Default>"), QStringLiteral("new threshold 7"),
                                                 QStringLiteral("New Threshold 2"), QStringLiteral("Threshold 9"),
                                                 QStringLiteral("New Threshold x"),
                                                 QStringLiteral("New Threshold 99999999999")}));
    EXPECT_EQ(logged.size(), 1u) << "the damaged file is skipped and the rest read";
    EXPECT_FALSE(sets.HasChanged);
    ASSERT_NE(sets.Current(), nullptr);
    EXPECT_EQ(sets.Current()->Name(), QStringLiteral("New Threshold 2"));
    EXPECT_EQ(sets.Item(1).Key(), QStringLiteral("<FileDefault>"));
    EXPECT_EQ(sets.Item(1).State, CThreshold::StateNew);
    // Keys are numbered from 0 in reading order while positions count from one with the
    // file-default set first. The set at position 2 therefore has key 0.
    EXPECT_EQ(sets.Item(2).Key(), QStringLiteral("<Key>0"));
    EXPECT_EQ(sets.Item(3).Key(), QStringLiteral("<Key>1"));
    // The highest usable number is 7, from "new threshold 7", so 8 comes next. "Threshold 9" lacks
    // the prefix, "x" is no number and 99999999999 does not fit an int. The titles with 50 and 60
    // are in files that were not read. Each call uses its number up, hence 9 after that.
    EXPECT_EQ(sets.NextName(), QStringLiteral("New Threshold 8"));
    EXPECT_EQ(sets.NextName(), QStringLiteral("New Threshold 9"));

    // Init may be called again on a filled collection. The file-default set is chosen by its key,
    // as it has no file to name.
    sets.Init(folder.path(), QStringLiteral("\\*.threshold"), QStringLiteral("<FileDefault>"));
    EXPECT_EQ(sets.Current(), &sets.Item(1));
}

// Two files whose names differ only in letter case are two sets: the one named exactly is
// current, whichever comes first.
TEST_F(ThresholdSets, InitTellsNamesInOtherLettersApart) {
    WriteSet(QStringLiteral("a.threshold"), QStringLiteral("Lower"));
    WriteSet(QStringLiteral("A.threshold"), QStringLiteral("Upper"));
    // Both spellings are tried because one of the two files is read first. A search that took the
    // first match ignoring case would pass one round and fail the other.
    for (const auto& [current, name] : {std::pair{"a.threshold", "Lower"}, std::pair{"A.threshold", "Upper"}}) {
        SCOPED_TRACE(current);
        CAppThreshold sets;
        sets.Init(folder.path(), QStringLiteral("\\*.threshold"), QString::fromLatin1(current));
        ASSERT_NE(sets.Current(), nullptr);
        EXPECT_EQ(sets.Current()->Name(), QString::fromLatin1(name));
    }
}

TEST_F(ThresholdSets, InitSkipsAFileLockedElsewhereAndReadsTheRest) {
    WriteSet(QStringLiteral("a.threshold"), QStringLiteral("A"));
    const QString locked = WriteSet(QStringLiteral("b.threshold"), QStringLiteral("B"));
    WriteSet(QStringLiteral("c.threshold"), QStringLiteral("C"));
    // Another reader holds b.threshold for as long as its object lives.
    ComPtr<ITesselBypass> holder;
    ASSERT_EQ(S_OK, com::CreateInstance(CLSID_TesselBypass, &holder));
    const ComPtr<ICable> cable = NewCable();
    ASSERT_EQ(S_OK, holder->ReadData(lossdesk::ToBstr(locked).Get(), Bstr(u"OLTS7740").Get(), cable.Get(), VARIANT_TRUE));

    CAppThreshold sets;
    std::vector<QString> logged;
    sets.SetLogger([&](const QString& routine) {
        logged.push_back(routine);
        // The logger builds a fresh CError to learn the number, so it must be called while the
        // failure is still the current error.
        EXPECT_EQ(CError().Number, static_cast<std::int32_t>(0xC5000009)) << "the failure being handled";
    });
    sets.HasChanged = true;
    // The current file comes after the locked one, so finding it shows that the skipped file does
    // not disturb the search.
    sets.Init(folder.path(), QStringLiteral("\\*.threshold"), QStringLiteral("c.threshold"));
    EXPECT_EQ(Names(sets), (std::vector<QString>{QStringLiteral("<Result Default>"), QStringLiteral("A"), QStringLiteral("C")}));
    EXPECT_EQ(logged, std::vector<QString>{QStringLiteral("CAppThreshold::Init")});
    ASSERT_NE(sets.Current(), nullptr);
    EXPECT_EQ(sets.Current()->Name(), QStringLiteral("C"));
    EXPECT_FALSE(sets.HasChanged);
}

TEST_F(ThresholdSets, NumbersAfterTheNamePrefix) {
    CAppThreshold sets;
    struct Case {
        const char* name;
        std::optional<int> expected;
    };
    // Fractions are rounded, halves to the even neighbour: 2.5 gives 2 and 3.5 gives 4. Leading
    // zeros are accepted. The largest int is refused while the one below it is taken, so adding
    // one to an accepted number cannot overflow. A sign, an exponent, a trailing blank or nothing
    // after the prefix gives no number.
    const Case cases[] = {
        {"New Threshold 2", 2},       {"NEW THRESHOLD 12", 12},  {"New Threshold 2.5", 2},
        {"New Threshold 3.5", 4},     {"New Threshold 007", 7},  {"New Threshold 2147483646", 2147483646},
        {"New Threshold 2147483647", std::nullopt},                {"New Threshold -3", std::nullopt},
        {"New Threshold 1e3", std::nullopt},                       {"New Threshold ", std::nullopt},
        {"Threshold 9", std::nullopt},                             {"New Threshold 4 ", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(sets.NumberInName(QString::fromLatin1(c.name)), c.expected) << c.name;
}

TEST_F(ThresholdSets, InitOnAnEmptyFolder) {
    CAppThreshold sets;
    sets.Init(folder.path(), QStringLiteral("\\*.threshold"), QString());
    // The file-default set is there even when no file was found. It is not made current by itself:
    // an empty name selects nothing.
    EXPECT_EQ(sets.count(), 1);
    EXPECT_EQ(sets.Item(1).Name(), QStringLiteral("<Result Default>"));
    EXPECT_EQ(sets.Current(), nullptr);
    EXPECT_EQ(sets.NextName(), QStringLiteral("New Threshold 1"));
}

// A collection the settings never filled (a start with an instrument address) still takes the
// open file's threshold, into a file-default set made first.
TEST_F(ThresholdSets, ACollectionNeverFilledStillTakesTheFilesThreshold) {
    const ComPtr<ICable> document = NewCable();
    AddThreshold(document.Get(), 1.31e-6, 0.1, 0.1, 0.1);
    ComPtr<IThreshold> threshold;
    document->get_Threshold(&threshold);
    CAppThreshold sets;
    // Without an Init there is no file-default set, so "Lab" is the first set until CopyToDefault
    // puts one in front of it and moves it to position 2.
    sets.Add(QString(), QStringLiteral("Lab"), QString(), true);
    sets.CopyToDefault(threshold.Get());
    ASSERT_EQ(sets.count(), 2);
    EXPECT_TRUE(sets.Item(1).IsFileDefault());
    LONG rows = 0;
    // The one row added to the document shows that the contents were copied, and not just an empty
    // set made.
    sets.Item(1).Threshold()->get_Count(&rows);
    EXPECT_EQ(rows, 1);
    EXPECT_EQ(sets.Item(2).Name(), QStringLiteral("Lab"));
    sets.CopyToDefault(threshold.Get());
    EXPECT_EQ(sets.count(), 2) << "one file-default set";
}

TEST_F(ThresholdSets, CurrentAppliesToTheDocument) {
    const ComPtr<ICable> document = NewCable();
    // A row at a wavelength that the set does not have, to tell replacing from adding: the count
    // must become 2 below, not 3.
    AddThreshold(document.Get(), 1.625e-6, 0.1, 0.1, 0.1);
    CAppThreshold sets;
    // The collection asks for the document through this callback and so needs no cable handed to
    // it when a set is made current.
    sets.SetDocumentCable([&] { return document; });
    WriteSet(QStringLiteral("a.threshold"), QStringLiteral("Acceptance"));
    sets.Init(folder.path(), QStringLiteral("\\*.threshold"), QString());
    ComPtr<IThreshold> threshold;
    // Fetched once, before any set is applied. The later reads go through this pointer, so
    // SetCurrent has to change the document's own threshold in place and not swap in another
    // object.
    document->get_Threshold(&threshold);

    sets.SetCurrent(&sets.Item(2));
    Bstr title, key;
    threshold->get_Title(&title);
    threshold->get_Key(&key);
    EXPECT_EQ(title.ToUtf8(), "Acceptance");
    EXPECT_EQ(key.ToUtf8(), "<Key>0");
    LONG count = 0;
    threshold->get_Count(&count);
    EXPECT_EQ(count, 2);

    // No current set means no threshold in the document: title and rows are cleared, not left from
    // the last set.
    sets.SetCurrent(nullptr);
    threshold->get_Title(&title);
    threshold->get_Count(&count);
    EXPECT_EQ(title.ToUtf8(), "");
    EXPECT_EQ(count, 0);
    EXPECT_FALSE(sets.HasChanged) << "applying is not a change of the sets";

    // The current set is already null, so nothing changes and the mark stays off. Choosing another
    // set this way does mark the collection, unlike SetCurrent above.
    sets.SetCurrentNoAction(nullptr);
    EXPECT_FALSE(sets.HasChanged);
    sets.SetCurrentNoAction(&sets.Item(2));
    EXPECT_TRUE(sets.HasChanged);

    // The file-default set takes the document's threshold and keeps its own key.
    sets.CopyToDefault(threshold.Get());
    EXPECT_EQ(sets.Item(1).Key(), QStringLiteral("<FileDefault>"));
    // The document's threshold was cleared above, so its empty title replaces "<Result Default>".
    // The key stays, as it is what identifies the file-default set.
    EXPECT_EQ(sets.Item(1).Name(), QString());
}

TEST_F(ThresholdSets, SaveAllWritesChangedSetsAndDeletesMarkedOnes) {
    const QString kept = WriteSet(QStringLiteral("kept.threshold"), QStringLiteral("Kept"));
    const QString marked = WriteSet(QStringLiteral("marked.threshold"), QStringLiteral("Marked"));
    const QString copied = WriteSet(QStringLiteral("copied.threshold"), QStringLiteral("Copied"));
    const QString gone = WriteSet(QStringLiteral("gone.threshold"), QStringLiteral("Gone"));
    CAppThreshold sets;
    std::vector<std::pair<QString, std::int32_t>> logged;
    sets.SetLogger([&](const QString& routine) { logged.emplace_back(routine, CError().Number); });
    // The current set is one that will be marked for deletion, to show that SaveAll does not leave
    // a pointer to a removed set.
    sets.Init(folder.path(), QStringLiteral("\\*.threshold"), QStringLiteral("marked.threshold"));
    // copied, gone, kept, marked in name order; then a new one.
    sets.Item(QStringLiteral("<Key>0")).State = CThreshold::StateCopied;
    sets.Item(QStringLiteral("<Key>0")).SetName(QStringLiteral("Copied twice"));
    sets.Item(QStringLiteral("<Key>3")).State = CThreshold::StateToDelete;
    // A marked set whose file went meanwhile: its deletion fails, is logged and costs only
    // that set (the sets after it are still deleted).
    sets.Item(QStringLiteral("<Key>1")).State = CThreshold::StateToDelete;
    // Removed after Init, so the set still has its file name but deleting the file must fail.
    ASSERT_TRUE(QFile::remove(gone));
    // With no name given, Add proposes one. No title read here has a number after the prefix, so
    // it is number 1.
    CThreshold& added = sets.Add(QString(), QString(), QString(), true);
    EXPECT_EQ(added.Name(), QStringLiteral("New Threshold 1"));
    sets.HasChanged = true;

    sets.SaveAll();
    EXPECT_FALSE(sets.HasChanged);
    EXPECT_EQ(sets.Current(), nullptr) << "the current set was deleted";
    EXPECT_FALSE(QFile::exists(marked));
    // Exactly one entry. A failed deletion is reported through the logger and does not come out of
    // SaveAll as an exception.
    EXPECT_EQ(logged, (std::vector<std::pair<QString, std::int32_t>>{
                          {QStringLiteral("CAppThreshold::SaveAll"), lossdesk::kErrorFileNotFound}}));
    EXPECT_TRUE(QFile::exists(kept));
    // The set whose file was already gone leaves the list as well, although its deletion failed.
    // The others keep their order, with the new one last.
    EXPECT_EQ(Names(sets), (std::vector<QString>{QStringLiteral("<Result Default>"), QStringLiteral("Copied twice"),
                                                 QStringLiteral("Kept"), QStringLiteral("New Threshold 1")}));
    EXPECT_EQ(Files().size(), 3) << "copied, kept and the new set: the file-default set has none";
    CThreshold reread(folder.path());
    reread.Init(copied);
    EXPECT_EQ(reread.Name(), QStringLiteral("Copied twice"));
    // Starts at 2: the file-default set is never written, so it does not get in step.
    for (int i = 2; i <= sets.count(); ++i) EXPECT_EQ(sets.Item(i).State, CThreshold::StateInStep);
}

TEST_F(ThresholdSets, AFailedSaveKeepsTheChangeMark) {
    CAppThreshold sets;
    sets.Init(folder.path(), QStringLiteral("\\*.threshold"), QString());
    QFile blocker(folder.filePath(QStringLiteral("file")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // Changed after Init, so reading used the good folder and only the new set's save meets the
    // path through a regular file.
    sets.SetConfigPath(folder.filePath(QStringLiteral("file/sub")));
    sets.Add(QString(), QString(), QString(), true);
    sets.HasChanged = true;
    // Unlike a failed deletion, a failed write ends SaveAll with an exception. The change mark and
    // the new set both survive it, so the save can be tried again.
    EXPECT_THROW(sets.SaveAll(), AppError);
    EXPECT_TRUE(sets.HasChanged);
    EXPECT_EQ(sets.count(), 2);
}

TEST_F(ThresholdSets, CopyFromMakesAWorkingCopy) {
    WriteSet(QStringLiteral("a.threshold"), QStringLiteral("A"));
    WriteSet(QStringLiteral("b.threshold"), QStringLiteral("New Threshold 5"));
    CAppThreshold sets;
    sets.Init(folder.path(), QStringLiteral("\\*.threshold"), QStringLiteral("b.threshold"));
    // Marked in the original only. The copy below must come out in step throughout, so this mark
    // does not carry over, and neither does the new state of the file-default set.
    sets.Item(2).State = CThreshold::StateToDelete;
    sets.HasChanged = true;

    CAppThreshold copy(QStringLiteral("Other prefix "));
    copy.HasChanged = true;
    copy.CopyFrom(sets, true);
    EXPECT_EQ(copy.NamePrefix(), QStringLiteral("New Threshold ")) << "the copy names as the original";
    EXPECT_FALSE(copy.HasChanged);
    EXPECT_EQ(Names(copy), Names(sets));
    for (int i = 1; i <= copy.count(); ++i) EXPECT_EQ(copy.Item(i).State, CThreshold::StateInStep);
    EXPECT_EQ(copy.Item(3).FileName(), sets.Item(3).FileName());
    ASSERT_NE(copy.Current(), nullptr);
    // The current set is found again by position among the copy's own sets. A pointer into the
    // original would tie the copy to the original's lifetime.
    EXPECT_EQ(copy.Current(), &copy.Item(3));
    EXPECT_EQ(copy.NextName(), QStringLiteral("New Threshold 6"));
    // Key numbering goes on from the copied sets: they hold keys 0 and 1, so the added one gets 2
    // and no key occurs twice.
    EXPECT_EQ(copy.Add(QString(), QStringLiteral("x"), QString(), true).Key(), QStringLiteral("<Key>2"));
}

}  // namespace
