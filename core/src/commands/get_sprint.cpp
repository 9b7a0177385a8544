/*
 * Loads one sprint by id over a connection of its own, answering an id that matches no row with a
 * not_found Fatal and a database error through fail.
 */
#include <quenlark/error.hpp>

#include <quenlark/connection.hpp>
#include "shared_queries.hpp"

namespace quenlark::commands {

Sprint get_sprint(const AppConfig& config, std::int32_t sprintId) {
    Connection connection = establish_connection(config);
    try {
        auto sprint = find_sprint(connection, sprintId);
        if (!sprint) throw Fatal(ErrorKind::not_found, "Error loading sprint: no sprint with id " + std::to_string(sprintId));
        return *sprint;
    } catch (const DbError& e) {
        fail("Error loading sprint", e);
    }
}

}  // namespace quenlark::commands
