// Results-file access: ReadData and WriteData through the real registry-file component, and the
// advisory lock an object keeps on its file, in one process and across two.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "com/bstr.h"
#include "com/ptr.h"
#include "com/runtime.h"
#include "errorhandling/MethodFrame.h"
#include "registryfile/registryfile.h"
#include "system/process.h"
#include "tallyworks/tallyworks.h"
#include "test_support.h"
#include "testsupport/test_child.h"

namespace {

namespace fs = std::filesystem;

constexpr HRESULT kUnknownFileType = MakeHResult(0xC5000001);
constexpr HRESULT kFileInUse = MakeHResult(0xC5000009);
constexpr HRESULT kSharing = MakeHResult(0xC5000007);
const com::Bstr kRoot(u"OLTS7740");

// A cable of the test's own: a marker value and a job information (the real class) under the
// root, so that these tests do not depend on the cable document's own state of work.
class TestCable final : public tallytest::TestObject<ICable> {
public:
    static com::ComPtr<TestCable> Create() {
        auto c = com::ComPtr<TestCable>::Attach(new TestCable);
        EXPECT_EQ(com::CreateInstance<IJobInformation>(CLSID_JobInformation, &c->job), S_OK);
        return c;
    }
    com::ComPtr<IJobInformation> job;
    LONG marker = 0;
    HRESULT saveResult = S_OK;
    HRESULT saveResultAfterJob = S_OK;   // a failure after the job information was written

    HRESULT get_JobInformation(IJobInformation** p) override { return job.CopyTo(p); }
    HRESULT Save(BSTR path, IRegistryFile* rf) override {
        return QuorvelError::MethodFrameNoLock([&] {
            XCHECK_HR(saveResult);
            XCHECK_HR(rf->WriteLong(path, com::Bstr(u"ObjVersion"), 1));
            XCHECK_HR(job->Save(Child(path), rf));
            XCHECK_HR(saveResultAfterJob);
            XCHECK_HR(rf->WriteLong(path, com::Bstr(u"Marker"), marker));
        });
    }
    HRESULT Load(BSTR path, IRegistryFile* rf) override {
        return QuorvelError::MethodFrameNoLock([&] {
            LONG version = 0;
            XCHECK_HR(rf->ReadLong(path, com::Bstr(u"ObjVersion"), 1, &version));
            XCHECK_HR(job->Load(Child(path), rf));
            XCHECK_HR(rf->ReadLong(path, com::Bstr(u"Marker"), marker, &marker));
        });
    }
    HRESULT IsModified(VARIANT_BOOL* p) override { return job->IsModified(p); }

