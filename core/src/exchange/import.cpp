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

ImportOutcome import_text(Connection& connection, Transaction& writing, Source source, std::string_view text) {
    const ImportRows rows = source == Source::timewarrior ? read_timewarrior_export(text) : read_quenlark_export(text);
    return store_rows(connection, writing, rows);
}

ImportOutcome import_text(const AppConfig& config, Source source, std::string_view text) {
    // The file is read before the write lock is taken, so a file refused for its content never
    // holds up the window's writes.
    const ImportRows rows = source == Source::timewarrior ? read_timewarrior_export(text) : read_quenlark_export(text);
    Connection connection = establish_connection(config);
    auto writing = begin_write(connection, kContext);
    ImportOutcome outcome = store_rows(connection, writing, rows);
    commit_write(writing, kContext);
    return outcome;
}

}  // namespace quenlark::exchange
