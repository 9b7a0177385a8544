// Consistent copies of the database (VACUUM INTO), their pruning, and putting one back.
#include <quenlark/error.hpp>
#include <quenlark/operations.hpp>

#include <sqlite3.h>

#include <ctime>
#include <set>
#include <system_error>

#ifndef _WIN32
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#endif

#include <quenlark/backup_rotation.hpp>
#include "../shared_queries.hpp"
#include <quenlark/connection.hpp>
#include <quenlark/london_clock.hpp>
#include <quenlark/migrations.hpp>

namespace quenlark::operations {

namespace fs = std::filesystem;

namespace {

// Asks SQLite which file the main schema was opened from. An in-memory or temporary database
// answers with an empty name, and a schema it does not know with null; both are refused, because
// the backup folder and the lock file are derived from this path.
fs::path path_of(Connection& connection) {
    const char* name = sqlite3_db_filename(connection.handle(), "main");
    if (!name || !*name) throw Fatal("The database is not a file, so it has no copies");
    return fs::path(name);
}

// Keeps the first ten characters of the reading, so "2024-03-05 14:07:09" becomes "2024-03-05".
// The day is a UTC one: at 00:30 London time in summer the copy still gets the previous day's
// name.
std::string today_utc() { return stored_reading(std::time(nullptr)).substr(0, 10); }

// Written beside the target and renamed over it: a copy cut short never looks like a copy.
void copy_into(Connection& connection, const fs::path& target) {
    // The partial file sits in the target's own folder ("a.db" goes through "a.db.partial"), which
    // keeps the rename within one file system. A leftover from an interrupted run is removed
    // first, since VACUUM INTO refuses a file that already has content.
    fs::path partial = target;
    partial += ".partial";
    std::error_code ec;
    fs::remove(partial, ec);
    try {
        // VACUUM cannot run inside a transaction, so callers must hand over a connection that has
        // none open. Binding the path as a parameter keeps quotes in a folder name from breaking
        // the statement.
        connection.prepare("VACUUM INTO ?").bind(1, partial.string()).run();
    } catch (const DbError& e) {
        fs::remove(partial, ec);
        fail("Error backing up the database to " + target.string(), e);
    }
    // The rename replaces an existing target, so a second backup on the same UTC day takes the
    // place of the first.
    fs::rename(partial, target, ec);
    if (ec) {
        fs::remove(partial, ec);
        throw Fatal("Error backing up the database to " + target.string() + ": " + ec.message());
    }
}

// Only files whose names daily_copy_day reads as a day are candidates; others in the folder are
// left alone. Deleting is best effort: a copy that cannot be removed raises no error, and a later
// run that finds it can try again.
void prune(const fs::path& folder) {
    std::vector<std::string> days;
    std::error_code ec;
    for (const auto& item : fs::directory_iterator(folder, ec))
        if (auto day = daily_copy_day(item.path().filename().string())) days.push_back(*day);
    for (const auto& day : copies_to_prune(days)) fs::remove(folder / daily_copy_name(day), ec);
}

// AppRunningLock and restore must both derive the lock path here: they exclude each other only by
// locking the same file. "data.db" gives "data.db.lock".
fs::path lock_path_of(const fs::path& database) {
    fs::path lock = database;
    lock += ".lock";
    return lock;
}

}  // namespace

// The path comes from an opened connection instead of from the configuration, so it is the file
// SQLite really uses. The connection closes on return.
fs::path database_path(const AppConfig& config) {
    Connection connection = establish_connection(config);
    return path_of(connection);
}

fs::path backup_folder(const AppConfig& config) { return database_path(config).parent_path() / "backups"; }

// With a target, makes one copy at a path that must not exist yet and prunes nothing. Without one,
// writes today's copy into the "backups" folder beside the database and then prunes that folder.
fs::path backup(const AppConfig& config, const std::optional<fs::path>& target) {
    Connection connection = establish_connection(config);
    const fs::path database = path_of(connection);
    if (target) {
        std::error_code ec;
        if (fs::exists(*target, ec)) throw Fatal(target->string() + " already exists: name a new file for the copy");
        if (fs::equivalent(*target, database, ec)) throw Fatal("A copy cannot replace the database itself");
        copy_into(connection, *target);
        return *target;
    }
    const fs::path folder = database.parent_path() / "backups";
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec) throw Fatal("Error backing up the database: cannot make " + folder.string() + ": " + ec.message());
    fs::path file = folder / daily_copy_name(today_utc());
    copy_into(connection, file);
    // Runs after the new copy is in place, so today's copy counts among the days the pruning
    // chooses from, and a failed copy costs no older one.
    prune(folder);
    return file;
}

