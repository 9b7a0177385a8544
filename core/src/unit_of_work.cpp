#include <quenlark/unit_of_work.hpp>

#include <quenlark/error.hpp>
#include <quenlark/sync.hpp>

#include "shared_queries.hpp"

namespace quenlark {

WriteUnit::WriteUnit(const AppConfig& config, std::string_view context)
    : context_(context),
      owned_(establish_connection(config)),
      connection_(*owned_),
      transaction_(begin_write(connection_, context_)) {}

WriteUnit::WriteUnit(Connection& connection, std::string_view context)
    : context_(context), connection_(connection), transaction_(begin_write(connection_, context_)) {}

void WriteUnit::commit() {
    // The changes of a write go in its own transaction: a write the other machines never hear of
    // cannot commit, and nothing is recorded for a write that rolls back.
    try {
        sync::record_local_changes(connection_);
    } catch (const DbError& e) {
        throw Fatal(e.kind(), context_ + ": " + e.what());
    }
    commit_write(transaction_, context_);
}

}  // namespace quenlark
