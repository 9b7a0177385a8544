/*
 * Keeps update packages in one folder, through two implementations of the same class chosen at
 * compile time by Q_OS_UNIX. On Unix, open() stores a directory descriptor in fd_ and the later
 * calls name their entries relative to it, so they keep acting on that folder even if its path
 * comes to lead elsewhere. On other systems fd_ is -1 and the calls build full paths from path_.
 * Failures come back as null or false with a reason written to *error, which must therefore not be
 * null; the removals report nothing.
 */
#include "DownloadFolder.hpp"

#include <quenlark/private_folder.hpp>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#ifdef Q_OS_UNIX
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#endif

namespace quenlark::shell::update {

namespace {

// One ".part" at most is taken off before the second test: "X.part" loses its last 5 characters
// and counts as a leftover if X is a package name.
bool isLeftover(const PackageName& naming, const QString& name) {
    static const QString part = QStringLiteral(".part");
    return naming.matches(name) || (name.endsWith(part) && naming.matches(name.chopped(part.size())));
}

#ifdef Q_OS_UNIX
// Reads errno, so call it straight after the failed system call, before another call can overwrite
// the value.
QString systemError() { return QString::fromLocal8Bit(std::strerror(errno)); }

QByteArray encoded(const QString& name) { return QFile::encodeName(name); }
#endif

}  // namespace

#ifdef Q_OS_UNIX

std::unique_ptr<DownloadFolder> DownloadFolder::open(const QString& path, QString* error) {
    const QString clean = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    // The folder and the one above it (~/.cache/Quenlark/updates) are both the application's:
    // a link at either would have the download and the clean-up of earlier attempts work in a
    // folder of the user's files. Each is opened without following a link, must be the user's
    // own, and is kept private (0700); the folders above them are the user's choice.
    try {
        const files::Folder folder = files::Folder::open(encoded(clean).toStdString(), 2);
        // A duplicate with a lifetime of its own, independent of `folder`, which goes out of scope
        // on return. Close-on-exec keeps it out of programs started later.
        const int fd = ::fcntl(folder.fd(), F_DUPFD_CLOEXEC, 0);
        if (fd < 0) {
            *error = QStringLiteral("The folder %1 could not be opened: %2.").arg(clean, systemError());
            return nullptr;
        }
        // The constructor is private, so std::make_unique cannot reach it.
        return std::unique_ptr<DownloadFolder>(new DownloadFolder(clean, fd));
    } catch (const std::exception& failure) {
        *error = QStringLiteral("The update is not saved: %1.").arg(QString::fromStdString(failure.what()));
        return nullptr;
    }
}

DownloadFolder::~DownloadFolder() {
    if (fd_ >= 0) ::close(fd_);
}

void DownloadFolder::removeLeftovers(const PackageName& naming) {
    // closedir() also closes the descriptor given to fdopendir(), so the listing works on a
    // duplicate and fd_ stays open. Duplicates share one read position, hence the rewind: without
    // it a second call would start where the first one ended.
    const int listFd = ::dup(fd_);
    if (listFd < 0) return;
    DIR* dir = ::fdopendir(listFd);
    if (!dir) {
        ::close(listFd);
        return;
    }
    ::rewinddir(dir);
    // Names are copied here and removed after the loop, because an entry from readdir() may be
    // overwritten by the next read and the listing should not change while it is being read.
    QList<QByteArray> doomed;
    while (const dirent* entry = ::readdir(dir)) {
        if (!isLeftover(naming, QFile::decodeName(entry->d_name))) continue;
        struct stat info {};
        if (::fstatat(fd_, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0) continue;
        // Directories and special files stay, even under a matching name.
        if (S_ISREG(info.st_mode) || S_ISLNK(info.st_mode)) doomed << QByteArray(entry->d_name);
    }
    ::closedir(dir);
    for (const auto& name : doomed) ::unlinkat(fd_, name.constData(), 0);
}

std::unique_ptr<QFile> DownloadFolder::create(const QString& name, QString* error) {
    // O_EXCL makes an existing entry an error, so a file already there is never truncated or
    // reused.
    const int fd = ::openat(fd_, encoded(name).constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        *error = systemError();
        return nullptr;
    }
    auto file = std::make_unique<QFile>();
    // On success the QFile owns the descriptor and closes it; on failure it is still ours to
    // close. Opened this way, the QFile carries no file name.
    if (!file->open(fd, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        *error = file->errorString();
        return nullptr;
    }
    return file;
}

std::unique_ptr<QFile> DownloadFolder::openForReading(const QString& name, QString* error) {
    const int fd = ::openat(fd_, encoded(name).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        *error = systemError();
        return nullptr;
    }
    struct stat info {};
    // Checks the opened descriptor rather than the name, so what is tested is exactly what will be
    // read.
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        *error = QStringLiteral("not a file");
        return nullptr;
    }
    auto file = std::make_unique<QFile>();
    if (!file->open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        *error = file->errorString();
        return nullptr;
    }
    return file;
}

bool DownloadFolder::rename(const QString& from, const QString& to, QString* error) {
    // Replaces an existing `to` in one step, so that name never goes missing in between.
    if (::renameat(fd_, encoded(from).constData(), fd_, encoded(to).constData()) != 0) {
        *error = systemError();
        return false;
    }
    return true;
}

void DownloadFolder::remove(const QString& name) { ::unlinkat(fd_, encoded(name).constData(), 0); }

#else

// Elsewhere the same rules through Qt's file functions: the folder is refused when it is a
// link (a Windows junction included), and only the application's own names are removed.
std::unique_ptr<DownloadFolder> DownloadFolder::open(const QString& path, QString* error) {
    const QString clean = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    const QFileInfo info(clean);
    // A path that does not exist yet passes this test and is created below.
    if (info.isSymLink() || info.isJunction() || (info.exists() && !info.isDir())) {
        *error = QStringLiteral("%1 is a link or not a folder, so the update is not saved there. "
                                "Remove it and try again.")
                     .arg(clean);
        return nullptr;
    }
    if (!QDir().mkpath(clean)) {
        *error = QStringLiteral("The folder %1 could not be created.").arg(clean);
        return nullptr;
    }
    QFile::setPermissions(clean, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return std::unique_ptr<DownloadFolder>(new DownloadFolder(clean, -1));
}

DownloadFolder::~DownloadFolder() = default;

void DownloadFolder::removeLeftovers(const PackageName& naming) {
    QDir dir(path_);
    for (const auto& info : dir.entryInfoList(QDir::Files | QDir::Hidden | QDir::System))
        if (isLeftover(naming, info.fileName()) && (info.isFile() || info.isSymLink())) dir.remove(info.fileName());
}

std::unique_ptr<QFile> DownloadFolder::create(const QString& name, QString* error) {
    auto file = std::make_unique<QFile>(filePath(name));
    if (!file->open(QIODevice::WriteOnly | QIODevice::NewOnly, QFileDevice::ReadOwner | QFileDevice::WriteOwner)) {
        *error = file->errorString();
        return nullptr;
    }
    return file;
}

std::unique_ptr<QFile> DownloadFolder::openForReading(const QString& name, QString* error) {
    const QFileInfo info(filePath(name));
    if (info.isSymLink() || !info.isFile()) {
        *error = QStringLiteral("not a file");
        return nullptr;
    }
    auto file = std::make_unique<QFile>(filePath(name));
    if (!file->open(QIODevice::ReadOnly)) {
        *error = file->errorString();
        return nullptr;
    }
    return file;
}

bool DownloadFolder::rename(const QString& from, const QString& to, QString* error) {
    // QFile::rename() refuses to overwrite, so an existing `to` has to go first. The result of
    // this removal is not checked: an entry that stays makes the rename fail, which is reported.
    QFile::remove(filePath(to));
    QFile file(filePath(from));
    if (!file.rename(filePath(to))) {
        *error = file.errorString();
        return false;
    }
    return true;
}

void DownloadFolder::remove(const QString& name) { QFile::remove(filePath(name)); }

#endif

}  // namespace quenlark::shell::update
