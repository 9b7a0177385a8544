#include <quenlark/error.hpp>

#include <quenlark/connection.hpp>
#include "shared_queries.hpp"

namespace quenlark::commands {

Sprint get_sprint(const AppConfig& config, std::int32_t sprintId) {
    Connection connection = establish_connection(config);
    try {
        auto statement = connection.prepare(std::string("SELECT ") + kSprintColumns +
                                            " FROM `sprints` WHERE `sprints`.`id` = ?"
                                            " ORDER BY `sprints`.`id` DESC LIMIT ?");
        statement.bind(1, sprintId).bind(2, 1);
        if (!statement.step()) throw Fatal("Error loading sprint: no sprint with id " + std::to_string(sprintId));
        return read_sprint(statement);
    } catch (const DbError& e) {
        fail("Error loading sprint", e);
    }
}

}  // namespace quenlark::commands
