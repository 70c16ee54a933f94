// File sources with the real readers and editors of Formatworks (created by class identifier
// from the test's registry): results files and legacy 7716 files, a damaged file, and a
// conversion into the source folder whose editor fails.
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <optional>
#include <string>

#include "com/runtime.h"
#include "system/filelock.h"
#include "system/process.h"
#include "testsupport/french_locale.h"
#include "testsupport/planted.h"
#include "testsupport/read_only_mount.h"
#include "testsupport/scoped_env.h"
#include "testsupport/test_child.h"
#include "window_support.h"

namespace {

// Writes a results file holding a cable with `id` and `fibres` fibre tests.
void WriteResultsFile(const QString& path, const std::u16string& id, int fibres) {
    com::ComPtr<ICable> cable;
    ASSERT_EQ(com::CreateInstance(CLSID_Cable, cable.ReleaseAndGetAddressOf()), S_OK);
    com::ComPtr<ICableInformation> info;
    cable->get_CableInformation(&info);
    info->put_CableId(com::Bstr(std::u16string_view(id)));
    for (int i = 0; i < fibres; ++i) {
        com::ComPtr<IFiberTest> fibre;
        ASSERT_EQ(cable->NewFiberTest(&fibre), S_OK);
        fibre->put_FiberId(com::Bstr(std::u16string_view(u"F" + std::u16string(1, char16_t(u'1' + i)))));
    }
    com::ComPtr<ITesselBypass> bypass;
    ASSERT_EQ(com::CreateInstance(CLSID_TesselBypass, bypass.ReleaseAndGetAddressOf()), S_OK);
    ASSERT_EQ(bypass->WriteData(com::Bstr::FromUtf8(path.toStdString()), com::Bstr(u"OLTS7740"), cable.Get(),
                                VARIANT_TRUE),
              S_OK);
}

QByteArray Bytes(const QString& path) {
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    return f.readAll();
}

// A real program window over a source folder of its own.
struct RealFiles {
    // The platform's values are the test's own unless given (the build's share folder, the
    // locale's language: the program's own files and language).
    explicit RealFiles(std::optional<modMain::PlatformValues> platform = std::nullopt) {
        carttest::Program::Options options;
        options.ports = CComPorts();
        options.platform = platform;
        program = std::make_unique<carttest::Program>(options);
        source = program->Root().Sub("source");
        dest = program->Root().Sub("dest");
        modMain::g_oSettings->SetSourcePath(source);
        modMain::g_oSettings->SetDestPath(dest);
        window = std::make_unique<frmMain>();
    }
    ~RealFiles() {
        window.reset();
        program.reset();
    }
    void Choose(int type, int output) {
        window->cboDestType->setCurrentIndex(output);
        window->cboDestType_Click();
        window->cboSourceType->setCurrentIndex(window->cboSourceType->findData(type));
        window->cboSourceType_Click();
    }
    QStringList Names() const {
        QStringList out;
        for (int i = 0; i < window->lvCables->topLevelItemCount(); ++i) out << window->lvCables->topLevelItem(i)->text(0);
        out.sort();
        return out;
    }
    carttest::ScriptedInteraction& Ask() { return program->Ask(); }
    QString Status() const { return window->sbarStatus->Panel("main")->Text(); }

    std::unique_ptr<carttest::Program> program;
    QString source, dest;
    std::unique_ptr<frmMain> window;
};

}  // namespace

TEST(RealFiles, ResultsFilesAreListedAndConvertedToCsv) {
    RealFiles r;
    WriteResultsFile(r.source + "/north.olts", u"N-01", 2);
    WriteResultsFile(r.source + "/blank.olts", u"", 1);
    WriteResultsFile(r.source + "/again.OLTS", u"N-01", 3);
    QFile damaged(r.source + "/damaged.olts");
    ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
    damaged.write("this is not a results file");
    damaged.close();
    r.Choose(frmMain::kSourceOlts, 1);
    EXPECT_EQ(r.Names(), (QStringList{"Cable000", "N-01", "N-01_001"}));
    EXPECT_EQ(r.Ask().beeps, 1) << "the damaged file is skipped with a beep";
    r.window->RunConversion();
    EXPECT_EQ(r.Status(), "File conversion complete. 3 of 3 files transferred.");
    for (const char* name : {"north.csv", "blank.csv", "again.csv"}) {
        SCOPED_TRACE(name);
        const QByteArray text = Bytes(r.dest + "/" + name);
        EXPECT_FALSE(text.isEmpty());
    }
    EXPECT_TRUE(Bytes(r.dest + "/north.csv").contains("N-01"));
    EXPECT_TRUE(r.Ask().messages.empty());
}

