#include "data/ReservedFile.h"

#include <QByteArray>
#include <QDir>
#include <QFile>

#include <cerrno>
#include <cstdlib>

#include <unistd.h>

#include "system/files.h"

namespace lossdesk {

AppError FileFailure(int error, const QString& path, const QString& source) {
    const std::int32_t number = error == ENOENT                    ? kErrorFileNotFound
                              : error == EACCES || error == EPERM ? kErrorPermissionDenied
                                                                   : kErrorPathNotFound;
    return AppError(number, QString::fromLocal8Bit(sys::FileErrorText(error).c_str()) + QStringLiteral(": ") + path, source);
}

QString ReserveFile(const QString& folder, const QString& prefix, const QString& suffix, const QString& source) {
    QByteArray pattern = QFile::encodeName(QDir(folder).filePath(prefix + QStringLiteral("XXXXXX") + suffix));
    const int fd = ::mkstemps(pattern.data(), static_cast<int>(QFile::encodeName(suffix).size()));
    if (fd < 0) throw FileFailure(errno, QDir(folder).filePath(prefix + QLatin1Char('*') + suffix), source);
    ::close(fd);
    return QFile::decodeName(pattern);
}

void RemoveFileName(const QString& path) {
    sys::FilePlace place;
    if (place.Walk(QFile::encodeName(path).toStdString(), sys::FilePlace::kLocate) != 0) return;
    ::unlinkat(place.Folder(), place.Name().c_str(), 0);
}

}  // namespace lossdesk
