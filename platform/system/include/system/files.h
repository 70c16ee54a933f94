// File helpers shared by every writer of ours.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cerrno>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace sys {

class FileLock;

// The code these helpers give for a name that leads to something that is neither a regular file
// nor a folder: a device, a FIFO, a socket. Such a thing is never read, written or replaced, and
// never opened (opening a device may act on it, opening a FIFO may wait). A folder gives EISDIR.
// (ENODEV is also what opening a device without a driver gives.)
inline constexpr int kNotRegularFile = ENODEV;

// Words for a code of these helpers: "Not a regular file" for kNotRegularFile, the system's text
// for any other errno value, in English (the C locale's) whatever the process locale.
std::string FileErrorText(int err);

// The causes of a failed file write (or read) that a user can act on, each named by the system's
// storage code for it (an HRESULT, as its 32 bits): one mapping from the errno values of these
// helpers for every writer of a file a user asked for, so that the same cause gives the same code
// whatever the output type. The words for each code are the error library's
// (errorhandling/FileFailure.h), which the programs show through their translators.
//
//   cause                                                     errno                 code
//   a name longer than the file system takes                  ENAMETOOLONG          0x800700CE
//   a full disk or quota, the file-size limit                 ENOSPC, EDQUOT, EFBIG 0x80030070
//   a read-only file system                                   EROFS                 0x80030013
//   no permission to write in the folder (or the file)        EACCES, EPERM         0x80030005
//   a folder where the file goes                              EISDIR                0x80030050
//   a device, FIFO or socket where the file goes              kNotRegularFile       0x80030107
//   (reading) the file no longer exists                       -                     0x80030002
//
// The first two are the system's own ERROR_FILENAME_EXCED_RANGE and STG_E_MEDIUMFULL. A missing
// folder, a bad name and other causes keep the code each writer gives them.
inline constexpr std::int32_t kFileNameTooLong = static_cast<std::int32_t>(0x800700CEu);
inline constexpr std::int32_t kFileMediumFull = static_cast<std::int32_t>(0x80030070u);
inline constexpr std::int32_t kFileReadOnlySystem = static_cast<std::int32_t>(0x80030013u);
inline constexpr std::int32_t kFileNoPermission = static_cast<std::int32_t>(0x80030005u);
inline constexpr std::int32_t kFileFolderInTheWay = static_cast<std::int32_t>(0x80030050u);
inline constexpr std::int32_t kFileNotRegular = static_cast<std::int32_t>(0x80030107u);
inline constexpr std::int32_t kFileGone = static_cast<std::int32_t>(0x80030002u);

// The code of a write that failed with `err` (an errno value) when the table above names its
// cause; `otherwise` for any other cause.
std::int32_t FileFailureCode(int err, std::int32_t otherwise);

// Where a file is, or goes: the folder that holds it, open, and its name in that folder, found
// by walking a path one name at a time from a folder descriptor. Nothing is ever looked up by
// the whole path again: what was judged on the way is what is used, whatever another user
// renames meanwhile.
//
// Symbolic links are followed as the kernel's protected-symlinks rule has it, whatever the
// system's setting: in a shared folder, one that others may write (anyone, or the members of its
// group) and that has the sticky bit (as /tmp, or a group's 1770 folder), a link is followed only
// when it belongs to this user (the effective user id) or to the folder's owner; another user's
// link there could lead a write or a read of ours to any file we may reach. In a folder that
// others may write without the sticky bit, their link is followed but the place is marked
// (ThroughOthersLink): a write never goes there. A link is judged on the link itself (its own
// descriptor), read from it and followed by walking what it names, at most 40 links in a walk.
//
//   sys::FilePlace place;
//   if (int err = place.Walk(path, O_RDONLY | O_NONBLOCK)) return err;
//   if (place.File() < 0) ...;            // no file at the name: a new one goes there
//   fstat(place.File(), &st);             // the file judged is the file then read
class FilePlace {
public:
    // Walk's `lastFlags` that leaves the last name as it is: neither opened nor followed when
    // it is a link.
    static constexpr int kLocate = -1;

    FilePlace() = default;
    ~FilePlace();
    FilePlace(FilePlace&& o) noexcept;
    FilePlace& operator=(FilePlace&& o) noexcept;
    FilePlace(const FilePlace&) = delete;
    FilePlace& operator=(const FilePlace&) = delete;