    HRESULT get__NewEnum(IUnknown**) override { return E_NOTIMPL; }
    HRESULT get_Item(LONG, IFiberTest**) override { return E_NOTIMPL; }
    HRESULT get_Count(LONG*) override { return E_NOTIMPL; }
    HRESULT get_CableInformation(ICableInformation**) override { return E_NOTIMPL; }
    HRESULT get_FiberInformation(IFiberInformation**) override { return E_NOTIMPL; }
    HRESULT get_Threshold(IThreshold**) override { return E_NOTIMPL; }
    HRESULT get_IndexOfFiberID(BSTR, LONG*) override { return E_NOTIMPL; }
    HRESULT get_AutoDigit(IAutoDigit**) override { return E_NOTIMPL; }
    HRESULT NewFiberTest(IFiberTest**) override { return E_NOTIMPL; }
    HRESULT AddFiberTest(IFiberTest*) override { return E_NOTIMPL; }
    HRESULT RemoveFiberTest(LONG) override { return E_NOTIMPL; }
    HRESULT Clone(ICable**) override { return E_NOTIMPL; }
    HRESULT Copy(ICable*) override { return E_NOTIMPL; }
    HRESULT Clear() override { return E_NOTIMPL; }
    HRESULT SortFiberTest() override { return E_NOTIMPL; }
    HRESULT ListOfWavelength(LONG, SAFEARRAY**) override { return E_NOTIMPL; }
    HRESULT ListOfWavelengthTest(LONG, SAFEARRAY**) override { return E_NOTIMPL; }
    HRESULT HasMeasurment(LONG, VARIANT_BOOL*) override { return E_NOTIMPL; }

private:
    TestCable() = default;
    ~TestCable() = default;
    static com::Bstr Child(BSTR path) {
        return com::Bstr(std::u16string(path, SysStringLen(path)) + u"\\JobInformation");
    }
};

com::ComPtr<ITesselBypass> NewBypass() {
    com::ComPtr<ITesselBypass> p;
    EXPECT_EQ(com::CreateInstance<ITesselBypass>(CLSID_TesselBypass, &p), S_OK);
    return p;
}

bool Modified(ICable* cable) {
    VARIANT_BOOL v = 0;
    EXPECT_EQ(cable->IsModified(&v), S_OK);
    return v != VARIANT_FALSE;
}

com::Bstr Name(const fs::path& p) { return com::Bstr::FromUtf8(p.string()); }

class TesselBypassTest : public ::testing::Test {
protected:
    void SetUp() override {
        com::ComPtr<IRegistryFile> rf;
        if (FAILED(com::CreateInstance<IRegistryFile>(CLSID_QuorvelRegistryFileFormat, &rf)))
            GTEST_SKIP() << "the registry-file component is not registered";
        char tmpl[] = "/tmp/olts-tessel-XXXXXX";
        ASSERT_NE(::mkdtemp(tmpl), nullptr);
        dir = tmpl;
    }
    void TearDown() override {
        if (!dir.empty()) fs::remove_all(dir);
    }
    // A results file written by a bypass that keeps no lock.
    fs::path WriteFile(const char* name, LONG marker) {
        auto cable = TestCable::Create();
        cable->marker = marker;
        EXPECT_EQ(cable->job->put_JobId(com::Bstr::FromUtf8(name)), S_OK);
        EXPECT_EQ(NewBypass()->WriteData(Name(dir / name), kRoot, cable.Get(), VARIANT_FALSE), S_OK);
        return dir / name;
    }
    // The marker of the file as a fresh object reads it, keeping no lock.
    LONG MarkerIn(const fs::path& file) {
        auto cable = TestCable::Create();
        EXPECT_EQ(NewBypass()->ReadData(Name(file), kRoot, cable.Get(), VARIANT_FALSE), S_OK);
        return cable->marker;
    }
    // S_OK when a fresh object can read the file (and so lock it).
    HRESULT ReadByAnother(const fs::path& file) {
        auto cable = TestCable::Create();
        return NewBypass()->ReadData(Name(file), kRoot, cable.Get(), VARIANT_TRUE);
    }
    fs::path dir;
};

TEST_F(TesselBypassTest, WriteAndReadARoundTripAndHoldTheFile) {
    auto cable = TestCable::Create();
    cable->marker = 42;
    ASSERT_EQ(cable->job->put_Customer(com::Bstr(u"ACME \u03A9")), S_OK);
    const fs::path file = dir / "cable.olts";
    auto bypass = NewBypass();
    ASSERT_EQ(bypass->WriteData(Name(file), kRoot, cable.Get(), VARIANT_TRUE), S_OK);
    EXPECT_TRUE(fs::exists(file));
    EXPECT_FALSE(Modified(cable.Get()));
    EXPECT_EQ(ReadByAnother(file), kFileInUse);   // the writer holds it

    // The same object reads it again through the lock it holds.
    auto loaded = TestCable::Create();
    ASSERT_EQ(bypass->ReadData(Name(file), kRoot, loaded.Get(), VARIANT_TRUE), S_OK);
    EXPECT_EQ(loaded->marker, 42);
    com::Bstr customer;
    ASSERT_EQ(loaded->job->get_Customer(&customer), S_OK);
    EXPECT_EQ(customer.ToU16(), u"ACME \u03A9");
    EXPECT_EQ(ReadByAnother(file), kFileInUse);

    bypass = nullptr;   // the lock ends with the object
    EXPECT_EQ(ReadByAnother(file), S_OK);
}

TEST_F(TesselBypassTest, ReadFailuresAndWhatTheyLeave) {
    const fs::path a = WriteFile("a.olts", 1);
    const fs::path b = WriteFile("b.olts", 2);
    const fs::path other = dir / "other.olts";
    {   // a tree with another root
        auto cable = TestCable::Create();
        ASSERT_EQ(NewBypass()->WriteData(Name(other), com::Bstr(u"SOMETHING"), cable.Get(), VARIANT_FALSE), S_OK);
    }
    auto bypass = NewBypass();
    auto cable = TestCable::Create();
    ASSERT_EQ(bypass->ReadData(Name(a), kRoot, cable.Get(), VARIANT_TRUE), S_OK);
    ASSERT_EQ(cable->marker, 1);

    const struct {
        const char* what;
        com::Bstr name;
        HRESULT expected;
    } cases[] = {
        {"missing file", Name(dir / "missing.olts"), kFileInUse},
        {"null name", com::Bstr(), kFileInUse},
        {"empty name", com::Bstr(u""), kFileInUse},
        {"a folder", Name(dir), kFileInUse},
        {"held file in other letter case", Name(dir / "A.olts"), kFileInUse},
        {"held file in another form", Name(dir / "." / "a.olts"), kFileInUse},
        {"no root key", Name(other), kUnknownFileType},
    };
    for (const auto& c : cases) {
        cable->marker = 99;
        EXPECT_EQ(bypass->ReadData(c.name, kRoot, cable.Get(), VARIANT_TRUE), c.expected) << c.what;
        EXPECT_EQ(cable->marker, 99) << c.what;   // the cable untouched
        EXPECT_EQ(ReadByAnother(a), kFileInUse) << c.what;   // a stays locked
    }
    EXPECT_EQ(bypass->ReadData(Name(a), kRoot, nullptr, VARIANT_TRUE), E_UNEXPECTED);   // no cable

    // Reading b moves the lock from a to b; reading without the lock keeps none.
    ASSERT_EQ(bypass->ReadData(Name(b), kRoot, cable.Get(), VARIANT_TRUE), S_OK);
    EXPECT_EQ(cable->marker, 2);
    EXPECT_EQ(ReadByAnother(a), S_OK);
    EXPECT_EQ(ReadByAnother(b), kFileInUse);
    ASSERT_EQ(bypass->ReadData(Name(b), kRoot, cable.Get(), VARIANT_FALSE), S_OK);
    EXPECT_EQ(ReadByAnother(b), S_OK);
}

TEST_F(TesselBypassTest, TheLockFollowsTheFileAcrossItsAtomicReplacement) {
    const fs::path file = dir / "kept.olts";
    auto cable = TestCable::Create();
    auto bypass = NewBypass();
    ASSERT_EQ(bypass->WriteData(Name(file), kRoot, cable.Get(), VARIANT_TRUE), S_OK);
    struct stat before {}, after {};
    ASSERT_EQ(::stat(file.c_str(), &before), 0);
    cable->marker = 7;
    ASSERT_EQ(bypass->WriteData(Name(file), kRoot, cable.Get(), VARIANT_TRUE), S_OK);
    ASSERT_EQ(::stat(file.c_str(), &after), 0);
    ASSERT_NE(before.st_ino, after.st_ino);   // a new file took the old one's place
    EXPECT_EQ(ReadByAnother(file), kFileInUse);

    // Another object's write is refused, and its cable stays modified.
    auto intruder = TestCable::Create();
    ASSERT_EQ(intruder->job->put_JobId(com::Bstr(u"intruder")), S_OK);
    EXPECT_EQ(NewBypass()->WriteData(Name(file), kRoot, intruder.Get(), VARIANT_TRUE), kSharing);
    EXPECT_TRUE(Modified(intruder.Get()));

    // Without the lock flag the object's own lock stands in the way of its own write.
    EXPECT_EQ(bypass->WriteData(Name(file), kRoot, cable.Get(), VARIANT_FALSE), kSharing);
    EXPECT_TRUE(Modified(cable.Get()));
    bypass = nullptr;
    EXPECT_EQ(MarkerIn(file), 7);
}

// The object's lock is on the file it read. When someone who does not honour the lock replaces
// the file, the next read or write under the lock fails and leaves both the cable and the
// other's file as they are: the read does not take the replacement for the file it locked.
TEST_F(TesselBypassTest, AFileReplacedBehindTheLockIsNeitherReadNorOverwritten) {
    const fs::path file = WriteFile("held.olts", 1);
    auto bypass = NewBypass();
    auto cable = TestCable::Create();
    ASSERT_EQ(bypass->ReadData(Name(file), kRoot, cable.Get(), VARIANT_TRUE), S_OK);
    ASSERT_EQ(cable->marker, 1);

    const fs::path other = WriteFile("other.olts", 2);
    fs::rename(other, file);
    EXPECT_EQ(bypass->ReadData(Name(file), kRoot, cable.Get(), VARIANT_TRUE), MakeHResult(0xC5000004));
    EXPECT_EQ(cable->marker, 1);
    cable->marker = 3;
    EXPECT_EQ(bypass->WriteData(Name(file), kRoot, cable.Get(), VARIANT_TRUE), kSharing);
    EXPECT_TRUE(Modified(cable.Get()));
    bypass = nullptr;
    EXPECT_EQ(MarkerIn(file), 2);
}

TEST_F(TesselBypassTest, AFailedSaveLeavesTheCableModified) {
    auto cable = TestCable::Create();
    auto bypass = NewBypass();
    // The folder does not exist: the component cannot create the file.
    const HRESULT hr = bypass->WriteData(Name(dir / "no" / "such" / "folder.olts"), kRoot, cable.Get(), VARIANT_TRUE);
    EXPECT_TRUE(FAILED(hr));
    EXPECT_NE(hr, E_UNEXPECTED);
    EXPECT_TRUE(Modified(cable.Get()));

    // A failing cable save is returned as it is, and nothing is written.
    cable->saveResult = MakeHResult(0xC5000003);
    EXPECT_EQ(bypass->WriteData(Name(dir / "c.olts"), kRoot, cable.Get(), VARIANT_TRUE), MakeHResult(0xC5000003));
    EXPECT_FALSE(fs::exists(dir / "c.olts"));
    EXPECT_EQ(bypass->WriteData(Name(dir / "c.olts"), kRoot, nullptr, VARIANT_TRUE), E_UNEXPECTED);

    // A cable save that fails after a changed part was written into the tree (and so marked
    // saved) writes no file either: the change must still show as unsaved.
    cable->saveResult = S_OK;
    ASSERT_EQ(bypass->WriteData(Name(dir / "d.olts"), kRoot, cable.Get(), VARIANT_FALSE), S_OK);
    ASSERT_FALSE(Modified(cable.Get()));
    ASSERT_EQ(cable->job->put_Customer(com::Bstr(u"changed")), S_OK);
    cable->saveResultAfterJob = MakeHResult(0xC5000003);
    EXPECT_EQ(bypass->WriteData(Name(dir / "d.olts"), kRoot, cable.Get(), VARIANT_FALSE), MakeHResult(0xC5000003));
    EXPECT_TRUE(Modified(cable.Get()));
}

TEST_F(TesselBypassTest, ACableOfTheServerRoundTripsWithItsThresholdSet) {
    com::ComPtr<ICable> cable;
    if (FAILED(com::CreateInstance<ICable>(CLSID_Cable, &cable))) GTEST_SKIP() << "Cable is not available";
    com::ComPtr<IThreshold> threshold;
    ASSERT_EQ(cable->get_Threshold(&threshold), S_OK);
    ASSERT_EQ(threshold->put_Title(com::Bstr(u"Limits")), S_OK);
    ASSERT_EQ(threshold->put_ThresholdPerLength(VARIANT_TRUE), S_OK);
    com::ComPtr<IThresholdValues> e;
    ASSERT_EQ(threshold->NewWavelengthThreshold(&e), S_OK);
    ASSERT_EQ(e->put_Wavelength(1550e-9), S_OK);
    ASSERT_EQ(e->put_Orl(tallyworks::NotMeasuredValue()), S_OK);
    com::ComPtr<IJobInformation> job;
    ASSERT_EQ(cable->get_JobInformation(&job), S_OK);
    ASSERT_EQ(job->put_TestDate(40000.25), S_OK);
    const fs::path file = dir / "limits.threshold";
    ASSERT_EQ(NewBypass()->WriteData(Name(file), kRoot, cable.Get(), VARIANT_TRUE), S_OK);

    com::ComPtr<ICable> loaded;
    ASSERT_EQ(com::CreateInstance<ICable>(CLSID_Cable, &loaded), S_OK);
    ASSERT_EQ(NewBypass()->ReadData(Name(file), kRoot, loaded.Get(), VARIANT_TRUE), S_OK);
    com::ComPtr<IThreshold> t;
    ASSERT_EQ(loaded->get_Threshold(&t), S_OK);
    com::Bstr title;
    ASSERT_EQ(t->get_Title(&title), S_OK);
    EXPECT_EQ(title.ToU16(), u"Limits");
    VARIANT_BOOL perLength = 0;
    ASSERT_EQ(t->get_ThresholdPerLength(&perLength), S_OK);
    EXPECT_EQ(perLength, VARIANT_TRUE);
    LONG n = 0;
    ASSERT_EQ(t->get_Count(&n), S_OK);
    ASSERT_EQ(n, 1);
    com::ComPtr<IThresholdValues> le;
    ASSERT_EQ(t->get_Item(1, &le), S_OK);
    double orl = 0;
    ASSERT_EQ(le->get_Orl(&orl), S_OK);
    EXPECT_TRUE(tallyworks::BitsEqual(orl, tallyworks::NotMeasuredValue()));
    com::ComPtr<IJobInformation> lj;
    ASSERT_EQ(loaded->get_JobInformation(&lj), S_OK);
    DATE d = 0;
    ASSERT_EQ(lj->get_TestDate(&d), S_OK);
    EXPECT_EQ(d, 40000.25);
}

// A FIFO put under the file's name at any moment: neither the lock nor the load opens by name
// what was checked before under that name (a FIFO opened so waits for a writer forever).
TEST_F(TesselBypassTest, AFifoSwappedUnderTheNameIsNeverWaitedFor) {
    const char* const kPathEnv = "OLTS_RACED_FILE";
    if (testsupport::ChildRole() == "reader") {
        const std::string file = std::getenv(kPathEnv);
        for (int i = 0; i < 300; ++i) {
            auto cable = TestCable::Create();
            const HRESULT hr = NewBypass()->ReadData(com::Bstr::FromUtf8(file), kRoot, cable.Get(), VARIANT_TRUE);
            if (hr != S_OK && hr != kFileInUse && hr != MakeHResult(0xC5000004))
                ADD_FAILURE() << "read " << i << ": " << std::hex << hr;
        }
        return;
    }
    const fs::path file = WriteFile("raced.olts", 3);
    const fs::path fifo = dir / "fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    testsupport::ChildOptions reader;
    reader.role = "reader";
    reader.env.push_back(std::string(kPathEnv) + "=" + file.string());
    const pid_t pid = testsupport::StartChild(reader);
    ASSERT_GT(pid, 0);
    EXPECT_EQ(testsupport::ExchangeNamesWhileChildRuns(file, fifo, pid, std::chrono::seconds(20)), 0);
}

// ---------------------------------------------------------------------------------------
// Two processes: a child of the test (this program again, as another user) holds a file while
// this process tries to read and write it.

const char* const kHoldEnv = "OLTS_TESSEL_HOLD";

bool WaitFor(const fs::path& p, bool present) {
    for (int i = 0; i < 3000; ++i) {   // up to 30 s
        if (fs::exists(p) == present) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

// Two processes each read the file with the lock, change it and write it with the lock, again
// and again: the lock is kept from the read to the write, so no update is lost and no write of
// the holder is refused (another's attempt to read never finds the file unlocked in between).
TEST_F(TesselBypassTest, TwoProcessesUpdatingOneFileUnderTheLockLoseNothing) {
    const char* const kFileEnv = "OLTS_UPDATED_FILE";
    // Updates until `more` says no; the number of updates made.
    auto update = [](const std::string& file, auto more) {
        int updates = 0;
        while (more()) {
            auto cable = TestCable::Create();
            auto bypass = NewBypass();
            const HRESULT read = bypass->ReadData(com::Bstr::FromUtf8(file), kRoot, cable.Get(), VARIANT_TRUE);
            if (read == kFileInUse) continue;   // the other one holds it
            EXPECT_EQ(read, S_OK);
            if (read != S_OK) break;
            ++cable->marker;
            const HRESULT written = bypass->WriteData(com::Bstr::FromUtf8(file), kRoot, cable.Get(), VARIANT_TRUE);
            EXPECT_EQ(written, S_OK) << "after " << updates << " updates";
            if (written != S_OK) break;
            ++updates;
        }
        return updates;
    };
    if (testsupport::ChildRole() == "updater") {
        const std::string file = std::getenv(kFileEnv);
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(2);
        const int updates = update(file, [&] { return std::chrono::steady_clock::now() < end; });
        std::ofstream(file + ".updates") << updates;
        return;
    }
    const fs::path file = WriteFile("counted.olts", 0);
    testsupport::ChildOptions updater;
    updater.role = "updater";
    updater.env.push_back(std::string(kFileEnv) + "=" + file.string());
    const pid_t pid = testsupport::StartChild(updater);
    ASSERT_GT(pid, 0);
    int code = -1;
    const int mine = update(file, [&] { return !sys::WaitProcess(pid, 0, code); });
    EXPECT_EQ(code, 0);
    int theirs = -1;
    std::ifstream(file.string() + ".updates") >> theirs;
    EXPECT_GT(mine, 0);
    EXPECT_GT(theirs, 0);
    EXPECT_EQ(MarkerIn(file), mine + theirs);
}

TEST_F(TesselBypassTest, AFileHeldByAnotherProcessCanBeNeitherReadNorWritten) {
    if (testsupport::ChildRole() == "holder") {
        // Reads the file with the lock, says so, and holds it until told to end.
        const std::string file = std::getenv(kHoldEnv);
        auto cable = TestCable::Create();
        auto bypass = NewBypass();
        ASSERT_EQ(bypass->ReadData(com::Bstr::FromUtf8(file), kRoot, cable.Get(), VARIANT_TRUE), S_OK);
        std::ofstream(file + ".held").put('1');
        ASSERT_TRUE(WaitFor(file + ".release", true));
        return;
    }
    const fs::path file = WriteFile("shared.olts", 5);
    // The holder runs as another user: the folder is open to it as /tmp is.
    ASSERT_EQ(::chmod(dir.c_str(), 01777), 0);
    testsupport::ChildOptions holder;
    holder.role = "holder";
    holder.unprivileged = true;
    holder.env.push_back(std::string(kHoldEnv) + "=" + file.string());
    const pid_t pid = testsupport::StartChild(holder);
    ASSERT_GT(pid, 0);
    ASSERT_TRUE(WaitFor(file.string() + ".held", true));

    EXPECT_EQ(ReadByAnother(file), kFileInUse);
    auto cable = TestCable::Create();
    EXPECT_EQ(NewBypass()->WriteData(Name(file), kRoot, cable.Get(), VARIANT_TRUE), kSharing);

    std::ofstream(file.string() + ".release").put('1');
    EXPECT_EQ(testsupport::WaitChild(pid), 0);
    EXPECT_EQ(ReadByAnother(file), S_OK);
}

}  // namespace

// In a shared folder (open to all and sticky, as /tmp) a name another user planted never leads
// a read or a write of ours elsewhere: their link to a file of ours is not followed, and their
// own file is not taken over by a save (the new file would be theirs, with what we wrote).
// Files and links of other users can only be made by root (CI runs as root).
TEST_F(TesselBypassTest, NamesAnotherUserPlantedInASharedFolderAreNeverTakenOver) {
    if (::geteuid() != 0) return;
    constexpr HRESULT kNoPermission = MakeHResult(0x80030005);   // the registry-file component's refusal
    const uid_t other = 12345;
    const fs::path shared = dir / "shared";
    ASSERT_EQ(::mkdir(shared.c_str(), 01777), 0);
    ASSERT_EQ(::chmod(shared.c_str(), 01777), 0);
    const fs::path ours = WriteFile("ours.olts", 666);
    ASSERT_EQ(::chmod(ours.c_str(), 0600), 0);
    const fs::path theirs = WriteFile("shared/theirs.olts", 1);
    ASSERT_EQ(::chmod(theirs.c_str(), 0666), 0);
    ASSERT_EQ(::chown(theirs.c_str(), other, other), 0);
    const fs::path link = shared / "link.olts";
    ASSERT_EQ(::symlink(ours.c_str(), link.c_str()), 0);
    ASSERT_EQ(::lchown(link.c_str(), other, other), 0);
    auto bytes = [](const fs::path& p) {
        std::ifstream in(p, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    const std::string oursBefore = bytes(ours), theirsBefore = bytes(theirs);

    for (const VARIANT_BOOL lock : {VARIANT_FALSE, VARIANT_TRUE}) {
        SCOPED_TRACE(lock ? "keeping the file's lock" : "keeping no lock");
        auto cable = TestCable::Create();
        cable->marker = 2;
        EXPECT_NE(NewBypass()->ReadData(Name(link), kRoot, cable.Get(), lock), S_OK);
        EXPECT_EQ(cable->marker, 2) << "nothing read through their link";
        EXPECT_EQ(NewBypass()->WriteData(Name(link), kRoot, cable.Get(), lock), kNoPermission);
        EXPECT_EQ(NewBypass()->WriteData(Name(theirs), kRoot, cable.Get(), lock), kNoPermission);
    }
    EXPECT_TRUE(bytes(ours) == oursBefore);
    EXPECT_TRUE(bytes(theirs) == theirsBefore);
    struct stat st {};
    ASSERT_EQ(::stat(theirs.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, other);
    EXPECT_TRUE(fs::is_symlink(link));
}