TEST(RealFiles, AFailingEditorConvertingInPlaceLeavesTheSourceIntact) {
    RealFiles r;
    WriteResultsFile(r.source + "/a.olts", u"A", 1);
    WriteResultsFile(r.source + "/b.olts", u"B", 2);
    r.window->txtDestFolder->SetText(r.source);
    r.Choose(frmMain::kSourceOlts, 0);
    ASSERT_EQ(r.window->lvCables->topLevelItemCount(), 2);
    // The file converted second (in list order) is the one whose editor fails.
    const QString second =
        r.window->Cables()->Find(r.window->lvCables->topLevelItem(1)->data(0, Qt::UserRole).toString())->SourceFileName;
    const QByteArray before = Bytes(second);
    // Once it has been read, another holder takes its lock: its editor cannot write it.
    sys::FileLock holder;
    r.Ask().onPause = [&](int ms) {
        if (ms == 250 && !holder.Held() && r.Ask().overwriteQuestions.size() == 1) {
            ASSERT_TRUE(holder.TryLock(second.toStdString(), sys::FileLock::Mode::Exclusive));
        }
    };
    // Every file exists: the question names the source itself; Yes to both, and go on.
    r.Ask().overwriteReplies = {{OverwriteReply::Yes, false}, {OverwriteReply::Yes, false}};
    r.Ask().answers.push_back(msgbox::kYes);
    r.window->RunConversion();
    holder.Unlock();
    ASSERT_EQ(r.Ask().overwriteQuestions.size(), 2u);
    EXPECT_EQ(r.Ask().overwriteQuestions[1], QFileInfo(second).fileName());
    EXPECT_EQ(r.Status(), "File conversion complete. 1 of 2 files transferred.");
    ASSERT_EQ(r.Ask().messages.size(), 1u);
    EXPECT_TRUE(r.Ask().messages[0].text.startsWith("An unexpected error occurred!")) << r.Ask().messages[0].text.toStdString();
    EXPECT_EQ(Bytes(second), before) << "the source's bytes are intact";
    // Both files still read as results files.
    r.Choose(frmMain::kSourceOlts, 0);
    EXPECT_EQ(r.Names(), (QStringList{"A", "B"}));
}

namespace {

// The message of a failed conversion, as the program shows it.
std::string FailureMessage(HRESULT number, const std::string& description) {
    return "An unexpected error occurred!\n\nError N:" + std::to_string(static_cast<qint32>(number)) +
           "\nDescription: " + description + "\n\nDo you want to continue?";
}

const char* const kOutputTypes[] = {"results file", "CSV file", "text file", "XML report"};
const char* const kExtensions[] = {"olts", "csv", "txt", "xml"};

// Converts north.olts (one cable) to output type `output`, with `prepare` run on the destination
// folder first and `undo` after; the one message shown is answered No, and an overwrite question
// Yes. Gives the message, and checks that nothing was written.
std::string FailedConversion(int output, const std::function<void(RealFiles&)>& prepare,
                             const std::function<void(RealFiles&)>& undo = {}) {
    RealFiles r;
    WriteResultsFile(r.source + "/north.olts", u"N-01", 40);
    r.Choose(frmMain::kSourceOlts, output);
    EXPECT_EQ(r.Names(), QStringList{"N-01"});
    r.Ask().answers.push_back(msgbox::kNo);
    prepare(r);
    const auto entries = [&] {
        return QDir(r.dest).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    };
    const QStringList before = entries();
    r.window->RunConversion();
    const QStringList after = entries();
    if (undo) undo(r);
    EXPECT_EQ(r.Status(), "File conversion canceled. 0 of 1 files transferred.");
    EXPECT_EQ(after, before) << "nothing is left behind";
    EXPECT_EQ(r.Ask().messages.size(), 1u);
    return r.Ask().messages.empty() ? std::string() : r.Ask().messages[0].text.toStdString();
}

}  // namespace

