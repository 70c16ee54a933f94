// The central event log, created by class identifier as its clients do.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "EventLogSink.h"
#include "com/bstr.h"
#include "com/dispatch.h"
#include "com/runtime.h"
#include "com/variant.h"
#include "eventlog/eventlog.h"
#include "testsupport/planted.h"
#include "time_limit.h"

namespace {

// Tests the event log from outside, through objects created by class identifier, and reads back
// the file they write. The fixture gives each test a private folder and puts the log's path in the
// environment. An object takes that path once, in its constructor, so the variable has to be set
// before Create. A new object writes nothing until SwitchOn has been called on it. Lines and After
// then turn the file into comparable text without time stamp, host and process number. The last
// two tests skip COM and call the sink's own functions.
class EventLogTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED)));
        // mkdtemp overwrites the X's in place, so the pattern must be a writable array and not a
        // pointer to a literal.
        char pattern[] = "/tmp/eventlog-test-XXXXXX";
        const char* made = ::mkdtemp(pattern);
        ASSERT_NE(made, nullptr);
        m_dir = made;
        // Only the name is set here; the file is not created, so a test can take its existence as
        // proof that something was written.
        m_file = m_dir + "/central.log";
        ::setenv(kEventLogFileVariable, m_file.c_str(), 1);
    }
    void TearDown() override {
        ::unsetenv(kEventLogFileVariable);
        // The error_code overload keeps a failed removal from throwing out of TearDown.
        std::error_code ec;
        std::filesystem::remove_all(m_dir, ec);
        // Balances CoInitializeEx in SetUp. The tests hold their interface pointers in local
        // variables, so these are released before this runs.
        CoUninitialize();
    }

    com::ComPtr<IEventLog> Create() {
        com::ComPtr<IEventLog> log;
        // EXPECT and not ASSERT, because ASSERT returns without a value and cannot be used in a
        // function that returns one. After a failure the caller gets the pointer as the failed
        // call left it.
        EXPECT_EQ(com::CreateInstance(CLSID_EventLog, log.ReleaseAndGetAddressOf()), S_OK);
        return log;
    }
    // The switch belongs to one object, not to the process, so every instance that should write
    // needs its own call. A failing ASSERT leaves only this helper; the calling test goes on.
    static void SwitchOn(const com::ComPtr<IEventLog>& log) {
        com::ComPtr<ICentralizedEventLog> central;
        ASSERT_EQ(log.As(central), S_OK);
        ASSERT_EQ(central->put_UseCentralizedLog(VARIANT_TRUE), S_OK);
    }
    // A file that does not exist gives an empty vector, not an error. getline removes only the
    // "\n", so a stray "\r" would stay visible in the compared text.
    std::vector<std::string> Lines() const {
        std::vector<std::string> lines;
        std::ifstream in(m_file);
        for (std::string l; std::getline(in, l);) lines.push_back(l);
        return lines;
    }

    std::string m_dir;
    std::string m_file;
};

// Cuts off what differs between runs: a line ending in "host program[99]: ERROR [41] first" with
// the marker "ERROR" gives "ERROR [41] first". Without the marker the result is a text that names
// it, so the failed comparison explains itself.
std::string After(const std::string& line, const std::string& marker) {
    const auto pos = line.find(marker);
    return pos == std::string::npos ? std::string("<missing " + marker + ">") : line.substr(pos);
}

TEST_F(EventLogTest, InterfacesOfTheClass) {
    com::ComPtr<IEventLog> log = Create();
    ASSERT_TRUE(log);
    com::ComPtr<ICentralizedEventLog> central;
    EXPECT_EQ(log.As(central), S_OK);
    com::ComPtr<IDispatch> dispatch;
    EXPECT_EQ(log.As(dispatch), S_OK);
    com::ComPtr<ISupportErrorInfo> support;
    ASSERT_EQ(log.As(support), S_OK);
    EXPECT_EQ(support->InterfaceSupportsErrorInfo(IID_IEventLog), S_OK);
    EXPECT_EQ(support->InterfaceSupportsErrorInfo(IID_ICentralizedEventLog), S_OK);
    // The object does serve IDispatch, but only the two interfaces listed in SupportErrorInfoImpl
    // report error information.
    EXPECT_EQ(support->InterfaceSupportsErrorInfo(IID_IDispatch), S_FALSE);
    // Starts as the opposite of the expected value, so the check below fails if the getter
    // succeeds without storing anything.
    VARIANT_BOOL on = VARIANT_TRUE;
    EXPECT_EQ(central->get_UseCentralizedLog(&on), S_OK);
    EXPECT_EQ(on, VARIANT_FALSE);
    EXPECT_EQ(central->get_UseCentralizedLog(nullptr), E_POINTER);
}

