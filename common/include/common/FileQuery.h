// The file helpers' questions (system/filequery.h) for a name the programs hold as a QString:
// the path walked as the helpers walk it (another user's link in a shared folder is not
// followed) and judged on what opens nothing (a FIFO is never waited on). An empty name is
// nothing. What is then read or written goes through system/files.h.
#pragma once

#include <QFile>
#include <QString>

#include <cerrno>
#include <string>

#include "system/filequery.h"

namespace qtfiles {

// The name as the system takes it.
inline std::string LocalName(const QString& path) { return QFile::encodeName(path).toStdString(); }

inline sys::FileKind KindOf(const QString& path) {
    return path.isEmpty() ? sys::FileKind::None : sys::KindOf(LocalName(path));
}
inline bool Exists(const QString& path) { return KindOf(path) != sys::FileKind::None; }
inline bool IsRegularFile(const QString& path) { return KindOf(path) == sys::FileKind::RegularFile; }
inline bool IsFolder(const QString& path) { return KindOf(path) == sys::FileKind::Folder; }

// What the last name is itself (a link is sys::FileKind::Link); sys::JudgeName's code.
inline int JudgeName(const QString& path, sys::FileKind& kind) {
    kind = sys::FileKind::None;
    return path.isEmpty() ? ENOENT : sys::JudgeName(LocalName(path), kind);
}

}  // namespace qtfiles
