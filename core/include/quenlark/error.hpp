#pragma once
#include <stdexcept>
#include <string>
#include <string_view>

namespace quenlark {

// What kind of refusal a failure is, so that every front end can react to it without reading
// its words: the window shows what is stored again after a conflict, the terminal picks its exit
// status, and the pages never parse the message.
enum class ErrorKind {
    invalid,      // the request breaks a rule of the data (a bound, a nesting, a time that is no time)
    conflict,     // what the request expected is no longer what is stored (another window, the terminal)
    not_found,    // a sprint, task or entry it names does not exist
    busy,         // the database is held by another writer (an import, another process)
    bad_request,  // the call itself cannot be read (unknown command, arguments of the wrong shape)
    database,     // SQLite failed for another reason
};

// The kind's name on the wire: "invalid", "conflict", "not_found", "busy", "bad_request",
// "database".
constexpr std::string_view error_kind_name(ErrorKind kind) {
    switch (kind) {
        case ErrorKind::invalid: return "invalid";
        case ErrorKind::conflict: return "conflict";
        case ErrorKind::not_found: return "not_found";
        case ErrorKind::busy: return "busy";
        case ErrorKind::bad_request: return "bad_request";
        case ErrorKind::database: return "database";
    }
    return "database";
}

// A failure that stops the operation at hand. what() is the full message as written to
// standard error: the context, then ": " and the database's own description when there is one.
// Without a kind it is a database failure.
class Fatal : public std::runtime_error {
public:
    explicit Fatal(const std::string& message) : std::runtime_error(message) {}
    explicit Fatal(const char* message) : std::runtime_error(message) {}
    Fatal(ErrorKind kind, const std::string& message) : std::runtime_error(message), kind_(kind) {}

    ErrorKind kind() const { return kind_; }

private:
    ErrorKind kind_ = ErrorKind::database;
};

}  // namespace quenlark