// A file that cannot be written is reported with the cause in words, the same words (and the
// same number) for every output type, never a bare code. Without root's powers, so that a
// read-only folder is one.
TEST(RealFiles, AFailedConversionSaysWhyInTheSameWordsForEveryOutputType) {
    if (testsupport::RanRestUnprivileged()) return;
    struct Cause {
        const char* what;
        std::function<void(RealFiles&, const QString& target)> prepare;
        HRESULT number;
        const char* description;
    };
    const Cause causes[] = {
        {"no permission to write in the folder",
         [](RealFiles& r, const QString&) {
             ASSERT_TRUE(QFile::setPermissions(r.dest, QFile::ReadOwner | QFile::ExeOwner));
         },
         MakeHResult(0x80030005), "There is no permission to write this file or in its folder."},
        {"a folder in the way", [](RealFiles&, const QString& target) { ASSERT_TRUE(QDir().mkdir(target)); },
         MakeHResult(0x80030050), "A folder of that name is in the way."},
        {"a FIFO in the way",
         [](RealFiles&, const QString& target) { ASSERT_EQ(::mkfifo(target.toLocal8Bit().constData(), 0600), 0); },
         MakeHResult(0x80030107), "Not a regular file"},
        {"a full disk (the file-size limit)",
         [](RealFiles&, const QString&) {
             ::signal(SIGXFSZ, SIG_IGN);
             rlimit small{};
             ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &small), 0);
             small.rlim_cur = 64;
             ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
         },
         MakeHResult(0x80030070), "There is insufficient disk space to complete operation."},
    };
    for (const Cause& c : causes) {
        for (int output = 0; output < 4; ++output) {
            SCOPED_TRACE(std::string(c.what) + ", " + kOutputTypes[output]);
            rlimit saved{};
            ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
            const std::string message = FailedConversion(
                output, [&](RealFiles& r) { c.prepare(r, r.dest + "/north." + kExtensions[output]); },
                [&](RealFiles& r) {
                    ::setrlimit(RLIMIT_FSIZE, &saved);
                    ::signal(SIGXFSZ, SIG_DFL);
                    QFile::setPermissions(r.dest, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
                });
            EXPECT_EQ(message, FailureMessage(c.number, c.description));
        }
    }
}

// A destination on a read-only file system (a tmpfs mounted read-only; root, as CI runs, may
// mount one) says so for every output type.
TEST(RealFiles, AReadOnlyFileSystemIsSaidSoForEveryOutputType) {
    {
        const carttest::TempFolder probe;
        const testsupport::ReadOnlyMount readOnly(probe.Path().string());
        if (!readOnly.Mounted()) GTEST_SKIP() << "no read-only file system can be mounted here: " << readOnly.Error();
    }
    for (int output = 0; output < 4; ++output) {
        SCOPED_TRACE(kOutputTypes[output]);
        std::unique_ptr<testsupport::ReadOnlyMount> readOnly;
        const std::string message = FailedConversion(
            output,
            [&](RealFiles& r) {
                readOnly = std::make_unique<testsupport::ReadOnlyMount>(r.dest.toStdString());
                ASSERT_TRUE(readOnly->Mounted()) << readOnly->Error();
            },
            [&](RealFiles&) { readOnly.reset(); });
        EXPECT_EQ(message, FailureMessage(MakeHResult(0x80030013), "The folder is on a read-only file system."));
    }
}

