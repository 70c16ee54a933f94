// File helpers shared by every writer of ours.
#pragma once

#include <sys/stat.h>

#include <string>
#include <string_view>

namespace sys {

// Writes `data` to `path` atomically: a temporary file in the same folder, flushed (file and
// folder), then renamed over the target. On any failure the previous file is left intact
// and the temporary file removed. Returns 0 or an errno value (an error from flushing the
// folder after the rename is still reported, though the new file is then in place).
// The file is created with `mode` less the process umask.
int WriteFileAtomic(const std::string& path, std::string_view data, unsigned mode = 0644);

// Reads a whole file; returns 0 or an errno value (EFBIG above maxBytes).
int ReadFile(const std::string& path, std::string& out, std::size_t maxBytes = std::size_t(1) << 30);

// True when the file (or folder) is owned by the current user or root and nobody else may
// write it (no group or other write bit). A symbolic link is judged by its target, and is
// refused when the link itself belongs to someone else.
bool IsOwnedAndNotWritableByOthers(const std::string& path);
// The same judgement of a file already open, from its fstat: what is read is then the file
// that was judged, whatever its name points to meanwhile.
bool IsOwnedAndNotWritableByOthers(const struct stat& st);

// Accepts "\" and "/" as separators and produces "/", one for each run of separators (so a
// leading "/" stays). Nothing else changes: no "." or ".." is resolved.
std::string NormalizePath(std::string_view path);

}  // namespace sys
