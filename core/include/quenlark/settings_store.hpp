#pragma once
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace quenlark {

// Key-value stores kept as compact JSON files in one directory, one in-memory store per file
// name, loaded on first use. Every operation is serialised by one lock.
//
// Only the files the application keeps are stores, and a store writes only over a file that held
// an object it read itself (or over no file at all): whatever else lies in the data directory,
// the database first, is never replaced by a store.
class SettingsStores {
public:
    using Json = nlohmann::ordered_json;

    // The files pages may name.
    static constexpr const char* kSettingsFile = ".settings.dat";
    // Deepest nesting a stored value may have. Settings are two levels deep; the limit keeps a
    // hostile or broken value from exhausting the stack of whoever reads or writes it.
    static constexpr int kMaxDepth = 100;

    explicit SettingsStores(std::filesystem::path directory);

    // Each throws std::invalid_argument for a file that is not a store (isAllowedFile).
    Json get(const std::string& file, const std::string& key);  // null when absent
    // Also throws std::invalid_argument for a value nested deeper than kMaxDepth.
    void set(const std::string& file, const std::string& key, Json value);
    void save(const std::string& file);  // throws std::runtime_error on failure
    // Saves every store loaded during the run; failures go to standard error.
    void saveAllAtExit();

    static bool isAllowedFile(const std::string& file);

    // A value as a page sends it: JSON text nested at most kMaxDepth deep. Throws
    // std::invalid_argument with a text for the page otherwise.
    static Json parseValue(std::string_view text);

private:
    struct Store {
        Json values = Json::object();
        // The file held an object this store read, or there was no file: saving may write it.
        bool fileIsOurs = true;
        // Why the file could not be used, when it could not.
        std::string unreadable;
        bool changed = false;
    };

    Store& loadLocked(const std::string& file);
    void saveLocked(const std::string& file, Store& store);
    void setAsideLocked(const std::string& file, Store& store);

    std::filesystem::path directory_;
    std::mutex mutex_;
    std::map<std::string, Store> stores_;
};

}  // namespace quenlark
