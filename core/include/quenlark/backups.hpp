#pragma once
// Copies of the database: today's copy in the backups folder beside the database and its
// rotation, a copy to a file of the user's choice, and putting a copy back (restore). The
// backups folder and every copy are the user's alone (0700 and 0600), reached without
// following links. Operations throw Fatal with a one-line message; nothing is answered as done
// that was not written.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <quenlark/config.hpp>

namespace quenlark::backups {

// ---- rotation (pure) -----------------------------------------------------------------------

constexpr int kDailyCopies = 7;
constexpr int kWeeklyCopies = 4;
constexpr int kBeforeRestoreCopies = 5;

// "data-2026-12-14.db" -> "2026-12-14"; nothing for any other name (other files in the folder
// are never touched).
std::optional<std::string> daily_copy_day(std::string_view fileName);
std::string daily_copy_name(std::string_view day);

// The days (yyyy-MM-dd) of the copies to delete, given the days of all copies and today's.
// Kept: today's copy (when there is one) and the newest others up to `keepDaily` in all (copies named for later
// days, from a clock that was once ahead, count as the newest); then, for each of the
// `keepWeekly` weeks (Monday to Sunday) before the week of the oldest daily copy that hold a
// copy, the newest copy of that week.
std::vector<std::string> copies_to_prune(std::vector<std::string> days, const std::string& today,
                                         int keepDaily = kDailyCopies, int keepWeekly = kWeeklyCopies);

// "before-restore-2026-12-14-10-00-00.db" and its "-2" forms: the database as it was before a
// restore. The newest `keep` are kept (by name, which is by time).
bool is_before_restore_copy(std::string_view fileName);
std::vector<std::string> before_restore_copies_to_prune(std::vector<std::string> names,
                                                        int keep = kBeforeRestoreCopies);

// ---- copies --------------------------------------------------------------------------------

// The database file the connection settings name.
std::filesystem::path database_path(const AppConfig& config);
// <database folder>/backups
std::filesystem::path backup_folder(const AppConfig& config);

// A consistent copy of the database to `target` (a new file), or to today's copy in the
// backups folder (replacing it), after which old copies and leftovers of killed backups are
// pruned. Answers the file written, which exists.
std::filesystem::path backup(const AppConfig& config, const std::optional<std::filesystem::path>& target);
// Today's copy, unless there is one already: answers the file written, nothing when none was due.
std::optional<std::filesystem::path> daily_backup(const AppConfig& config);

// ---- restore -------------------------------------------------------------------------------

// Held by the application while it runs (shared, so a second instance may run too); restore
// asks for it exclusively and refuses while the application holds it. The lock file
// ("<database>.lock") is never opened through a link and must be the user's.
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

// Checks the copy (integrity, migrations known to this version, and, once brought up to date,
// every table and index this version's schema has) and puts its content in place of the
// database's, whatever its page size, keeping the replaced database as a safety copy. Refused
// while the app runs.
RestoreOutcome restore(const AppConfig& config, const std::filesystem::path& copy);

}  // namespace quenlark::backups
