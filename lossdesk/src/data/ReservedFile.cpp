#include "data/ReservedFile.h"

#include <QByteArray>
#include <QDir>
#include <QFile>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include <unistd.h>

#include "data/Failure.h"

namespace lossdesk {

Failure ErrnoFailure(int error, const QString& path) {
    const HRESULT code = error == ENOENT ? static_cast<HRESULT>(0x80070002)
                       : error == EACCES || error == EPERM ? E_ACCESSDENIED
                                                           : E_FAIL;
    return Failure(code, QString::fromLocal8Bit(std::strerror(error)) + QStringLiteral(": ") + path);
}

QString ReserveFile(const QString& folder, const QString& prefix, const QString& suffix) {
    QByteArray pattern = QFile::encodeName(QDir(folder).filePath(prefix + QStringLiteral("XXXXXX") + suffix));
    const int fd = ::mkstemps(pattern.data(), static_cast<int>(QFile::encodeName(suffix).size()));
    if (fd < 0) throw ErrnoFailure(errno, QDir(folder).filePath(prefix + QLatin1Char('*') + suffix));
    ::close(fd);
    return QFile::decodeName(pattern);
}

}  // namespace lossdesk
