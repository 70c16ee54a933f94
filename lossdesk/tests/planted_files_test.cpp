// Lossdesk's own files against what another user plants in a shared folder (open to all and
// sticky, as /tmp): the settings profile read at the start and saved, a threshold file deleted,
// the report style sheet copied, and the "changed on disk" digest of the open document. Each is
// refused with words or handled as its rule says; nothing planted is replaced, written or moved,
// root's private file is never read, and nothing waits. Planting for another user needs root
// (CI runs as root); the program then runs as root, the user with most to lose.
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include <sys/stat.h>
#include <unistd.h>

#include "AppResultsShell.h"
#include "CAppConfig.h"
#include "CXmlParser.h"
#include "ModMain.h"
#include "data/CAppResults.h"
#include "data/CThreshold.h"
#include "data/ReservedFile.h"
#include "fake_shell.h"
#include "fake_views.h"
#include "frmMain.h"
#include "lossdesk_test_support.h"
#include "program_fixture.h"
#include "shell_fixtures.h"
#include "system/files.h"
#include "testsupport/planted.h"
#include "time_limit.h"

namespace {

using Kind = testsupport::PlantedThing::Kind;

// Root's private file: a profile that loads, so that a profile read through the other user's
// link would be seen to have loaded it.
constexpr const char* kSecretProfile =
    "<Component Name=\"App QMB-7740\" ConfigurationVersion=\"1.0\">\n"
    "<SNNoSerialNumber><ReportName><Value>root's private report</Value></ReportName></SNNoSerialNumber>\n"
    "</Component>\n";
constexpr const char* kStyleSheetBytes = "<xsl:stylesheet version=\"1.0\"/>\n";

std::string Folder(const std::string& path) { return path.substr(0, path.rfind('/')); }

// The planted thing under another name of its folder for a while (a fixed name the code under
// test looks for), then back under its own; whatever was at that name is gone.
class Moved {
public:
    Moved(std::string from, std::string to) : m_from(std::move(from)), m_to(std::move(to)) {
        ::unlink(m_to.c_str());
        EXPECT_EQ(::rename(m_from.c_str(), m_to.c_str()), 0) << m_from;
    }
    ~Moved() { EXPECT_EQ(::rename(m_to.c_str(), m_from.c_str()), 0) << "no longer at " << m_to; }
    Moved(const Moved&) = delete;
    Moved& operator=(const Moved&) = delete;

private:
    std::string m_from, m_to;
};

QString Q(const std::string& s) { return QString::fromStdString(s); }
QString Words(int err) { return QString::fromStdString(sys::FileErrorText(err)); }

class PlantedFiles : public lossdesktest::ApartmentTest {
protected:
    void SetUp() override {
        ApartmentTest::SetUp();
        ASSERT_TRUE(m_home.isValid());
        m_env.Set("XDG_CONFIG_HOME", (m_home.path() + "/config").toStdString());
        m_env.Set("XDG_DATA_HOME", (m_home.path() + "/data").toStdString());
    }

    // A results document on fake views, as results_document_test makes one.
    struct Document {
        explicit Document(const QString& thresholdFolder) {
            shell.Thresholds().Init(thresholdFolder, QStringLiteral("\\*.threshold"), QStringLiteral("<FileDefault>"));
            rig = std::make_unique<lossdesktest::DocumentRig>(shell, shell.Thresholds());
            shell.Thresholds().SetDocumentCable([this] { return rig->document.GetCable(); });
            shell.longWorkDialogDelay = std::chrono::milliseconds(0);
        }
        lossdesk::CAppResults& operator*() { return rig->document; }
        lossdesk::CAppResults* operator->() { return &rig->document; }
        lossdesktest::FakeShell shell;
        std::unique_ptr<lossdesktest::DocumentRig> rig;
    };

    QTemporaryDir m_home;
    testsupport::ScopedEnv m_env;
};

}  // namespace

