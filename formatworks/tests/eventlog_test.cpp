// The central event log as the conversion server's objects share it: six classes take part,
// the first live one creates the log and the last one releases it, and a log that cannot be
// made never stops an object from being made. The classes are made in-process here (the
// server's classes are linked into the test), so the log's creator can be replaced.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <string>

#include "Classes.h"
#include "errorhandling/EventLogHook.h"
#include "fake_event_log.h"
#include "fw_support.h"

using com::ComPtr;
using QuorvelError::EventLogHook;
using fakelog::g_createResult;
using fakelog::g_stats;

namespace {

using Creator = HRESULT (*)(IUnknown*, REFIID, void**);

const struct {
    const char* name;
    Creator create;
    bool takesPart;
} kClasses[] = {
    {"Reader7716", &formatworks::CreateReader7716, true},
    {"Reader7740", &formatworks::CreateReader7740, false},
    {"Vuraza640", &formatworks::CreateVuraza640, true},
    {"Editor7740", &formatworks::CreateEditor7740, true},
    {"EditorClipboard", &formatworks::CreateEditorClipboard, true},
    {"EditorAscii", &formatworks::CreateEditorAscii, true},
    {"Editor7716", &formatworks::CreateEditor7716, true},
    {"EditorXml", &formatworks::CreateEditorXml, false},
};

ComPtr<IUnknown> Make(Creator create) {
    ComPtr<IUnknown> object;
    EXPECT_EQ(create(nullptr, IID_IUnknown, object.ReleaseAndGetVoidAddress()), S_OK);
    return object;
}

class EventLogTest : public testing::Test {
protected:
    void SetUp() override {
        g_stats.attempts = 0;
        g_createResult = S_OK;
        EventLogHook::Instance().SetCreatorForTesting(&fakelog::CreateFake);
    }
    void TearDown() override {
        EXPECT_EQ(EventLogHook::Instance().Count(), 0);
        EXPECT_EQ(g_stats.live.load(), 0);
        EventLogHook::Instance().SetCreatorForTesting({});
    }
    fwtest::Com m_com;
};

}  // namespace

TEST_F(EventLogTest, SixClassesTakePartAndShareOneLog) {
    std::vector<ComPtr<IUnknown>> objects;
    for (const auto& c : kClasses) objects.push_back(Make(c.create));
    EXPECT_EQ(EventLogHook::Instance().Count(), 6);
    EXPECT_EQ(g_stats.attempts.load(), 1);
    EXPECT_EQ(g_stats.live.load(), 1);
    objects.clear();
    EXPECT_EQ(g_stats.live.load(), 0);

    for (const auto& c : kClasses) {
        SCOPED_TRACE(c.name);
        ComPtr<IUnknown> one = Make(c.create);
        EXPECT_EQ(EventLogHook::Instance().Count(), c.takesPart ? 1 : 0);
        EXPECT_EQ(g_stats.live.load(), c.takesPart ? 1 : 0);
    }
}

TEST_F(EventLogTest, TheFirstObjectCreatesTheLogAndTheLastReleasesIt) {
    // Released and made again: a new log each time.
    ComPtr<IUnknown> editor = Make(&formatworks::CreateEditor7740);
    EXPECT_EQ(g_stats.live.load(), 1);
    editor.Reset();
    EXPECT_EQ(g_stats.live.load(), 0);
    editor = Make(&formatworks::CreateEditor7740);
    EXPECT_EQ(g_stats.attempts.load(), 2);
    editor.Reset();

    // Two live objects: one log, released with the second.
    ComPtr<IUnknown> first = Make(&formatworks::CreateEditorAscii);
    ComPtr<IUnknown> second = Make(&formatworks::CreateEditorAscii);
    EXPECT_EQ(g_stats.attempts.load(), 3);
    first.Reset();
    EXPECT_EQ(g_stats.live.load(), 1);
    second.Reset();
    EXPECT_EQ(g_stats.live.load(), 0);

    // Only classes that take no part: no log at all.
    ComPtr<IUnknown> xml = Make(&formatworks::CreateEditorXml);
    ComPtr<IUnknown> reader = Make(&formatworks::CreateReader7740);
    EXPECT_EQ(g_stats.attempts.load(), 3);
    EXPECT_EQ(g_stats.live.load(), 0);
}

TEST_F(EventLogTest, ALogThatCannotBeMadeStopsNoObjectAndEachNewObjectTriesAgain) {
    g_createResult = REGDB_E_CLASSNOTREG;
    ComPtr<IUnknown> a = Make(&formatworks::CreateEditor7716);
    ComPtr<IUnknown> b = Make(&formatworks::CreateReader7716);
    ASSERT_TRUE(a && b);
    EXPECT_EQ(g_stats.attempts.load(), 2);
    EXPECT_EQ(EventLogHook::Instance().Count(), 0);
    // The object works all the same.
    ComPtr<IEditor> editor = fwtest::As<IEditor>(a);
    ASSERT_EQ(editor->put_FileName(com::Bstr(u"x.dat")), S_OK);
    com::Bstr name;
    ASSERT_EQ(editor->get_FileName(&name), S_OK);
    EXPECT_EQ(name.View(), u"x.dat");

    g_createResult = S_OK;
    ComPtr<IUnknown> c = Make(&formatworks::CreateEditorClipboard);
    EXPECT_EQ(g_stats.attempts.load(), 3);
    EXPECT_EQ(EventLogHook::Instance().Count(), 1);
    // The objects that were not counted give nothing back.
    a.Reset();
    b.Reset();
    editor.Reset();
    EXPECT_EQ(EventLogHook::Instance().Count(), 1);
    EXPECT_EQ(g_stats.live.load(), 1);
}

TEST_F(EventLogTest, AReaderWhoseCableCannotBeMadeIsNotMadeAndLeavesTheCountAsItWas) {
    fwtest::TempFolder emptyRegistry;
    ::chmod(emptyRegistry.Path().c_str(), 0700);
    const std::string old = ::getenv("OLTS_REGISTRY_DIR") ? ::getenv("OLTS_REGISTRY_DIR") : "";
    ::setenv("OLTS_REGISTRY_DIR", emptyRegistry.Path().c_str(), 1);
    com::ResetClassCache();
    for (Creator create : {&formatworks::CreateReader7716, &formatworks::CreateVuraza640, &formatworks::CreateReader7740}) {
        ComPtr<IUnknown> reader;
        EXPECT_EQ(create(nullptr, IID_IUnknown, reader.ReleaseAndGetVoidAddress()), REGDB_E_CLASSNOTREG);
        EXPECT_FALSE(reader);
    }
    ::setenv("OLTS_REGISTRY_DIR", old.c_str(), 1);
    com::ResetClassCache();
    EXPECT_EQ(g_stats.attempts.load(), 0) << "the cable is made before the log is taken";
    EXPECT_EQ(EventLogHook::Instance().Count(), 0);
}
