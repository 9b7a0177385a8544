// Consistent copies of the database (VACUUM INTO), their pruning, and putting one back.
#include <quenlark/backups.hpp>

#include <quenlark/atomic_file.hpp>
#include <quenlark/connection.hpp>
#include <quenlark/error.hpp>
#include <quenlark/london_clock.hpp>
#include <quenlark/migrations.hpp>
#include <quenlark/private_folder.hpp>

#include <sqlite3.h>

#include "../shared_queries.hpp"

#include <ctime>
#include <memory>
#include <set>
#include <system_error>

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quenlark::backups {

namespace fs = std::filesystem;

namespace {

fs::path path_of(Connection& connection) {
    const char* name = sqlite3_db_filename(connection.handle(), "main");
    if (!name || !*name) throw Fatal("The database is not a file, so it has no copies");
    return fs::path(name);
}

std::string today_utc() { return stored_reading(std::time(nullptr)).substr(0, 10); }

// The backups folder beside the database: the application's own, so never a link and the
// user's, kept at 0700. The database's own folder may be shared (DATABASE_URL in /tmp).
files::Folder open_backups(const fs::path& database) {
    return files::Folder::open(database.parent_path(), 0).child("backups");
}

// The copy is written as an atomic file: a copy cut short never looks like a copy.
void copy_into(Connection& connection, files::AtomicFile& file, const fs::path& shown) {
    try {
        connection.prepare("VACUUM INTO ?").bind(1, file.temporary_path().string()).run();
    } catch (const DbError& e) {
        fail("Error backing up the database to " + shown.string(), e);
    }
    file.commit();
}

std::vector<std::string> names_in(const files::Folder& folder) {
    std::vector<std::string> names;
    const int listFd = ::dup(folder.fd());
    if (listFd < 0) return names;
    DIR* dir = ::fdopendir(listFd);
    if (!dir) {
        ::close(listFd);
        return names;
    }
    ::rewinddir(dir);  // the copy of the descriptor shares its place in the folder
    while (const dirent* entry = ::readdir(dir)) names.emplace_back(entry->d_name);
    ::closedir(dir);
    return names;
}

// Only regular files are removed: a link planted under a copy's name goes, what it points at
// stays.
void remove_copy(const files::Folder& folder, const std::string& name) {
    struct stat info {};
    if (::fstatat(folder.fd(), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) return;
    if (S_ISREG(info.st_mode) || S_ISLNK(info.st_mode)) ::unlinkat(folder.fd(), name.c_str(), 0);
}

bool is_ours(std::string_view target) { return daily_copy_day(target) || is_before_restore_copy(target); }

void prune(const files::Folder& folder, const std::string& today) {
    files::remove_atomic_leftovers(folder, is_ours);
    std::vector<std::string> days;
    std::vector<std::string> beforeRestore;
    for (const auto& name : names_in(folder)) {
        if (auto day = daily_copy_day(name)) days.push_back(*day);
        else if (is_before_restore_copy(name)) beforeRestore.push_back(name);
    }
    for (const auto& day : copies_to_prune(days, today)) remove_copy(folder, daily_copy_name(day));
    for (const auto& name : before_restore_copies_to_prune(beforeRestore)) remove_copy(folder, name);
}

fs::path daily_copy(Connection& connection, const files::Folder& folder, const std::string& today) {
    const std::string name = daily_copy_name(today);
    files::AtomicFile file(folder, name);
    copy_into(connection, file, folder.path() / name);
    prune(folder, today);
    return folder.path() / name;
}

bool exists_in(const files::Folder& folder, const std::string& name) {
    struct stat info {};
    return ::fstatat(folder.fd(), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0;
}

}  // namespace

fs::path database_path(const AppConfig& config) {
    Connection connection = establish_connection(config);
    return path_of(connection);
}

fs::path backup_folder(const AppConfig& config) { return database_path(config).parent_path() / "backups"; }

namespace {

// Every failure of a backup reads as one, whatever step it came from.
template <class Step> auto as_backup(Step step) {
    try {
        return step();
    } catch (const Fatal& e) {
        const std::string message = e.what();
        if (message.rfind("Error backing up", 0) == 0) throw;
        throw Fatal("Error backing up the database: " + message);
    }
}

}  // namespace

fs::path backup(const AppConfig& config, const std::optional<fs::path>& target) {
    Connection connection = establish_connection(config);
    const fs::path database = path_of(connection);
    std::error_code ec;
    if (target && fs::symlink_status(*target, ec).type() != fs::file_type::not_found)
        throw Fatal(target->string() + " already exists: name a new file for the copy");
    return as_backup([&] {
        if (target) {
            files::AtomicFile file(*target);
            copy_into(connection, file, *target);
            return *target;
        }
        return daily_copy(connection, open_backups(database), today_utc());
    });
}

std::optional<fs::path> daily_backup(const AppConfig& config) {
    Connection connection = establish_connection(config);
    const fs::path database = path_of(connection);
    return as_backup([&]() -> std::optional<fs::path> {
        const files::Folder folder = open_backups(database);
        const std::string today = today_utc();
        if (exists_in(folder, daily_copy_name(today))) return std::nullopt;
        return daily_copy(connection, folder, today);
    });
}

namespace {

// "<database>.lock", opened in the database's folder as it is, never through a link, and only
// when it is the user's own file: in a shared folder another user's link there would otherwise
// have us make a file wherever it points.
int open_lock(const fs::path& database) {
    const files::Folder folder = files::Folder::open(database.parent_path(), 0);
    const std::string name = database.filename().string() + ".lock";
    return files::open_own_file(folder.fd(), name, folder.path() / name);
}

}  // namespace

AppRunningLock::AppRunningLock(const AppConfig& config) {
    // Shared: a second instance may run beside the first; only a restore needs it alone.
    fd_ = open_lock(database_path(config));
    if (::flock(fd_, LOCK_SH) != 0) {
        const int error = errno;
        ::close(fd_);
        fd_ = -1;
        throw Fatal("Error locking " + database_path(config).string() + ".lock: " + std::strerror(error));
    }
}

AppRunningLock::~AppRunningLock() {
    if (fd_ >= 0) ::close(fd_);
}

namespace {

struct SqliteHandle {
    sqlite3* db = nullptr;
    ~SqliteHandle() { sqlite3_close_v2(db); }
};

std::vector<std::string> rows_of(sqlite3* db, const char* sql, const fs::path& copy) {
    std::vector<std::string> out;
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) != SQLITE_OK)
        throw Fatal(copy.string() + " is not a Quenlark database: " + sqlite3_errmsg(db));
    int rc;
    while ((rc = sqlite3_step(statement)) == SQLITE_ROW) {
        auto text = sqlite3_column_text(statement, 0);
        out.emplace_back(text ? reinterpret_cast<const char*>(text) : "");
    }
    sqlite3_finalize(statement);
    if (rc != SQLITE_DONE) throw Fatal(copy.string() + " is not a Quenlark database: " + sqlite3_errmsg(db));
    return out;
}

constexpr const char* kSchemaObjects =
    "SELECT type || ' ' || name FROM sqlite_master WHERE type IN ('table', 'index') AND name NOT LIKE 'sqlite_%'";

// The tables and indexes this version's migrations make, on a database of nothing.
std::set<std::string> expected_schema() {
    Connection fresh = Connection::open(":memory:");
    auto outcome = run_pending_migrations(fresh, embedded_migrations());
    if (!outcome.ok) throw Fatal("Error restoring: this version's own schema fails: " + outcome.error);
    auto rows = rows_of(fresh.handle(), kSchemaObjects, ":memory:");
    return {rows.begin(), rows.end()};
}

// The copy must read back whole, carry only migrations this version knows, and, brought up to
// date in memory (nothing is written to it), hold every table and index the migrations make: a
// copy missing one would be accepted and then fail the first command that needs it.
void check_copy(const fs::path& copy) {
    std::error_code ec;
    if (!fs::is_regular_file(copy, ec)) throw Fatal(copy.string() + " is not a file");
    SqliteHandle handle;
    if (sqlite3_open_v2(copy.c_str(), &handle.db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK)
        throw Fatal(copy.string() + " cannot be opened: " + sqlite3_errmsg(handle.db));
    auto integrity = rows_of(handle.db, "PRAGMA integrity_check", copy);
    if (integrity.empty() || integrity.front() != "ok")
        throw Fatal(copy.string() + " is damaged: " + (integrity.empty() ? "no answer" : integrity.front()));
    std::set<std::string> known;
    for (const auto& migration : embedded_migrations()) known.insert(migration_version(migration.name));
    auto versions = rows_of(handle.db, "SELECT `version` FROM `schema_migrations`", copy);
    if (versions.empty()) throw Fatal(copy.string() + " is not a Quenlark database: it has no migrations");
    for (const auto& version : versions)
        if (!known.count(version))
            throw Fatal(copy.string() + " was made by a newer Quenlark (migration " + version +
                        " is unknown here): update Quenlark before restoring it");

    Connection probe = Connection::open(":memory:");
    sqlite3_backup* job = sqlite3_backup_init(probe.handle(), "main", handle.db, "main");
    if (!job) throw Fatal(copy.string() + " cannot be read: " + probe.lastError());
    const int rc = sqlite3_backup_step(job, -1);
    sqlite3_backup_finish(job);
    if (rc != SQLITE_DONE) throw Fatal(copy.string() + " cannot be read: " + sqlite3_errstr(rc));
    auto migrated = run_pending_migrations(probe, embedded_migrations());
    if (!migrated.ok) throw Fatal(copy.string() + " cannot be brought up to date: " + migrated.error);
    auto rows = rows_of(probe.handle(), kSchemaObjects, copy);
    const std::set<std::string> present(rows.begin(), rows.end());
    std::string missing;
    for (const auto& object : expected_schema())
        if (!present.count(object)) missing += (missing.empty() ? "" : ", ") + object;
    if (!missing.empty())
        throw Fatal(copy.string() + " is not a whole Quenlark database: it lacks the " + missing +
                    " (nothing was changed)");
}

int page_size_of(sqlite3* db) {
    sqlite3_stmt* statement = nullptr;
    int size = 0;
    if (sqlite3_prepare_v2(db, "PRAGMA page_size", -1, &statement, nullptr) == SQLITE_OK &&
        sqlite3_step(statement) == SQLITE_ROW)
        size = sqlite3_column_int(statement, 0);
    sqlite3_finalize(statement);
    return size;
}

std::string safety_copy_name(const files::Folder& folder) {
    std::string stamp = stored_reading(std::time(nullptr));
    for (auto& c : stamp)
        if (c == ' ' || c == ':') c = '-';
    // Two restores within a second must not replace the first one's copy of the database.
    std::string name = "before-restore-" + stamp + ".db";
    for (int n = 2; exists_in(folder, name); ++n) name = "before-restore-" + stamp + "-" + std::to_string(n) + ".db";
    return name;
}

}  // namespace

RestoreOutcome restore(const AppConfig& config, const fs::path& copy) {
    check_copy(copy);
    Connection connection = establish_connection(config);
    const fs::path database = path_of(connection);
    std::error_code ec;
    if (fs::equivalent(copy, database, ec)) throw Fatal("The copy is the database itself");

    const int lockFd = open_lock(database);
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{lockFd};
    // Held until the copy is in place, so the application cannot start half-way through.
    if (::flock(lockFd, LOCK_EX | LOCK_NB) != 0)
        throw Fatal("Quenlark is running: quit it, then restore again (nothing was changed)");

    RestoreOutcome outcome;
    const files::Folder folder = open_backups(database);
    const std::string safetyName = safety_copy_name(folder);
    outcome.safetyCopy = folder.path() / safetyName;
    {
        files::AtomicFile safety(folder, safetyName);
        copy_into(connection, safety, outcome.safetyCopy);
    }

    SqliteHandle source;
    if (sqlite3_open_v2(copy.c_str(), &source.db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK)
        throw Fatal(copy.string() + " cannot be opened: " + sqlite3_errmsg(source.db));
    // SQLite's backup API cannot change the page size of a database in write-ahead-log mode, so
    // a copy with another page size is first rewritten with the database's (a temporary file in
    // the backups folder, never kept).
    std::unique_ptr<files::AtomicFile> resized;
    SqliteHandle resizedSource;
    sqlite3* from = source.db;
    if (const int size = page_size_of(connection.handle()); size != 0 && page_size_of(source.db) != size) {
        resized = std::make_unique<files::AtomicFile>(folder, "restore.db");
        sqlite3_exec(source.db, ("PRAGMA page_size = " + std::to_string(size)).c_str(), nullptr, nullptr, nullptr);
        sqlite3_stmt* vacuum = nullptr;
        int step = sqlite3_prepare_v2(source.db, "VACUUM INTO ?", -1, &vacuum, nullptr);
        if (step == SQLITE_OK) {
            const std::string temporary = resized->temporary_path().string();
            sqlite3_bind_text(vacuum, 1, temporary.c_str(), -1, SQLITE_TRANSIENT);
            step = sqlite3_step(vacuum);
        }
        sqlite3_finalize(vacuum);
        if (step != SQLITE_DONE)
            throw Fatal("Error restoring " + copy.string() + ": " + sqlite3_errmsg(source.db) + " (nothing was changed)");
        if (sqlite3_open_v2(resized->temporary_path().c_str(), &resizedSource.db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK)
            throw Fatal("Error restoring " + copy.string() + ": " + sqlite3_errmsg(resizedSource.db) + " (nothing was changed)");
        from = resizedSource.db;
    }

    // SQLite's backup API writes the copy's pages into the live database under its own locks,
    // with the write-ahead log kept consistent; renaming files over a database would not be.
    sqlite3_backup* job = sqlite3_backup_init(connection.handle(), "main", from, "main");
    if (!job) throw Fatal("Error restoring " + copy.string() + ": " + connection.lastError());
    int rc = sqlite3_backup_step(job, -1);
    sqlite3_backup_finish(job);
    if (rc != SQLITE_DONE)
        throw Fatal("Error restoring " + copy.string() + ": " + sqlite3_errstr(rc) +
                    " (the database is unchanged; the copy of it is " + outcome.safetyCopy.string() + ")");
    connection.execScript("PRAGMA foreign_keys = ON;");
    auto migrations = run_pending_migrations(connection, embedded_migrations());
    if (!migrations.ok) throw Fatal("Error applying migrations to the restored database: " + migrations.error);
    outcome.migrationsApplied = migrations.applied;
    prune(folder, today_utc());
    return outcome;
}

}  // namespace quenlark::backups