    // What Walk does with a symbolic link it meets: follows it as above; refuses it (ELOOP); or
    // follows it only when it belongs to this user or root and nobody else could replace it: its
    // folder, and every folder above that, belong to this user or root and others may not change
    // them (others may not write them, or they have the sticky bit; the write of the user's
    // private group counts as the user's own), anywhere on the path (EACCES), for what is trusted
    // as the user's own (a program to start, a folder of the program's own), so that the path to
    // it stays the one judged.
    enum class Links { Follow, Refuse, OwnOrRoot };

    // Walks `path` (relative to the working folder unless absolute). Each folder on the way is
    // opened without following a link (a link met is judged and followed as above), and the last
    // name is opened with `lastFlags` (open(2)'s; O_NOFOLLOW and O_CLOEXEC are added): a link
    // there is judged and followed the same way, so File() is the file the name leads to. A
    // last name that is missing, and that no link led to, is where a new file goes: 0, with
    // File() -1. Returns 0, or an errno value: EACCES for another user's link in a shared folder
    // (or a folder that may not be searched), ENOENT for a missing folder or a link that leads to
    // no file (following it would create a file wherever it points), ELOOP for links that lead
    // to links too often, ENOTDIR, EISDIR for a path whose last name is "." or "..", or what
    // opening the last name gives. With Links::Refuse no link is followed anywhere on the path:
    // a link met is ELOOP (a last name that is a link too, unless kLocate leaves it as it is).
    int Walk(const std::string& path, int lastFlags, Links links = Links::Follow);

    // The folder holding the last name (an O_PATH descriptor: for the *at calls), -1 before a
    // walk succeeds.
    int Folder() const { return m_folder; }
    const struct stat& FolderStat() const { return m_folderStat; }
    // The last name in Folder(): no link, unless Walk was told kLocate.
    const std::string& Name() const { return m_name; }
    // The absolute name of the place, every link on the way resolved: for messages and for a
    // caller that only wants to know where a name leads.
    const std::string& Path() const { return m_path; }
    // The last name opened, or -1 (missing, or kLocate).
    int File() const { return m_file; }
    // The file's descriptor, now the caller's to close.
    int TakeFile();

    // True when the folder is shared: others may write it (anyone, or its group's members) and
    // it has the sticky bit.
    bool InSharedFolder() const;
    // Whether a file of this place that has these attributes may be replaced or written by this
    // user. In a shared folder a file that belongs neither to this user nor to the folder's
    // owner is another user's, as the kernel's protected-regular rule has it: taking it over
    // would hand what we write to whoever planted the name. Elsewhere, always.
    bool MayTakeOver(const struct stat& file) const;
    // True when the walk followed another user's link (one that belongs neither to this user nor
    // to the owner of its folder) in a folder that others may write without the sticky bit (a
    // group's 0770 or 2770 folder): reading there is no harm, but a write never goes through
    // such a link (AtomicFileWriter refuses the place with EACCES, FileLock makes no file there),
    // since it could lead ours over any file we may write: a caller that makes, removes or
    // renames a name relative to Folder() asks this first.
    bool ThroughOthersLink() const { return m_throughOthersLink; }

private:
    void Reset();
    int m_folder = -1;
    struct stat m_folderStat {};
    std::string m_name;
    std::string m_path;
    int m_file = -1;
    bool m_throughOthersLink = false;
};

// 0 when this user may write the open file `fd` (any descriptor, O_PATH too), as opening it for
// writing would judge, else that errno value (EACCES, EROFS...).
int CanWrite(int fd);

// Who a file belongs to and its permission bits.
struct FileOwnership {
    uid_t uid = 0;
    gid_t gid = 0;
    unsigned mode = 0;   // the permission bits (0777) are used
};

struct AtomicWriteOptions {
    // A new file's permission bits, less the process's umask.
    unsigned mode = 0644;
    // When set (to those of the file replaced, say), the new file gets this owner, group and
    // permission bits as far as the writer may give them: root gives all three; a user who may
    // not give a file away keeps it, and gives the group when a member of it. `mode` is then
    // not used. (Another user's file in a shared folder is never replaced, so its owner is
    // never given what we write.)
    std::optional<FileOwnership> ownership;
    // When set, receives the new file once it is in place, open and locked exclusively, as it
    // was from its creation: no holder of ours can come between the replacement and the caller.
    FileLock* keepLocked = nullptr;
    // Replace the file as a program that opens it for writing would (an export): an existing
    // target the user may not write (a read-only file) is refused with EACCES and a folder with
    // EISDIR, before anything is written; a symbolic link leads to the file replaced (the link
    // stays), as FilePlace follows it (another user's link in a shared folder: EACCES); a
    // replaced file keeps its owner, group and mode as `ownership` says, unless `ownership` is
    // set already.
    bool asOpenForWriting = false;
    // Never replace anything: a name taken already (by a file, a link, anything) when the new
    // file would take it gives EEXIST and the new file is dropped. For a file made once and kept
    // as the user changes it (a copy of a shipped file).
    bool noReplace = false;
};

