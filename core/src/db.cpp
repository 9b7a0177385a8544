/*
 * Wraps SQLite's C interface in owning objects, so that destructors release the handles and
 * failing calls surface as DbError. A Connection prepares Statements and runs scripts; Transaction
 * and ReadTransaction keep a reference to their Connection, which must outlive them. A Statement
 * is bound by parameter index from 1, stepped, and read by column index from 0 while step()
 * answers true.
 */
#include <quenlark/db.hpp>

#include <sqlite3.h>

#include <utility>

namespace quenlark {

ErrorKind DbError::kind() const {
    // Extended result codes keep the primary code in the low byte: SQLITE_BUSY_SNAPSHOT is 517,
    // and 517 & 0xff is 5, SQLITE_BUSY.
    const int primary = code_ & 0xff;
    return primary == SQLITE_BUSY || primary == SQLITE_LOCKED ? ErrorKind::busy : ErrorKind::database;
}

namespace {
// Long enough to ride out a clipboard import writing on its own thread, short enough that a
// stuck lock still ends the command with an error instead of freezing the window.
constexpr int kBusyTimeoutMs = 5000;
}  // namespace

Connection Connection::open(const std::string& filename) {
    sqlite3* db = nullptr;
    int rc = sqlite3_open_v2(filename.c_str(), &db,
                             SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI, nullptr);
    if (rc != SQLITE_OK) {
        // A failed open usually still yields a handle that holds the message and must be closed.
        // The text is copied first because closing frees it; without a handle, only the code can
        // be described.
        std::string message = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
        sqlite3_close_v2(db);
        throw DbError(message, rc);
    }
    sqlite3_extended_result_codes(db, 1);
    sqlite3_busy_timeout(db, kBusyTimeoutMs);
    return Connection(db);
}

// The source is left with a null handle, which its destructor may close harmlessly, so the
// database is closed once.
Connection::Connection(Connection&& other) noexcept
    : db_(std::exchange(other.db_, nullptr)), diagnostics_(other.diagnostics_) {}

Connection& Connection::operator=(Connection&& other) noexcept {
    if (this != &other) {
        // With close_v2, a connection that still has unfinalized statements stays alive inside
        // SQLite until the last of them is finalized.
        sqlite3_close_v2(db_);
        db_ = std::exchange(other.db_, nullptr);
        diagnostics_ = other.diagnostics_;
    }
    return *this;
}

Connection::~Connection() { sqlite3_close_v2(db_); }

// SQLite leaves autocommit mode at BEGIN and returns to it on COMMIT, on ROLLBACK or when it rolls
// back by itself, so this follows the real state.
bool Connection::inTransaction() const { return db_ && sqlite3_get_autocommit(db_) == 0; }

std::string Connection::lastError() const { return db_ ? sqlite3_errmsg(db_) : "no connection"; }

Statement Connection::prepare(std::string_view sql) {
    sqlite3_stmt* stmt = nullptr;
    // The length is passed explicitly, so the view needs no terminating zero. Only the first
    // statement in the text is compiled.
    int rc = sqlite3_prepare_v2(db_, sql.data(), static_cast<int>(sql.size()), &stmt, nullptr);
    if (rc != SQLITE_OK) {
        sqlite3_finalize(stmt);
        throw DbError(sqlite3_errmsg(db_), sqlite3_extended_errcode(db_));
    }
    return Statement(db_, stmt);
}

void Connection::execScript(const std::string& sql) {
    char* error = nullptr;
    // Runs each semicolon-separated statement in turn and stops at the first failure; outside a
    // transaction, the earlier ones stay in effect.
    int rc = sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &error);
    if (rc != SQLITE_OK) {
        // The error text belongs to SQLite, so it is copied before being freed.
        std::string message = error ? error : sqlite3_errstr(rc);
        sqlite3_free(error);
        throw DbError(message, rc);
    }
}

Transaction::Transaction(Connection& connection) : connection_(connection) {
    // IMMEDIATE takes the write lock here, so waiting for another writer happens before any work
    // is done. If this throws, the destructor does not run and no rollback is tried.
    connection_.execScript("BEGIN IMMEDIATE");
}

Transaction::~Transaction() {
    if (!open_) return;
    try {
        connection_.execScript("ROLLBACK");
    } catch (const DbError&) {
        // SQLite has already rolled back on its own (for example after a full disk).
    }
}

void Transaction::commit() {
    connection_.execScript("COMMIT");
    // Cleared only after COMMIT succeeds; if it throws, the destructor still rolls back.
    open_ = false;
}

