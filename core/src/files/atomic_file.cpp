#include <quenlark/atomic_file.hpp>

#include <quenlark/error.hpp>
#include <quenlark/private_folder.hpp>

#include <cerrno>
#include <cstring>
#include <random>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quenlark::files {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kPartial = ".partial";
constexpr std::string_view kLetters = "abcdefghijklmnopqrstuvwxyz0123456789";

std::string random_tag() {
    static thread_local std::mt19937 engine{std::random_device{}()};
    std::uniform_int_distribution<std::size_t> pick(0, kLetters.size() - 1);
    std::string tag(6, ' ');
    for (auto& c : tag) c = kLetters[pick(engine)];
    return tag;
}

// Some file systems cannot flush a folder (EINVAL); the rename stands there all the same.
bool sync_folder(int folder) { return ::fsync(folder) == 0 || errno == EINVAL || errno == EROFS; }

}  // namespace

AtomicFile::AtomicFile(const fs::path& target) : target_(target), name_(target.filename().string()) {
    const fs::path folder = target.parent_path().empty() ? fs::path(".") : target.parent_path();
    folder_ = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder_ < 0) throw Fatal("cannot write " + target_.string() + ": " + std::strerror(errno));
    ownsFolder_ = true;
    try {
        make_temporary(target_.parent_path());
    } catch (...) {
        ::close(folder_);
        throw;
    }
}

AtomicFile::AtomicFile(const Folder& folder, const std::string& name)
    : target_(folder.path() / name), name_(name), folder_(folder.fd()) {
    make_temporary(folder.path());
}

// A free name of our form, made here and now (O_EXCL, never through a link); O_CREAT's mode is
// only ever narrowed by the umask, so 0600 stands. Held locked while this writer lives, so that
// a clean-up of leftovers tells it from one a killed writer left.
void AtomicFile::make_temporary(const fs::path& shownFolder) {
    for (int tries = 0; fd_ < 0; ++tries) {
        temporaryName_ = name_ + "." + random_tag() + std::string(kPartial);
        fd_ = ::openat(folder_, temporaryName_.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd_ < 0 && (errno != EEXIST || tries > 100))
            throw Fatal("cannot write " + target_.string() + ": " + std::strerror(errno));
    }
    (void)::flock(fd_, LOCK_EX | LOCK_NB);
    temporary_ = shownFolder / temporaryName_;
}

AtomicFile::~AtomicFile() {
    if (fd_ >= 0) {
        ::unlinkat(folder_, temporaryName_.c_str(), 0);
        ::unlinkat(folder_, (temporaryName_ + "-journal").c_str(), 0);
        ::close(fd_);
    }
    if (ownsFolder_) ::close(folder_);
}

void AtomicFile::fail(const std::string& what, int error) {
    ::unlinkat(folder_, temporaryName_.c_str(), 0);
    ::close(fd_);
    fd_ = -1;
    throw Fatal("cannot " + what + " " + target_.string() + ": " + std::strerror(error));
}

void AtomicFile::write(std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd_, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            fail("write", errno);
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
}

void AtomicFile::commit() {
    if (fd_ < 0) throw Fatal("cannot write " + target_.string() + ": already written");
    if (::fsync(fd_) != 0) fail("write", errno);
    // Before the rename, so that the target never has another mode than the owner's.
    if (::fchmod(fd_, 0600) != 0) fail("write", errno);
    if (::renameat(folder_, temporaryName_.c_str(), folder_, name_.c_str()) != 0) fail("replace", errno);
    ::close(fd_);
    fd_ = -1;
    if (!sync_folder(folder_)) throw Fatal("cannot write " + target_.string() + ": " + std::strerror(errno));
}

void write_file_atomically(const fs::path& target, std::string_view bytes) {
    AtomicFile file(target);
    file.write(bytes);
    file.commit();
}

std::string atomic_leftover_target(std::string_view name) {
    for (std::string_view journal : {"-journal", "-wal", "-shm"})
        if (name.size() > journal.size() && name.substr(name.size() - journal.size()) == journal) {
            name.remove_suffix(journal.size());
            break;
        }
    if (name.size() <= kPartial.size() || name.substr(name.size() - kPartial.size()) != kPartial) return {};
    name.remove_suffix(kPartial.size());
    // "<name>.<tag>": the tag is six of our letters.
    if (name.size() > 7 && name[name.size() - 7] == '.' &&
        name.substr(name.size() - 6).find_first_not_of(kLetters) == std::string_view::npos)
        return std::string(name.substr(0, name.size() - 7));
    return std::string(name);
}

void remove_atomic_leftovers(const Folder& folder, bool (*wanted)(std::string_view target)) {
    const int listFd = ::dup(folder.fd());
    if (listFd < 0) return;
    DIR* dir = ::fdopendir(listFd);
    if (!dir) {
        ::close(listFd);
        return;
    }
    ::rewinddir(dir);  // the copy of the descriptor shares its place in the folder
    std::vector<std::string> temporaries;
    std::vector<std::string> journals;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        const std::string target = atomic_leftover_target(name);
        if (target.empty() || !wanted(target)) continue;
        (name.size() > kPartial.size() && name.substr(name.size() - kPartial.size()) == kPartial ? temporaries : journals)
            .push_back(name);
    }
    ::closedir(dir);
    for (const auto& name : temporaries) {
        const int fd = ::openat(folder.fd(), name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
        if (fd < 0) continue;
        struct stat info {};
        // A writer still at work holds its file locked.
        if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_uid == ::geteuid() &&
            ::flock(fd, LOCK_EX | LOCK_NB) == 0)
            ::unlinkat(folder.fd(), name.c_str(), 0);
        ::close(fd);
    }
    // A journal goes once the file it belongs to is gone.
    for (const auto& name : journals) {
        const std::string owner = name.substr(0, name.rfind(kPartial) + kPartial.size());
        struct stat info {};
        if (::fstatat(folder.fd(), owner.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0) continue;
        if (::fstatat(folder.fd(), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(info.st_mode) &&
            info.st_uid == ::geteuid())
            ::unlinkat(folder.fd(), name.c_str(), 0);
    }
}

}  // namespace quenlark::files
