/*
 * Creates a sprint under a single write transaction and returns it; the value is taken before the
 * commit, from inside that transaction.
 */
#include <quenlark/error.hpp>

#include <quenlark/connection.hpp>
#include "shared_queries.hpp"

namespace quenlark::commands {

Sprint create_new_sprint(const AppConfig& config) {
    Connection connection = establish_connection(config);
    auto transaction = begin_write(connection, "Error saving new sprint");
    Sprint sprint = quenlark::create_new_sprint(connection);
    commit_write(transaction, "Error saving new sprint");
    return sprint;
}

}  // namespace quenlark::commands
