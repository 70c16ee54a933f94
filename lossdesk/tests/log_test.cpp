// The log's entries as the real central event log writes them to its file, and the error record.

#include "AppError.h"
#include "CError.h"
#include "CLog.h"
#include "com/ptr.h"
#include "com/runtime.h"
#include "shell_fixtures.h"

namespace {

using Lines = std::vector<std::pair<std::string, std::string>>;

// The fixture reads back what the central event log has written as severity and text pairs. P is
// the program name expected in the braces that head each entry, so the expected lists are built
// from it.
class Log : public ::testing::Test {
protected:
    shelltest::EventLogFile events;
    const std::string P = "lossdesk_tests";
};

TEST_F(Log, ErrorEntries) {
    CLog log;
    try {
        // Number 0 stands for no error number: the expected entry goes from the source line
        // directly to the description, while the second error below has its number on a line of
        // its own.
        throw AppError(0, "Nothing worked.", "SourceX");
    } catch (...) {
        // LogError2 is called inside the handler because it takes number, description and source
        // from the exception being handled. With both texts empty, the entry has neither the
        // ":routine" part after the program name nor the closing line in braces.
        log.LogError2("", "");
    }
    try {
        throw AppError(-2147221503, "Instrument not found.", "SourceY");
    } catch (...) {
        log.LogError2("CAppModel::Initialize", "Instrument initialization failure.");
    }
    const Lines expected = {
        {"ERROR", "==[ ERROR ! ]=============================="},
        {"ERROR", "  {" + P + "[Err Source:SourceX]}"},
        {"ERROR", "  Nothing worked."},
        {"ERROR", "==========================================="},
        {"ERROR", "==[ ERROR ! ]=============================="},
        {"ERROR", "  {" + P + ":CAppModel::Initialize[Err Source:SourceY]}"},
        {"ERROR", "  -2147221503"},
        {"ERROR", "  Instrument not found."},
        {"ERROR", "  {Instrument initialization failure.}"},
        {"ERROR", "==========================================="},
    };
    // Comparing the whole list checks the order too, and that no further line was written.
    EXPECT_EQ(events.Lines(), expected);
    for (const auto& [severity, text] : expected)
        if (text.starts_with("==")) {
            // Both rules of an entry must have the same width: the heading has 13 characters up to
            // its bracket and 30 equals signs after it, 43 in all.
            EXPECT_EQ(text.size(), 43u);
        }
}

TEST_F(Log, WarningAndMessageEntries) {
    CLog log;
    log.LogWarning("Translation not initialized.");
    log.LogWarning("Careful.", "CAppContext::InitializeContext");
    log.LogInfo("Starting Application");
    const Lines expected = {
        {"WARNING", "--[ WARNING! ]-----------------------------"},
        {"WARNING", "  {" + P + "}"},
        {"WARNING", "  Translation not initialized."},
        {"WARNING", "-------------------------------------------"},
        {"WARNING", "--[ WARNING! ]-----------------------------"},
        {"WARNING", "  {" + P + ":CAppContext::InitializeContext}"},
        {"WARNING", "  Careful."},
        {"WARNING", "-------------------------------------------"},
        {"MESSAGE", "- [ MESSAGE ] - - - - - - - - - - - - - - -"},
        {"MESSAGE", "  {" + P + "}"},
        {"MESSAGE", "  Starting Application"},
        {"MESSAGE", "- - - - - - - - - - - - - - - - - - - - - -"},
    };
    EXPECT_EQ(events.Lines(), expected);
}

TEST_F(Log, TheDebuggerOutputOnlyWithTrace) {
    QStringList debug;
    // The output function is shared by all CLog objects and this one refers to the local list, so
    // it must be replaced before the test returns.
    CLog::SetDebugOutput([&](const QString& t) { debug << t; });
    CLog log;
    log.Trace("quiet");
    log.Trace(42);   // an identifier that names nothing: no error while the trace is off
    EXPECT_TRUE(debug.isEmpty());
    log.UseTrace = true;
    log.LogWarning("W", "S");
    log.Trace("Begin");
    try {
        throw AppError(5, "D");
    } catch (...) {
        log.LogError2("R", "RD");
    }
    // With the trace on, the unknown identifier throws and adds no output, which is why three
    // texts are expected below, not four.
    EXPECT_THROW(log.Trace(42), AppError);
    log.DisableQuorvelLog = true;
    log.UseTrace = false;
    // Drops what the calls above wrote, so that the empty log at the end speaks for LogInfo alone.
    events.Clear();
    log.LogInfo("nowhere");
    // Replaced before the ASSERT below, which leaves the test at once when it fails and would
    // otherwise leave a function pointing at a destroyed list.
    CLog::SetDebugOutput([](const QString& t) { std::fputs(t.toLocal8Bit().constData(), stderr); });
    const QString p = QString::fromStdString(P);
    ASSERT_EQ(debug.size(), 3);
    EXPECT_EQ(debug[0], "[" + p + ":S]\r\n WARNING: W\r\n");
    EXPECT_EQ(debug[1], "[" + p + "] TRACE\r\n  Begin\r\n");
    // The error was thrown without a source, so the program's default, Lossdesk, appears.
    EXPECT_EQ(debug[2], "[" + p + ":R][Err Source:Lossdesk]\r\n ERROR:\r\n  N:5\r\n  D:D\r\n RD:RD\r\n");
    EXPECT_TRUE(events.Lines().empty());   // nothing anywhere with both switches off
}

TEST(LogFormat, PlaceholdersInOrder) {
    const struct {
        QVariantList args;
        const char* result;
    } cases[] = {
        {{}, "a %s b %s c"},
        {{"x", "y"}, "a x b y c"},
        {{"x"}, "a x b %s c"},
        {{"x", "y", "z"}, "a x b y cz"},
        {{QVariant(QVariantList{"x", "y"})}, "a x b y c"},   // one argument that is a list
    };
    // Placeholders without an argument stay as they are, and surplus arguments are appended at the
    // end: x, y, z give "a x b y cz".
    for (const auto& c : cases) EXPECT_EQ(CLog::FormatText("a %s b %s c", c.args), c.result);
}

TEST(ErrorRecord, SnapshotOfTheFailureBeingHandled) {
    // Made while no exception is being handled, the record is empty.
    const CError none;
    EXPECT_EQ(none.Number, 0);
    EXPECT_TRUE(none.Description.isEmpty());
    EXPECT_EQ(none.SourceEx(), "");
    try {
        throw com::ComError(E_INVALIDARG);
    } catch (...) {
        CError r;
        // The HRESULT is kept as a signed 32-bit number, so 0x80070057 becomes -2147024809.
        EXPECT_EQ(r.Number, static_cast<std::int32_t>(E_INVALIDARG));
        EXPECT_FALSE(r.Description.isEmpty());
    }
    try {
        throw AppError(13, "Type mismatch", "Lossdesk", "help.html", 7);
    } catch (...) {
        CError r;
        EXPECT_EQ(r.SourceEx(), "Lossdesk");
        EXPECT_EQ(r.DescriptionEx(), "Type mismatch");
        r.Routine = "frmMain.Open";
        r.RoutineDesc = "opening";
        EXPECT_EQ(r.SourceEx(), "Lossdesk:frmMain.Open");
        EXPECT_EQ(r.DescriptionEx(), "Type mismatch\r\nopening");
        // RaiseEx throws a new AppError with the combined source, while number and help context
        // pass through unchanged.
        try {
            r.RaiseEx();
        } catch (const AppError& e) {
            EXPECT_EQ(e.Number, 13);
            EXPECT_EQ(e.Source, "Lossdesk:frmMain.Open");
            EXPECT_EQ(e.HelpContext, 7);
        }
        r.Routine.clear();
        r.RoutineDesc.clear();
        try {
            r.RaiseEx();   // without routine texts: the same as Raise
        } catch (const AppError& e) {
            EXPECT_EQ(e.Source, "Lossdesk");
            EXPECT_EQ(e.Description, "Type mismatch");
        }
    }
}

TEST_F(Log, WithoutTheEventLogTheLogGoesOnQuietly) {
    shelltest::ScopedEnv env;
    env.Set("OLTS_REGISTRY_DIR", "/nonexistent-registry");
    com::ResetClassCache();   // classes created earlier in the process would be found again
    // The log must be made after the registry folder is changed and the cache emptied, since it
    // has already switched itself off when its constructor returns.
    CLog log;
    EXPECT_TRUE(log.DisableQuorvelLog);
    log.LogInfo("nowhere");
    EXPECT_TRUE(events.Lines().empty());
    // Later tests must look their classes up afresh, not meet what was cached under the missing
    // registry.
    com::ResetClassCache();
}

}  // namespace