TEST_F(EventLogTest, NothingIsWrittenUntilCentralisedLoggingIsOn) {
    com::ComPtr<IEventLog> log = Create();
    com::Bstr text = com::Bstr::FromUtf8("early");
    // A call made while logging is off still reports success; callers cannot tell from the result
    // that the text was dropped.
    EXPECT_EQ(log->LogError(7, text), S_OK);
    EXPECT_FALSE(std::filesystem::exists(m_file));
}

TEST_F(EventLogTest, OneLinePerCallInCallOrder) {
    com::ComPtr<IEventLog> log = Create();
    SwitchOn(log);
    EXPECT_EQ(log->LogError(41, com::Bstr::FromUtf8("first")), S_OK);
    EXPECT_EQ(log->LogWarning(41, com::Bstr::FromUtf8("second")), S_OK);
    // The two UTF-8 bytes of "è" are above 0x7F. EntryText compares bytes as unsigned, so they are
    // not mistaken for control characters.
    EXPECT_EQ(log->LogMessage(41, com::Bstr::FromUtf8("troisième")), S_OK);
    EXPECT_EQ(log->LogEvent(1234, 0, com::Bstr::FromUtf8("fourth")), S_OK);
    // The carriage return and the line feed are replaced one by one, which is why two blanks are
    // expected between the words.
    EXPECT_EQ(log->LogMessage(41, com::Bstr::FromUtf8("two\r\nlines")), S_OK);
    // A null BSTR counts as an empty text: the line is still written and ends with the blank that
    // follows "[41]".
    EXPECT_EQ(log->LogMessage(41, nullptr), S_OK);
    const auto lines = Lines();
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_EQ(After(lines[0], "ERROR"), "ERROR [41] first");
    EXPECT_EQ(After(lines[1], "WARNING"), "WARNING [41] second");
    EXPECT_EQ(After(lines[2], "MESSAGE"), "MESSAGE [41] troisième");
    EXPECT_EQ(After(lines[3], "EVENT"), "EVENT [event 1234, category 0] fourth");
    EXPECT_EQ(After(lines[4], "MESSAGE"), "MESSAGE [41] two  lines");
    EXPECT_EQ(After(lines[5], "MESSAGE"), "MESSAGE [41] ");
    struct stat st {};
    ASSERT_EQ(::stat(m_file.c_str(), &st), 0);
    // The mask drops the file type bits of st_mode and leaves the permissions, which must be those
    // the sink asks for when it creates the file.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

// The sink opens and closes the file for each entry and appends, so the second object's line
// follows the first one's instead of overwriting it.
TEST_F(EventLogTest, TwoInstancesAppendToTheSameFile) {
    com::ComPtr<IEventLog> a = Create();
    com::ComPtr<IEventLog> b = Create();
    SwitchOn(a);
    SwitchOn(b);
    EXPECT_EQ(a->LogMessage(1, com::Bstr::FromUtf8("from a")), S_OK);
    EXPECT_EQ(b->LogMessage(2, com::Bstr::FromUtf8("from b")), S_OK);
    const auto lines = Lines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(After(lines[0], "MESSAGE"), "MESSAGE [1] from a");
    EXPECT_EQ(After(lines[1], "MESSAGE"), "MESSAGE [2] from b");
}

TEST_F(EventLogTest, SwitchingOffStopsWriting) {
    com::ComPtr<IEventLog> log = Create();
    SwitchOn(log);
    com::ComPtr<ICentralizedEventLog> central;
    ASSERT_EQ(log.As(central), S_OK);
    EXPECT_EQ(central->put_UseCentralizedLog(VARIANT_FALSE), S_OK);
    EXPECT_EQ(log->LogError(1, com::Bstr::FromUtf8("dropped")), S_OK);
    // Nothing was logged while the switch was on, so this also shows that switching on does not by
    // itself create the file.
    EXPECT_FALSE(std::filesystem::exists(m_file));
}

TEST_F(EventLogTest, AFileThatCannotBeWrittenFailsTheCall) {
    ::setenv(kEventLogFileVariable, (m_dir + "/missing/folder/central.log").c_str(), 1);
    // Created after the variable was changed; an object made earlier would keep the path from
    // SetUp. The folders of the new path do not exist and the sink is expected not to make them.
    com::ComPtr<IEventLog> log = Create();
    SwitchOn(log);
    EXPECT_EQ(log->LogError(1, com::Bstr::FromUtf8("lost")), E_FAIL);
}

// What another user plants under the log's name in a shared folder: the call fails (E_FAIL, as a
// file that cannot be written does), nothing of theirs is written, no link is followed, and a
// FIFO never holds the call. Planting for another user needs root (CI runs as root).
TEST_F(EventLogTest, AnotherUsersThingsUnderTheNameAreNeverWrittenNorWaitedOn) {
    // Without root the test ends here and counts as passed, with nothing checked.
    if (::geteuid() != 0) return;
    testsupport::PlantedFolder planted(m_dir, ".log", "root's private log\n");
    const std::string shared = planted.SharedFolder();
    // Their link as a folder on the path, to root's private folder.
    ASSERT_EQ(::symlink(planted.PrivateFolder().c_str(), (shared + "/logs").c_str()), 0);
    // lchown changes the owner of the link itself; chown would follow it and give away root's
    // folder.
    ASSERT_EQ(::lchown((shared + "/logs").c_str(), testsupport::PlanterUid(), testsupport::PlanterUid()), 0);
    std::vector<std::pair<std::string, std::string>> names;
    for (const auto& p : planted.Things()) names.emplace_back(p.what, p.path);
    names.emplace_back("their link to root's folder as a folder of the path", shared + "/logs/central.log");
    const std::string before = planted.Fingerprint();
    // Opening a FIFO for writing can block until a reader appears, so a regression would hang
    // here; the limit turns that into a failure.
    WithinTimeLimit([&] {
        for (const auto& [what, path] : names) {
            SCOPED_TRACE(what);
            ::setenv(kEventLogFileVariable, path.c_str(), 1);
            // A new object for each path, since the path cannot be changed after construction.
            com::ComPtr<IEventLog> log = Create();
            SwitchOn(log);
            EXPECT_EQ(log->LogError(1, com::Bstr::FromUtf8("root's secret path /root/x")), E_FAIL);
        }
    });
    EXPECT_EQ(planted.Fingerprint(), before);

    // Our own log in the shared folder is written as ever.
    ::setenv(kEventLogFileVariable, (shared + "/ours.log").c_str(), 1);
    // The counterpart of the refusals above: it rules out that they came merely from the shared
    // folder being unusable for any log.
    com::ComPtr<IEventLog> log = Create();
    SwitchOn(log);
    EXPECT_EQ(log->LogError(1, com::Bstr::FromUtf8("ours")), S_OK);
    struct stat st {};
    ASSERT_EQ(::stat((shared + "/ours.log").c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, 0u);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

// Another user keeps exchanging, under the log's name, their file with their link to root's
// private log and with their FIFO: not one line reaches root's file or theirs, and no call waits.
TEST_F(EventLogTest, AnotherUserRacingTheNameNeverGetsALineNorHoldsTheCall) {
    if (testsupport::NameRacer::RanAsRacer()) return;
    if (::geteuid() != 0) return;
    testsupport::PlantedFolder planted(m_dir, ".log", "root's private log\n");
    const std::string shared = planted.SharedFolder();
    const uid_t them = testsupport::PlanterUid();
    for (const char* name : {"/a.log", "/b.log"}) {
        std::ofstream(shared + name) << "their bytes";
        ASSERT_EQ(::chown((shared + name).c_str(), them, them), 0);
    }
    ASSERT_EQ(::symlink(planted.SecretFile().c_str(), (shared + "/a-link.log").c_str()), 0);
    ASSERT_EQ(::lchown((shared + "/a-link.log").c_str(), them, them), 0);
    ASSERT_EQ(::mkfifo((shared + "/b-fifo.log").c_str(), 0666), 0);
    ASSERT_EQ(::chown((shared + "/b-fifo.log").c_str(), them, them), 0);

    ::setenv(kEventLogFileVariable, (shared + "/a.log").c_str(), 1);
    // Each object is bound to the path in force at its creation, so first keeps to a.log and
    // second to b.log for the whole run.
    com::ComPtr<IEventLog> first = Create();
    ::setenv(kEventLogFileVariable, (shared + "/b.log").c_str(), 1);
    com::ComPtr<IEventLog> second = Create();
    SwitchOn(first);
    SwitchOn(second);
    long written = 0;
    {
        testsupport::NameRacer racer({{shared + "/a.log", shared + "/a-link.log"}, {shared + "/b.log", shared + "/b-fifo.log"}},
                                     m_dir);
        WithinTimeLimit([&] {
            for (int i = 0; i < 1000; ++i) {
                // The comparison adds 1 for each call that reports success. Over 2000 calls the
                // sum must stay 0, because whichever thing holds the name at that moment, it is
                // not ours.
                written += first->LogError(1, com::Bstr::FromUtf8("first")) == S_OK;
                written += second->LogError(2, com::Bstr::FromUtf8("second")) == S_OK;
            }
        });
        EXPECT_EQ(racer.Finish(), 0);
    }
    EXPECT_EQ(written, 0) << "lines written into another user's file";
    for (const char* name : {"/a.log", "/a-link.log", "/b.log", "/b-fifo.log"}) {
        // After the exchanges either name of a pair may hold the regular file, so all four are
        // looked at. symlink_status does not follow links, and skipping the FIFO matters because
        // opening it for reading could block.
        if (!std::filesystem::is_regular_file(std::filesystem::symlink_status(shared + name))) continue;
        std::ifstream theirs(shared + name);
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(theirs), {}), "their bytes") << name;
    }
    std::ifstream in(planted.SecretFile());
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "root's private log\n");
}