// A source file removed after the folder was listed is said to be gone, whatever its reader
// answers for a file it cannot open; the other files are converted.
TEST(RealFiles, ASourceFileRemovedAfterListingIsSaidToBeGone) {
    struct Source {
        const char* what;
        int type;
        const char* extension;
    };
    for (const Source& source : {Source{"results files", frmMain::kSourceOlts, "olts"},
                                 Source{"legacy files", frmMain::kSourceDat, "DAT"}}) {
        SCOPED_TRACE(source.what);
        RealFiles r;
        for (const char* name : {"first", "second"}) {
            const QString path = r.source + "/" + name + "." + source.extension;
            if (source.type == frmMain::kSourceOlts) {
                WriteResultsFile(path, u"C-" + QString::fromLatin1(name).toStdU16String(), 2);
            } else {
                int err = 0, code = -1;
                const pid_t pid = sys::StartProcess(
                    LEDGERIO_WRITE_PATH, {std::string(LEDGERIO_SEEDS) + "/loss.txt", path.toStdString()}, err);
                ASSERT_GT(pid, 0);
                ASSERT_TRUE(sys::WaitProcess(pid, 60000, code));
                ASSERT_EQ(code, 0);
            }
        }
        r.Choose(source.type, 2);
        ASSERT_EQ(r.window->lvCables->topLevelItemCount(), 2);
        ASSERT_TRUE(QFile::remove(r.source + "/second." + source.extension));
        r.Ask().answers.push_back(msgbox::kYes);
        r.window->RunConversion();
        ASSERT_EQ(r.Ask().messages.size(), 1u);
        const std::string text = r.Ask().messages[0].text.toStdString();
        EXPECT_TRUE(text.starts_with("An unexpected error occurred!\n\nError N:")) << text;
        EXPECT_TRUE(text.ends_with("\nDescription: The file no longer exists.\n\nDo you want to continue?")) << text;
        EXPECT_EQ(r.Status(), "File conversion complete. 1 of 2 files transferred.");
        EXPECT_TRUE(QFile::exists(r.dest + "/first.txt"));
        EXPECT_FALSE(QFile::exists(r.dest + "/second.txt"));
    }
}

// A source file damaged after it was listed: the reader's reason reaches the user in the
// interface's language (the shipped dictionary), under an English and under a French locale (the
// program ships English only, its first language), never in the table's French nor in the
// system's.
TEST(RealFiles, AReadersReasonIsSaidInTheInterfacesLanguage) {
    for (const char* locale : {"en_US.UTF-8", "fr_FR.UTF-8"}) {
        SCOPED_TRACE(locale);
        testsupport::ScopedEnv env;
        env.Set("LC_ALL", std::nullopt);
        env.Set("LC_MESSAGES", std::nullopt);
        env.Set("LANG", locale);
        // The system's own texts in its language, as the toolkit takes it at the program's start.
        std::optional<testsupport::FrenchLocale> french;
        if (std::string(locale).starts_with("fr")) { ASSERT_TRUE(french.emplace().InForce()); }
        RealFiles r(modMain::ReadPlatformSettings());
        WriteResultsFile(r.source + "/north.olts", u"N-01", 2);
        r.Choose(frmMain::kSourceOlts, 1);
        ASSERT_EQ(r.Names(), QStringList{"N-01"});
        QFile damaged(r.source + "/north.olts");
        ASSERT_TRUE(damaged.open(QIODevice::WriteOnly | QIODevice::Truncate));
        damaged.write("this is not a results file");
        damaged.close();
        r.Ask().answers.push_back(msgbox::kNo);
        r.window->RunConversion();
        ASSERT_EQ(r.Ask().messages.size(), 1u);
        const std::string text = r.Ask().messages[0].text.toStdString();
        EXPECT_TRUE(text.ends_with("\nDescription: Error while reading the file.\n\nDo you want to continue?")) << text;
    }
}

TEST(RealFiles, LegacyFilesAreListedAndConverted) {
    RealFiles r;
    const std::string writer = LEDGERIO_WRITE_PATH, seeds = std::string(LEDGERIO_SEEDS) + "/";
    for (const char* seed : {"loss", "orl"}) {
        int err = 0, code = -1;
        const pid_t pid = sys::StartProcess(writer, {seeds + seed + ".txt", (r.source + "/" + seed + ".DAT").toStdString()}, err);
        ASSERT_GT(pid, 0);
        ASSERT_TRUE(sys::WaitProcess(pid, 60000, code));
        ASSERT_EQ(code, 0);
    }
    r.Choose(frmMain::kSourceDat, 2);
    EXPECT_EQ(r.window->lvCables->topLevelItemCount(), 2);
    EXPECT_EQ(r.Ask().beeps, 0);
    r.window->RunConversion();
    EXPECT_EQ(r.Status(), "File conversion complete. 2 of 2 files transferred.");
    EXPECT_TRUE(QFile::exists(r.dest + "/loss.txt"));
    EXPECT_TRUE(QFile::exists(r.dest + "/orl.txt"));
}

