// Advisory whole-file locks (flock, held by an open file): every component of ours honours
// them; other programs are not stopped by them.
#pragma once

#include <cstdint>
#include <string>

namespace sys {

class FileLock {
public:
    enum class Mode { Shared, Exclusive };
    FileLock() = default;
    ~FileLock() { Unlock(); }
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;
    FileLock(FileLock&& o) noexcept;
    FileLock& operator=(FileLock&& o) noexcept;

    // Opens the file (it must exist unless createIfMissing) and takes the lock without
    // waiting; false (errno kept) when another holder has it (EAGAIN) or the file cannot be
    // opened. The file is found as sys::FilePlace walks (another user's link in a shared
    // folder is not followed: EACCES) and opened from its folder's descriptor without following
    // a link. Only a regular file is locked (EINVAL for anything else), judged on what was
    // opened: the open never waits (for the writer of a FIFO, say). The lock is on the file
    // the name leads to once it is held: a file renamed onto the name meanwhile (a save) is
    // locked instead (EAGAIN when the name keeps changing). A missing file is made only where a
    // write may go: not through another user's link in a folder that others may write without
    // the sticky bit (FilePlace::ThroughOthersLink: EACCES).
    // A lock taken through one FileLock object conflicts with every other FileLock object,
    // in this process or another.
    bool TryLock(const std::string& path, Mode mode, bool createIfMissing = false);
    // As TryLock, but waits for the lock. The wait blocks the thread outright (it does not
    // service a call queue), so such locks are held only briefly.
    bool Lock(const std::string& path, Mode mode, bool createIfMissing = false);
    // Takes over an open descriptor of a regular file (closed here when the lock cannot be
    // taken without waiting). A descriptor that already holds this lock keeps it.
    bool Attach(int fd, Mode mode);
    void Unlock();
    bool Held() const { return m_fd >= 0; }
    // True when the lock is held on the very file that `path` leads to now (walked as
    // sys::FilePlace walks): a lock on a file since replaced at the name is no lock on it.
    bool HeldOn(const std::string& path) const;
    int Fd() const { return m_fd; }

private:
    bool Take(const std::string& path, Mode mode, bool create, bool wait);
    bool Hold(int fd, Mode mode, bool wait);
    int m_fd = -1;
};

// A held lock handed to code of another library for the length of one call, so that the file
// stays locked throughout: the holder lends it under a token and passes the token; the
// borrower takes the lock out, works under it, and gives back the same lock or the one that
// replaces it (the lock on a new file renamed into the old one's place); the holder then
// reclaims what was given back. TesselBypass hands its lock on a results file to the
// registry-file component so (the second argument of LoadFile and SaveFile).
//
// A token is a random positive number that only the two parties learn; it can be borrowed
// once. A lock still lent when the holder's LentFileLock ends (a failure on the way) is let go.
class LentFileLock {
public:
    explicit LentFileLock(FileLock&& lock);
    ~LentFileLock();
    LentFileLock(const LentFileLock&) = delete;
    LentFileLock& operator=(const LentFileLock&) = delete;

    std::int32_t Token() const { return m_token; }
    // Ends the loan: the lock given back (empty when the borrower kept none, or still has it).
    FileLock Reclaim();

private:
    std::int32_t m_token = 0;
};

class BorrowedFileLock {
public:
    // Takes the lock lent under `token` out; Valid() is false for a token that names no loan
    // or one borrowed already.
    explicit BorrowedFileLock(std::int32_t token);
    // Gives Lock() back to the loan (or lets it go when the loan has ended).
    ~BorrowedFileLock();
    BorrowedFileLock(const BorrowedFileLock&) = delete;
    BorrowedFileLock& operator=(const BorrowedFileLock&) = delete;

    bool Valid() const { return m_valid; }
    FileLock& Lock() { return m_lock; }

private:
    std::int32_t m_token;
    bool m_valid = false;
    FileLock m_lock;
};

}  // namespace sys
