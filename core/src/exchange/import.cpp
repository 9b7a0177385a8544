// Data in: a file read by its importer, then stored in one write transaction.
#include <quenlark/exchange.hpp>

#include <quenlark/connection.hpp>

#include "../shared_queries.hpp"
#include "import_rows.hpp"
#include "quenlark_format.hpp"
#include "timewarrior_import.hpp"

namespace quenlark::exchange {

namespace {
constexpr std::string_view kContext = "Error importing";
}  // namespace

ImportRows read_rows(Source source, std::string_view text) {
    return source == Source::timewarrior ? read_timewarrior_export(text) : read_quenlark_export(text);
}

ImportOutcome import_text(Connection& connection, Transaction& writing, Source source, std::string_view text) {
    return store_rows(connection, writing, read_rows(source, text));
}

ImportOutcome import_text(const AppConfig& config, Source source, std::string_view text) {
    // The file is read before the write lock is taken, so a file refused for its content never
    // holds up the window's writes.
    const ImportRows rows = read_rows(source, text);
    Connection connection = establish_connection(config);
    // Every insert runs triggers (the report's summaries) inside the import's savepoint, so SQLite
    // keeps a statement journal of the pages it changes: in a temporary file, that was some 17
    // small writes per entry and nine tenths of an import's time. In memory, with a cache that
    // holds the file's pages, 100,000 entries take a few seconds.
    try {
        connection.execScript("PRAGMA cache_size = -131072; PRAGMA temp_store = MEMORY");
    } catch (const DbError& e) {
        fail(kContext, e);
    }
    ImportInProgress running(connection);
    auto writing = begin_write(connection, kContext);
    ImportOutcome outcome = store_rows(connection, writing, rows);
    commit_write(writing, kContext);
    return outcome;
}

}  // namespace quenlark::exchange