TEST_F(PlantedFiles, AnotherUsersThingsAreRefusedOrHandledNeverReplacedAndNeverWaitedOn) {
    if (::geteuid() != 0) return;   // only root can plant another user's things
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    testsupport::PlantedFolder planted(dir.path().toStdString(), ".XML", kSecretProfile);
    const std::string before = planted.Fingerprint();

    // A style sheet beside the program, and an empty report folder, both root's.
    const QString program = dir.filePath(QStringLiteral("program")), report = dir.filePath(QStringLiteral("report"));
    ASSERT_TRUE(QDir().mkpath(program) && QDir().mkpath(report));
    shelltest::WriteFile(program + "/" + modMain::kStyleSheet, kStyleSheetBytes);
    Document document(dir.filePath(QStringLiteral("config")));

    // By what is planted: why the profile is not read (the words the failure carries); the
    // code of the save that would replace it; why deleting it as a threshold file does not
    // remove it (0: removed, only their link in a folder of their own, which is not shared);
    // why it is not copied as the style sheet (0: their bytes are copied, reading them is no
    // harm); and whether the document's file counts as changed on disk.
    struct Expected {
        QString profileRead;
        int profileSave;
        int deletion;
        int styleSheetRead;
        bool changed;
    };
    auto expected = [](Kind kind) -> Expected {
        const QString setAside = QStringLiteral("cannot be set aside: ") + Words(EACCES);
        switch (kind) {
        case Kind::LinkToPrivate: return {Words(EACCES), EACCES, EACCES, EACCES, false};
        case Kind::LinkToDevice: return {Words(sys::kNotRegularFile), sys::kNotRegularFile, 0, sys::kNotRegularFile, false};
        case Kind::Fifo:
        case Kind::Socket: return {Words(sys::kNotRegularFile), sys::kNotRegularFile, EACCES, sys::kNotRegularFile, false};
        case Kind::Folder: return {Words(EISDIR), EISDIR, EISDIR, EISDIR, false};
        case Kind::HardLink:
        case Kind::TheirFile: return {QStringLiteral("not well-formed XML and ") + setAside, EACCES, EACCES, 0, true};
        case Kind::SparseFile: return {QStringLiteral("too large and ") + setAside, EACCES, EACCES, EFBIG, true};
        }
        return {};
    };

    const HangGuard guard;
    for (const auto& p : planted.Things()) {
        SCOPED_TRACE(p.what);
        const Expected e = expected(p.kind);
        const std::string folder = Folder(p.path);

        // The profile read at the start: refused with words that name the file and say why.
        {
            const std::string profile = folder + "/" + CXmlParser::kFileName;
            const Moved there(p.path, profile);
            QStringList warnings;
            CXmlParser parser([&](const QString& text) { warnings << text; });
            try {
                parser.OpenProfile(Q(folder));
                ADD_FAILURE() << "read";
            } catch (const AppError& failure) {
                EXPECT_TRUE(failure.Description.contains(Q(profile))) << failure.Description.toStdString();
                EXPECT_TRUE(failure.Description.contains(e.profileRead)) << failure.Description.toStdString();
            }
            EXPECT_FALSE(parser.HasDocument());
            EXPECT_TRUE(warnings.isEmpty()) << warnings.join(' ').toStdString();
        }

        // The profile saved over it: a profile of root's is read, then the name is theirs.
        {
            const std::string profile = folder + "/" + CXmlParser::kFileName;
            CXmlParser parser;
            parser.OpenProfile(Q(folder));
            ASSERT_TRUE(parser.HasDocument());
            const Moved there(p.path, profile);
            EXPECT_EQ(parser.Save(), e.profileSave);
        }

        // Deleted as a threshold file: in the shared folder nothing of theirs is removed.
        {
            const std::string kept = p.path + ".kept";
            const bool deleted = e.deletion == 0;
            if (deleted) { ASSERT_EQ(::link(p.path.c_str(), kept.c_str()), 0); }   // their link, same inode
            lossdesk::CThreshold threshold(Q(folder));
            threshold.InitAsNew(Q(p.path));
            threshold.State = lossdesk::CThreshold::StateToDelete;
            try {
                threshold.Delete();
                EXPECT_TRUE(deleted) << "deleted";
            } catch (const AppError& failure) {
                EXPECT_FALSE(deleted) << failure.Description.toStdString();
                EXPECT_EQ(failure.Description, lossdesk::FileFailure(e.deletion, Q(p.path)).Description);
            }
            if (deleted) {
                struct stat st {};
                EXPECT_NE(::lstat(p.path.c_str(), &st), 0) << "still there";
                ASSERT_EQ(::rename(kept.c_str(), p.path.c_str()), 0);
            }
        }

        // The style sheet: never copied over what is at its name in the report folder, and read
        // from beside the program only when it is a regular file there.
        {
            const std::string sheet = folder + "/" + modMain::kStyleSheet.toStdString();
            const Moved there(p.path, sheet);
            EXPECT_EQ(modMain::CopyReportStyleSheet(program, Q(folder)), QString());
            const QString failure = modMain::CopyReportStyleSheet(Q(folder), report);
            const QString copy = report + "/" + modMain::kStyleSheet;
            if (e.styleSheetRead == 0) {
                EXPECT_EQ(failure, QString());
                EXPECT_EQ(shelltest::ReadFile(copy), "their bytes");
                ASSERT_TRUE(QFile::remove(copy));
            } else {
                EXPECT_TRUE(failure.contains(Q(sheet)) && failure.contains(Words(e.styleSheetRead))) << failure.toStdString();
                EXPECT_FALSE(QFileInfo::exists(copy));
            }
        }

        // The open document's file, written by root, then theirs under its name: what cannot be
        // read as a regular file is left to the save to refuse; their file differs, and their
        // tebibyte is known to be another file from its size alone.
        {
            const QString results = Q(folder + "/document.olts");
            document->SaveResults(results);
            ASSERT_FALSE(document->ChangedOnDisk(results));
            const Moved there(p.path, results.toStdString());
            EXPECT_EQ(document->ChangedOnDisk(results), e.changed);
        }
    }

    EXPECT_EQ(planted.Fingerprint(), before);
    EXPECT_EQ(QDir(report).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList());
}

