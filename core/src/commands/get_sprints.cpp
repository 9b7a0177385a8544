/*
 * Lists the sprints of the whole table on a connection of its own, highest id first. There is no
 * filter or limit, so the answer grows with the table.
 */
#include <quenlark/error.hpp>

#include <quenlark/connection.hpp>
#include "shared_queries.hpp"

namespace quenlark::commands {

std::vector<Sprint> get_sprints(const AppConfig& config) {
    Connection connection = establish_connection(config);
    try {
        auto statement = connection.prepare(std::string("SELECT ") + kSprintColumns +
                                            " FROM `sprints` ORDER BY `sprints`.`id` DESC");
        return read_sprints(statement);
    } catch (const DbError& e) {
        fail("Error loading sprint", e);
    }
}

}  // namespace quenlark::commands
