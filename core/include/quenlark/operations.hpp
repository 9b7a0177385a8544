#pragma once
// Backups and restore, for the terminal and the window: each operation opens its own connections
// and throws Fatal with a one-line message when it cannot do what it was asked; nothing is
// answered as done that was not stored. (The terminal's tracking is in quenlark/tracking.hpp,
// its sprints in quenlark/sprints.hpp, its report in quenlark/reports.hpp.)
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <quenlark/config.hpp>

namespace quenlark::operations {

// ---- backups -------------------------------------------------------------------------------

// The database file the connection settings name.
std::filesystem::path database_path(const AppConfig& config);
// <database folder>/backups
std::filesystem::path backup_folder(const AppConfig& config);

// A consistent copy of the database to `target`, or to today's copy in the backups folder
// (replacing it) followed by the pruning of old copies. Answers the file written.
std::filesystem::path backup(const AppConfig& config, const std::optional<std::filesystem::path>& target);
// Today's copy, unless there is one already: answers the file written, nothing when none was due.
std::optional<std::filesystem::path> daily_backup(const AppConfig& config);

// Held by the application while it runs (shared, so a second instance may run too); restore
// asks for it exclusively and refuses while the application holds it.
class AppRunningLock {
public:
    explicit AppRunningLock(const AppConfig& config);
    ~AppRunningLock();
    AppRunningLock(const AppRunningLock&) = delete;
    AppRunningLock& operator=(const AppRunningLock&) = delete;

private:
    int fd_ = -1;
};

struct RestoreOutcome {
    std::filesystem::path safetyCopy;  // the database as it was before, in the backups folder
    std::vector<std::string> migrationsApplied;
};

// Checks the copy (integrity, migrations known to this version) and puts its content in place of
// the database's, keeping the replaced database as a safety copy. Refused while the app runs.
RestoreOutcome restore(const AppConfig& config, const std::filesystem::path& copy);

}  // namespace quenlark::operations
