#pragma once
#include <filesystem>
#include <map>
#include <mutex>
#include <string>

#include <nlohmann/json.hpp>

namespace quenlark {

// Key-value stores kept as compact JSON files in one directory, one in-memory store per file
// name, loaded on first use. Every operation is serialised by one lock.
class SettingsStores {
public:
    using Json = nlohmann::ordered_json;

    explicit SettingsStores(std::filesystem::path directory);

    Json get(const std::string& file, const std::string& key);  // null when absent
    void set(const std::string& file, const std::string& key, Json value);
    void save(const std::string& file);  // throws std::runtime_error on failure
    // Saves every store loaded during the run; failures go to standard error.
    void saveAllAtExit();

    // Only plain file names are accepted: a page must not write outside the data directory.
    static bool isValidFileName(const std::string& file);

private:
    Json& loadLocked(const std::string& file);
    void saveLocked(const std::string& file, const Json& store);

    std::filesystem::path directory_;
    std::mutex mutex_;
    std::map<std::string, Json> stores_;
};

}  // namespace quenlark