// Writes `data` to `path` atomically: a temporary file in the same folder, written, flushed,
// renamed over the target, and the folder flushed. On any failure the previous file is left
// intact and the temporary file removed. Returns 0 or an errno value (an error from flushing
// the folder after the rename is still reported, though the new file is then in place).
//   - The folder is found by walking the path as FilePlace does, and the temporary file is made,
//     renamed and flushed through that one folder descriptor. A last name that is a link is
//     replaced by the new file (unless asOpenForWriting).
//   - Only a regular file is replaced: a folder at the name gives EISDIR, a device, FIFO or
//     socket kNotRegularFile, whatever link leads there, before anything is written.
//   - In a shared folder (others may write it, sticky, as /tmp) another user's file at the name
//     (one that belongs neither to this user nor to the folder's owner) is neither replaced nor
//     written: EACCES, nothing written. Nor does a write go through another user's link in a
//     folder that others may write without the sticky bit (FilePlace::ThroughOthersLink): EACCES.
//   - The temporary file has no name while it is written (O_TMPFILE) where the file system
//     allows it, and a short one (".olts-tmp-" and 16 hexadecimal digits) just before the
//     rename, or all along elsewhere: any name the folder takes can be written.
//   - A writer holds an exclusive lock on its temporary file from its creation; temporary files
//     of ours that nobody holds (left by a crash) are removed from the folder, as are those of
//     older versions for this target (".<name>.tmp-" and 16 hexadecimal digits): only those
//     that belong to this user, judged on the file opened. Another user's file under such a
//     name is never opened, and a save looks at no more than a few such names (kStaleLooks), so
//     that names planted by the thousand cost a save nothing but reading the folder's list.
//   - A write beyond the file-size limit (RLIMIT_FSIZE) gives EFBIG; it never ends the process
//     with SIGXFSZ.
int WriteFileAtomic(const std::string& path, std::string_view data, const AtomicWriteOptions& options);
int WriteFileAtomic(const std::string& path, std::string_view data, unsigned mode = 0644);

// The streamed form of WriteFileAtomic, the same code: the bytes go to the temporary file as
// they are written, and Commit flushes it, renames it over the target and flushes the folder.
// Until Commit succeeds the target is untouched; a writer that ends without a successful Commit
// removes its temporary file, so a failed export leaves the previous file (or no file) and
// nothing else behind.
//
//   sys::AtomicFileWriter out;
//   if (int err = out.Open(path, options)) return err;
//   out.Write(header);
//   out.Write(rows);
//   return out.Commit();
class AtomicFileWriter {
public:
    // How line feeds reach the disk: as written, or each LF as CR LF (a file opened in text
    // mode, "wt", on the platform the exports come from), also an LF inside a value.
    enum class LineEnds { AsWritten, CrLf };

    AtomicFileWriter() = default;
    ~AtomicFileWriter();
    AtomicFileWriter(const AtomicFileWriter&) = delete;
    AtomicFileWriter& operator=(const AtomicFileWriter&) = delete;

