#include "data/ReservedFile.h"

#include <QByteArray>
#include <QDir>
#include <QFile>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include <unistd.h>

namespace lossdesk {

AppError FileFailure(int error, const QString& path, const QString& source) {
    const std::int32_t number = error == ENOENT                    ? kErrorFileNotFound
                              : error == EACCES || error == EPERM ? kErrorPermissionDenied
                                                                   : kErrorPathNotFound;
    return AppError(number, QString::fromLocal8Bit(std::strerror(error)) + QStringLiteral(": ") + path, source);
}

QString ReserveFile(const QString& folder, const QString& prefix, const QString& suffix, const QString& source) {
    QByteArray pattern = QFile::encodeName(QDir(folder).filePath(prefix + QStringLiteral("XXXXXX") + suffix));
    const int fd = ::mkstemps(pattern.data(), static_cast<int>(QFile::encodeName(suffix).size()));
    if (fd < 0) throw FileFailure(errno, QDir(folder).filePath(prefix + QLatin1Char('*') + suffix), source);
    ::close(fd);
    return QFile::decodeName(pattern);
}

}  // namespace lossdesk
