// A program's own folders and the code it runs, judged as an ordinary user: JudgeOwnFolder,
// MakeOwnFolder and OpenTrustedFile over folders and files of the user's, root's and another
// user's, with their modes, below folders above of each kind, and through links of each owner
// in folders of each kind. Root makes the places (CI runs as root) and a child without root's
// powers judges them, as the user they belong to.

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "system/files.h"
#include "temp_dir.h"
#include "testsupport/run_tool.h"
#include "testsupport/test_child.h"

namespace {

constexpr const char* kJudgeRole = "judge own folders";
constexpr const char* kTreeVariable = "OLTS_OWN_TREE";
constexpr const char* kIdsVariable = "OLTS_OWN_IDS";
constexpr const char* kPrivateGroupVariable = "OLTS_OWN_PRIVATE_GROUP";

// Ids that name no user and no group, and that no account has as its group, below the ids the
// unprivileged child runs as: another user, a team's group, and more.
std::vector<unsigned> UnusedIds(std::size_t count) {
    std::vector<unsigned> taken;
    ::setpwent();
    while (const struct passwd* p = ::getpwent()) taken.push_back(p->pw_gid);
    ::endpwent();
    std::vector<unsigned> ids;
    for (unsigned id = testsupport::UnprivilegedUid() - 1; id > 1000 && ids.size() < count; --id) {
        if (id == testsupport::UnprivilegedGid() || ::getpwuid(id) || ::getgrgid(id)) continue;
        if (std::find(taken.begin(), taken.end(), id) != taken.end()) continue;
        ids.push_back(id);
    }
    EXPECT_EQ(ids.size(), count) << "not enough unused ids";
    return ids;
}

struct Ids {
    uid_t other = 0;         // another user
    gid_t team = 0;          // a group the user is a member of, not their primary group
    gid_t privateGroup = 0;  // the user's primary group in the second part
    uid_t account = 0;       // an account made for a while in the second part
};

std::string Text(const Ids& ids) {
    return std::to_string(ids.other) + " " + std::to_string(ids.team) + " " + std::to_string(ids.privateGroup) + " " +
           std::to_string(ids.account);
}

Ids IdsFrom(const char* text) {
    Ids ids;
    std::istringstream in(text ? text : "");
    in >> ids.other >> ids.team >> ids.privateGroup >> ids.account;
    return ids;
}

void Folder(const std::string& path, uid_t uid, gid_t gid, mode_t mode) {
    ASSERT_EQ(::mkdir(path.c_str(), 0700), 0) << path;
    ASSERT_EQ(::chown(path.c_str(), uid, gid), 0) << path;
    ASSERT_EQ(::chmod(path.c_str(), mode), 0) << path;
}

void File(const std::string& path, uid_t uid, gid_t gid, mode_t mode) {
    std::ofstream(path) << "#!/bin/sh\nexit 0\n";
    ASSERT_EQ(::chown(path.c_str(), uid, gid), 0) << path;
    ASSERT_EQ(::chmod(path.c_str(), mode), 0) << path;
}

void Link(const std::string& path, const std::string& to, uid_t uid) {
    ASSERT_EQ(::symlink(to.c_str(), path.c_str()), 0) << path;
    ASSERT_EQ(::lchown(path.c_str(), uid, uid), 0) << path;
}

enum class Helper { Judge, JudgeUserOrRoot, Make, Trust };

struct Row {
    const char* what;
    Helper helper;
    std::string path;
    int expected;
    std::string words;          // a part of the reason given (with a refusal)
    std::string made = {};      // Make: a folder that must then be there (when 0) or not (else)
};

bool IsFolder(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

void Judge(const Row& r) {
    SCOPED_TRACE(std::string(r.what) + ": " + r.path);
    std::string why;
    int got = -1;
    switch (r.helper) {
    case Helper::Judge: got = sys::JudgeOwnFolder(r.path, &why); break;
    case Helper::JudgeUserOrRoot: got = sys::JudgeOwnFolder(r.path, &why, sys::FolderOwner::UserOrRoot); break;
    case Helper::Make: got = sys::MakeOwnFolder(r.path, 0700, &why); break;
    case Helper::Trust: {
        int fd = -1;
        got = sys::OpenTrustedFile(r.path, fd, &why);
        EXPECT_EQ(fd >= 0, got == 0);
        if (fd >= 0) ::close(fd);
        break;
    }
    }
    EXPECT_EQ(got, r.expected) << why;
    if (r.expected != 0) { EXPECT_NE(why.find(r.words), std::string::npos) << why; }
    if (r.helper == Helper::Make) { EXPECT_EQ(IsFolder(r.made), r.expected == 0) << r.made; }
}

// What the user finds in the places root made (see the test).
void JudgeAsTheUser(const std::string& d, const Ids& ids) {
    const std::string other = "belongs to another user (uid " + std::to_string(ids.other) + ")";
    const std::string writable = "its group or others may write it";
    const std::string throughLink = "reached through another user's link or one that others could replace";
    const std::string openAbove = "others may write the folder " + d + "/open above it";
    const Row rows[] = {
        // The folder itself: its owner and its mode.
        {"the user's own folder in root's folder in /tmp", Helper::Judge, d + "/mine", 0, ""},
        {"the user's, open to a group of others", Helper::Judge, d + "/open-to-group", EACCES, writable},
        {"the user's, open to all", Helper::Judge, d + "/open-to-all", EACCES, writable},
        {"root's, as the user's", Helper::Judge, d + "/roots", EACCES, "belongs to another user (uid 0)"},
        {"root's, as the user's or root's", Helper::JudgeUserOrRoot, d + "/roots", 0, ""},
        {"root's folder in /tmp, as the user's or root's", Helper::JudgeUserOrRoot, d, 0, ""},
        {"another user's", Helper::Judge, d + "/theirs", EACCES, other},
        {"another user's, as the user's or root's", Helper::JudgeUserOrRoot, d + "/theirs", EACCES, other},
        {"a file", Helper::Judge, d + "/mine/prog", ENOTDIR, "Not a directory"},
        {"nothing", Helper::Judge, d + "/missing", ENOENT, "No such file"},
        // The folders above.
        {"in root's 1770 folder of a team", Helper::Judge, d + "/team-sticky/mine", 0, ""},
        {"in root's 3770 folder of a team", Helper::Judge, d + "/team-setgid-sticky/mine", 0, ""},
        {"in root's 0777 folder", Helper::Judge, d + "/open/mine", EACCES, openAbove},
        {"below root's 0777 folder", Helper::Judge, d + "/open/sub/mine", EACCES, openAbove},
        {"in root's 0770 folder of a team", Helper::Judge, d + "/open-team/mine", EACCES,
         "others may write the folder " + d + "/open-team above it"},
        {"in another user's folder", Helper::Judge, d + "/theirs/mine", EACCES,
         "the folder " + d + "/theirs above it " + other},
        // Links on the way.
        {"the user's link in root's folder", Helper::Judge, d + "/safe/mylink", 0, ""},
        {"root's link in root's folder", Helper::Judge, d + "/safe/rootlink", 0, ""},
        {"another user's link", Helper::Judge, d + "/safe/theirlink", EACCES, throughLink},
        {"the user's link in root's 0777 folder", Helper::Judge, d + "/open/mylink", EACCES, throughLink},
        {"the user's link below root's 0777 folder", Helper::Judge, d + "/open/sub/mylink", EACCES, throughLink},
        {"the user's link in another user's folder", Helper::Judge, d + "/theirs/mylink", EACCES, throughLink},
        {"the user's link in root's 1770 folder of a team", Helper::Judge, d + "/team-sticky/mylink", 0, ""},
        // The user's private group (the child's group: no other account has it, no member list).
        {"the user's, open to their private group", Helper::Judge, d + "/private/mine", 0, ""},
        {"in root's folder open to the user's private group", Helper::Judge, d + "/private-roots/mine", 0, ""},
        {"the user's link in their folder open to their private group", Helper::Judge, d + "/private/mylink", 0, ""},
        // Made where missing.
        {"made in the user's own folder", Helper::Make, d + "/mine/new/deeper", 0, "", d + "/mine/new/deeper"},
        {"made in root's 1770 folder of a team", Helper::Make, d + "/team-sticky/new", 0, "", d + "/team-sticky/new"},
        {"made in the user's folder open to their private group", Helper::Make, d + "/private/new", 0, "",
         d + "/private/new"},
        {"not made in root's 0777 folder", Helper::Make, d + "/open/new", EACCES, openAbove, d + "/open/new"},
        {"not made through the user's link in root's 0777 folder", Helper::Make, d + "/open/mylink/made", EACCES,
         throughLink, d + "/mine/made"},
        {"not made in another user's folder", Helper::Make, d + "/theirs/new", EACCES,
         "the folder " + d + "/theirs above it " + other, d + "/theirs/new"},
        {"not made in root's 0770 folder of a team", Helper::Make, d + "/open-team/new", EACCES,
         "others may write the folder " + d + "/open-team", d + "/open-team/new"},
        // Code to run.
        {"the user's program in their folder", Helper::Trust, d + "/mine/prog", 0, ""},
        {"root's program in the user's folder", Helper::Trust, d + "/mine/root-prog", 0, ""},
        {"the user's program open to a group of others", Helper::Trust, d + "/mine/group-prog", EACCES, writable},
        {"another user's program", Helper::Trust, d + "/mine/other-prog", EACCES, "it " + other},
        {"the user's program open to their private group", Helper::Trust, d + "/private/prog", 0, ""},
        {"a folder", Helper::Trust, d + "/mine", EISDIR, "Is a directory"},
        {"in root's 1770 folder of a team", Helper::Trust, d + "/team-sticky/mine/prog", 0, ""},
        {"in root's 0777 folder", Helper::Trust, d + "/open/prog", EACCES, "others may write its folder " + d + "/open"},
        {"in the user's folder in root's 0777 folder", Helper::Trust, d + "/open/lib/prog", EACCES, openAbove},
        {"through the user's link in root's 0777 folder", Helper::Trust, d + "/open/mylink/prog", EACCES, throughLink},
        {"through another user's link", Helper::Trust, d + "/safe/theirlink/prog", EACCES, throughLink},
    };
    for (const Row& r : rows) Judge(r);
}

// The user's private group as the account lists have it (the second part: the child's group is
// `privateGroup`), given whether the lists leave it private.
void JudgePrivateGroupAsTheUser(const std::string& d, bool isPrivate) {
    const int expected = isPrivate ? 0 : EACCES;
    const Row rows[] = {
        {"the user's folder open to their group", Helper::Judge, d + "/group/mine", expected,
         "its group or others may write it"},
        {"the user's program open to their group", Helper::Trust, d + "/group/prog", expected,
         "its group or others may write it"},
        {"made in the user's folder open to their group", Helper::Make, d + "/group/new", expected,
         "others may write the folder " + d + "/group above it", d + "/group/new"},
    };
    for (const Row& r : rows) Judge(r);
    ::rmdir((d + "/group/new").c_str());
}

// Accounts and groups made for the test, removed at its end.
class Accounts {
public:
    explicit Accounts(std::string stem) : m_group(stem + "-g"), m_user(stem + "-u") {}
    ~Accounts() {
        if (m_userMade) testsupport::RunTool("/usr/sbin/userdel", {m_user});
        if (m_groupMade) testsupport::RunTool("/usr/sbin/groupdel", {m_group});
    }
    Accounts(const Accounts&) = delete;
    Accounts& operator=(const Accounts&) = delete;

    void MakeGroup(gid_t gid) {
        ASSERT_EQ(testsupport::RunTool("/usr/sbin/groupadd", {"-g", std::to_string(gid), m_group}), 0);
        m_groupMade = true;
    }
    void SetMembers(const std::string& members) {
        ASSERT_EQ(testsupport::RunTool("/usr/bin/gpasswd", {"-M", members, m_group}), 0);
    }
    void MakeUserOfTheGroup(uid_t uid) {
        ASSERT_EQ(testsupport::RunTool("/usr/sbin/useradd", {"-r", "-M", "-N", "-g", m_group, "-u", std::to_string(uid),
                                                            "-s", "/usr/sbin/nologin", m_user}),
                  0);
        m_userMade = true;
    }

private:
    std::string m_group, m_user;
    bool m_groupMade = false, m_userMade = false;
};

// Runs the child's part of this test as the unprivileged user, in the group `group`, a member of
// `team`; `privateGroup` says whether the second part expects the group private.
void RunChild(const std::string& d, const Ids& ids, gid_t group, const std::string& privateGroup) {
    testsupport::ChildOptions options;
    options.role = kJudgeRole;
    options.unprivileged = true;
    options.group = group;
    options.groups = {ids.team};
    options.env = {std::string(kTreeVariable) + "=" + d, std::string(kIdsVariable) + "=" + Text(ids),
                   std::string(kPrivateGroupVariable) + "=" + privateGroup};
    const pid_t child = testsupport::StartChild(options);
    ASSERT_GT(child, 0);
    EXPECT_EQ(testsupport::WaitChild(child), 0) << "the user's judgement failed (its output is above)";
}

}  // namespace

TEST(OwnFolders, EachPlaceIsJudgedByItsOwnerItsModeTheFoldersAboveAndTheLinksOnTheWay) {
    if (testsupport::ChildRole() == kJudgeRole) {
        const char* tree = std::getenv(kTreeVariable);
        const char* privateGroup = std::getenv(kPrivateGroupVariable);
        ASSERT_TRUE(tree && privateGroup);
        if (std::string(privateGroup).empty())
            JudgeAsTheUser(tree, IdsFrom(std::getenv(kIdsVariable)));
        else
            JudgePrivateGroupAsTheUser(tree, std::string(privateGroup) == "private");
        return;
    }
    if (::geteuid() != 0) return;   // only root can make another user's places

    systest::TempDir dir;
    const std::string d = dir.Path();
    ASSERT_EQ(::chmod(d.c_str(), 0755), 0);
    const std::vector<unsigned> unused = UnusedIds(4);
    ASSERT_EQ(unused.size(), 4u);
    const Ids ids{unused[0], unused[1], unused[2], unused[3]};
    const uid_t me = testsupport::UnprivilegedUid();
    const gid_t myGroup = testsupport::UnprivilegedGid();

    Folder(d + "/mine", me, myGroup, 0700);
    File(d + "/mine/prog", me, myGroup, 0700);
    File(d + "/mine/root-prog", 0, 0, 0755);
    File(d + "/mine/group-prog", me, ids.team, 0770);
    File(d + "/mine/other-prog", ids.other, ids.other, 0755);
    Folder(d + "/open-to-group", me, ids.team, 0770);
    Folder(d + "/open-to-all", me, myGroup, 0757);
    Folder(d + "/roots", 0, 0, 0755);
    Folder(d + "/theirs", ids.other, ids.other, 0755);
    Folder(d + "/theirs/mine", me, myGroup, 0700);
    Link(d + "/theirs/mylink", d + "/mine", me);
    for (const auto& [name, mode] : {std::pair{"/team-sticky", 01770}, std::pair{"/team-setgid-sticky", 03770}}) {
        Folder(d + name, 0, ids.team, mode);
        Folder(d + name + "/mine", me, myGroup, 0700);
    }
    File(d + "/team-sticky/mine/prog", me, myGroup, 0700);
    Link(d + "/team-sticky/mylink", d + "/mine", me);
    Folder(d + "/open", 0, 0, 0777);
    Folder(d + "/open/mine", me, myGroup, 0700);
    Folder(d + "/open/sub", me, myGroup, 0755);
    Folder(d + "/open/sub/mine", me, myGroup, 0700);
    Link(d + "/open/sub/mylink", d + "/mine", me);
    Folder(d + "/open/lib", me, myGroup, 0755);
    File(d + "/open/lib/prog", me, myGroup, 0700);
    File(d + "/open/prog", me, myGroup, 0700);
    Link(d + "/open/mylink", d + "/mine", me);
    Folder(d + "/open-team", 0, ids.team, 0770);
    Folder(d + "/open-team/mine", me, myGroup, 0700);
    Folder(d + "/safe", 0, 0, 0755);
    Link(d + "/safe/mylink", d + "/mine", me);
    Link(d + "/safe/rootlink", d + "/mine", 0);
    Link(d + "/safe/theirlink", d + "/mine", ids.other);
    Folder(d + "/private", me, myGroup, 0775);
    Folder(d + "/private/mine", me, myGroup, 0775);
    File(d + "/private/prog", me, myGroup, 0775);
    Link(d + "/private/mylink", d + "/mine", me);
    Folder(d + "/private-roots", 0, myGroup, 0775);
    Folder(d + "/private-roots/mine", me, myGroup, 0700);
    RunChild(d, ids, myGroup, "");

    // The user's private group as the account lists change: a group with no entry, one with an
    // entry and no member, one whose member list names root, and one that another account has as
    // its primary group. Made with the system's own tools and removed at the end.
    Folder(d + "/group", me, ids.privateGroup, 0775);
    Folder(d + "/group/mine", me, ids.privateGroup, 0775);
    File(d + "/group/prog", me, ids.privateGroup, 0775);
    Accounts accounts("olts-pg-" + std::to_string(::getpid()));
    {
        SCOPED_TRACE("a group with no entry");
        RunChild(d, ids, ids.privateGroup, "private");
    }
    accounts.MakeGroup(ids.privateGroup);
    {
        SCOPED_TRACE("a group with an entry and no member");
        RunChild(d, ids, ids.privateGroup, "private");
    }
    accounts.SetMembers("root");
    {
        SCOPED_TRACE("a group whose member list names another user");
        RunChild(d, ids, ids.privateGroup, "shared");
    }
    accounts.SetMembers("");
    accounts.MakeUserOfTheGroup(ids.account);
    {
        SCOPED_TRACE("a group that another account has as its primary group");
        RunChild(d, ids, ids.privateGroup, "shared");
    }
}
