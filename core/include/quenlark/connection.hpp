#pragma once
#include <quenlark/config.hpp>

#include <quenlark/db.hpp>

namespace quenlark {

// Resolves the database afresh on every call (.env, DATABASE_URL, data directory), opens it
// with foreign keys enforced and writes the diagnostic lines. Throws Fatal when it cannot.
Connection establish_connection(const AppConfig& config);

// A progress line to the configuration's diagnostics sink, or to the sink of the configuration
// the connection was opened with; a failure line likewise (quenlark/config.hpp).
void out_line(const AppConfig& config, std::string_view line);
void out_line(const Connection& connection, std::string_view line);
void err_line(const AppConfig& config, std::string_view line);

// The form in which a path is shown on standard output: quoted, with quotes, backslashes and
// control characters escaped.
std::string debug_quoted(std::string_view text);

}  // namespace quenlark
