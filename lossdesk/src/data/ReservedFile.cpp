/*
 * Makes and removes files through a descriptor of their folder, and turns errno values and
 * HRESULTs into AppError values. ReserveFile and RemoveFile both walk to the folder first and
 * refuse one reached through another user's link; only then do they act on the last name, relative
 * to that folder. ReserveFile throws its failures, while RemoveFile returns an errno value or 0.
 * The failure builders all end in the WriteFailure or ReadFailure that takes a number and a cause.
 */
#include "data/ReservedFile.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QRandomGenerator>

#include <cerrno>
#include <cstdlib>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "CAppContext.h"
#include "ModGlobal.h"
#include "ModMain.h"
#include "common/FailureWords.h"
#include "data/ComText.h"
#include "errorhandling/FileFailure.h"
#include "system/files.h"

namespace lossdesk {
namespace {

constexpr char kNameCharacters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
constexpr int kNameTries = 100;

QString RandomPart() {
    QString part;
    for (int i = 0; i < 6; ++i)
        part += QLatin1Char(kNameCharacters[QRandomGenerator::system()->bounded(int(sizeof kNameCharacters - 1))]);
    return part;
}

// ENOENT gives 53, EACCES and EPERM give 70; the rest, such as ENOTDIR, ENOSPC or the EEXIST of
// ReserveFile's last try, share the path number.
std::int32_t FailureNumber(int error) {
    return error == ENOENT                    ? kErrorFileNotFound
         : error == EACCES || error == EPERM ? kErrorPermissionDenied
                                              : kErrorPathNotFound;
}

}  // namespace

QString FileFailureCause(int error) {
    const CAppContext* context = GlobalContext();
    return FileCauseWords(context ? context->Translator.get() : nullptr, error, QuorvelError::FileUse::Write);
}

QString FileReadCause(int error) {
    const CAppContext* context = GlobalContext();
    return FileCauseWords(context ? context->Translator.get() : nullptr, error, QuorvelError::FileUse::Read);
}

AppError WriteFailure(std::int32_t number, const QString& path, const QString& cause, const QString& source) {
    return AppError(number,
                    ModGlobal::TranslateText(QStringLiteral("The file '%1%' cannot be written.%nl%%nl%%2%"), path, cause),
                    source);
}

AppError WriteFailure(const QString& path, HRESULT hr, const QString& source) {
    // Where the folder is missing, some writers answer as for a folder they may not write.
    sys::FilePlace place;
    const int err = place.Walk(QFile::encodeName(path).toStdString(), sys::FilePlace::kLocate);
    // ENOENT or ENOTDIR from the walk outranks the cause that hr names, but the error number stays
    // that of hr: only the words change.
    const QString cause = err == ENOENT || err == ENOTDIR ? FileFailureCause(err) : ComFailure(hr).Description;
    return WriteFailure(static_cast<std::int32_t>(hr), path, cause, source);
}

AppError FileFailure(int error, const QString& path, const QString& source) {
    return WriteFailure(FailureNumber(error), path, FileFailureCause(error), source);
}

AppError ReadFailure(std::int32_t number, const QString& path, const QString& cause, const QString& source) {
    return AppError(number,
                    ModGlobal::TranslateText(QStringLiteral("The file '%1%' cannot be read.%nl%%nl%%2%"), path, cause),
                    source);
}

AppError FileReadFailure(int error, const QString& path, const QString& source) {
    return ReadFailure(FailureNumber(error), path, FileReadCause(error), source);
}

QString ReserveFile(const QString& folder, const QString& prefix, const QString& suffix, const QString& source) {
    // No folder (one of the program's own that is not used): never the working folder.
    if (folder.isEmpty()) throw FileFailure(ENOENT, prefix + QLatin1Char('*') + suffix, source);
    const QString pattern = QDir(folder).filePath(prefix + QLatin1Char('*') + suffix);
    // The folder, walked to: a name in it locates it (the name itself is not looked at).
    sys::FilePlace place;
    if (const int err = place.Walk(QFile::encodeName(pattern).toStdString(), sys::FilePlace::kLocate))
        throw FileFailure(err, pattern, source);
    // Nothing is made through another user's link in a folder others may change.
    if (place.ThroughOthersLink()) throw FileFailure(EACCES, pattern, source);
    for (int attempt = 0; attempt < kNameTries; ++attempt) {
        const QString name = prefix + RandomPart() + suffix;
        // O_EXCL makes the check for the name and its creation one step and also fails on an
        // existing link, so two programs drawing the same name cannot both get it.
        const int fd = ::openat(place.Folder(), QFile::encodeName(name).constData(),
                                O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd >= 0) {
            ::close(fd);
            return QDir(folder).filePath(name);
        }
        // Only a taken name leads to another draw; any other error ends the loop at once, with the
        // pattern and not the drawn name in the message.
        if (errno != EEXIST) throw FileFailure(errno, pattern, source);
    }
    throw FileFailure(EEXIST, pattern, source);
}

int RemoveFile(const QString& path) {
    if (path.isEmpty()) return ENOENT;
    sys::FilePlace place;
    if (const int err = place.Walk(QFile::encodeName(path).toStdString(), sys::FilePlace::kLocate)) return err;
    if (place.ThroughOthersLink()) return EACCES;   // nothing removed where another user's link leads
    struct stat st {};
    // The entry itself is examined, so a link to a folder counts as a link and passes the folder
    // check below.
    if (::fstatat(place.Folder(), place.Name().c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return errno;
    if (S_ISDIR(st.st_mode)) return EISDIR;
    if (!place.MayTakeOver(st)) return EACCES;
    // errno is read only after a failure, as a success does not reset it.
    return ::unlinkat(place.Folder(), place.Name().c_str(), 0) == 0 ? 0 : errno;
}

}  // namespace lossdesk
