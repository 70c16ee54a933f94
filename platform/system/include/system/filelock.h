// Advisory whole-file locks (flock, held by an open file): every component of ours honours
// them; other programs are not stopped by them.
#pragma once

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
    // opened. Only a regular file is locked (EINVAL for anything else), judged on what was
    // opened: the open never waits (for the writer of a FIFO, say).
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
    int Fd() const { return m_fd; }

private:
    bool Take(const std::string& path, Mode mode, bool create, bool wait);
    bool Hold(int fd, Mode mode, bool wait);
    int m_fd = -1;
};

}  // namespace sys
