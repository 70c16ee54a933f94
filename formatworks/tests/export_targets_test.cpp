// What an export may be written over: every editor that writes a file (results file, CSV, text,
// XML) against names that lead to a device node, and against what another user plants in a
// shared folder. Only a regular file of the user's own is replaced; the export fails, and nothing
// planted is replaced or written, nothing waits.

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "com/bstr.h"
#include "fw_support.h"
#include "system/files.h"
#include "testsupport/planted.h"
#include "text_fixture.h"
#include "time_limit.h"

namespace {

using com::Bstr;
using com::ComPtr;

struct EditorKind {
    const char* what;
    const CLSID* clsid;
    const char16_t* separator;   // EditorAscii only
};

const EditorKind kEditors[] = {
    {"results file", &CLSID_Editor7740, nullptr},
    {"CSV", &CLSID_EditorAscii, u","},
    {"text", &CLSID_EditorAscii, u"\t"},
    {"XML report", &CLSID_EditorXml, nullptr},
};

HRESULT Export(const EditorKind& kind, ICable* cable, const std::string& path) {
    ComPtr<IEditor> editor = fwtest::Create<IEditor>(*kind.clsid);
    if (kind.separator) { EXPECT_EQ(fwtest::As<IEditorAscii>(editor)->put_Separator(Bstr(kind.separator)), S_OK); }
    const std::size_t slash = path.rfind('/');
    EXPECT_EQ(editor->put_Directory(Bstr::FromUtf8(path.substr(0, slash + 1))), S_OK);
    EXPECT_EQ(editor->put_FileName(Bstr::FromUtf8(path.substr(slash + 1))), S_OK);
    return editor->Edit(cable);
}

std::string Entry(const std::string& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) return "missing";
    return std::to_string(st.st_mode) + "/" + std::to_string(st.st_uid) + "/" + std::to_string(st.st_ino) + "/" +
           std::to_string(st.st_size) + "/" + std::to_string(st.st_rdev);
}

class ExportTargetsTest : public testing::Test {
protected:
    void TearDown() override { EXPECT_TRUE(fwtest::ServerIdle()); }
    fwtest::Com m_com;
    fwtest::TempFolder m_folder;
};

// A name that leads, through the user's own link, to a device node: the export is refused and the
// node stays a device (it once became a regular file holding the export). Root made the node, so
// the test makes its own, which acts as /dev/null.
TEST_F(ExportTargetsTest, ANameLeadingToADeviceIsNeverReplaced) {
    if (::geteuid() != 0) return;   // making a device node needs root
    const std::string device = m_folder.Path() + "/null";
    ASSERT_EQ(::mknod(device.c_str(), S_IFCHR | 0666, makedev(1, 3)), 0);
    const std::string link = m_folder.Path() + "/export.out";
    ASSERT_EQ(::symlink(device.c_str(), link.c_str()), 0);
    const std::string before = Entry(device);
    ComPtr<ICable> cable = fwtest::BuildFixtureCable(false);
    WithinTimeLimit([&] {
        for (const EditorKind& kind : kEditors) {
            SCOPED_TRACE(kind.what);
            EXPECT_TRUE(FAILED(Export(kind, cable.Get(), link)));
            EXPECT_TRUE(FAILED(Export(kind, cable.Get(), device)));
        }
    });
    EXPECT_EQ(Entry(device), before);
    EXPECT_EQ(Entry(link).substr(0, 5), std::to_string(S_IFLNK | 0777).substr(0, 5));
}

// What another user plants in a shared folder, under the name an export goes to; and a group
// member's links in the group's folder without the sticky bit, which no write goes through.
TEST_F(ExportTargetsTest, WhatAnotherUserPlantsInASharedFolderIsNeitherReplacedNorWritten) {
    if (::geteuid() != 0) return;   // only root can plant another user's things
    testsupport::PlantedFolder planted(m_folder.Path(), ".out", "root's private results");
    const std::string before = planted.Fingerprint();
    ComPtr<ICable> cable = fwtest::BuildFixtureCable(false);
    std::vector<testsupport::PlantedThing> targets = planted.Things();
    targets.insert(targets.end(), planted.OpenGroupLinks().begin(), planted.OpenGroupLinks().end());
    WithinTimeLimit([&] {
        for (const auto& p : targets) {
            for (const EditorKind& kind : kEditors) {
                SCOPED_TRACE(std::string(p.what) + ", " + kind.what);
                EXPECT_TRUE(FAILED(Export(kind, cable.Get(), p.path)));
            }
        }
    });
    EXPECT_EQ(planted.Fingerprint(), before);

    // The user's own new file there is written as ever.
    for (const EditorKind& kind : kEditors) {
        SCOPED_TRACE(kind.what);
        EXPECT_EQ(Export(kind, cable.Get(), planted.SharedFolder() + "/ours.out"), S_OK);
    }
}

}  // namespace
