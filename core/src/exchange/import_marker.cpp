// An import holds the database's write lock for as long as its file takes. So that a write from
// another process meeting that lock can tell an import from a stuck writer, the import also holds
// an exclusive lock on a file beside the database ("data.db.importing") while it runs; a writer
// that found the database busy waits while that lock is held.
#include <quenlark/exchange.hpp>

#include <cerrno>
#include <chrono>
#include <string>
#include <thread>

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quenlark::exchange {

namespace {

std::string marker_path(Connection& connection) {
    const char* file = sqlite3_db_filename(connection.handle(), "main");
    if (!file || !*file) return {};  // a database in memory: no other process can meet it
    return std::string(file) + ".importing";
}

// Never through a link, never readable by others, and only a file of the user's: in a folder
// others can write to (DATABASE_URL in /tmp), a file planted under the name and held locked by
// someone else would otherwise make every write wait on it.
int open_marker(const std::string& path, int flags) {
    if (path.empty()) return -1;
    const int fd = ::open(path.c_str(), flags | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0600);
    if (fd < 0) return -1;
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != ::geteuid()) {
        ::close(fd);
        return -1;
    }
    return fd;
}

}  // namespace

ImportInProgress::ImportInProgress(Connection& connection) : path_(marker_path(connection)) {
    fd_ = open_marker(path_, O_RDWR | O_CREAT);
    // A second import waits here for the first, as it would for the database's lock.
    if (fd_ >= 0 && ::flock(fd_, LOCK_EX) != 0) {
        ::close(fd_);
        fd_ = -1;
    }
}

ImportInProgress::~ImportInProgress() {
    if (fd_ < 0) return;
    // Removed while still held, so no writer ever finds the file and waits on nothing.
    ::unlink(path_.c_str());
    ::close(fd_);
}

bool import_running(Connection& connection) {
    const int fd = open_marker(marker_path(connection), O_RDONLY);
    if (fd < 0) return false;
    const bool held = ::flock(fd, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    ::close(fd);
    return held;
}

bool wait_for_import(Connection& connection, std::chrono::milliseconds limit) {
    if (!import_running(connection)) return false;
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (import_running(connection)) {
        if (std::chrono::steady_clock::now() >= deadline) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

}  // namespace quenlark::exchange
