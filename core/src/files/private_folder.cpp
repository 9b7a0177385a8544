#include <quenlark/private_folder.hpp>

#include <quenlark/error.hpp>

#include <cerrno>
#include <cstring>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quenlark::files {

namespace fs = std::filesystem;

namespace {

std::string reason() { return std::strerror(errno); }

// A link that the user made: no one else can make a link that is theirs.
bool users_own_link(int parent, const std::string& name) {
    struct stat link {};
    return ::fstatat(parent, name.c_str(), &link, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(link.st_mode) &&
           link.st_uid == ::geteuid();
}

// One component under `parent` (an open folder, or AT_FDCWD for a path from the root or the
// working folder), made when missing. An own component is opened without following a link (but
// the user's own link where `usersLink` allows it) and must be the user's; another may be a link
// the user made (~/.local/share pointing elsewhere).
int open_component(int parent, const std::string& name, const fs::path& shown, bool own, bool usersLink = false) {
    if (::mkdirat(parent, name.c_str(), 0700) != 0 && errno != EEXIST)
        throw Fatal("cannot make the folder " + shown.string() + ": " + reason());
    const bool follow = !own || (usersLink && users_own_link(parent, name));
    const int fd = ::openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | (follow ? 0 : O_NOFOLLOW));
    if (fd < 0) {
        if (own && (errno == ELOOP || errno == ENOTDIR))
            throw Fatal(shown.string() + " is a link or not a folder, so Quenlark does not use it: remove it and try again");
        throw Fatal("cannot open the folder " + shown.string() + ": " + reason());
    }
    if (!own) return fd;
    struct stat info {};
    if (::fstat(fd, &info) != 0 || info.st_uid != ::geteuid()) {
        ::close(fd);
        throw Fatal(shown.string() + " does not belong to you, so Quenlark does not use it");
    }
    // Kept private whatever the umask, and mended when an earlier version left it open.
    if ((info.st_mode & 07777) != 0700 && ::fchmod(fd, 0700) != 0) {
        ::close(fd);
        throw Fatal("cannot make " + shown.string() + " private: " + reason());
    }
    return fd;
}

}  // namespace

Folder Folder::open(const fs::path& path, int own, UsersLink usersLink) {
    const fs::path full = path.lexically_normal();
    std::vector<std::string> parts;
    for (const auto& part : full.relative_path()) {
        if (part.empty()) continue;
        parts.push_back(part.string());
    }
    int fd = ::open(full.is_absolute() ? "/" : ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) throw Fatal("cannot open the folder " + full.string() + ": " + reason());
    fs::path shown = full.is_absolute() ? fs::path("/") : fs::path();
    for (std::size_t i = 0; i < parts.size(); ++i) {
        shown /= parts[i];
        const bool isOwn = parts.size() - i <= static_cast<std::size_t>(own);
        const bool firstOwn = parts.size() - i == static_cast<std::size_t>(own);
        int next = -1;
        try {
            next = open_component(fd, parts[i], shown, isOwn, firstOwn && usersLink == UsersLink::Followed);
        } catch (...) {
            ::close(fd);
            throw;
        }
        ::close(fd);
        fd = next;
    }
    return Folder(full, fd);
}

Folder Folder::child(const std::string& name) const { return Folder(path_ / name, open_component(fd_, name, path_ / name, true)); }

Folder::Folder(Folder&& other) noexcept : path_(std::move(other.path_)), fd_(std::exchange(other.fd_, -1)) {}

Folder& Folder::operator=(Folder&& other) noexcept {
    if (this != &other) {
        if (fd_ >= 0) ::close(fd_);
        path_ = std::move(other.path_);
        fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
}

Folder::~Folder() {
    if (fd_ >= 0) ::close(fd_);
}

int open_own_file(int folder, const std::string& name, const fs::path& shown) {
    const int fd = ::openat(folder, name.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        if (errno == ELOOP) throw Fatal(shown.string() + " is a link, so Quenlark does not use it: remove it and try again");
        throw Fatal("cannot open " + shown.string() + ": " + reason());
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != ::geteuid()) {
        ::close(fd);
        throw Fatal(shown.string() + " is not a file of yours, so Quenlark does not use it: remove it and try again");
    }
    return fd;
}

void narrow_to_owner(const fs::path& path) {
    // Never opened: closing any descriptor of a database file drops every POSIX lock this
    // process holds on it, the locks of SQLite's own open connections included.
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != ::geteuid() ||
        (info.st_mode & 077) == 0)
        return;
    // AT_SYMLINK_NOFOLLOW: a link put there meanwhile is not followed.
    (void)::fchmodat(AT_FDCWD, path.c_str(), info.st_mode & 0700, AT_SYMLINK_NOFOLLOW);
}

}  // namespace quenlark::files
