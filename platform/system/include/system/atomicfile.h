// A file written whole or not at all, as a stream: the bytes go to a temporary file in the
// target's folder, and Commit flushes it (file and folder) and renames it over the target.
// Until Commit succeeds the target is untouched; a writer that ends without a successful
// Commit removes its temporary file, so a failed export leaves the previous file (or no file)
// and nothing else behind.
//
//   sys::AtomicFileWriter out;
//   if (int err = out.Open(path)) return err;
//   out.Write(header);
//   out.Write(rows);
//   return out.Commit();
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace sys {

class AtomicFileWriter {
public:
    // How line feeds reach the disk: as written, or each LF as CR LF (a file opened in text
    // mode, "wt", on the platform the exports come from), also an LF inside a value.
    enum class LineEnds { AsWritten, CrLf };

    AtomicFileWriter() = default;
    ~AtomicFileWriter();
    AtomicFileWriter(const AtomicFileWriter&) = delete;
    AtomicFileWriter& operator=(const AtomicFileWriter&) = delete;

    // Starts a new file for `path` (a symbolic link is followed: the file it names is the one
    // replaced). Returns 0 or an errno value, and leaves everything untouched on failure:
    //   EACCES  an existing target the user may not write (a read-only file), or a folder in
    //           which no file can be created;
    //   EISDIR  the target is a folder; EINVAL an empty path or one ending in "/";
    //   others  as open(2) gives them (ENOENT for a missing folder).
    // A new file gets `mode` less the process umask; a replaced one keeps its permission bits.
    // A writer that is open already is discarded first.
    int Open(const std::string& path, LineEnds lineEnds = LineEnds::AsWritten, unsigned mode = 0666);

    // Appends bytes (buffered). The first failure is kept; later writes do nothing and Commit
    // returns it.
    void Write(std::string_view bytes);

    // Writes what is buffered, flushes the file, renames it over the target and flushes the
    // folder. Returns 0 or the first errno value met (EFBIG and ENOSPC when the file does not
    // fit); on failure before the rename the target is untouched and the temporary file gone.
    // A failure to flush the folder after the rename is still reported, though the new file is
    // then in place. The writer is closed afterwards.
    int Commit();

    // Drops the temporary file; the target is untouched. Does nothing when not open.
    void Discard();

    bool IsOpen() const { return m_fd >= 0; }
    // The number of bytes that reach the disk so far (line ends counted as written to disk).
    std::size_t Size() const { return m_size; }

private:
    int Flush();

    int m_fd = -1;
    int m_error = 0;
    LineEnds m_lineEnds = LineEnds::AsWritten;
    std::string m_target;
    std::string m_folder;
    std::string m_temp;
    std::string m_buffer;
    std::size_t m_size = 0;
};

}  // namespace sys
