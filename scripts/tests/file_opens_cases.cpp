// One way of opening, removing or judging a file by its name per object: the build compiles this
// file once for each case (FILE_OPENS_CASE_<name>), and check_file_opens_test.py sees that the
// check finds every one of them, however it is spelt. Never linked, never run.
#include <string>

#if defined(FILE_OPENS_CASE_clean)
// Names only, and files through their descriptors: nothing here is looked up by name.
#include <sys/stat.h>
#include <unistd.h>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <filesystem>
#include "system/files.h"
#include "system/process.h"
// Both a name and an open descriptor come in. The name is only taken apart as text and handed on
// beside fd, while whatever touches the file goes through fd.
std::string Case(const std::string& path, int fd) {
    // The braces zero the struct, so the ownership test below reads defined bytes whatever fstat
    // returns.
    struct stat st {};
    ::fstat(fd, &st);
    QFile file;
    // This overload adopts an existing descriptor, so the QFile has no name to look up.
    // DontCloseHandle leaves fd with the caller: the QFile's destructor would otherwise close it.
    file.open(fd, QIODevice::ReadOnly, QFileDevice::DontCloseHandle);
    const QString name = QFile::decodeName(path.c_str());
    // The platform's forms that act on what was opened and judged.
    int error = 0;
    // Both calls have a sibling that works by name, used in the StartProcess and
    // IsOwnedAndNotWritableByOthers cases. The judging function even shares its name, so only the
    // argument type, a struct stat or a path, tells the two apart.
    if (sys::IsOwnedAndNotWritableByOthers(st)) sys::StartProcessFromFile(fd, path, {}, error);
    // These calls work on the text of the name. For "/a/b.txt" the parts are "b.txt", "/a/b.txt"
    // and "/a", then "b.txt" and "/a/b.txt" again, joined without separators.
    return (QFileInfo(name).fileName() + QDir::cleanPath(name) + QFileInfo(name).absolutePath()).toStdString() +
           std::filesystem::path(path).filename().string() + QFile::encodeName(name).toStdString();
}