ReadTransaction::ReadTransaction(Connection& connection) : connection_(connection) {
    // A plain BEGIN takes no lock yet: the snapshot starts with the first read, and later reads
    // see that same state.
    connection_.execScript("BEGIN");
}

ReadTransaction::~ReadTransaction() {
    try {
        connection_.execScript("COMMIT");
    } catch (const DbError&) {
        // Nothing was written; ending the read cannot lose anything.
    }
}

Statement::Statement(Statement&& other) noexcept
    : db_(other.db_), stmt_(std::exchange(other.stmt_, nullptr)) {}

Statement::~Statement() { sqlite3_finalize(stmt_); }

void Statement::check(int rc) {
    // The message lives on the connection and a later call replaces it, so it is read straight
    // after the failure.
    if (rc != SQLITE_OK) throw DbError(sqlite3_errmsg(db_), rc);
}

Statement& Statement::bind(int index, std::int32_t value) {
    check(sqlite3_bind_int(stmt_, index, value));
    return *this;
}

Statement& Statement::bind64(int index, std::int64_t value) {
    check(sqlite3_bind_int64(stmt_, index, value));
    return *this;
}

Statement& Statement::bindBlob(int index, std::span<const std::uint8_t> bytes) {
    // SQLITE_TRANSIENT: SQLite copies the bytes, so the caller's buffer may go before the step.
    check(sqlite3_bind_blob(stmt_, index, bytes.data(), static_cast<int>(bytes.size()), SQLITE_TRANSIENT));
    return *this;
}

Statement& Statement::bind(int index, bool value) {
    check(sqlite3_bind_int(stmt_, index, value ? 1 : 0));
    return *this;
}

Statement& Statement::bind(int index, std::string_view value) {
    check(sqlite3_bind_text(stmt_, index, value.data(), static_cast<int>(value.size()),
                            SQLITE_TRANSIENT));
    return *this;
}

Statement& Statement::bind(int index, std::nullopt_t) {
    check(sqlite3_bind_null(stmt_, index));
    return *this;
}

Statement& Statement::bind(int index, const std::optional<std::int32_t>& value) {
    return value ? bind(index, *value) : bind(index, std::nullopt);
}

Statement& Statement::bind(int index, const std::optional<std::string>& value) {
    // The explicit view selects the text overload; a bare std::string would convert to the
    // optional overload just as well.
    return value ? bind(index, std::string_view(*value)) : bind(index, std::nullopt);
}

bool Statement::step() {
    int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    throw DbError(sqlite3_errmsg(db_), rc);
}

void Statement::run() {
    // Rows are discarded; stepping to the end makes sure the statement has completed.
    while (step()) {
    }
}

void Statement::reset() {
    // Its return code only repeats a failure that step() has already thrown. Bindings survive a
    // reset, so they are cleared separately and unbound parameters read as NULL next time.
    sqlite3_reset(stmt_);
    sqlite3_clear_bindings(stmt_);
}

std::int32_t Statement::columnInt(int column) const { return sqlite3_column_int(stmt_, column); }

std::int64_t Statement::columnInt64(int column) const { return sqlite3_column_int64(stmt_, column); }

bool Statement::columnBool(int column) const { return sqlite3_column_int(stmt_, column) != 0; }

std::string_view Statement::columnTextView(int column) const {
    // Text is fetched before its size, because the fetch may convert the value and change its byte
    // count. The view points into SQLite's memory and ends with the next step, reset or finalize.
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, column));
    if (!text) return {};
    return {text, static_cast<std::size_t>(sqlite3_column_bytes(stmt_, column))};
}

std::span<const std::uint8_t> Statement::columnBlob(int column) const {
    const void* data = sqlite3_column_blob(stmt_, column);
    const int size = sqlite3_column_bytes(stmt_, column);
    // NULL and a zero-length blob both come back as an empty span; columnIsNull tells them apart.
    if (data == nullptr || size <= 0) return {};
    return {static_cast<const std::uint8_t*>(data), static_cast<std::size_t>(size)};
}

std::string Statement::columnText(int column) const { return std::string(columnTextView(column)); }

bool Statement::columnIsNull(int column) const {
    return sqlite3_column_type(stmt_, column) == SQLITE_NULL;
}

std::optional<std::int32_t> Statement::columnOptionalInt(int column) const {
    // NULL has to be tested first, since columnInt would read it as 0.
    if (columnIsNull(column)) return std::nullopt;
    return columnInt(column);
}

std::optional<std::string> Statement::columnOptionalText(int column) const {
    if (columnIsNull(column)) return std::nullopt;
    return columnText(column);
}

}  // namespace quenlark
