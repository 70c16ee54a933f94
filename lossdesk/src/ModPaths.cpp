// The path helpers of ModGlobal, apart from its window helpers, so that the readers of the
// settings profile link without the program's context (the profile's fuzz target).
#include <QFile>

#include "AppError.h"
#include "ModGlobal.h"
#include "system/filequery.h"

namespace ModGlobal {

void EnsureFolder(const QString& path) {
    QString p = path;
    if (p.isEmpty() || p == QLatin1String("/") || p == QLatin1String("\\")) return;
    p.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (p.endsWith(QLatin1Char('/'))) p.chop(1);
    // Each folder made in the folder walked to, as every file of ours is found: never through
    // another user's link in a shared folder (open to all, sticky, as /tmp) on the way.
    if (sys::MakeFolders(QFile::encodeName(p).toStdString(), 0777) != 0)
        throw AppError(kErrorPathNotFound, QStringLiteral("Path not found: ") + p);
}

QString AddBackslash(const QString& path) {
    if (path.isEmpty() || path.endsWith(QLatin1Char('/')) || path.endsWith(QLatin1Char('\\'))) return path;
    return path + QLatin1Char('/');
}

QString JoinPath(const QString& folder, const QString& name) { return AddBackslash(folder) + name; }

}  // namespace ModGlobal
