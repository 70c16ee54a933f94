/*
 * Builds a tree of awkward names for tests that run as root, and can swap names from a second
 * process while a test works. The PlantedFolder constructor makes links, a FIFO, a socket, files
 * and folders, gives them to an unprivileged user and records them with a description for a test
 * to walk. Fingerprint turns the tree into text that can be compared before and after. NameRacer
 * runs the same test again in a child, where RanAsRacer does the swapping, so a test calls
 * RanAsRacer before it makes a NameRacer. The two processes speak through environment variables
 * and two files.
 */
#include "testsupport/planted.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>

#include "system/process.h"
#include "testsupport/test_child.h"

namespace testsupport {
namespace {

constexpr const char* kRacerRole = "name racer";
// Holds one name per line, two lines to a pair, so a name may not contain a line break.
constexpr const char* kPairsVariable = "OLTS_RACE_PAIRS";
constexpr const char* kStopVariable = "OLTS_RACE_STOP";
constexpr const char* kReadyVariable = "OLTS_RACE_READY";

// lchown changes the link itself. chown would follow it and hand root's secret file to the
// planter.
void Own(const std::string& path, uid_t uid) {
    if (::lchown(path.c_str(), uid, UnprivilegedGid()) != 0)
        ADD_FAILURE() << "cannot give " << path << " away: " << std::strerror(errno);
}

// Root's folder that the planter's group may write.
void GroupFolder(const std::string& path, mode_t mode) {
    if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) ADD_FAILURE() << "cannot make " << path;
    if (::chown(path.c_str(), 0, UnprivilegedGid()) != 0 || ::chmod(path.c_str(), mode) != 0)
        ADD_FAILURE() << "cannot open " << path << " to the group";
}

void WriteBytes(const std::string& path, std::string_view bytes, mode_t mode) {
    std::ofstream(path, std::ios::binary | std::ios::trunc).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (::chmod(path.c_str(), mode) != 0) ADD_FAILURE() << "cannot chmod " << path;
}

void MakeFolder(const std::string& path, mode_t mode) {
    // The umask cuts mkdir's mode, so chmod sets the wanted one: under umask 022, 01777 would come
    // out as 01755. A folder that exists already just gets the new mode.
    if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) ADD_FAILURE() << "cannot make " << path;
    if (::chmod(path.c_str(), mode) != 0) ADD_FAILURE() << "cannot chmod " << path;
}

// Names are sorted because readdir gives them in no fixed order. Times are left out, so reading a
// file doesn't change the text; the inode number can show a file replaced by one with the same
// bytes.
void Describe(std::ostringstream& out, const std::string& folder) {
    std::vector<std::string> names;
    if (DIR* d = ::opendir(folder.c_str())) {
        while (const dirent* e = ::readdir(d))
            if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) names.emplace_back(e->d_name);
        ::closedir(d);
    }
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) {
        const std::string path = folder + "/" + name;
        struct stat st {};
        if (::lstat(path.c_str(), &st) != 0) continue;
        out << path << " mode " << std::oct << st.st_mode << std::dec << " owner " << st.st_uid << " inode " << st.st_ino
            << " size " << st.st_size << " links " << st.st_nlink;
        // The size limit keeps the 1 TiB sparse file from being read, and the type test keeps the
        // FIFO from being opened, which would wait for a writer.
        if (S_ISREG(st.st_mode) && st.st_size <= 4096) {
            std::ifstream in(path, std::ios::binary);
            out << " bytes " << std::string(std::istreambuf_iterator<char>(in), {});
        } else if (S_ISLNK(st.st_mode)) {
            char to[4096];
            const ssize_t n = ::readlink(path.c_str(), to, sizeof to);
            if (n > 0) out << " to " << std::string(to, static_cast<std::size_t>(n));
        } else if (S_ISDIR(st.st_mode) && st.st_uid == PlanterUid()) {
            out << "\n";
            Describe(out, path);
            continue;
        }
        out << "\n";
    }
}

}  // namespace