// Makes at most one copy for a UTC day: an existing file of today's name yields nullopt, otherwise
// the new path is returned.
std::optional<fs::path> daily_backup(const AppConfig& config) {
    const fs::path file = backup_folder(config) / daily_copy_name(today_utc());
    std::error_code ec;
    if (fs::exists(file, ec)) return std::nullopt;
    return backup(config, std::nullopt);
}

AppRunningLock::AppRunningLock(const AppConfig& config) {
#ifndef _WIN32
    // Shared: a second instance may run beside the first; only a restore needs it alone.
    const fs::path lock = lock_path_of(database_path(config));
    // Close-on-exec matters here: a child process that inherited the descriptor would keep the
    // lock held after the application had quit.
    fd_ = ::open(lock.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd_ < 0) throw Fatal("Error opening " + lock.string() + ": " + std::strerror(errno));
    // Without LOCK_NB this waits while a restore holds the exclusive lock, so an application
    // started during a restore goes on only once that is over.
    if (::flock(fd_, LOCK_SH) != 0) {
        ::close(fd_);
        // The destructor does not run when a constructor throws, so the descriptor has to be
        // closed here by hand.
        fd_ = -1;
        throw Fatal("Error locking " + lock.string() + ": " + std::strerror(errno));
    }
#else
    (void)config;
#endif
}

// Closing the descriptor releases the lock. The lock file itself stays on disk for the next start.
AppRunningLock::~AppRunningLock() {
#ifndef _WIN32
    if (fd_ >= 0) ::close(fd_);
#endif
}

namespace {

// SQLite usually hands back a handle even when opening fails, and that handle carries the error
// text and still has to be closed. Closing null does nothing.
struct SqliteHandle {
    sqlite3* db = nullptr;
    ~SqliteHandle() { sqlite3_close_v2(db); }
};

// The copy must read back whole and carry only migrations this version knows.
void check_copy(const fs::path& copy) {
    std::error_code ec;
    if (!fs::is_regular_file(copy, ec)) throw Fatal(copy.string() + " is not a file");
    SqliteHandle handle;
    // Opening reads little or nothing of the file, so a file of another kind can pass this point
    // and is then refused by the first query.
    if (sqlite3_open_v2(copy.c_str(), &handle.db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK)
        throw Fatal(copy.string() + " cannot be opened: " + sqlite3_errmsg(handle.db));
    // Runs one query and returns its first column as text, with NULL as an empty string. A missing
    // table fails at prepare and an unreadable page while stepping; both end in Fatal.
    auto rows = [&](const char* sql) {
        std::vector<std::string> out;
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(handle.db, sql, -1, &statement, nullptr) != SQLITE_OK)
            throw Fatal(copy.string() + " is not a Quenlark database: " + sqlite3_errmsg(handle.db));
        int rc;
        while ((rc = sqlite3_step(statement)) == SQLITE_ROW) {
            auto text = sqlite3_column_text(statement, 0);
            out.emplace_back(text ? reinterpret_cast<const char*>(text) : "");
        }
        sqlite3_finalize(statement);
        if (rc != SQLITE_DONE) throw Fatal(copy.string() + " is not a Quenlark database: " + sqlite3_errmsg(handle.db));
        return out;
    };
    // A sound database answers with the single row "ok"; otherwise the rows describe the problems,
    // and the first goes into the message.
    auto integrity = rows("PRAGMA integrity_check");
    if (integrity.empty() || integrity.front() != "ok")
        throw Fatal(copy.string() + " is damaged: " + (integrity.empty() ? "no answer" : integrity.front()));
    std::set<std::string> known;
    for (const auto& migration : embedded_migrations()) known.insert(migration_version(migration.name));
    auto versions = rows("SELECT `version` FROM `schema_migrations`");
    if (versions.empty()) throw Fatal(copy.string() + " is not a Quenlark database: it has no migrations");
    // Only versions unknown here are refused. An older copy that lacks recent migrations passes,
    // and restore brings it up to date afterwards.
    for (const auto& version : versions)
        if (!known.count(version))
            throw Fatal(copy.string() + " was made by a newer Quenlark (migration " + version +
                        " is unknown here): update Quenlark before restoring it");
    // The counts are thrown away: the queries only prove that the tables exist, so a copy with
    // empty tables passes.
    for (const char* table : {"sprints", "tasks", "time_entries"}) {
        std::string sql = std::string("SELECT count(*) FROM `") + table + "`";
        rows(sql.c_str());
    }
}

}  // namespace