    // Starts the temporary file for `path`. 0, or an errno value with nothing changed: EINVAL
    // for an empty path or one ending in "/", what opening the folder or creating the file in
    // it gives (ENOENT for a missing folder, EACCES for a folder the user may not write), and
    // the refusals of `options.asOpenForWriting`. A writer open already is discarded first.
    int Open(const std::string& path, const AtomicWriteOptions& options = {},
             LineEnds lineEnds = LineEnds::AsWritten);
    // The same for a place the caller has walked to and judged (its file locked, say): the
    // temporary file goes into that very folder and is renamed onto that name.
    // `options.asOpenForWriting` is not looked at: the caller has judged the place. A place
    // reached through another user's link in a folder others may write is refused (EACCES).
    int Open(FilePlace place, const AtomicWriteOptions& options = {}, LineEnds lineEnds = LineEnds::AsWritten);
    // Appends bytes (buffered). The first failure is kept: later writes do nothing and Commit
    // returns it (EFBIG beyond the file-size limit, ENOSPC on a full disk).
    void Write(std::string_view bytes);
    // Writes bytes again over ones written before (a header that counts what followed it),
    // from `offset` counted from the start of the file; the size does not change. Only for
    // LineEnds::AsWritten and within the bytes written so far (else the writer fails with
    // EINVAL). A failure is kept as Write keeps it.
    void WriteAt(std::uint64_t offset, std::string_view bytes);
    // The first failure so far (0: none).
    int Error() const { return m_error; }
    // Writes what is buffered, then as WriteFileAtomic: flush, rename over the target, flush
    // the folder. 0 or the first errno value met; the writer is closed afterwards.
    int Commit();
    // Drops the temporary file; the target is untouched. Nothing when not open.
    void Discard();

    bool IsOpen() const { return m_fd >= 0; }
    // The bytes that reach the disk so far (line ends counted as written to the disk).
    std::size_t Size() const { return m_size; }

private:
    int Flush();
    int Close(int err);

    int m_dirfd = -1;
    int m_fd = -1;
    std::string m_base;
    std::string m_tempName;   // empty while the temporary file has no name
    AtomicWriteOptions m_options;
    LineEnds m_lineEnds = LineEnds::AsWritten;
    std::string m_buffer;
    std::size_t m_size = 0;
    int m_error = 0;
};

// Tests turn the unnamed temporary files off to exercise the named ones, which file systems
// without O_TMPFILE get.
void SetUnnamedTemporaryFilesForTesting(bool enabled);

// How many names that look like temporary files of ours a save looks at, at most.
inline constexpr int kStaleLooks = 32;

// Opens for reading the regular file that `path` leads to, found as FilePlace walks (another
// user's link in a shared folder is not followed). What the name leads to is judged before it
// is opened: a folder gives EISDIR, a device, FIFO or socket kNotRegularFile, a file larger
// than `maxBytes` EFBIG, and none of them is opened, so nothing waits or acts. `fd` receives
// the open file (O_RDONLY, close-on-exec), `st` (when given) its attributes. 0 or an errno value
// (ENOENT when nothing is at the name).
int OpenFileForReading(const std::string& path, std::uint64_t maxBytes, int& fd, struct stat* st = nullptr);

// Reads a whole regular file, opened as OpenFileForReading opens it; returns 0 or an errno value
// (EFBIG above maxBytes, also for a file that grows beyond it while it is read).
int ReadFile(const std::string& path, std::string& out, std::size_t maxBytes = std::size_t(1) << 30);

// Opens the file at `path` for appending, creating it with `mode` (less the umask) when it is
// missing: for a log that several processes append to, one write per line. No symbolic link is
// followed anywhere on the path (ELOOP); only a regular file is opened (EISDIR, kNotRegularFile,
// judged before it is opened, so that nothing waits or acts); in a shared folder (others may
// write it, sticky) a file that belongs to another user (neither this one nor the folder's
// owner) gives EACCES, as does one with more than one name (another user may have linked it
// there); and nothing is appended or made in a folder that another user owns or that others may
// change without the sticky bit, or below such a folder (EACCES): the log is kept only where a
// file of the user's own stays theirs. `fd` receives the open file (O_WRONLY | O_APPEND, close-on-exec).
int OpenFileForAppending(const std::string& path, unsigned mode, int& fd);

// True when the file (or folder) is owned by the current user or root and nobody else may
// write it (no group or other write bit). A symbolic link is judged by its target, and is
// refused when the link itself belongs to someone else. It looks at the name (lstat, stat), so a
// file opened by that name afterwards may be another: what is used is judged by the form below,
// on the file opened (scripts/check-file-opens asks product code for its reason to call this one).
bool IsOwnedAndNotWritableByOthers(const std::string& path);
// The same judgement of a file already open, from its fstat: what is read is then the file
// that was judged, whatever its name points to meanwhile.
bool IsOwnedAndNotWritableByOthers(const struct stat& st);