// Writes the legacy file `path` from a description of ledgerio-write's.
static void WriteLegacyFile(const QString& path, const std::string& description) {
    const std::string text = path.toStdString() + ".txt";
    std::ofstream(text) << description;
    int err = 0, code = -1;
    const pid_t pid = sys::StartProcess(LEDGERIO_WRITE_PATH, {text, path.toStdString()}, err);
    ASSERT_GT(pid, 0);
    ASSERT_TRUE(sys::WaitProcess(pid, 60000, code));
    ASSERT_EQ(code, 0);
    ::unlink(text.c_str());
}

// A shared source folder (as /tmp) where another user keeps their own legacy file and their link
// to root's private one: the link is listed by name but never read (skipped with a beep, as any
// file that cannot be read), their own file is read (it is theirs to show). When they exchange
// their file and their link after the scan, the conversion's read fails with words, and nothing
// of root's file is written.
TEST(RealFiles, AnotherUsersLinkInASharedSourceFolderIsNeverRead) {
    if (::geteuid() != 0) return;   // only root can plant another user's things
    RealFiles r;
    const uid_t them = testsupport::PlanterUid();
    const QString hidden = r.program->Root().Sub("private");
    ASSERT_EQ(::chmod(hidden.toUtf8().constData(), 0700), 0);
    ASSERT_EQ(::chmod(r.source.toUtf8().constData(), 01777), 0);
    const std::string lines = "filetype\t202\nline\tF1\t1310\t-0.42\t-12.34\n";
    WriteLegacyFile(hidden + "/secret.DAT", "CableId\tROOTS-PRIVATE\n" + lines + "line\tF2\t1550\t-0.3\t-5\n");
    ASSERT_EQ(::chmod((hidden + "/secret.DAT").toUtf8().constData(), 0600), 0);
    WriteLegacyFile(r.source + "/ours.DAT", "CableId\tOURS\n" + lines);
    WriteLegacyFile(r.source + "/theirs.DAT", "CableId\tTHEIRS\n" + lines);
    const std::string theirs = (r.source + "/theirs.DAT").toStdString(), link = (r.source + "/link.DAT").toStdString();
    ASSERT_EQ(::chown(theirs.c_str(), them, them), 0);
    ASSERT_EQ(::symlink((hidden + "/secret.DAT").toUtf8().constData(), link.c_str()), 0);
    ASSERT_EQ(::lchown(link.c_str(), them, them), 0);

    r.Choose(frmMain::kSourceDat, 2);
    EXPECT_EQ(r.Names(), (QStringList{"OURS", "THEIRS"}));
    EXPECT_EQ(r.Ask().beeps, 1) << "their link is skipped as a file that cannot be read";

    // They exchange their file and their link (both theirs) after the scan.
    ASSERT_EQ(::renameat2(AT_FDCWD, theirs.c_str(), AT_FDCWD, link.c_str(), RENAME_EXCHANGE), 0);
    r.Ask().answers.push_back(msgbox::kYes);
    r.window->RunConversion();
    EXPECT_EQ(r.Status(), "File conversion complete. 1 of 2 files transferred.");
    ASSERT_EQ(r.Ask().messages.size(), 1u);
    const std::string message = r.Ask().messages[0].text.toStdString();
    EXPECT_EQ(message.rfind("An unexpected error occurred!\n\nError N:", 0), 0u) << message;
    const std::size_t description = message.find("\nDescription: ");
    ASSERT_NE(description, std::string::npos) << message;
    EXPECT_GT(message.find("\n\nDo you want to continue?"), description + 15) << "the failure has words: " << message;
    EXPECT_EQ(QDir(r.dest).entryList(QDir::Files), QStringList{"ours.txt"});
    EXPECT_FALSE(Bytes(r.dest + "/ours.txt").contains("ROOTS-PRIVATE"));
}
