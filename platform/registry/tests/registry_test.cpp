// The registry: persistence, names, value types, deletion, the merged classes view, two
// processes writing at once, and refused files.

#include <pty.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "registry/registry.h"
#include "registry/serialports.h"
#include "system/files.h"
#include "testsupport/planted.h"
#include "time_limit.h"

namespace fs = std::filesystem;
using reg::Key;
using reg::Root;

namespace {

// Every test gets its own registry folder (not yet created) under a temporary folder.
class Registry : public ::testing::Test {
protected:
    // mkdtemp writes the unique name over the X's in tmpl itself, so the string is read back as
    // the base folder. The registry folder below it is left for the first write to create, which
    // lets the tests check the mode it gets.
    void SetUp() override {
        std::string tmpl = (fs::temp_directory_path() / "olts-registry-XXXXXX").string();
        ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
        m_base = tmpl;
        m_folder = m_base + "/registry";
        if (const char* old = std::getenv("OLTS_REGISTRY_DIR")) m_oldEnv = old;
        ::setenv("OLTS_REGISTRY_DIR", m_folder.c_str(), 1);
    }
    // An empty m_oldEnv means there is nothing to put back, so the variable is removed rather than
    // set to an empty string.
    void TearDown() override {
        if (m_oldEnv.empty())
            ::unsetenv("OLTS_REGISTRY_DIR");
        else
            ::setenv("OLTS_REGISTRY_DIR", m_oldEnv.c_str(), 1);
        // With the error code, a removal that fails does not throw out of the teardown.
        std::error_code ec;
        fs::remove_all(m_base, ec);
    }

    // Makes the process forget what it has cached: another folder is another registry.
    void ForgetCache() {
        const std::string other = m_base + "/elsewhere";
        ::setenv("OLTS_REGISTRY_DIR", other.c_str(), 1);
        // Changing the variable clears nothing by itself. The cached trees are dropped when a
        // Session finds a folder name other than the stored one, so an operation has to run while
        // the other name is set. The folder need not exist, as a missing one reads as empty, and
        // the result of the open does not matter.
        Key k;
        Key::Open(Root::CurrentUser, "", k);
        ::setenv("OLTS_REGISTRY_DIR", m_folder.c_str(), 1);
    }

    std::string UserFile() const { return m_folder + "/user.reg"; }
    std::string MachineFile() const { return m_folder + "/machine.reg"; }

    // The result of the read is not checked; the tests compare the text they get.
    static std::string Contents(const std::string& path) {
        std::string s;
        sys::ReadFile(path, s);
        return s;
    }

