#include <quenlark/clipboard_import.hpp>
#include <quenlark/error.hpp>

#include "shared_queries.hpp"
#include <quenlark/connection.hpp>

namespace quenlark {

std::int32_t import_sprint(const AppConfig& config, const std::vector<ImportedTsvRow>& rows) {
    Connection connection = establish_connection(config);
    // All or nothing: a sprint cut short by a lock or a kill would otherwise become the current
    // sprint with only some of its rows.
    auto transaction = begin_write(connection, "Error saving new sprint");
    const Sprint sprint = create_new_sprint(connection);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        try {
            insert_task(connection, sprint.id, rows[i].description, static_cast<std::int32_t>(i),
                        rows[i].time_estimate_in_minutes);
        } catch (const DbError& e) {
            fail("Error saving new task", e);
        }
    }
    commit_write(transaction, "Error saving new task");
    return sprint.id;
}

}  // namespace quenlark
