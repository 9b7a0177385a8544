#pragma once
// A thin RAII layer over the SQLite C API: one owner per handle, errors as exceptions that
// carry SQLite's own description so callers can prefix their context.
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <span>
#include <string>
#include <string_view>

#include <quenlark/config.hpp>
#include <quenlark/error.hpp>

struct sqlite3;
struct sqlite3_stmt;

namespace quenlark {

// SQLite's description, and its result code so that a front end can tell a database held by
// another writer (busy, worth trying again) from any other failure.
class DbError : public std::runtime_error {
public:
    explicit DbError(const std::string& message, int code = 0) : std::runtime_error(message), code_(code) {}

    int code() const { return code_; }  // SQLite's extended result code; 0 when none was given
    // busy for SQLITE_BUSY and SQLITE_LOCKED (another connection holds what was needed), else
    // database.
    ErrorKind kind() const;

private:
    int code_ = 0;
};

class Statement;

class Connection {
public:
    // Throws DbError with SQLite's description when the file cannot be opened.
    static Connection open(const std::string& filename);

    Connection(Connection&& other) noexcept;
    Connection& operator=(Connection&& other) noexcept;
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;
    ~Connection();

    Statement prepare(std::string_view sql);
    // Runs one or more statements without parameters (migrations, pragmas).
    void execScript(const std::string& sql);
    sqlite3* handle() const { return db_; }
    // true inside BEGIN ... COMMIT, false in autocommit mode.
    bool inTransaction() const;
    std::string lastError() const;
    // Where what runs on this connection writes its diagnostic lines: the configuration's sink,
    // given by whoever opened it (establish_connection).
    DiagnosticsSink diagnostics() const { return diagnostics_; }
    void setDiagnostics(DiagnosticsSink sink) { diagnostics_ = sink; }

private:
    explicit Connection(sqlite3* db) : db_(db) {}
    sqlite3* db_ = nullptr;
    DiagnosticsSink diagnostics_ = DiagnosticsSink::standard_output;
};

// One write transaction. It takes the write lock at its start (waiting out the busy timeout
// like any statement), so the statements inside it never fail half-way for a lock another
// connection took in between; whatever is not committed is rolled back when it goes.
class Transaction {
public:
    explicit Transaction(Connection& connection);
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;
    ~Transaction();
    void commit();
    Connection& connection() { return connection_; }

private:
    Connection& connection_;
    bool open_ = true;
};

// One read transaction: every statement inside it sees the same committed state, and in WAL
// mode it never waits for a writer.
class ReadTransaction {
public:
    explicit ReadTransaction(Connection& connection);
    ReadTransaction(const ReadTransaction&) = delete;
    ReadTransaction& operator=(const ReadTransaction&) = delete;
    ~ReadTransaction();

private:
    Connection& connection_;
};

class Statement {
public:
    Statement(Statement&& other) noexcept;
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    ~Statement();

    // Parameters are numbered from 1, as SQLite numbers them.
    Statement& bind(int index, std::int32_t value);
    Statement& bind(int index, bool value);
    Statement& bind64(int index, std::int64_t value);
    Statement& bindBlob(int index, std::span<const std::uint8_t> bytes);
    Statement& bind(int index, std::string_view value);
    Statement& bind(int index, const std::string& value) { return bind(index, std::string_view(value)); }
    Statement& bind(int index, const char* value) { return bind(index, std::string_view(value)); }
    Statement& bind(int index, std::nullopt_t);
    Statement& bind(int index, const std::optional<std::int32_t>& value);
    Statement& bind(int index, const std::optional<std::string>& value);

    // true while a row is available; throws DbError on failure.
    bool step();
    // Steps to completion, for statements that return no rows.
    void run();
    // Ready to run again with new parameters: one statement prepared for many rows.
    void reset();

    std::int32_t columnInt(int column) const;
    std::int64_t columnInt64(int column) const;
    bool columnBool(int column) const;
    std::string columnText(int column) const;
    std::string_view columnTextView(int column) const;  // valid until the next step
    std::span<const std::uint8_t> columnBlob(int column) const;  // valid until the next step
    bool columnIsNull(int column) const;
    std::optional<std::int32_t> columnOptionalInt(int column) const;
    std::optional<std::string> columnOptionalText(int column) const;

private:
    friend class Connection;
    Statement(sqlite3* db, sqlite3_stmt* stmt) : db_(db), stmt_(stmt) {}
    void check(int rc);
    sqlite3* db_;
    sqlite3_stmt* stmt_;
};

}  // namespace quenlark