// Opens the file `path` names when it may be trusted as code to run (a program to start, a
// library to load): reached without following a link of another user's, or one that others could
// replace, anywhere on the path (Links::OwnOrRoot), a regular file that belongs to this user or
// root and that neither its group (unless it is the user's private group, see JudgeOwnFolder) nor
// others may write, in a folder that belongs to this user or root and that others may not write,
// unless it has the sticky bit (then nobody else may rename or remove the file there), and so is
// every folder above it, up to the root: nobody else can change what the name leads to, so that
// a loader that opens the file again by its name (dlopen) finds this very file. What is judged is
// the file opened: `fd` receives it (O_PATH, close-on-exec), to be started from that descriptor.
// 0, or an errno value with `fd` -1:
// ENOENT (nothing at the name), EISDIR, kNotRegularFile, EACCES (not to be trusted, or another
// user's link on the way), or what the walk gives. `why` (when given) receives the reason in
// words ("it belongs to another user (uid 1000)", "others may write the folder /srv above it").
int OpenTrustedFile(const std::string& path, int& fd, std::string* why = nullptr);

// Who may own a folder that a program takes as its own.
enum class FolderOwner {
    User,         // the user alone (the effective user id): the program's data and settings
    UserOrRoot,   // the user or root: a folder the user only reads from may be root's
};

// Whether `path` names a folder that is the user's own, as ssh judges ~/.ssh: one that nobody
// else could have put there or can change, so that what the program keeps there (settings, data,
// reports, style sheets) is what the user put there.
//   - It is reached without following a link that belongs to another user, or one in a folder
//     that others may change (or below one), since they could put another link at its name
//     (Links::OwnOrRoot).
//   - It is a folder, owned by the user (or root, with FolderOwner::UserOrRoot), that neither its
//     group nor others may write.
//   - Every folder above it, up to the root, belongs to the user or root, and others may not
//     write it, unless it has the sticky bit: a shared folder of root's (as /tmp) may hold the
//     user's own folder, since nobody but its owner (and root) may rename or remove that there;
//     a folder that another user owns, or that others may write without the sticky bit, may not,
//     since they could put another folder at its name.
//   - The write bit of a group is nobody else's when the group is the user's private group, as a
//     system with a group per user gives each one (and a umask of 002 then makes ~/.config
//     0775): the user's primary group (their account's; the process's group when the user has
//     no account) that no other account has as its primary group and whose member list names
//     nobody else.
// 0 when it is; else an errno value: ENOENT (nothing there), ENOTDIR, EACCES (not the user's
// own, or another user's link on the way), or what the walk gives. `why` (when given) receives
// the reason in words ("it belongs to another user (uid 1000)", "others may write the folder
// /srv above it").
int JudgeOwnFolder(const std::string& path, std::string* why = nullptr, FolderOwner owner = FolderOwner::User);
// The same, with `place` walked to the folder: its File() is the folder judged, for the *at
// calls of a caller that keeps its files there.
int JudgeOwnFolder(const std::string& path, FilePlace& place, std::string* why = nullptr,
                   FolderOwner owner = FolderOwner::User);

// Makes the folder `path` when it is missing, with the folders above it that are missing (each
// with `mode`, less the umask), then judges it as JudgeOwnFolder does. A folder is made only in
// a folder that one of the user's own may stand in (one that belongs to the user or root, that
// others may not change, and whose folders above are the same), as walked there: nothing is made
// in another user's folder or through another user's link. 0 or JudgeOwnFolder's errors (or
// those of making a folder), with `why`.
int MakeOwnFolder(const std::string& path, unsigned mode, std::string* why = nullptr,
                  FolderOwner owner = FolderOwner::User);

// The last part of JudgeOwnFolder: the folders above the open folder `folder` (any descriptor,
// O_PATH too), whose absolute name is `path` (for the words), judged up to the root: each belongs
// to the user or root and others may not change it (see JudgeOwnFolder). 0 or EACCES (`why`
// receives the reason), or an errno value of opening them.
int JudgeFoldersAbove(int folder, const std::string& path, std::string* why = nullptr);

// Where `path` leads: the absolute name of the file with every symbolic link on the way resolved,
// in `target`, walked as FilePlace walks (FilePlace::Path()); the errors are Walk's. A last name
// that is missing and no link is where a new file goes: `target` names it. Only a name: a caller
// that then uses the file walks with FilePlace and keeps the descriptors.
int ResolveLinks(const std::string& path, std::string& target);

// Accepts "\" and "/" as separators and produces "/", one for each run of separators (so a
// leading "/" stays). Nothing else changes: no "." or ".." is resolved.
std::string NormalizePath(std::string_view path);

}  // namespace sys
