#include <quenlark/settings_store.hpp>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "connection.hpp"

namespace quenlark {

SettingsStores::SettingsStores(std::filesystem::path directory) : directory_(std::move(directory)) {}

bool SettingsStores::isValidFileName(const std::string& file) {
    if (file.empty() || file == "." || file == ".." || file.size() > 255) return false;
    for (unsigned char c : file) {
        bool ok = std::isalnum(c) || c == '.' || c == '_' || c == '-';
        if (!ok) return false;
    }
    return true;
}

SettingsStores::Json& SettingsStores::loadLocked(const std::string& file) {
    if (!isValidFileName(file))
        throw std::invalid_argument("store file `" + file +
                                    "` refused: only a plain file name such as .settings.dat is allowed");
    auto it = stores_.find(file);
    if (it != stores_.end()) return it->second;

    Json store = Json::object();
    std::ifstream in(directory_ / file, std::ios::binary);
    if (in) {
        std::stringstream buffer;
        buffer << in.rdbuf();
        // Missing, unreadable, cut short or not an object: all start empty.
        Json parsed = Json::parse(buffer.str(), nullptr, /*allow_exceptions=*/false);
        if (!parsed.is_discarded() && parsed.is_object()) store = std::move(parsed);
    }
    return stores_.emplace(file, std::move(store)).first->second;
}

SettingsStores::Json SettingsStores::get(const std::string& file, const std::string& key) {
    std::lock_guard lock(mutex_);
    Json& store = loadLocked(file);
    auto it = store.find(key);
    return it == store.end() ? Json(nullptr) : *it;
}

void SettingsStores::set(const std::string& file, const std::string& key, Json value) {
    std::lock_guard lock(mutex_);
    loadLocked(file)[key] = std::move(value);
}

void SettingsStores::save(const std::string& file) {
    std::lock_guard lock(mutex_);
    saveLocked(file, loadLocked(file));
}

void SettingsStores::saveAllAtExit() {
    std::lock_guard lock(mutex_);
    for (const auto& [file, store] : stores_) {
        try {
            saveLocked(file, store);
        } catch (const std::exception& e) {
            err_line("could not save " + (directory_ / file).string() + ": " + e.what());
        }
    }
}

void SettingsStores::saveLocked(const std::string& file, const Json& store) {
    std::error_code ec;
    std::filesystem::create_directories(directory_, ec);
    if (ec) throw std::runtime_error("cannot create " + directory_.string() + ": " + ec.message());

    const std::string text = store.dump();
    const auto target = directory_ / file;
    // Written beside the target and renamed over it, so that a crash mid-write leaves either
    // the old file or the new one, never a file cut short.
    const auto temp = directory_ / (file + ".tmp" + std::to_string(::getpid()));
    int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) throw std::runtime_error("cannot write " + temp.string() + ": " + std::strerror(errno));
    // An existing file keeps its permissions, as truncating it in place would have.
    struct stat existing {};
    if (::stat(target.c_str(), &existing) == 0) ::fchmod(fd, existing.st_mode & 07777);
    std::size_t written = 0;
    while (written < text.size()) {
        ssize_t n = ::write(fd, text.data() + written, text.size() - written);
        if (n < 0) {
            if (errno == EINTR) continue;
            int err = errno;
            ::close(fd);
            ::unlink(temp.c_str());
            throw std::runtime_error("cannot write " + temp.string() + ": " + std::strerror(err));
        }
        written += static_cast<std::size_t>(n);
    }
    if (::fsync(fd) != 0 || ::close(fd) != 0) {
        int err = errno;
        ::unlink(temp.c_str());
        throw std::runtime_error("cannot write " + temp.string() + ": " + std::strerror(err));
    }
    if (::rename(temp.c_str(), target.c_str()) != 0) {
        int err = errno;
        ::unlink(temp.c_str());
        throw std::runtime_error("cannot replace " + target.string() + ": " + std::strerror(err));
    }
}

}  // namespace quenlark
