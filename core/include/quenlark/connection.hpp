#pragma once
#include <quenlark/config.hpp>

#include <quenlark/db.hpp>

namespace quenlark {

// Resolves the database afresh on every call (.env, DATABASE_URL, data directory), opens it
// with foreign keys enforced and writes the diagnostic lines. Throws Fatal when it cannot.
Connection establish_connection(const AppConfig& config);

// Writes one diagnostic line to standard output in a single call, so that lines from the
// import thread and the main thread never interleave mid-line.
void out_line(std::string_view line);
void err_line(std::string_view line);

// The form in which a path is shown on standard output: quoted, with quotes, backslashes and
// control characters escaped.
std::string debug_quoted(std::string_view text);

}  // namespace quenlark