    std::string m_base, m_folder, m_oldEnv;
};

// Takes the variables away one after the other to show the order of precedence: the registry's own
// variable names the folder itself, while XDG_CONFIG_HOME and then HOME are only bases to which a
// fixed tail is added.
TEST_F(Registry, FolderFollowsTheEnvironment) {
    EXPECT_EQ(reg::RegistryFolder(), m_folder);
    const char* saved = std::getenv("HOME");
    // A copy is needed because setting HOME below may invalidate the pointer getenv returned.
    std::string home = saved ? saved : "";
    ::unsetenv("OLTS_REGISTRY_DIR");
    ::setenv("XDG_CONFIG_HOME", "/xdg/config", 1);
    EXPECT_EQ(reg::RegistryFolder(), "/xdg/config/olts/registry");
    ::unsetenv("XDG_CONFIG_HOME");
    ::setenv("HOME", "/home/someone", 1);
    EXPECT_EQ(reg::RegistryFolder(), "/home/someone/.config/olts/registry");
    if (saved) ::setenv("HOME", home.c_str(), 1);
    ::setenv("OLTS_REGISTRY_DIR", m_folder.c_str(), 1);
}

TEST_F(Registry, ValuesPersistAcrossAReload) {
    // Every byte value once, so that both hex digits take all their sixteen values on the way out
    // and back.
    std::vector<std::uint8_t> allBytes(256);
    for (int i = 0; i < 256; ++i) allBytes[i] = static_cast<std::uint8_t>(i);
    // Holds what the format must escape, and a backslash, which a value name may contain though a
    // key name may not. The literal %20 has to come back as three characters: its percent sign is
    // saved as %25, giving %2520 in the file.
    const std::string oddName = "a\\b=c\n\"%20\" \xC3\xA9";
    // The NUL is added as a string of its own, since building a string from a literal stops at the
    // first NUL.
    const std::string oddText = std::string("line1\r\nline2\t\"q\" %41 \xE6\xBC\xA2 nul:") + std::string(1, '\0') + "!";
    {
        Key k;
        ASSERT_EQ(Key::Create(Root::CurrentUser, "Software\\QUORVEL\\Cartwell", k), reg::Ok);
        EXPECT_EQ(k.SetString("", "default text"), reg::Ok);
        EXPECT_EQ(k.SetString("Empty", ""), reg::Ok);
        EXPECT_EQ(k.SetString(oddName, oddText), reg::Ok);
        EXPECT_EQ(k.SetDword("Zero", 0), reg::Ok);
        EXPECT_EQ(k.SetDword("Max", 0xFFFFFFFFu), reg::Ok);
        EXPECT_EQ(k.SetBinary("AllBytes", allBytes), reg::Ok);
        EXPECT_EQ(k.SetBinary("NoBytes", {}), reg::Ok);
        Key empty;
        EXPECT_EQ(Key::Create(Root::LocalMachine, "SOFTWARE\\QUORVEL\\Shell\\Empty", empty), reg::Ok);
    }
    // The first write made both the folder and the file. Their permission bits show that neither
    // is open to the group or to others, which the checks made on the next read depend on.
    struct stat st {};
    ASSERT_EQ(::stat(m_folder.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    ASSERT_EQ(::stat(UserFile().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // Searching backwards from position 0 can match only at the start, so this tests for a prefix.
    EXPECT_EQ(Contents(UserFile()).rfind("OLTS-REGISTRY 1\n", 0), 0u);

    // Without this the reads below would be answered from the tree in memory, and the text on disk
    // would never be parsed.
    ForgetCache();
    Key k;
    ASSERT_EQ(Key::Open(Root::CurrentUser, "Software\\QUORVEL\\Cartwell", k), reg::Ok);
    std::string s;
    EXPECT_EQ(k.GetString("", s), reg::Ok);
    EXPECT_EQ(s, "default text");
    EXPECT_EQ(k.GetString("Empty", s), reg::Ok);
    EXPECT_EQ(s, "");
    EXPECT_EQ(k.GetString(oddName, s), reg::Ok);
    EXPECT_EQ(s, oddText);
    // Starts at 1 so that a read that succeeds without storing the zero is noticed.
    std::uint32_t d = 1;
    EXPECT_EQ(k.GetDword("Zero", d), reg::Ok);
    EXPECT_EQ(d, 0u);
    EXPECT_EQ(k.GetDword("Max", d), reg::Ok);
    EXPECT_EQ(d, 0xFFFFFFFFu);
    std::vector<std::uint8_t> b;
    EXPECT_EQ(k.GetBinary("AllBytes", b), reg::Ok);
    EXPECT_EQ(b, allBytes);
    // Filled beforehand for the same reason: reading a value of no bytes has to empty the vector.
    b = {1};
    EXPECT_EQ(k.GetBinary("NoBytes", b), reg::Ok);
    EXPECT_TRUE(b.empty());
    // A key with no values is still written as a key line, so it survives the reload.
    EXPECT_EQ(Key::Open(Root::LocalMachine, "SOFTWARE\\QUORVEL\\Shell\\Empty", k), reg::Ok);
}

TEST_F(Registry, NamesAreCaseInsensitiveAndKeepTheirCase) {
    Key k;
    ASSERT_EQ(Key::Create(Root::CurrentUser, "Software\\QUORVEL\\Cartwell", k), reg::Ok);
    EXPECT_EQ(k.Path(), "Software\\QUORVEL\\Cartwell");
    ASSERT_EQ(k.SetString("LastPort", "COM3"), reg::Ok);
    // The second write finds the entry by its folded name and replaces the data only. The listing
    // further down still shows the first spelling, LastPort, with COM4 as its text.
    ASSERT_EQ(k.SetString("LASTPORT", "COM4"), reg::Ok);   // the same value

    Key again;
    // Forward slashes, doubled separators and those at either end are accepted. Path then gives
    // the names as this call spelled them, joined by single backslashes, and not as they are
    // stored.
    ASSERT_EQ(Key::Open(Root::CurrentUser, "/software//quorvel/CARTWELL\\", again), reg::Ok);
    EXPECT_EQ(again.Path(), "software\\quorvel\\CARTWELL");
    std::string s;
    EXPECT_EQ(again.GetString("lastport", s), reg::Ok);
    EXPECT_EQ(s, "COM4");
    std::vector<std::string> names;
    EXPECT_EQ(again.ValueNames(names), reg::Ok);
    EXPECT_EQ(names, std::vector<std::string>{"LastPort"});

    Key parent;
    // The name begins with a capital E acute. The differently cased parents lead to the existing
    // keys, so the new key lands beside Cartwell, as the listing below confirms.
    ASSERT_EQ(Key::Create(Root::CurrentUser, "software\\Quorvel\\\xC3\x89lan", parent), reg::Ok);
    ASSERT_EQ(Key::Open(Root::CurrentUser, "SOFTWARE\\quorvel", parent), reg::Ok);
    EXPECT_EQ(parent.SubKeyNames(names), reg::Ok);
    EXPECT_EQ(names, (std::vector<std::string>{"Cartwell", "\xC3\x89lan"}));
    EXPECT_TRUE(parent.SubKeyExists("\xC3\xA9LAN"));   // non-ASCII letters fold too
    // Folding changes case only and does not strip accents, so a plain E is a different letter.
    EXPECT_FALSE(parent.SubKeyExists("Elan"));
}

// Only well-formed UTF-8 folds: an overlong form or an encoded surrogate is no letter, so it
// never matches the letter it would spell; ASCII letters around stray bytes still fold.
TEST_F(Registry, NamesThatAreNotUtf8CompareAsTheirBytes) {
    // Each row sets a value under one name and looks it up under another. If overlong forms were
    // decoded, C1 A1 would give 0x61, the letter a, and E0 83 A9 would give 0xE9, e acute; the
    // rows with those bytes expect no match. Where a letter that is also a hex digit follows an
    // escape, the literal is split so that the digit is not taken into the escape.
    const struct {
        const char* what;
        std::string set, probe;
        bool same;
    } cases[] = {
        {"folded letter", "\xC3\xA9t\xC3\xA9", "\xC3\x89T\xC3\x89", true},
        {"ASCII after a stray byte", "\xC3" "a", "\xC3" "A", true},
        {"overlong 'a' is not 'A'", "\xC1\xA1", "A", false},
        {"overlong 'a' is not overlong 'A'", "\xC1\xA1", "\xC1\x81", false},
        {"overlong e-acute is not E-acute", "\xE0\x83\xA9", "\xC3\x89", false},
        {"encoded surrogate stays itself", "\xED\xA0\x80", "\xED\xA0\x80", true},
        {"a cut letter is not the letter", "\xC3", "\xC3\x89", false},
    };
    for (const auto& c : cases) {
        Key k;
        ASSERT_EQ(Key::Create(Root::CurrentUser, "Names", k), reg::Ok);
        ASSERT_EQ(k.SetString(c.set, "set"), reg::Ok) << c.what;
        std::string s;
        EXPECT_EQ(k.GetString(c.probe, s), c.same ? reg::Ok : reg::FileNotFound) << c.what;
        // The key goes after each row, so a value left by an earlier row cannot answer a later
        // probe.
        ASSERT_EQ(reg::DeleteTree(Root::CurrentUser, "Names"), reg::Ok);
    }
}

TEST_F(Registry, ValueTypesAndMissingThings) {
    Key k;
    ASSERT_EQ(Key::Create(Root::LocalMachine, "SOFTWARE\\Test", k), reg::Ok);
    ASSERT_EQ(k.SetDword("Number", 7), reg::Ok);
    ASSERT_EQ(k.SetString("Text", "seven"), reg::Ok);
    ASSERT_EQ(k.SetBinary("Bytes", {7}), reg::Ok);

    reg::Value v;
    // GetValue hands back whatever type is stored, while the typed getters below treat a value of
    // another type just like a missing one.
    EXPECT_EQ(k.GetValue("Number", v), reg::Ok);
    EXPECT_EQ(v.type, reg::ValueType::Dword);
    EXPECT_EQ(v.dword, 7u);
    std::string s;
    std::uint32_t d = 0;
    std::vector<std::uint8_t> b;
    EXPECT_EQ(k.GetString("Number", s), reg::FileNotFound);   // not a string
    EXPECT_EQ(k.GetDword("Text", d), reg::FileNotFound);
    EXPECT_EQ(k.GetBinary("Text", b), reg::FileNotFound);
    EXPECT_EQ(k.GetString("", s), reg::FileNotFound);         // no default value set
    EXPECT_EQ(k.GetString("Missing", s), reg::FileNotFound);

    // A value changes type when set again.
    ASSERT_EQ(k.SetString("Number", "now text"), reg::Ok);
    EXPECT_EQ(k.GetString("Number", s), reg::Ok);
    EXPECT_EQ(k.GetDword("Number", d), reg::FileNotFound);

    std::vector<std::string> names;
    ASSERT_EQ(k.SetString("", "default"), reg::Ok);
    EXPECT_EQ(k.ValueNames(names), reg::Ok);
    // The default value is listed under its empty name and sorts before the others.
    EXPECT_EQ(names, (std::vector<std::string>{"", "Bytes", "Number", "Text"}));
    // The lowercase name removes Text, which is why the next call, with the exact spelling, finds
    // nothing.
    EXPECT_EQ(k.DeleteValue("text"), reg::Ok);
    EXPECT_EQ(k.DeleteValue("Text"), reg::FileNotFound);
    EXPECT_EQ(k.ValueNames(names), reg::Ok);
    EXPECT_EQ(names, (std::vector<std::string>{"", "Bytes", "Number"}));

    reg::Value bad;
    // A type with no case in SerializeValues has to be stopped here: it would be saved as an empty
    // line, and Parse would then refuse the whole file.
    bad.type = static_cast<reg::ValueType>(2);
    EXPECT_EQ(k.SetValue("Bad", bad), reg::InvalidParameter);
    // A Key that was never opened answers InvalidParameter for reading and writing alike, which
    // sets it apart from a key that is missing.
    Key closed;
    EXPECT_EQ(closed.GetString("", s), reg::InvalidParameter);
    EXPECT_EQ(closed.SetString("", "x"), reg::InvalidParameter);
    EXPECT_EQ(Key::Open(Root::LocalMachine, "SOFTWARE\\Nothing", k), reg::FileNotFound);
    EXPECT_EQ(reg::ReadString(Root::LocalMachine, "SOFTWARE\\Nothing", "", s), reg::FileNotFound);
    // Nothing has been written to the user's file.
    EXPECT_FALSE(fs::exists(UserFile()));

    // Paths deeper than the limit are refused, not stored.
    std::string deep;
    // Parse puts a bound on the names in a key line, kMaxDepth. A path of 513 names has to be
    // refused at creation, or a file could be saved that cannot be loaded again.
    for (int i = 0; i < 513; ++i) deep += "k\\";
    EXPECT_EQ(Key::Create(Root::CurrentUser, deep, k), reg::InvalidParameter);
}

TEST_F(Registry, DeleteTreeRemovesEverythingUnderTheKey) {
    ASSERT_EQ(reg::WriteString(Root::CurrentUser, "A\\B\\C", "v", "1"), reg::Ok);
    ASSERT_EQ(reg::WriteString(Root::CurrentUser, "A\\B\\D", "v", "2"), reg::Ok);
    ASSERT_EQ(reg::WriteString(Root::CurrentUser, "A\\Sibling", "v", "3"), reg::Ok);
    Key c;
    // Opened before the deletion, so that the handle outlives its key.
    ASSERT_EQ(Key::Open(Root::CurrentUser, "A\\B\\C", c), reg::Ok);

    // The path is matched without regard to case and takes C and D along with B; Sibling, next to
    // B, must stay.
    EXPECT_EQ(reg::DeleteTree(Root::CurrentUser, "a\\b"), reg::Ok);
    std::string s;
    EXPECT_EQ(reg::ReadString(Root::CurrentUser, "A\\B\\D", "v", s), reg::FileNotFound);
    EXPECT_EQ(reg::ReadString(Root::CurrentUser, "A\\Sibling", "v", s), reg::Ok);
    // A handle to a deleted key finds nothing and does not bring the key back.
    EXPECT_EQ(c.GetString("v", s), reg::FileNotFound);
    EXPECT_EQ(c.SetString("v", "again"), reg::FileNotFound);
    EXPECT_EQ(Key::Open(Root::CurrentUser, "A\\B", c), reg::FileNotFound);

    EXPECT_EQ(reg::DeleteTree(Root::CurrentUser, "A\\B"), reg::FileNotFound);
    // An empty path would mean the root itself, and this is refused as a bad parameter rather than
    // reported as not found.
    EXPECT_EQ(reg::DeleteTree(Root::CurrentUser, ""), reg::InvalidParameter);
    Key a;
    ASSERT_EQ(Key::Open(Root::CurrentUser, "A", a), reg::Ok);
    // Through a handle the empty path would mean the handle's own key, and it is refused in the
    // same way.
    EXPECT_EQ(a.DeleteTree(""), reg::InvalidParameter);
    EXPECT_EQ(a.DeleteTree("Sibling"), reg::Ok);
    // Filled beforehand to show that listing a key with no children empties the vector.
    std::vector<std::string> names{"x"};
    EXPECT_EQ(a.SubKeyNames(names), reg::Ok);
    EXPECT_TRUE(names.empty());
}

TEST_F(Registry, ClassesRootMergesUserOverMachine) {
    // The same class is registered in both files. The default value is set in both and
    // ThreadingModel only in the machine's, so one key shows both a value that is overridden and
    // one that is filled in.
    const std::string clsid = "CLSID\\{11111111-2222-3333-4444-555555555555}\\InprocServer32";
    ASSERT_EQ(reg::WriteString(Root::LocalMachine, "SOFTWARE\\Classes\\" + clsid, "", "/machine/a.so"), reg::Ok);
    ASSERT_EQ(reg::WriteString(Root::LocalMachine, "SOFTWARE\\Classes\\" + clsid, "ThreadingModel", "Both"), reg::Ok);
    ASSERT_EQ(reg::WriteString(Root::CurrentUser, "Software\\Classes\\" + clsid, "", "/user/a.so"), reg::Ok);
    ASSERT_EQ(reg::WriteString(Root::CurrentUser, "Software\\Classes\\UserOnly.Class", "", "user"), reg::Ok);
    ASSERT_EQ(reg::WriteString(Root::LocalMachine, "SOFTWARE\\Classes\\MachineOnly.Class", "", "machine"), reg::Ok);

    std::string s;
    Key k;
    ASSERT_EQ(Key::Open(Root::ClassesRoot, clsid, k), reg::Ok);
    EXPECT_EQ(k.GetString("", s), reg::Ok);
    EXPECT_EQ(s, "/user/a.so");                 // the user's value wins
    EXPECT_EQ(k.GetString("ThreadingModel", s), reg::Ok);
    EXPECT_EQ(s, "Both");                       // the machine's fills in
    std::vector<std::string> names;
    EXPECT_EQ(k.ValueNames(names), reg::Ok);
    // The default value exists in both files but is listed once.
    EXPECT_EQ(names, (std::vector<std::string>{"", "ThreadingModel"}));

    Key root;
    ASSERT_EQ(Key::Open(Root::ClassesRoot, "", root), reg::Ok);
    EXPECT_EQ(root.SubKeyNames(names), reg::Ok);
    // The children of both files come back as one sorted list, with CLSID, which both have,
    // appearing once.
    EXPECT_EQ(names, (std::vector<std::string>{"CLSID", "MachineOnly.Class", "UserOnly.Class"}));

    // Writes go to the machine's classes, even for a key only the user has.
    ASSERT_EQ(reg::WriteString(Root::ClassesRoot, "New.Class", "", "written"), reg::Ok);
    EXPECT_EQ(reg::ReadString(Root::LocalMachine, "SOFTWARE\\Classes\\New.Class", "", s), reg::Ok);
    // The new class must not show up in the user's file as well.
    EXPECT_EQ(Key::Open(Root::CurrentUser, "Software\\Classes\\New.Class", k), reg::FileNotFound);
    Key userOnly;
    ASSERT_EQ(Key::Open(Root::ClassesRoot, "UserOnly.Class", userOnly), reg::Ok);
    // The handle was opened on a key that only the user's file holds, so this write has to create
    // the machine's key before it can store the value.
    ASSERT_EQ(userOnly.SetDword("Flag", 1), reg::Ok);
    std::uint32_t d = 0;
    ASSERT_EQ(Key::Open(Root::LocalMachine, "SOFTWARE\\Classes\\UserOnly.Class", k), reg::Ok);
    EXPECT_EQ(k.GetDword("Flag", d), reg::Ok);

    // Deleting through the classes root removes the machine's key; the user's stays visible.
    EXPECT_EQ(reg::DeleteTree(Root::ClassesRoot, "CLSID"), reg::Ok);
    EXPECT_EQ(Key::Open(Root::LocalMachine, "SOFTWARE\\Classes\\CLSID", k), reg::FileNotFound);
    // What is left under CLSID is the user's alone: the default value still reads, while
    // ThreadingModel, which only the machine's file had, is gone.
    EXPECT_EQ(reg::ReadString(Root::ClassesRoot, clsid, "", s), reg::Ok);
    EXPECT_EQ(s, "/user/a.so");
    EXPECT_EQ(reg::ReadString(Root::ClassesRoot, clsid, "ThreadingModel", s), reg::FileNotFound);
    EXPECT_EQ(reg::DeleteTree(Root::ClassesRoot, "CLSID"), reg::FileNotFound);   // not the user's
}

// Runs `body` in a forked child; returns its exit code.
template <class F>
int InChild(F body) {
    pid_t pid = ::fork();
    // The child leaves through _exit, so it neither runs the remaining tests nor the exit
    // handlers, and does not flush output buffers copied from the parent.
    if (pid == 0) ::_exit(body());
    int status = 0;
    ::waitpid(pid, &status, 0);
    // A child that was killed by a signal has no exit code and gives -1, which differs from the
    // codes the bodies here return.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST_F(Registry, TwoProcessesWritingKeepBothChanges) {
    // The key has to exist before the fork, because both writers only open it.
    ASSERT_EQ(reg::WriteString(Root::CurrentUser, "Shared", "", "start"), reg::Ok);
    constexpr int kWrites = 40;
    // Failures travel as exit codes, since an assertion that fails in the child would not reach
    // the parent's test result. The number tells which of the three steps failed.
    auto writer = [](const char* prefix) {
        for (int i = 0; i < kWrites; ++i) {
            Key k;
            if (Key::Open(Root::CurrentUser, "Shared", k) != reg::Ok) return 1;
            // Every save writes the whole file. The other process's values survive only if the
            // tree is brought up to date under the exclusive lock before it is changed; a save
            // from an older tree would drop them.
            if (k.SetDword(prefix + std::to_string(i), static_cast<std::uint32_t>(i)) != reg::Ok) return 2;
            if (reg::WriteString(Root::CurrentUser, std::string("Keys\\") + prefix + std::to_string(i), "", "x") != reg::Ok)
                return 3;
        }
        return 0;
    };
    pid_t pid = ::fork();
    // The parent writes in the same period as the child and only waits for it afterwards, so the
    // two compete for the lock.
    if (pid == 0) ::_exit(writer("child"));
    int mine = writer("parent");
    int status = 0;
    ::waitpid(pid, &status, 0);
    EXPECT_EQ(mine, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);

    Key k;
    ASSERT_EQ(Key::Open(Root::CurrentUser, "Shared", k), reg::Ok);
    std::vector<std::string> names;
    ASSERT_EQ(k.ValueNames(names), reg::Ok);
    // The default value from the start plus 40 from each process: 81.
    EXPECT_EQ(names.size(), 1u + 2 * kWrites);
    for (const char* prefix : {"child", "parent"}) {
        for (int i = 0; i < kWrites; ++i) {
            // The writers store 0 to 39, so 999 cannot pass for a value that was read.
            std::uint32_t d = 999;
            EXPECT_EQ(k.GetDword(prefix + std::to_string(i), d), reg::Ok) << prefix << i;
            EXPECT_EQ(d, static_cast<std::uint32_t>(i));
        }
    }
    ASSERT_EQ(Key::Open(Root::CurrentUser, "Keys", k), reg::Ok);
    ASSERT_EQ(k.SubKeyNames(names), reg::Ok);
    // Each process also made 40 keys, a change to the tree's shape as well as to its values: 80 in
    // all.
    EXPECT_EQ(names.size(), 2u * kWrites);

    // A change of the same size made by another process right after ours is seen at once.
    ASSERT_EQ(reg::WriteString(Root::CurrentUser, "Shared", "", "one"), reg::Ok);
    std::string s;
    // Loads the file into this process's cache and holds it open, so that the read after the
    // child's write has an older tree it could wrongly return.
    ASSERT_EQ(reg::ReadString(Root::CurrentUser, "Shared", "", s), reg::Ok);
    // Both texts have three letters, so the file size does not change. FileState::Same has to tell
    // the files apart by inode and times, and the descriptor held open keeps the old inode number
    // from being used again.
    EXPECT_EQ(InChild([] { return reg::WriteString(Root::CurrentUser, "Shared", "", "two") == reg::Ok ? 0 : 1; }), 0);
    ASSERT_EQ(reg::ReadString(Root::CurrentUser, "Shared", "", s), reg::Ok);
    EXPECT_EQ(s, "two");
}

// Between threads it is the mutex of the store, held by a Session for its whole life, that makes
// each read, change and save one step.
TEST_F(Registry, ThreadsOfOneProcessWritingKeepAllChanges) {
    constexpr int kThreads = 4, kWrites = 20;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([t] {
            for (int i = 0; i < kWrites; ++i) {
                // Thread and turn together make each name unique, so any lost update shows as a
                // missing name in the final count of 4 * 20 = 80.
                const std::string name = "t" + std::to_string(t) + "_" + std::to_string(i);
                EXPECT_EQ(reg::WriteString(Root::LocalMachine, "Threads", name, name), reg::Ok);
                std::string s;
                // Mixes in reads that go through the merged view. They must report the value as
                // missing and not fail on a file that is being replaced.
                EXPECT_EQ(reg::ReadString(Root::ClassesRoot, "", "missing", s), reg::FileNotFound);
            }
        });
    }
    for (auto& t : threads) t.join();
    Key k;
    ASSERT_EQ(Key::Open(Root::LocalMachine, "Threads", k), reg::Ok);
    std::vector<std::string> names;
    ASSERT_EQ(k.ValueNames(names), reg::Ok);
    EXPECT_EQ(names.size(), std::size_t(kThreads * kWrites));
}

TEST_F(Registry, UnsafeFilesAndFoldersAreRefused) {
    ASSERT_EQ(reg::WriteString(Root::CurrentUser, "Software", "v", "safe"), reg::Ok);
    // Kept to show that the refused write below leaves the file byte for byte as it was.
    const std::string before = Contents(UserFile());
    std::string s;
    Key k;

    // Lets others write the file. The owner could still read it, so the refusal comes from judging
    // the mode. The chmod also moves the file's change time, so FileState::Same no longer matches
    // and the tree cached by the write above is not used.
    ASSERT_EQ(::chmod(UserFile().c_str(), 0602), 0);
    EXPECT_EQ(reg::ReadString(Root::CurrentUser, "Software", "v", s), reg::AccessDenied);
    EXPECT_EQ(reg::WriteString(Root::CurrentUser, "Software", "v", "changed"), reg::AccessDenied);
    EXPECT_EQ(Key::Open(Root::ClassesRoot, "", k), reg::AccessDenied);   // reads the user's file too
    EXPECT_EQ(Contents(UserFile()), before);
    // Write permission for the group alone is enough for a refusal.
    ASSERT_EQ(::chmod(UserFile().c_str(), 0620), 0);
    EXPECT_EQ(reg::ReadString(Root::CurrentUser, "Software", "v", s), reg::AccessDenied);
    ASSERT_EQ(::chmod(UserFile().c_str(), 0600), 0);
    // With the mode back to 0600 the same file is accepted again, so a refusal is not remembered
    // beyond the state that caused it.
    EXPECT_EQ(reg::ReadString(Root::CurrentUser, "Software", "v", s), reg::Ok);

    // Whoever may write the folder can replace the files in it, so a folder of mode 0777 is
    // refused although the file inside still has mode 0600.
    ASSERT_EQ(::chmod(m_folder.c_str(), 0777), 0);
    EXPECT_EQ(reg::ReadString(Root::CurrentUser, "Software", "v", s), reg::AccessDenied);
    // The refusal covers the whole folder: the machine's file does not exist yet, and writing it
    // is refused too.
    EXPECT_EQ(reg::WriteString(Root::LocalMachine, "Software", "v", "x"), reg::AccessDenied);
    ASSERT_EQ(::chmod(m_folder.c_str(), 0700), 0);
    EXPECT_EQ(reg::ReadString(Root::CurrentUser, "Software", "v", s), reg::Ok);

    // A file of another user: only root can make one here.
    if (::geteuid() == 0) {
        // The uid 12345 stands for someone who is neither root nor the user running the test.
        ASSERT_EQ(::chown(UserFile().c_str(), 12345, 12345), 0);
        EXPECT_EQ(reg::ReadString(Root::CurrentUser, "Software", "v", s), reg::AccessDenied);
        // The file is given back before the folder is taken, so that the next refusal can only
        // come from the folder's owner.
        ASSERT_EQ(::chown(UserFile().c_str(), 0, 0), 0);
        ASSERT_EQ(::chown(m_folder.c_str(), 12345, 12345), 0);
        EXPECT_EQ(reg::ReadString(Root::CurrentUser, "Software", "v", s), reg::AccessDenied);
        ASSERT_EQ(::chown(m_folder.c_str(), 0, 0), 0);
        EXPECT_EQ(reg::ReadString(Root::CurrentUser, "Software", "v", s), reg::Ok);
    }
}

// What another user plants in a shared folder (as /tmp) is neither read nor written as the
// registry folder, nor as a registry file reached through a link of our own: their link to
// root's private file is not followed, their file is not ours, a device, FIFO, socket or folder
// is refused at once without being opened, their sparse file of 1 TiB by the bound. Nothing
// planted changes.
TEST_F(Registry, WhatAnotherUserPlantsInASharedFolderIsNeitherReadNorWritten) {
    if (::geteuid() != 0) return;   // only root can plant another user's things
    // The planted text is a well-formed registry with the very value that is asked for. If it were
    // read, the call would succeed with "secret" and not fail as damaged.
    testsupport::PlantedFolder planted(m_base, ".reg", "OLTS-REGISTRY 1\nK \"Software\"\nS \"v\" \"secret\"\nEND\n");
    // Creates the test's own folder, where the links to the planted things are placed.
    ASSERT_EQ(reg::WriteString(Root::CurrentUser, "Software", "v", "ours"), reg::Ok);
    using Kind = testsupport::PlantedThing::Kind;
    // Follows the split made by Refusal and OpenRegistryFile: things that may not be read are
    // AccessDenied, and things that cannot be a registry file are InvalidData.
    auto asFile = [](Kind kind) {
        switch (kind) {
        case Kind::LinkToPrivate:
        case Kind::HardLink:
        case Kind::TheirFile: return reg::AccessDenied;
        default: return reg::InvalidData;   // no regular file, or one above the bound
        }
    };
    // Taken before the first attempt and compared after the last, so it covers the reads and
    // writes of every case.
    const std::string before = planted.Fingerprint();
    // Opening a FIFO to read can wait for a writer without end; the limit keeps such a wait from
    // hanging the test run.
    WithinTimeLimit([&] {
        for (const auto& p : planted.Things()) {
            SCOPED_TRACE(p.what);
            std::string s;
            ::setenv("OLTS_REGISTRY_DIR", p.path.c_str(), 1);
            EXPECT_EQ(reg::ReadString(Root::CurrentUser, "Software", "v", s), reg::AccessDenied) << "as the folder";
            EXPECT_EQ(reg::WriteString(Root::CurrentUser, "Software", "v", "x"), reg::AccessDenied) << "as the folder";
            ::setenv("OLTS_REGISTRY_DIR", m_folder.c_str(), 1);
            // Removes the file, or the link left by the turn before; remove takes the link itself
            // and not what it leads to.
            fs::remove(UserFile());
            // This link belongs to root, who runs the test, so it may be followed, and the verdict
            // depends on the thing it leads to.
            ASSERT_EQ(::symlink(p.path.c_str(), UserFile().c_str()), 0);
            EXPECT_EQ(reg::ReadString(Root::CurrentUser, "Software", "v", s), asFile(p.kind)) << "as the file";
            EXPECT_EQ(reg::WriteString(Root::CurrentUser, "Software", "v", "x"), asFile(p.kind)) << "as the file";
            // An atomic save renames a new file over the name. The link still being there shows
            // that the write was refused before it got that far.
            EXPECT_TRUE(fs::is_symlink(UserFile())) << "replaced";
        }
    });
    EXPECT_EQ(planted.Fingerprint(), before);
}

// Their link in a shared folder to root's private folder is not followed, as a folder on the way
// to the registry folder: root's values there are not read, and nothing is made or written in
// root's folder.
TEST_F(Registry, AnotherUsersLinkOnTheWayToTheFolderIsNotFollowed) {
    if (::geteuid() != 0) return;
    testsupport::PlantedFolder planted(m_base, ".reg", "");
    const std::string roots = planted.PrivateFolder() + "/registry";
    ::setenv("OLTS_REGISTRY_DIR", roots.c_str(), 1);
    // Root first makes a real registry under its direct name, so there is something that could be
    // read or changed through the link.
    ASSERT_EQ(reg::WriteString(Root::CurrentUser, "Software", "v", "root's"), reg::Ok);
    const std::string rootsFile = Contents(roots + "/user.reg");
    const std::string link = planted.SharedFolder() + "/to-private";
    ASSERT_EQ(::symlink(planted.PrivateFolder().c_str(), link.c_str()), 0);
    // lchown changes the link itself and not root's folder behind it. The link was made by root,
    // and one of root's own would be followed.
    ASSERT_EQ(::lchown(link.c_str(), testsupport::PlanterUid(), testsupport::PlanterUid()), 0);
    const std::string before = planted.Fingerprint();
    // The first path leads to a registry that exists. The second has a missing folder in it, so
    // its write also checks that no folder is made on the far side of the link.
    for (const std::string& folder : {link + "/registry", link + "/new/registry"}) {
        SCOPED_TRACE(folder);
        ::setenv("OLTS_REGISTRY_DIR", folder.c_str(), 1);
        std::string s;
        EXPECT_EQ(reg::ReadString(Root::CurrentUser, "Software", "v", s), reg::AccessDenied);
        // A refused read must not hand over any part of the value either.
        EXPECT_EQ(s, "");
        EXPECT_EQ(reg::WriteString(Root::CurrentUser, "Software", "v", "x"), reg::AccessDenied);
    }
    // The fingerprint covers the planted things; the comparison after it covers the registry file
    // in root's folder.
    EXPECT_EQ(planted.Fingerprint(), before);
    EXPECT_EQ(Contents(roots + "/user.reg"), rootsFile);
    // Root's own name for it is still its registry.
    ::setenv("OLTS_REGISTRY_DIR", roots.c_str(), 1);
    std::string s;
    // Shows that the refusals came from the way taken and not from the folder, which has not
    // changed.
    EXPECT_EQ(reg::ReadString(Root::CurrentUser, "Software", "v", s), reg::Ok);
    EXPECT_EQ(s, "root's");
}

// The registry's folder is a folder of a program's own: root's registry below a folder that others
// may write without the sticky bit, below a folder of another user's, or reached through another
// user's link (also in a folder that is not shared) is not used, neither read nor written, and
// RegistryFolderRefusal says why for a program to say it at its start. Below a shared folder of
// root's (sticky, as /tmp) it is used.
TEST_F(Registry, AFolderSomeoneElseCouldChangeIsNotUsed) {
    if (::geteuid() != 0) return;   // only root can plant another user's things
    const uid_t them = testsupport::PlanterUid();
    ASSERT_EQ(reg::WriteString(Root::CurrentUser, "Software", "v", "root's"), reg::Ok);
    // mkdtemp made the base with mode 0700. With 0755 others may enter it but still not write, so
    // in each case below only the folder or link built for it can be the reason for a refusal.
    ASSERT_EQ(::chmod(m_base.c_str(), 0755), 0);
    // Builds a folder with the given mode and owner and puts a copy of a good registry into it, so
    // that only the folder above the registry is in question. EXPECT is used because ASSERT cannot
    // stand in a function that returns a value.
    auto folder = [&](const std::string& name, mode_t mode, uid_t owner) {
        const std::string path = m_base + "/" + name;
        EXPECT_EQ(::mkdir(path.c_str(), 0700), 0);
        // The mode given to mkdir is cut by the umask; chmod sets exactly the one wanted, the
        // sticky bit included.
        EXPECT_EQ(::chmod(path.c_str(), mode), 0);
        EXPECT_EQ(::chown(path.c_str(), owner, owner), 0);
        fs::copy(m_folder, path + "/registry", fs::copy_options::recursive);
        return path + "/registry";
    };
    const std::string plain = m_base + "/plain";
    ASSERT_EQ(::mkdir(plain.c_str(), 0755), 0);
    // The folder around this link can be written only by root, which leaves the link's owner as
    // the one thing to object to.
    const std::string theirLink = plain + "/registry";
    ASSERT_EQ(::symlink(m_folder.c_str(), theirLink.c_str()), 0);
    ASSERT_EQ(::lchown(theirLink.c_str(), them, them), 0);
    // Each row pairs a registry folder with the start of the reason that has to be given for
    // refusing it.
    const struct {
        std::string folder;
        std::string why;
    } refused[] = {
        {folder("open", 0777, 0), "others may write the folder " + m_base + "/open above it"},
        {folder("theirs", 0755, them), "the folder " + m_base + "/theirs above it belongs to another user (uid " +
                                           std::to_string(them) + ")"},
        {theirLink, "it is reached through another user's link"},
    };
    // Others may write here as in the folder "open", but with the sticky bit they cannot rename or
    // remove what root owns.
    const std::string shared = folder("shared", 01777, 0);
    for (const auto& r : refused) {
        SCOPED_TRACE(r.folder);
        ::setenv("OLTS_REGISTRY_DIR", r.folder.c_str(), 1);
        std::string s;
        EXPECT_EQ(reg::ReadString(Root::CurrentUser, "Software", "v", s), reg::AccessDenied);
        EXPECT_EQ(s, "");
        EXPECT_EQ(reg::WriteString(Root::CurrentUser, "Software", "v", "x"), reg::AccessDenied);
        const std::string words = reg::RegistryFolderRefusal();
        // Only the start of the sentence is compared, so the advice or detail after the reason may
        // change freely.
        EXPECT_EQ(words.rfind("The folder " + r.folder + " is not used: " + r.why, 0), 0u) << words;
    }
    // The copy in "open" still equals the file it was made from, so the refused write left no
    // trace in it.
    EXPECT_EQ(Contents(m_folder + "/user.reg"), Contents(m_base + "/open/registry/user.reg"));
    ::setenv("OLTS_REGISTRY_DIR", shared.c_str(), 1);
    std::string s;
    EXPECT_EQ(reg::ReadString(Root::CurrentUser, "Software", "v", s), reg::Ok);
    EXPECT_EQ(s, "root's");
    EXPECT_EQ(reg::RegistryFolderRefusal(), "");
    ::setenv("OLTS_REGISTRY_DIR", (m_base + "/not-yet").c_str(), 1);
    // A folder that does not exist yet is no ground for refusal, because the first write would
    // create it.
    EXPECT_EQ(reg::RegistryFolderRefusal(), "");
}

TEST_F(Registry, DamagedFilesAreRefusedAndKept) {
    // Writes the machine's file, and in doing so creates the folder into which the damaged user
    // files are put.
    ASSERT_EQ(reg::WriteString(Root::LocalMachine, "SOFTWARE\\Intact", "", "yes"), reg::Ok);
    std::string tooDeep = "OLTS-REGISTRY 1\n";
    std::string path;
    // Every level gets its own key line, so each parent is declared before its child and the depth
    // of 513 is the only fault in this text.
    for (int i = 0; i < 513; ++i) {
        path += " \"k\"";
        tooDeep += "K" + path + "\n";
    }
    tooDeep += "END\n";
    const std::string h = "OLTS-REGISTRY 1\n";
    // One text for each way Parse can refuse a file. A line without its newline does not count as
    // a line, which is why "END" alone at the close is not enough, and a carriage return fails
    // because a space or the end of the line must follow a quoted name.
    const std::string damaged[] = {
        "",
        "garbage",
        "OLTS-REGISTRY 2\nEND\n",                    // a version we do not know
        h,                                            // cut short: no end line
        h + "END",                                    // cut inside the end line
        h + "K \"A\"\nS \"v\" \"x\"\n",                // cut before the end
        h + "END\nK \"A\"\n",                         // something after the end
        h + "K \"A\"\nS \"v\" \"bad%G1\"\nEND\n",     // bad escape
        h + "K \"A\"\nS \"v\" \"cut%4\"\nEND\n",
        h + "K \"A\"\nS \"v\" \"no closing quote\nEND\n",
        h + "K \"A\"\nS \"v\" \"raw\ttab\"\nEND\n",
        h + "K \"A\"\nD \"v\" 4294967296\nEND\n",    // above 32 bits
        h + "K \"A\"\nD \"v\" -1\nEND\n",
        h + "K \"A\"\nB \"v\" \"ABC\"\nEND\n",        // odd hex
        h + "K \"A\"\nB \"v\" \"ZZ\"\nEND\n",
        h + "K \"A\"\nX \"v\" \"x\"\nEND\n",          // unknown record
        h + "K \"A\" \"B\"\nEND\n",                   // parent never declared
        h + "K \"A\"\nK \"a\"\nEND\n",                // the same key twice
        h + "K \"A\"\nS \"v\" \"1\"\nS \"V\" \"2\"\nEND\n",   // the same value twice
        h + "K \"A%5CB\"\nEND\n",                     // a separator inside a key name
        h + "K \"\"\nEND\n",
        h + "K \"A\"\nS \"v\" \"x\" trailing\nEND\n",
        h + "K \"A\"\r\nEND\n",
        tooDeep,
    };
    for (const auto& text : damaged) {
        // Written as the user's own file with mode 0600, so the checks on owner and mode pass and
        // only the contents can be refused. Each round replaces the file, so the verdict
        // remembered for the one before no longer applies.
        ASSERT_EQ(sys::WriteFileAtomic(UserFile(), text, 0600), 0);
        std::string s;
        Key k;
        // Even the root key cannot be opened: a file is taken whole or not at all, and the good
        // lines before the fault are not offered.
        EXPECT_EQ(Key::Open(Root::CurrentUser, "", k), reg::InvalidData) << text;
        EXPECT_EQ(Key::Open(Root::CurrentUser, "A", k), reg::InvalidData) << text;
        // The write has to fail as well. Starting from an empty tree instead would save over
        // whatever could still be rescued from the file.
        EXPECT_EQ(reg::WriteString(Root::CurrentUser, "A", "v", "new"), reg::InvalidData) << text;
        EXPECT_EQ(Contents(UserFile()), text);   // never overwritten
        // The other file is not affected.
        EXPECT_EQ(reg::ReadString(Root::LocalMachine, "SOFTWARE\\Intact", "", s), reg::Ok);
    }

    // A well-formed file written by hand is read.
    const std::string good = h +
        "S \"RootValue\" \"at the top\"\n"
        "K \"A\"\n"
        "S \"\" \"default\"\n"
        "B \"b\" \"00ff7f\"\n"
        "D \"n\" 42\n"
        "K \"A\" \"Caf%C3%A9\"\n"
        "S \"x=y\" \"with%0Anewline\"\n"
        "END\n";
    ASSERT_EQ(sys::WriteFileAtomic(UserFile(), good, 0600), 0);
    std::string s;
    // This value stands before the first key line and so belongs to the root.
    EXPECT_EQ(reg::ReadString(Root::CurrentUser, "", "RootValue", s), reg::Ok);
    EXPECT_EQ(s, "at the top");
    // The key name was given with an escaped small e acute and is asked for with the capital one,
    // so escapes are decoded before names are folded.
    EXPECT_EQ(reg::ReadString(Root::CurrentUser, "a\\CAF\xC3\x89", "X=Y", s), reg::Ok);
    EXPECT_EQ(s, "with\nnewline");
    Key k;
    ASSERT_EQ(Key::Open(Root::CurrentUser, "A", k), reg::Ok);
    std::vector<std::uint8_t> b;
    EXPECT_EQ(k.GetBinary("b", b), reg::Ok);
    EXPECT_EQ(b, (std::vector<std::uint8_t>{0x00, 0xFF, 0x7F}));
    // Saving it again gives the same text: the format has one spelling for each tree.
    ASSERT_EQ(k.SetDword("n", 43), reg::Ok);
    // Back to 42, so the tree equals the one that was read and its saved text can be compared with
    // the text written by hand.
    ASSERT_EQ(k.SetDword("n", 42), reg::Ok);
    std::string expected = good;
    // Uppercase hex digits are the one difference to expect. Everything else in the hand-written
    // text already has the order and spelling the writer uses.
    expected.replace(expected.find("00ff7f"), 6, "00FF7F");
    EXPECT_EQ(Contents(UserFile()), expected);
}

// The mapping of "COM<n>" to a device: the per-user registry value first, then the fixed table.
TEST_F(Registry, SerialPortFixedTableWithoutARegistryValue) {
    // The rows are the edges of the ranges: 1 to 8, 9 to 16 and 17 to 48 each count their devices
    // from 0, so 48 gives 48 - 17 = 31. From 49 on the table has no device.
    const struct {
        unsigned n;
        const char* device;
    } cases[] = {
        {1, "/dev/ttyUSB0"}, {8, "/dev/ttyUSB7"},  {9, "/dev/ttyACM0"}, {16, "/dev/ttyACM7"},
        {17, "/dev/ttyS0"},  {48, "/dev/ttyS31"},  {49, ""},            {255, ""},
    };
    for (const auto& c : cases) {
        // Filled beforehand so that a port without a device is seen to clear the path.
        std::string path = "stale";
        const reg::Status s = reg::SerialPortDevice(c.n, path);
        EXPECT_EQ(path, c.device) << c.n;
        // Whether the device exists depends on the machine.
        EXPECT_TRUE(s == reg::Ok || s == reg::FileNotFound) << c.n;
        if (!*c.device) {
            // With no device name the answer cannot depend on the machine, so the status is
            // checked exactly.
            EXPECT_EQ(s, reg::FileNotFound) << c.n;
        }
    }
    std::string path;
    // Port numbers run from 1 to 255. The ones just outside are a bad parameter and not a missing
    // device.
    EXPECT_EQ(reg::SerialPortDevice(0, path), reg::InvalidParameter);
    EXPECT_EQ(reg::SerialPortDevice(256, path), reg::InvalidParameter);
    EXPECT_TRUE(path.empty());
}

TEST_F(Registry, SerialPortRegistryValueNamesTheDeviceAndMustBeAnAbsoluteCharacterDevice) {
    int master = -1, slave = -1;
    char name[256];
    // A pseudo-terminal provides a real character device on a machine without serial ports;
    // openpty stores the path of its slave side in name.
    ASSERT_EQ(::openpty(&master, &slave, name, nullptr, nullptr), 0);
    const std::string file = m_base + "/plain";
    std::ofstream(file) << "x";

    // The lambda returns nothing, which is what allows ASSERT in it.
    auto Map = [](unsigned n, const std::string& target) {
        ASSERT_EQ(reg::WriteString(Root::CurrentUser, reg::kSerialPortsKey, "COM" + std::to_string(n), target),
                  reg::Ok);
    };
    Map(1, name);               // overrides the table's /dev/ttyUSB0
    Map(60, "/dev/null");       // a port beyond the table; a character device
    Map(61, "dev/pts/0");       // relative
    Map(62, file);              // not a device
    Map(63, m_base + "/gone");  // missing
    Map(64, "");
    reg::Key key;
    ASSERT_EQ(reg::Key::Create(reg::Root::CurrentUser, reg::kSerialPortsKey, key), reg::Ok);
    // A value that is there but is no string counts as invalid data, unlike a port that has no
    // value at all.
    ASSERT_EQ(key.SetDword("COM65", 3), reg::Ok);

    // For 62 and 63 the path comes back even though the call fails, so a caller can name the
    // device it could not use. For a relative, empty or non-string value there is no path to give.
    const struct {
        unsigned n;
        reg::Status status;
        std::string device;
    } cases[] = {
        {1, reg::Ok, name},
        {60, reg::Ok, "/dev/null"},
        {61, reg::InvalidData, ""},
        {62, reg::InvalidData, file},
        {63, reg::FileNotFound, m_base + "/gone"},
        {64, reg::InvalidData, ""},
        {65, reg::InvalidData, ""},
    };
    // Both ends of the pseudo-terminal stay open through this loop, because its device path exists
    // only as long as it is in use.
    for (const auto& c : cases) {
        std::string path;
        EXPECT_EQ(reg::SerialPortDevice(c.n, path), c.status) << c.n;
        EXPECT_EQ(path, c.device) << c.n;
    }
    ::close(slave);
    ::close(master);
}

}  // namespace
