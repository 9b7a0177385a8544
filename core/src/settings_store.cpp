#include <quenlark/settings_store.hpp>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <system_error>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <quenlark/atomic_file.hpp>
#include <quenlark/connection.hpp>
#include <quenlark/private_folder.hpp>

namespace quenlark {

SettingsStores::SettingsStores(std::filesystem::path directory) : directory_(std::move(directory)) {}

bool SettingsStores::isAllowedFile(const std::string& file) { return file == kSettingsFile; }

namespace {

std::string tooDeepText() {
    return "nested deeper than " + std::to_string(SettingsStores::kMaxDepth) + " levels";
}

// Parses JSON text whose containers nest at most `maxLevels` deep; deeper text throws
// std::invalid_argument before it is built. Text that is not JSON throws Json::parse_error.
SettingsStores::Json parseLimited(std::string_view text, int maxLevels) {
    using Json = SettingsStores::Json;
    // The parser itself does not recurse; the limit protects everything that walks the value
    // afterwards (copies, comparisons, dump).
    Json::parser_callback_t limit = [maxLevels](int depth, Json::parse_event_t event, Json&) {
        const bool opens = event == Json::parse_event_t::object_start ||
                           event == Json::parse_event_t::array_start;
        if (opens && depth >= maxLevels) throw std::invalid_argument(tooDeepText());
        return true;
    };
    return Json::parse(text, limit);
}

// The nesting depth of a value built in code (a scalar is 0), without recursing.
int depthOf(const SettingsStores::Json& value, int stopAbove) {
    std::vector<std::pair<const SettingsStores::Json*, int>> pending{{&value, 0}};
    int deepest = 0;
    while (!pending.empty()) {
        auto [node, depth] = pending.back();
        pending.pop_back();
        if (!node->is_structured()) continue;
        deepest = std::max(deepest, depth + 1);
        if (deepest > stopAbove) return deepest;
        for (const auto& child : *node) pending.emplace_back(&child, depth + 1);
    }
    return deepest;
}

std::invalid_argument refusedFile(const std::string& file) {
    return std::invalid_argument("store file `" + file + "` refused: only " +
                                 SettingsStores::kSettingsFile + " is a store");
}

}  // namespace

SettingsStores::Json SettingsStores::parseValue(std::string_view text) {
    try {
        return parseLimited(text, kMaxDepth);
    } catch (const std::invalid_argument& error) {
        throw std::invalid_argument(std::string("value refused: ") + error.what());
    } catch (const Json::exception& error) {
        throw std::invalid_argument(std::string("value refused: ") + error.what());
    }
}

SettingsStores::Store& SettingsStores::loadLocked(const std::string& file) {
    if (!isAllowedFile(file)) throw refusedFile(file);
    auto it = stores_.find(file);
    if (it != stores_.end()) return it->second;

    Store store;
    const auto path = directory_ / file;
    std::error_code ec;
    const auto status = std::filesystem::status(path, ec);
    if (status.type() == std::filesystem::file_type::not_found) {
        // Nothing there yet: the store will create the file.
    } else {
        // Unless it reads as an object, whatever is there stays as it is (see saveLocked).
        store.fileIsOurs = false;
        std::ifstream in(path, std::ios::binary);
        if (ec) {
            store.unreadable = ec.message();
        } else if (!in) {
            store.unreadable = std::strerror(errno);
        } else {
            std::stringstream buffer;
            buffer << in.rdbuf();
            try {
                // The file wraps each value in one more level: its top-level object.
                Json parsed = parseLimited(buffer.str(), kMaxDepth + 1);
                if (parsed.is_object()) {
                    store.values = std::move(parsed);
                    store.fileIsOurs = true;
                } else {
                    store.unreadable = "it does not hold a JSON object";
                }
            } catch (const std::invalid_argument& error) {
                store.unreadable = error.what();
            } catch (const Json::exception& error) {
                store.unreadable = error.what();
            }
        }
    }
    return stores_.emplace(file, std::move(store)).first->second;
}

SettingsStores::Json SettingsStores::get(const std::string& file, const std::string& key) {
    std::lock_guard lock(mutex_);
    Store& store = loadLocked(file);
    auto it = store.values.find(key);
    return it == store.values.end() ? Json(nullptr) : *it;
}

void SettingsStores::set(const std::string& file, const std::string& key, Json value) {
    std::lock_guard lock(mutex_);
    Store& store = loadLocked(file);
    if (depthOf(value, kMaxDepth) > kMaxDepth)
        throw std::invalid_argument("value refused: " + tooDeepText());
    store.values[key] = std::move(value);
    store.changed = true;
}

void SettingsStores::save(const std::string& file) {
    std::lock_guard lock(mutex_);
    Store& store = loadLocked(file);
    if (!store.fileIsOurs) setAsideLocked(file, store);
    saveLocked(file, store);
}

void SettingsStores::saveAllAtExit() {
    std::lock_guard lock(mutex_);
    for (auto& [file, store] : stores_) {
        const auto path = directory_ / file;
        try {
            if (!store.fileIsOurs) {
                // Nothing was stored this run: the unreadable file is left exactly as it is.
                if (!store.changed) {
                    failure_line(appConfig().diagnostics, path.string() + " was left as it is: " + store.unreadable);
                    continue;
                }
                setAsideLocked(file, store);
            }
            saveLocked(file, store);
        } catch (const std::exception& e) {
            failure_line(appConfig().diagnostics, "could not save " + path.string() + ": " + e.what());
        }
    }
}

// A file the store could not read may still be the user's: before the store writes its own,
// the file moves to a free name beside it ("<file>.unreadable", then "<file>.unreadable-2", ...).
void SettingsStores::setAsideLocked(const std::string& file, Store& store) {
    const auto target = directory_ / file;
    std::error_code ec;
    if (std::filesystem::symlink_status(target, ec).type() == std::filesystem::file_type::not_found) {
        store.fileIsOurs = true;  // gone meanwhile: nothing to keep
        return;
    }
    for (int n = 1; n < 1000; ++n) {
        const auto aside = directory_ / (file + ".unreadable" + (n == 1 ? "" : "-" + std::to_string(n)));
        if (std::filesystem::symlink_status(aside, ec).type() != std::filesystem::file_type::not_found)
            continue;
        // link() never replaces an existing name, unlike rename(); the original goes only once
        // its copy under the new name exists.
        if (::link(target.c_str(), aside.c_str()) == 0) {
            if (::unlink(target.c_str()) != 0) {
                int err = errno;
                throw std::runtime_error("cannot set " + target.string() + " aside: " + std::strerror(err));
            }
            failure_line(appConfig().diagnostics, target.string() + " could not be read (" + store.unreadable + "); kept as " +
                     aside.string());
            store.fileIsOurs = true;
            return;
        }
        if (errno == EEXIST) continue;
        int err = errno;
        throw std::runtime_error("cannot set " + target.string() + " aside: " + std::strerror(err));
    }
    throw std::runtime_error("cannot set " + target.string() + " aside: no free name");
}

void SettingsStores::saveLocked(const std::string& file, Store& store) {
    // The settings lie beside the time records, in the application's own folder: made private,
    // never reached through another user's link. The file is the user's alone (0600) and is
    // replaced whole, so that a crash mid-write leaves the old file or the new one. Fatal is a
    // runtime_error.
    const files::Folder folder = files::Folder::open(directory_, 1, files::UsersLink::Followed);
    files::AtomicFile out(folder, file);
    out.write(store.values.dump());
    out.commit();
}

}  // namespace quenlark