RestoreOutcome restore(const AppConfig& config, const fs::path& copy) {
    // Comes before the live database is opened, so an unusable copy is refused with nothing
    // touched.
    check_copy(copy);
    Connection connection = establish_connection(config);
    const fs::path database = path_of(connection);
    std::error_code ec;
    if (fs::equivalent(copy, database, ec)) throw Fatal("The copy is the database itself");

#ifndef _WIN32
    const fs::path lock = lock_path_of(database);
    int fd = ::open(lock.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) throw Fatal("Error opening " + lock.string() + ": " + std::strerror(errno));
    // Closes the descriptor, and with it releases the lock, on every way out of restore, including
    // the throws below.
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    // Held until the copy is in place, so the application cannot start half-way through.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0)
        throw Fatal("Quenlark is running: quit it, then restore again (nothing was changed)");
#endif

    RestoreOutcome outcome;
    const fs::path folder = database.parent_path() / "backups";
    fs::create_directories(folder, ec);
    std::string stamp = stored_reading(std::time(nullptr));
    // Turns "2024-03-05 14:07:09" into "2024-03-05-14-07-09", because Windows does not allow
    // colons in file names.
    for (auto& c : stamp)
        if (c == ' ' || c == ':') c = '-';
    outcome.safetyCopy = folder / ("before-restore-" + stamp + ".db");
    // The safety copy is written before the first page of the live database changes, so the state
    // being replaced can itself be restored.
    copy_into(connection, outcome.safetyCopy);

    // SQLite's backup API writes the copy's pages into the live database under its own locks,
    // with the write-ahead log kept consistent; renaming files over a database would not be.
    SqliteHandle source;
    if (sqlite3_open_v2(copy.c_str(), &source.db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK)
        throw Fatal(copy.string() + " cannot be opened: " + sqlite3_errmsg(source.db));
    // The destination comes first and the source second. Errors of the backup are kept on the
    // destination connection, which is why lastError is asked of it and not of the source.
    sqlite3_backup* job = sqlite3_backup_init(connection.handle(), "main", source.db, "main");
    if (!job) throw Fatal("Error restoring " + copy.string() + ": " + connection.lastError());
    // A page count of -1 copies everything in one step, so SQLITE_DONE is the only successful
    // result. The code is kept because finish frees the job, rolling back a copy that did not
    // complete.
    int rc = sqlite3_backup_step(job, -1);
    sqlite3_backup_finish(job);
    if (rc != SQLITE_DONE)
        throw Fatal("Error restoring " + copy.string() + ": " + sqlite3_errstr(rc) +
                    " (the database is unchanged; the copy of it is " + outcome.safetyCopy.string() + ")");
    // Foreign key enforcement is a setting of the connection and is not stored in the database
    // file.
    connection.execScript("PRAGMA foreign_keys = ON;");
    // The copy may date from before some of the embedded migrations; the ones it lacks are applied
    // now.
    auto migrations = run_pending_migrations(connection, embedded_migrations());
    if (!migrations.ok) throw Fatal("Error applying migrations to the restored database: " + migrations.error);
    outcome.migrationsApplied = migrations.applied;
    return outcome;
}

}  // namespace quenlark::operations