TEST_F(EventLogTest, CallsByName) {
    com::ComPtr<IEventLog> log = Create();
    com::ComPtr<IDispatch> dispatch;
    ASSERT_EQ(log.As(dispatch), S_OK);
    std::vector<com::Variant> none;
    com::Variant value;
    // IDispatch of the object describes the main interface.
    EXPECT_EQ(com::InvokeByName(dispatch.Get(), u"UseCentralizedLog", DISPATCH_PROPERTYGET, none, &value),
              DISP_E_UNKNOWNNAME);

    com::ComPtr<ICentralizedEventLog> central;
    ASSERT_EQ(log.As(central), S_OK);
    // Both interfaces derive from IDispatch. The cast takes the one belonging to
    // ICentralizedEventLog, whereas asking the object for IDispatch gives that of IEventLog, which
    // does not know this property.
    com::ComPtr<IDispatch> centralDispatch(static_cast<IDispatch*>(central.Get()));
    std::vector<com::Variant> on;
    on.emplace_back(true);
    EXPECT_EQ(com::InvokeByName(centralDispatch.Get(), u"UseCentralizedLog", DISPATCH_PROPERTYPUT, on), S_OK);
    EXPECT_EQ(com::InvokeByName(centralDispatch.Get(), u"UseCentralizedLog", DISPATCH_PROPERTYGET, none, &value),
              S_OK);
    EXPECT_EQ(value.vt, VT_BOOL);
    EXPECT_EQ(value.boolVal, VARIANT_TRUE);

    std::vector<com::Variant> args;
    // Arguments are listed in the order of the method's parameters: 5 ends up in the brackets of
    // the line and the text after them. The line appears because the property set through the
    // other dispatch acts on the same object.
    args.emplace_back(LONG{5});
    args.emplace_back(std::u16string_view(u"by name"));
    EXPECT_EQ(com::InvokeByName(dispatch.Get(), u"LogWarning", DISPATCH_METHOD, args), S_OK);
    const auto lines = Lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(After(lines[0], "WARNING"), "WARNING [5] by name");
}

