#pragma once
#include <memory>
#include <optional>

#include <QString>

#include "ReleaseFeed.hpp"

class QFile;

namespace quenlark::shell::update {

// The folder a downloaded package waits in for its installer (~/.cache/Quenlark/updates).
// It is the user's own place, so it is never reached through a symbolic link: a link there
// could point the download, and the clean-up of earlier attempts, at any folder of the user's.
// Files are made, read, renamed and removed relative to the folder as opened, never through a
// link at their own name, and only names the application gives its packages are ever removed.
class DownloadFolder {
public:
    // Opens the folder, creating it (owner only) when it is missing; the folders above it are
    // created as needed. Empty, with `error` set for the user, when it or the folder above it
    // (both the application's) is a link, not a folder, or not the user's own.
    static std::unique_ptr<DownloadFolder> open(const QString& path, QString* error);
    ~DownloadFolder();
    DownloadFolder(const DownloadFolder&) = delete;
    DownloadFolder& operator=(const DownloadFolder&) = delete;

    QString path() const { return path_; }
    QString filePath(const QString& name) const { return path_ + QLatin1Char('/') + name; }

    // Removes what earlier attempts left: entries named as `naming` names packages, or as their
    // partial downloads ("<name>.part"). A link among them is removed itself, never followed.
    void removeLeftovers(const PackageName& naming);
    // A new file, owner only, opened for writing; fails when anything has that name already.
    std::unique_ptr<QFile> create(const QString& name, QString* error);
    // An existing regular file opened for reading, not through a link.
    std::unique_ptr<QFile> openForReading(const QString& name, QString* error);
    // Gives `from` the name `to`, replacing whatever entry had it (a link is replaced, not
    // followed).
    bool rename(const QString& from, const QString& to, QString* error);
    void remove(const QString& name);

private:
    DownloadFolder(QString path, int fd) : path_(std::move(path)), fd_(fd) {}
    QString path_;
    int fd_ = -1;
};

}  // namespace quenlark::shell::update