// A racer started by root runs under these ids, so it owns the planted names and may rename them
// even in a sticky folder.
uid_t PlanterUid() { return UnprivilegedUid(); }
gid_t PlanterGroup() { return UnprivilegedGid(); }

// `dir` must exist, and giving names away and mknod need root's powers. A step that fails is
// reported and the rest still runs. With the suffix .txt the first link is shared/link.txt.
PlantedFolder::PlantedFolder(const std::string& dir, const std::string& suffix, std::string_view secretBytes)
    : m_shared(dir + "/shared"), m_private(dir + "/private"), m_devices(dir + "/dev") {
    const uid_t them = PlanterUid();
    if (::chmod(dir.c_str(), 0755) != 0) ADD_FAILURE() << "cannot open " << dir << " to others";
    MakeFolder(m_private, 0700);
    MakeFolder(m_shared, 01777);
    MakeFolder(m_devices, 0755);
    m_secret = m_private + "/secret" + suffix;
    WriteBytes(m_secret, secretBytes, 0600);
    // A device node of our own that acts as /dev/null: a writer that replaced it, or a reader
    // that opened it, does no harm to the machine's devices.
    m_device = m_devices + "/null";
    // The folders may exist already, but mknod fails on a taken name, as do symlink, mkfifo, link
    // and bind below, so a second object needs another `dir`.
    if (::mknod(m_device.c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0)
        ADD_FAILURE() << "cannot make a device node: " << std::strerror(errno);

    auto add = [&](PlantedThing::Kind kind, const char* what, const char* stem) {
        m_things.push_back({kind, what, m_shared + "/" + stem + suffix});
        // The lambda returns a copy, not a reference, so the path stays good when m_things grows
        // and moves its elements.
        return m_things.back().path;
    };
    const std::string link = add(PlantedThing::Kind::LinkToPrivate, "their link to root's private file", "link");
    if (::symlink(m_secret.c_str(), link.c_str()) != 0) ADD_FAILURE() << "cannot make " << link;
    // The owner matters here: in a sticky folder open to everyone, Linux with protected symlinks
    // on refuses to follow a link whose owner is neither the follower nor the folder's owner. Left
    // as root's, this one would be followed.
    Own(link, them);

    // Their own folder inside the shared one is not shared: links there are followed.
    const std::string theirFolder = m_shared + "/theirs";
    MakeFolder(theirFolder, 0755);
    Own(theirFolder, them);
    const std::string toDevice = theirFolder + "/device" + suffix;
    m_things.push_back({PlantedThing::Kind::LinkToDevice, "their link (in their folder) to a device node", toDevice});
    if (::symlink(m_device.c_str(), toDevice.c_str()) != 0) ADD_FAILURE() << "cannot make " << toDevice;
    Own(toDevice, them);

    const std::string fifo = add(PlantedThing::Kind::Fifo, "their FIFO", "fifo");
    if (::mkfifo(fifo.c_str(), 0666) != 0) ADD_FAILURE() << "cannot make " << fifo;
    ::chmod(fifo.c_str(), 0666);
    Own(fifo, them);

    const std::string socketPath = add(PlantedThing::Kind::Socket, "their socket", "socket");
    {
        const int s = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        // The terminating zero needs a byte as well: with Linux's 108 bytes, a path of 107
        // characters fits and one of 108 is refused.
        if (socketPath.size() >= sizeof address.sun_path) {
            ADD_FAILURE() << "the test folder's name is too long for a socket";
        } else {
            std::memcpy(address.sun_path, socketPath.c_str(), socketPath.size() + 1);
            if (::bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) ADD_FAILURE() << "cannot bind " << socketPath;
        }
        ::close(s);   // the name stays, nobody listens
        ::chmod(socketPath.c_str(), 0777);
        Own(socketPath, them);
    }

    const std::string folder = add(PlantedThing::Kind::Folder, "their folder", "folder");
    MakeFolder(folder, 0777);
    Own(folder, them);

    const std::string file = add(PlantedThing::Kind::TheirFile, "their own file", "file");
    WriteBytes(file, "their bytes", 0666);
    Own(file, them);
    const std::string hard = add(PlantedThing::Kind::HardLink, "a hard link to their own file", "hardlink");
    // Both names share one inode, which was given away above, so the new name needs no Own.
    if (::link(file.c_str(), hard.c_str()) != 0) ADD_FAILURE() << "cannot make " << hard;

    const std::string sparse = add(PlantedThing::Kind::SparseFile, "their sparse file of 1 TiB", "sparse");
    WriteBytes(sparse, "", 0666);
    // The shift is done in off_t because an int is too narrow for 1,099,511,627,776. truncate sets
    // the size without writing, so the file takes almost no disk space.
    if (::truncate(sparse.c_str(), off_t(1) << 40) != 0) ADD_FAILURE() << "cannot make " << sparse << " sparse";
    Own(sparse, them);

    // A group's sticky folders, which the kernel's protected-regular rule at its strictest treats
    // as shared: a member's link and files there are another user's as in /tmp.
    struct GroupPlace {
        const char* folder;
        mode_t mode;
        const char* link;
        const char* file;
        const char* hard;
    };
    for (const GroupPlace& g :
         {GroupPlace{"group", 01770, "a group member's link (1770 folder) to root's private file",
                     "a group member's own file (1770 folder)", "a hard link to a group member's file (1770 folder)"},
          GroupPlace{"group-setgid", 03770, "a group member's link (3770 folder) to root's private file",
                     "a group member's own file (3770 folder)", "a hard link to a group member's file (3770 folder)"}}) {
        const std::string folderPath = dir + "/" + g.folder;
        GroupFolder(folderPath, g.mode);
        m_groupFolders.push_back(folderPath);
        const std::string base = folderPath + "/";
        m_things.push_back({PlantedThing::Kind::LinkToPrivate, g.link, base + "link" + suffix});
        if (::symlink(m_secret.c_str(), m_things.back().path.c_str()) != 0) ADD_FAILURE() << "cannot make a link in " << folderPath;
        Own(m_things.back().path, them);
        m_things.push_back({PlantedThing::Kind::TheirFile, g.file, base + "file" + suffix});
        // Copied because the next push_back may move the vector's elements, and the hard link
        // still needs this path.
        const std::string theirFile = m_things.back().path;
        WriteBytes(theirFile, "their bytes", 0666);
        Own(theirFile, them);
        m_things.push_back({PlantedThing::Kind::HardLink, g.hard, base + "hardlink" + suffix});
        if (::link(theirFile.c_str(), m_things.back().path.c_str()) != 0) ADD_FAILURE() << "cannot make a hard link in " << folderPath;
    }

    // A group's folder without the sticky bit: their links there.
    const std::string open = dir + "/group-open";
    GroupFolder(open, 02770);
    m_groupFolders.push_back(open);
    m_openGroupLinks.push_back({PlantedThing::Kind::LinkToPrivate,
                                "a group member's link (2770 folder) to root's private file", open + "/link" + suffix});
    if (::symlink(m_secret.c_str(), m_openGroupLinks.back().path.c_str()) != 0) ADD_FAILURE() << "cannot make a link in " << open;
    Own(m_openGroupLinks.back().path, them);
    const std::string folderLink = open + "/private";
    if (::symlink(m_private.c_str(), folderLink.c_str()) != 0) ADD_FAILURE() << "cannot make a link in " << open;
    Own(folderLink, them);
    // Nothing more is made for this entry. The link stands in the middle of the path and the last
    // name is root's real file, so O_NOFOLLOW, which looks at the last name alone, would not
    // notice it.
    m_openGroupLinks.push_back({PlantedThing::Kind::LinkToPrivate,
                                "a group member's link (2770 folder) to root's private folder, on the path",
                                folderLink + "/secret" + suffix});
}

std::string PlantedFolder::TheirLink(const std::string& name, const std::string& to) const {
    const std::string link = m_shared + "/" + name;
    if (::symlink(to.c_str(), link.c_str()) != 0) ADD_FAILURE() << "cannot make " << link;
    Own(link, PlanterUid());
    return link;
}

std::string PlantedFolder::Fingerprint() const {
    std::ostringstream out;
    for (const std::string& folder : {m_shared, m_private, m_devices}) Describe(out, folder);
    for (const std::string& folder : m_groupFolders) Describe(out, folder);
    return out.str();
}

// True means this process is the child and the test must return at once, also after an error;
// false means the test goes on as the parent.
bool NameRacer::RanAsRacer() {
    if (ChildRole() != kRacerRole) return false;
    const char* pairsText = std::getenv(kPairsVariable);
    const char* stop = std::getenv(kStopVariable);
    const char* ready = std::getenv(kReadyVariable);
    if (!pairsText || !stop || !ready) {
        ADD_FAILURE() << "the racer was started without its names";
        return true;
    }
    std::vector<std::string> names;
    std::istringstream in(pairsText);
    for (std::string line; std::getline(in, line);) names.push_back(line);
    long rounds = 0;
    for (;; ++rounds) {
        for (std::size_t i = 0; i + 1 < names.size(); i += 2) {
            // The exchange is atomic, so both names exist at every moment and a reader finds one
            // file or the other.
            if (::renameat2(AT_FDCWD, names[i].c_str(), AT_FDCWD, names[i + 1].c_str(), RENAME_EXCHANGE) != 0) {
                ADD_FAILURE() << "cannot exchange " << names[i] << " and " << names[i + 1] << ": " << std::strerror(errno);
                return true;
            }
        }
        if (rounds == 0) std::ofstream(ready) << "racing";
        // The stop file is looked for in rounds 0, 16, 32 and so on, after the round's exchange.
        // Stopping at 16 means 17 exchanges, an odd number, so the pairs are left swapped.
        if (rounds % 16 == 0 && ::access(stop, F_OK) == 0) break;
    }
    std::ofstream(ready, std::ios::trunc) << rounds;
    return true;
}

NameRacer::NameRacer(std::vector<std::pair<std::string, std::string>> pairs, const std::string& dir)
    : m_stop(dir + "/racer/stop"), m_ready(dir + "/racer/ready") {
    std::string pairsText;
    for (const auto& [a, b] : pairs) pairsText += a + "\n" + b + "\n";
    ChildOptions options;
    options.role = kRacerRole;
    options.unprivileged = true;
    options.env = {std::string(kPairsVariable) + "=" + pairsText, std::string(kStopVariable) + "=" + m_stop,
                   std::string(kReadyVariable) + "=" + m_ready};
    // The child writes its marks into a folder of their own, beside nothing else.
    MakeFolder(dir + "/racer", 0777);
    m_pid = StartChild(options);
    if (m_pid < 0) return;
    // The race starts once every pair has been exchanged once.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    // The child makes this file after its first round. One left over in the same `dir` would end
    // the wait at once, so a racer needs a fresh folder.
    while (::access(m_ready.c_str(), F_OK) != 0) {
        int code = 0;
        if (sys::WaitProcess(m_pid, 0, code)) {
            ADD_FAILURE() << "the racer ended before racing: " << code;
            m_pid = -1;
            return;
        }
        if (std::chrono::steady_clock::now() > deadline) {
            ADD_FAILURE() << "the racer never started";
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

NameRacer::~NameRacer() { Finish(); }

// A second call returns -1, so a test may call this for the exit code and the destructor then does
// nothing.
int NameRacer::Finish() {
    if (m_pid < 0) return -1;
    std::ofstream(m_stop) << "stop";
    const int code = WaitChild(m_pid);
    m_pid = -1;
    // Read after the child has ended, since replacing the word "racing" with its count is the last
    // thing the child does to this file.
    std::ifstream(m_ready) >> m_rounds;
    return code;
}

}  // namespace testsupport
