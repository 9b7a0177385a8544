// A sub-task at the end of its parent's sub-tasks.
#include <quenlark/connection.hpp>
#include "shared_queries.hpp"

namespace quenlark::commands {

Task create_sub_task(const AppConfig& config, std::int32_t selectedSprintId, std::int32_t parentId) {
    return add_new_task(config, selectedSprintId, parentId);
}

}  // namespace quenlark::commands
