// The platform's settings, its rights file and the application stub.

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <QWidget>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <fstream>
#include <optional>
#include <string>

#include "appstub/app_stub.h"
#include "appstub/platform_rights.h"
#include "appstub/platform_settings.h"
#include "system/program.h"
#include "testsupport/planted.h"
#include "testsupport/scoped_env.h"
#include "time_limit.h"

namespace fs = std::filesystem;

namespace {

using testsupport::ScopedEnv;

TEST(PlatformSettings, FoldersLanguageAndKeyboard) {
    ScopedEnv env;
    env.Set("XDG_CONFIG_HOME", "/tmp/cfg");
    env.Set("XDG_DATA_HOME", "relative/data");   // not absolute: the default applies
    env.Set("HOME", "/home/someone");
    // Both variables rank before LANG, so they are cleared to let LANG decide.
    env.Set("LC_ALL", std::nullopt);
    env.Set("LC_MESSAGES", std::nullopt);
    env.Set("LANG", "fr_CA.UTF-8");
    // Made only after the variables are set, because the constructor reads them once.
    const appstub::PlatformSettings s;
    EXPECT_EQ(s.ConfigFolder(), "/tmp/cfg");
    EXPECT_EQ(s.DataFolder(), "/home/someone/.local/share");
    EXPECT_EQ(s.LanguageId(), 3084);
    EXPECT_EQ(s.HelpFolder(), sys::InstalledShareFolder());
    EXPECT_EQ(s.DictionaryFolder(), sys::InstalledShareFolder());
    EXPECT_FALSE(s.KeyboardEnabled());
    EXPECT_EQ(s.KeyboardLayout(), 0);
    EXPECT_EQ(s.ColorTheme(), 0);
}

// Gives each test a temporary folder of its own. Write puts the rights file there and names the
// effective user as the owner it must have, so a file passes the owner check unless a test alters
// the source.
class RightsFile : public ::testing::Test {
protected:
    void SetUp() override {
        std::string tmpl = (fs::temp_directory_path() / "olts-rights-XXXXXX").string();
        // mkdtemp replaces the X's in the buffer itself, so the final name can be taken only after
        // the call.
        ASSERT_TRUE(::mkdtemp(tmpl.data()));
        m_dir = tmpl;
    }
    void TearDown() override { fs::remove_all(m_dir); }
    appstub::RightsSource Write(const std::string& text, mode_t mode = 0644) {
        const std::string path = m_dir + "/rights";
        fs::remove(path);
        // The temporary stream is closed, and its text written out, at the end of this statement.
        // The mode is set afterwards by chmod because the umask limits the mode at creation: 022
        // would take the group's write bit from 0664.
        std::ofstream(path) << text;
        ::chmod(path.c_str(), mode);
        return {path, ::geteuid()};
    }
    std::string m_dir;
};

// The accessors report the flags as written, so level 2 with ExitAllowed=false still reads as
// false. The second case covers the comment line, blanks around the equals sign, a carriage return
// and 0 as false. An empty file parses without error and leaves the lowest rights, unlike an
// absent one.
TEST_F(RightsFile, WhatTheFileSays) {
    const struct {
        const char* name;
        std::string text;
        int level;
        bool exit, setup;
    } cases[] = {
        {"level 2 allows everything whatever the flags", "AccessLevel=2\nExitAllowed=false\n", 2, false, false},
        {"flags as written", "# operator\nAccessLevel = 1\r\nExitAllowed = true\nSetupAllowed=0\n", 1, true, false},
        {"missing settings allow nothing", "AccessLevel=1\n", 1, false, false},
        {"an empty file", "", 0, false, false},
    };
    for (const auto& c : cases) {
        const appstub::PlatformRights r(Write(c.text));
        EXPECT_EQ(r.AccessLevel(), c.level) << c.name;
        EXPECT_EQ(r.ExitAllowed(), c.exit) << c.name;
        EXPECT_EQ(r.SetupAllowed(), c.setup) << c.name;
        // An empty refusal tells a file that was read and grants little from one that was refused,
        // which also gives level 0.
        EXPECT_EQ(r.Refusal(), "") << c.name;
    }
}

// ENOENT makes the constructor return before it assigns anything, so these are the members'
// initial values.
TEST_F(RightsFile, NoFileAllowsEverything) {
    const appstub::PlatformRights r({m_dir + "/absent", ::geteuid()});
    EXPECT_EQ(r.AccessLevel(), 2);
    EXPECT_TRUE(r.ExitAllowed());
    EXPECT_TRUE(r.SetupAllowed());
}

TEST_F(RightsFile, AnUntrustworthyOrDamagedFileAllowsNothing) {
    // Accepted, this text would grant everything, so in the rows that use it the lost rights can
    // only come from the owner, the mode or the size.
    const std::string good = "AccessLevel=2\nExitAllowed=true\nSetupAllowed=true\n";
    const struct {
        const char* name;
        // A function, so that each file is written when its row runs: the rows share one path, and
        // files written while the table is built would replace one another.
        std::function<appstub::RightsSource()> source;
        const char* reason;
    } cases[] = {
        {"another owner", [&] { return appstub::RightsSource{Write(good).path, ::geteuid() + 1}; }, "not owned by user"},
        {"writable by its group", [&] { return Write(good, 0664); }, "writable by others"},
        {"writable by others", [&] { return Write(good, 0646); }, "writable by others"},
        {"a folder", [&] { return appstub::RightsSource{m_dir, ::geteuid()}; }, "not a regular file"},
        {"too large", [&] { return Write(good + std::string(5000, '#')); }, "larger than 4096 bytes"},
        {"an unknown setting", [&] { return Write("AccessLevel=2\nAdmin=true\n"); }, "line 2 is not a setting"},
        {"a level out of range", [&] { return Write("AccessLevel=3\n"); }, "line 1 is not a setting"},
        {"a flag that is no Boolean", [&] { return Write("ExitAllowed=yes\n"); }, "line 1 is not a setting"},
    };
    for (const auto& c : cases) {
        const appstub::PlatformRights r(c.source());
        EXPECT_EQ(r.AccessLevel(), 0) << c.name;
        EXPECT_FALSE(r.ExitAllowed()) << c.name;
        EXPECT_FALSE(r.SetupAllowed()) << c.name;
        // Only a part is looked for, since the refusal begins with the file's path and may end
        // with a user number.
        EXPECT_NE(r.Refusal().find(c.reason), std::string::npos) << c.name << ": " << r.Refusal();
    }
}

// A rights file reached through what another user plants in a shared folder (as /tmp) grants
// nothing: their link to root's private file (which would allow everything) is not followed, a
// device, FIFO, socket or folder is refused at once, their own file is not root's, and their sparse
// file of 1 TiB is refused by the bound before anything is read. Each refusal says why.
TEST_F(RightsFile, WhatAnotherUserPlantsInASharedFolderGrantsNothing) {
    if (::geteuid() != 0) return;   // only root can plant another user's things
    testsupport::PlantedFolder planted(m_dir, "", "AccessLevel=2\nExitAllowed=true\nSetupAllowed=true\n");
    using Kind = testsupport::PlantedThing::Kind;
    // The expected reason shows which check stops each kind: the link fails at opening, the hard
    // link and their own file are opened and then fail on the owner, the sparse file fails on its
    // size, and the rest fail on the file type.
    auto reason = [](Kind kind) {
        switch (kind) {
        case Kind::LinkToPrivate: return "Permission denied";
        case Kind::HardLink:
        case Kind::TheirFile: return "not owned by user 0";
        case Kind::SparseFile: return "larger than 4096 bytes";
        default: return "not a regular file";
        }
    };
    // Compared again after the loop, to show that the refused attempts left the planted things as
    // they were.
    const std::string before = planted.Fingerprint();
    // Opening a FIFO for reading can block until a writer comes, so a wrong open would hang here
    // instead of failing an expectation.
    WithinTimeLimit([&] {
        for (const auto& p : planted.Things()) {
            SCOPED_TRACE(p.what);
            const appstub::PlatformRights r({p.path, 0});
            EXPECT_EQ(r.AccessLevel(), 0);
            EXPECT_FALSE(r.ExitAllowed());
            EXPECT_FALSE(r.SetupAllowed());
            EXPECT_EQ(r.Refusal(), p.path + ": " + reason(p.kind));
        }
    });
    EXPECT_EQ(planted.Fingerprint(), before);
    // The counterpart of the refusals: reached directly, root's private file is accepted with full
    // rights.
    const appstub::PlatformRights own({planted.SecretFile(), 0});   // root's own file by its own name
    EXPECT_EQ(own.AccessLevel(), 2);
    EXPECT_EQ(own.Refusal(), "");
}

// Calls EndSession directly, so no session manager is needed. The listener changes the answer
// through the reference it receives; this works because a connection to a plain functor is direct,
// so the listener has run before emit returns.
TEST(PlatformAppStub, TheEndOfTheSessionAsksTheProgram) {
    appstub::PlatformAppStub stub;
    QWidget window;
    stub.Register(7, &window);
    EXPECT_EQ(stub.AppId(), 7);
    EXPECT_EQ(stub.MainWindow(), &window);
    EXPECT_TRUE(stub.EndSession());   // nobody objects
    int asked = 0;
    QObject::connect(&stub, &appstub::PlatformAppStub::QueryEndSession, [&](appstub::EndSessionAnswer& a) {
        ++asked;
        a.Answer = false;
    });
    EXPECT_FALSE(stub.EndSession());
    // The first EndSession came before the listener was connected, so only the second is counted.
    EXPECT_EQ(asked, 1);
}

}  // namespace
