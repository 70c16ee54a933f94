#include "data/ReservedFile.h"

#include <QByteArray>
#include <QDir>
#include <QFile>

#include <cerrno>
#include <cstdlib>

#include <unistd.h>

#include "data/ComText.h"
#include "errorhandling/FileFailure.h"
#include "system/files.h"

namespace lossdesk {

namespace {

std::int32_t FailureNumber(int error) {
    return error == ENOENT                    ? kErrorFileNotFound
         : error == EACCES || error == EPERM ? kErrorPermissionDenied
                                              : kErrorPathNotFound;
}

}  // namespace

AppError FileFailure(int error, const QString& path, const QString& source) {
    // The causes a user can act on in the words every writer's failure gets; others in the
    // system's.
    QString words = FileFailureWords(QuorvelError::FileWriteFailureCode(error, S_OK));
    if (words.isEmpty()) words = QString::fromStdString(sys::FileErrorText(error));
    return AppError(FailureNumber(error), path + QStringLiteral(": ") + words, source);
}

AppError FileReadFailure(int error, const QString& path, const QString& source) {
    return AppError(FailureNumber(error), path + QStringLiteral(": ") + QString::fromStdString(sys::FileErrorText(error)),
                    source);
}

QString ReserveFile(const QString& folder, const QString& prefix, const QString& suffix, const QString& source) {
    QByteArray pattern = QFile::encodeName(QDir(folder).filePath(prefix + QStringLiteral("XXXXXX") + suffix));
    const int fd = ::mkstemps(pattern.data(), static_cast<int>(QFile::encodeName(suffix).size()));
    if (fd < 0) throw FileFailure(errno, QDir(folder).filePath(prefix + QLatin1Char('*') + suffix), source);
    ::close(fd);
    return QFile::decodeName(pattern);
}

}  // namespace lossdesk
