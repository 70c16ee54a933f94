// Who besides the user may write or change a file or folder: the rules the file helpers judge a
// place of the user's own by (files.cpp, fileplace.cpp). Internal to platform/system.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <string>

namespace sys::detail {

// The user (the effective user id) or root.
bool IsOwnedByMeOrRoot(uid_t uid);

// The group is the user's own private group, as a system with a group per user gives each one
// (and a umask of 002 then leaves their folders group-writable): it is the user's primary group
// (their account's; the process's group when the user has no account), no other account has it
// as its primary group, and its member list names nobody else. Its write bit lets nobody else in.
bool IsUsersPrivateGroup(gid_t gid);

// Someone else may write the file or folder: anyone (the write bit of others), or its group's
// members (unless the group is the user's private group).
bool OthersMayWrite(const struct stat& st);

// Someone else may rename or remove what the folder holds: they may write it, and it has no
// sticky bit.
bool OthersMayChange(const struct stat& folder);

// Words when someone else could change what the folder `st` holds (`what` names it: "its folder
// /x"); empty when it belongs to the user or root and others may not change it.
std::string ChangeableByOthers(const struct stat& folder, const std::string& what);

}  // namespace sys::detail