TEST(EventLogSink, Setting) {
    ::setenv(kEventLogFileVariable, "/var/tmp/x.log", 1);
    EXPECT_EQ(quillet::ConfiguredLogFile(), "/var/tmp/x.log");
    ::setenv(kEventLogFileVariable, "relative.log", 1);
    // A relative path is treated like no setting at all, so the log does not depend on the current
    // folder.
    EXPECT_EQ(quillet::ConfiguredLogFile(), "");
    ::unsetenv(kEventLogFileVariable);
    EXPECT_EQ(quillet::ConfiguredLogFile(), "");
}

TEST(EventLogSink, LineLayout) {
    const quillet::Entry e{quillet::Severity::Warning, -3, 0, "tab\there\x7f"};
    // The epoch gives 0 milliseconds in any time zone. The local hour or even the year may differ,
    // so only the positions of the separators are checked.
    const std::string line = quillet::FileLine(e, std::chrono::system_clock::time_point{});
    EXPECT_EQ(line.back(), '\n');
    // The first line break is also the last character, so there is exactly one.
    EXPECT_EQ(line.find('\n'), line.size() - 1);
    // The tab and the 0x7F have each become a blank; the second is the one just before the line
    // break.
    EXPECT_NE(line.find(": WARNING [-3] tab here \n"), std::string::npos) << line;
    EXPECT_NE(line.find("[" + std::to_string(::getpid()) + "]"), std::string::npos) << line;
    // The time stamp: date, time and milliseconds.
    EXPECT_EQ(line[4], '-');
    EXPECT_EQ(line[10], 'T');
    EXPECT_EQ(line[19], '.');
    // Date and time take positions 0 to 18 and the point 19, so the milliseconds are at 20 to 22,
    // followed by a blank.
    EXPECT_EQ(line.substr(20, 4), "000 ");
}

}  // namespace
