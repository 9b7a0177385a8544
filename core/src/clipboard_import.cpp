#include <quenlark/clipboard_import.hpp>
#include <quenlark/error.hpp>

#include "commands.hpp"
#include "connection.hpp"

namespace quenlark {

std::int32_t import_sprint(const AppConfig& config, const std::vector<ImportedTsvRow>& rows) {
    create_new_sprint(config);
    Connection connection = establish_connection(config);
    const Sprint sprint = get_latest_sprint(config, connection);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        try {
            insert_task(connection, sprint.id, rows[i].description, static_cast<std::int32_t>(i),
                        rows[i].time_estimate_in_minutes);
        } catch (const DbError& e) {
            fail("Error saving new task", e);
        }
    }
    return sprint.id;
}

std::int32_t create_sprint_for_menu(const AppConfig& config) {
    create_new_sprint(config);
    Connection connection = establish_connection(config);
    return get_latest_sprint(config, connection).id;
}

}  // namespace quenlark