#elif defined(FILE_OPENS_CASE_ifstream)
#include <fstream>
// The constructor opens the file, so no call named open appears in the source.
void Case(const std::string& path) { std::ifstream f(path); }
#elif defined(FILE_OPENS_CASE_basic_ifstream)
#include <fstream>
// std::ifstream is an alias of this specialization, so the type is the same as in the case before.
// The argument picks the const char* constructor instead of the std::string one.
void Case(const std::string& path) { std::basic_ifstream<char> f(path.c_str()); }
#elif defined(FILE_OPENS_CASE_using_namespace_std)
#include <fstream>
using namespace std;
// The using directive lets the stream type stand without its std:: qualifier.
void Case(const string& path) { ifstream f(path); }
#elif defined(FILE_OPENS_CASE_ofstream_open)
#include <fstream>
void Case(const std::string& path) {
    std::ofstream f;
    // The default constructor touched no file; the lookup happens only here, in a member call
    // apart from the declaration.
    f.open(path);
}
#elif defined(FILE_OPENS_CASE_fstream_path)
#include <filesystem>
#include <fstream>
// The braces matter: with parentheses this line would declare a function f taking a parameter
// named path, and nothing would be opened.
void Case(const std::string& path) { std::fstream f{std::filesystem::path(path)}; }
#elif defined(FILE_OPENS_CASE_filebuf)
#include <fstream>
void Case(const std::string& path) {
    std::filebuf b;
    // This is the buffer layer beneath the file streams. Its open has no default mode, so
    // std::ios::in must be given.
    b.open(path, std::ios::in);
}
#elif defined(FILE_OPENS_CASE_fopen)
#include <cstdio>
void Case(const std::string& path) { std::fopen(path.c_str(), "r"); }
#elif defined(FILE_OPENS_CASE_fopen64)
#include <stdio.h>
void Case(const std::string& path) { ::fopen64(path.c_str(), "r"); }
#elif defined(FILE_OPENS_CASE_freopen)
#include <cstdio>
// The name is opened onto the existing stdin stream, whose former file is closed first.
void Case(const std::string& path) { std::freopen(path.c_str(), "r", stdin); }
#elif defined(FILE_OPENS_CASE_open)
#include <fcntl.h>
void Case(const std::string& path) { ::open(path.c_str(), O_RDONLY); }
#elif defined(FILE_OPENS_CASE_open64)
#include <fcntl.h>
void Case(const std::string& path) { ::open64(path.c_str(), O_RDONLY); }
#elif defined(FILE_OPENS_CASE_openat_cwd)
#include <fcntl.h>
// AT_FDCWD resolves a relative path against the current directory, which makes this equivalent to
// a plain open. A descriptor argument alone therefore does not mean that no name is looked up.
void Case(const std::string& path) { ::openat(AT_FDCWD, path.c_str(), O_RDONLY); }
#elif defined(FILE_OPENS_CASE_creat)
#include <fcntl.h>
// creat is open with O_WRONLY | O_CREAT | O_TRUNC, so it empties a file that already exists.
void Case(const std::string& path) { ::creat(path.c_str(), 0600); }
#elif defined(FILE_OPENS_CASE_function_pointer)
#include <fcntl.h>
// The address taken here is the only mention of open; the call below goes through kOpen. The
// pointer type keeps the ellipsis because open is variadic.
int (*const kOpen)(const char*, int, ...) = &::open;
void Case(const std::string& path) { kOpen(path.c_str(), O_RDONLY); }
#elif defined(FILE_OPENS_CASE_syscall)
#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>
// The operation is chosen by the number in the first argument, so the function called is syscall
// and the openat wrapper is never named.
void Case(const std::string& path) { ::syscall(SYS_openat, AT_FDCWD, path.c_str(), O_RDONLY); }
#elif defined(FILE_OPENS_CASE_std_remove)
#include <cstdio>
// The standard algorithm std::remove has the same name but takes a range and a value; the single C
// string selects the one that deletes a file.
void Case(const std::string& path) { std::remove(path.c_str()); }
#elif defined(FILE_OPENS_CASE_unlink)
#include <unistd.h>
void Case(const std::string& path) { ::unlink(path.c_str()); }
#elif defined(FILE_OPENS_CASE_rename)
#include <cstdio>
void Case(const std::string& path) { std::rename(path.c_str(), "elsewhere"); }
#elif defined(FILE_OPENS_CASE_mkdir)
#include <sys/stat.h>
void Case(const std::string& path) { ::mkdir(path.c_str(), 0700); }
#elif defined(FILE_OPENS_CASE_truncate)
#include <unistd.h>
// This form takes a name; ftruncate is its counterpart for a descriptor, as fchmod is for chmod.
void Case(const std::string& path) { ::truncate(path.c_str(), 0); }
#elif defined(FILE_OPENS_CASE_chmod)
#include <sys/stat.h>
void Case(const std::string& path) { ::chmod(path.c_str(), 0600); }
#elif defined(FILE_OPENS_CASE_stat)
#include <sys/stat.h>
bool Case(const std::string& path) {
    // The struct keyword is required, because the function stat hides the type of the same name.
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}
#elif defined(FILE_OPENS_CASE_access)
#include <unistd.h>
bool Case(const std::string& path) { return ::access(path.c_str(), F_OK) == 0; }
#elif defined(FILE_OPENS_CASE_realpath)
#include <climits>
#include <cstdlib>
bool Case(const std::string& path) {
    // realpath writes into a buffer given by the caller without being told its size, so it must
    // hold PATH_MAX bytes.
    char resolved[PATH_MAX];
    return ::realpath(path.c_str(), resolved) != nullptr;
}
#elif defined(FILE_OPENS_CASE_opendir)
#include <dirent.h>
void Case(const std::string& path) { ::opendir(path.c_str()); }
#elif defined(FILE_OPENS_CASE_dlopen)
#include <dlfcn.h>
// A name without a slash is searched for along the library path, so the file opened need not be in
// the current directory.
void Case(const std::string& path) { ::dlopen(path.c_str(), RTLD_NOW); }
#elif defined(FILE_OPENS_CASE_system)
#include <cstdlib>
// The shell interprets the whole text, so the names of programs and files are buried inside one
// string.
void Case(const std::string& command) { std::system(command.c_str()); }
#elif defined(FILE_OPENS_CASE_shm_open)
#include <fcntl.h>
#include <sys/mman.h>
int Case(const std::string& name) { return ::shm_open(name.c_str(), O_RDWR | O_CREAT, 0600); }
#elif defined(FILE_OPENS_CASE_sem_open)
#include <fcntl.h>
#include <semaphore.h>
// With O_CREAT two more arguments are read: the mode 0600 and the initial count 1. Failure is
// reported as SEM_FAILED, not as a null pointer by contract.
bool Case(const std::string& name) { return ::sem_open(name.c_str(), O_CREAT, 0600, 1) != SEM_FAILED; }
#elif defined(FILE_OPENS_CASE_posix_spawn_file_actions_addopen)
#include <fcntl.h>
#include <spawn.h>
int Case(posix_spawn_file_actions_t* actions, const std::string& path) {
    // Nothing is opened yet: the call records an open that the spawned child performs as its
    // descriptor 1, standard output. It returns 0 or an error number, not -1.
    return ::posix_spawn_file_actions_addopen(actions, 1, path.c_str(), O_WRONLY | O_CREAT, 0600);
}
#elif defined(FILE_OPENS_CASE_fts_open) || defined(FILE_OPENS_CASE_fts64_open)
// The second is the first compiled with large-file offsets (_FILE_OFFSET_BITS=64, set by the build).
#include <fts.h>
#include <sys/stat.h>
bool Case(const std::string& path) {
    // fts_open takes a list of roots ended by a null pointer, and its parameter type lacks the
    // const that c_str() gives.
    char* const roots[] = {const_cast<char*>(path.c_str()), nullptr};
    return ::fts_open(roots, FTS_PHYSICAL, nullptr) != nullptr;
}
#elif defined(FILE_OPENS_CASE_StartProcess)
#include "system/process.h"
bool Case(const std::string& program) {
    int error = 0;
    // A result above 0 is taken as success. The program is given by name, unlike the descriptor
    // form in the clean case.
    return sys::StartProcess(program, {}, error) > 0;
}
#elif defined(FILE_OPENS_CASE_IsOwnedAndNotWritableByOthers)
#include "system/files.h"
bool Case(const std::string& path) { return sys::IsOwnedAndNotWritableByOthers(path); }
#elif defined(FILE_OPENS_CASE_filesystem_remove)
#include <filesystem>
void Case(const std::string& path) { std::filesystem::remove(path); }
#elif defined(FILE_OPENS_CASE_filesystem_exists)
#include <filesystem>
bool Case(const std::string& path) { return std::filesystem::exists(path); }
#elif defined(FILE_OPENS_CASE_filesystem_listing)
#include <filesystem>
int Case(const std::string& path) {
    int n = 0;
    // Constructing the iterator opens the directory. Each entry has a non-empty path and so adds
    // 1: a directory of three files gives 3.
    for (const auto& entry : std::filesystem::directory_iterator(path)) n += !entry.path().empty();
    return n;
}
#elif defined(FILE_OPENS_CASE_xmlReadFile)
#include <libxml/parser.h>
// A failed read yields null, which xmlFreeDoc accepts, so the calls can be nested.
void Case(const std::string& path) { xmlFreeDoc(xmlReadFile(path.c_str(), nullptr, 0)); }
#elif defined(FILE_OPENS_CASE_QFile_setFileName)
#include <QFile>
void Case(const QString& path) {
    QFile f;
    f.setFileName(path);
    // setFileName only stored the name. This overload, which takes just a mode, looks it up,
    // unlike the descriptor overload in the clean case.
    f.open(QIODevice::ReadOnly);
}
#elif defined(FILE_OPENS_CASE_QFile)
#include <QFile>
void Case(const QString& path) {
    QFile f(path);
    f.open(QIODevice::ReadOnly);
}
#elif defined(FILE_OPENS_CASE_QFile_remove)
#include <QFile>
void Case(const QString& path) { QFile::remove(path); }
#elif defined(FILE_OPENS_CASE_QSaveFile)
#include <QSaveFile>
// The object is only constructed; QSaveFile creates its temporary file when open() is called, so
// the constructor is all there is to find here.
void Case(const QString& path) { QSaveFile f(path); }
#elif defined(FILE_OPENS_CASE_QTemporaryFile)
#include <QTemporaryFile>
void Case() { QTemporaryFile f; }
#elif defined(FILE_OPENS_CASE_QSettings)
#include <QSettings>
void Case(const QString& path) { QSettings s(path, QSettings::IniFormat); }
#elif defined(FILE_OPENS_CASE_QDir_remove)
#include <QDir>
// QDir() stands for the current directory, against which a relative path is resolved.
void Case(const QString& path) { QDir().remove(path); }
#elif defined(FILE_OPENS_CASE_QDir_mkpath)
#include <QDir>
void Case(const QString& path) { QDir().mkpath(path); }
#elif defined(FILE_OPENS_CASE_QDir_entryList)
#include <QDir>
int Case(const QString& path) { return static_cast<int>(QDir(path).entryList().size()); }
#elif defined(FILE_OPENS_CASE_QFileInfo_exists)
#include <QFileInfo>
bool Case(const QString& path) { return QFileInfo::exists(path); }
#elif defined(FILE_OPENS_CASE_QFileInfo_isDir)
#include <QFileInfo>
// Constructing a QFileInfo for its text parts, as the clean case does, is a different matter from
// isDir, which asks the file system about the name.
bool Case(const QString& path) { return QFileInfo(path).isDir(); }
#elif defined(FILE_OPENS_CASE_QFileInfo_isFile)
#include <QFileInfo>
bool Case(const QString& path) { return QFileInfo(path).isFile(); }
#elif defined(FILE_OPENS_CASE_QImage_load)
#include <QImage>
bool Case(const QString& path) {
    QImage image;
    return image.load(path);
}
#elif defined(FILE_OPENS_CASE_QImage)
#include <QImage>
// The constructor loads the file and leaves a null image on failure, so there is no separate load
// call.
bool Case(const QString& path) { return QImage(path).isNull(); }
#elif defined(FILE_OPENS_CASE_QPixmap)
#include <QPixmap>
bool Case(const QString& path) { return QPixmap(path).isNull(); }
#elif defined(FILE_OPENS_CASE_QIcon)
#include <QIcon>
bool Case(const QString& path) { return QIcon(path).isNull(); }
#elif defined(FILE_OPENS_CASE_QImageReader)
#include <QImageReader>
bool Case(const QString& path) { return QImageReader(path).read().isNull(); }
#elif defined(FILE_OPENS_CASE_QTextBrowser_setSource)
#include <QTextBrowser>
#include <QUrl>
void Case(QTextBrowser& browser, const QString& path) { browser.setSource(QUrl::fromLocalFile(path)); }
#elif defined(FILE_OPENS_CASE_QPrinter_setOutputFileName)
#include <QPrinter>
// The printer keeps the name and writes to it once painting begins.
void Case(QPrinter& printer, const QString& path) { printer.setOutputFileName(path); }
#elif defined(FILE_OPENS_CASE_QPdfWriter)
#include <QPdfWriter>
void Case(const QString& path) { QPdfWriter writer(path); }
#elif defined(FILE_OPENS_CASE_QProcess)
#include <QProcess>
// This is a static call, so no QProcess object is declared.
bool Case(const QString& program) { return QProcess::startDetached(program, {}); }
#else
#error "no case chosen"
#endif