// In a group's folder without the sticky bit a member's link to root's private folder may be read
// through, but Lossdesk makes, removes and renames nothing where it leads: no file is reserved
// there (a threshold file, the report's temporary file), none is deleted, and a damaged settings
// profile read there is not set aside.
TEST_F(PlantedFiles, NothingIsMadeRemovedOrRenamedThroughAGroupMembersLinkInTheGroupsOpenFolder) {
    if (::geteuid() != 0) return;   // only root can plant another user's things
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    testsupport::PlantedFolder planted(dir.path().toStdString(), ".XML", kSecretProfile);
    ASSERT_EQ(planted.OpenGroupLinks().size(), 2u);
    const QString through = Q(Folder(planted.OpenGroupLinks()[1].path));   // their link to root's private folder
    shelltest::WriteFile(Q(planted.PrivateFolder()) + "/" + CXmlParser::kFileName, "not a profile");
    const std::string before = planted.Fingerprint();

    const QString pattern = through + "/.*.tmp.xml";
    try {
        lossdesk::ReserveFile(through, QStringLiteral("."), QStringLiteral(".tmp.xml"));
        ADD_FAILURE() << "reserved";
    } catch (const AppError& failure) {
        EXPECT_EQ(failure.Description, lossdesk::FileFailure(EACCES, pattern).Description);
    }
    EXPECT_EQ(lossdesk::RemoveFile(Q(planted.OpenGroupLinks()[1].path)), EACCES);
    {
        CXmlParser parser;
        try {
            parser.OpenProfile(through);
            ADD_FAILURE() << "read";
        } catch (const AppError& failure) {
            EXPECT_TRUE(failure.Description.contains(QStringLiteral("cannot be set aside: ") + Words(EACCES)))
                << failure.Description.toStdString();
        }
    }
    EXPECT_EQ(planted.Fingerprint(), before);
}

// Root's own results file grown to a tebibyte (sparse) after it was saved: the save's question
// comes at once, from the file's size, without a byte of it read.
TEST_F(PlantedFiles, AResultsFileGrownBeyondWhatALoadReadsCountsAsChangedWithoutBeingRead) {
    Document document(m_home.filePath(QStringLiteral("config")));
    const QString path = m_home.filePath(QStringLiteral("grown.olts"));
    document->SaveResults(path);
    ASSERT_FALSE(document->ChangedOnDisk(path));
    ASSERT_EQ(::truncate(QFile::encodeName(path).constData(), off_t(1) << 40), 0);
    const HangGuard guard;
    EXPECT_TRUE(document->ChangedOnDisk(path));
}

using PlantedProfile = shelltest::ProgramTest;

// A FIFO where the settings profile goes (another user's, raced in, or anyone's): Lossdesk does
// not wait on it, logs which file it did not read and why, and shows its window with the
// settings it has.
TEST_F(PlantedProfile, LossdeskWithAFifoAsItsProfileStartsAndLogsWhy) {
    QDir().mkpath(ConfigFolder());
    const QString profile = ConfigFolder() + "/" + CXmlParser::kFileName;
    ASSERT_EQ(::mkfifo(QFile::encodeName(profile).constData(), 0600), 0);
    const HangGuard guard;
    Start();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(context->MainForm()->Window()->isVisible());
    EXPECT_TRUE(events.Contains("Cannot read the settings profile " + profile.toStdString() + ": " +
                                sys::FileErrorText(sys::kNotRegularFile)))
        << testing::PrintToString(events.Texts());
    struct stat st {};
    ASSERT_EQ(::lstat(QFile::encodeName(profile).constData(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode)) << "left as it is";
}
