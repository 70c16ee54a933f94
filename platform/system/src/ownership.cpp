// Who besides the user may write or change a file or folder (see ownership.h).

#include "ownership.h"

#include <grp.h>
#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>
#include <vector>

namespace sys::detail {
namespace {

constexpr std::size_t kMaxEntryBuffer = std::size_t(1) << 20;

// Calls `lookUp(buffer, size)` (a getpw*_r or getgr*_r call) with a buffer that grows while the
// entry does not fit; its result.
template <class LookUp>
int WithBuffer(std::vector<char>& buffer, LookUp lookUp) {
    if (buffer.empty()) buffer.resize(16384);
    for (;;) {
        const int r = lookUp(buffer.data(), buffer.size());
        if (r != ERANGE || buffer.size() >= kMaxEntryBuffer) return r;
        buffer.resize(buffer.size() * 2);
    }
}

// The account list is walked by one thread of ours at a time: getpwent keeps its place for the
// whole process.
std::mutex g_accountWalk;

// Whether an account other than `me` has `gid` as its primary group; true also when the list
// cannot be read to its end (nobody can then say there is none).
bool AnotherAccountHasGroup(gid_t gid, uid_t me) {
    std::lock_guard<std::mutex> hold(g_accountWalk);
    std::vector<char> buffer;
    bool another = false;
    ::setpwent();
    for (;;) {
        struct passwd entry {};
        struct passwd* found = nullptr;
        const int r = WithBuffer(buffer, [&](char* b, std::size_t n) { return ::getpwent_r(&entry, b, n, &found); });
        if (r == ENOENT || (r == 0 && !found)) break;   // the end of the list
        if (r != 0 || (entry.pw_gid == gid && entry.pw_uid != me)) {
            another = true;
            break;
        }
    }
    ::endpwent();
    return another;
}

}  // namespace

bool IsOwnedByMeOrRoot(uid_t uid) { return uid == ::geteuid() || uid == 0; }

bool IsUsersPrivateGroup(gid_t gid) {
    const uid_t me = ::geteuid();
    std::vector<char> buffer;
    struct passwd account {};
    struct passwd* mine = nullptr;
    if (WithBuffer(buffer, [&](char* b, std::size_t n) { return ::getpwuid_r(me, &account, b, n, &mine); }) != 0)
        return false;
    const std::string myName = mine ? mine->pw_name : "";
    if (gid != (mine ? mine->pw_gid : ::getgid())) return false;

    std::vector<char> groupBuffer;
    struct group entry {};
    struct group* group = nullptr;
    if (WithBuffer(groupBuffer, [&](char* b, std::size_t n) { return ::getgrgid_r(gid, &entry, b, n, &group); }) != 0)
        return false;
    for (char** member = group ? group->gr_mem : nullptr; member && *member; ++member)
        if (myName.empty() || myName != *member) return false;
    return !AnotherAccountHasGroup(gid, me);
}

bool OthersMayWrite(const struct stat& st) {
    if (st.st_mode & S_IWOTH) return true;
    return (st.st_mode & S_IWGRP) && !IsUsersPrivateGroup(st.st_gid);
}

bool OthersMayChange(const struct stat& folder) { return (folder.st_mode & S_ISVTX) == 0 && OthersMayWrite(folder); }

std::string ChangeableByOthers(const struct stat& folder, const std::string& what) {
    if (!IsOwnedByMeOrRoot(folder.st_uid))
        return what + " belongs to another user (uid " + std::to_string(folder.st_uid) + ")";
    if (OthersMayChange(folder)) return "others may write " + what;
    return std::string();
}

}  // namespace sys::detail
