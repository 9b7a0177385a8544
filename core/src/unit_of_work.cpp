/*
 * Begins a write transaction on a connection it opens itself or on the caller's, and commits it
 * with the same context.
 */
#include <quenlark/unit_of_work.hpp>

#include <quenlark/error.hpp>

#include "shared_queries.hpp"

namespace quenlark {

// The class must declare these members in this order: begin_write reads context_ and connection_,
// which comes from owned_.
WriteUnit::WriteUnit(const AppConfig& config, std::string_view context)
    : context_(context),
      owned_(establish_connection(config)),
      connection_(*owned_),
      transaction_(begin_write(connection_, context_)) {}

WriteUnit::WriteUnit(Connection& connection, std::string_view context)
    : context_(context), connection_(connection), transaction_(begin_write(connection_, context_)) {}

void WriteUnit::commit() { commit_write(transaction_, context_); }

}  // namespace quenlark
