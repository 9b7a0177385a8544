// The current sprint, made when there is none: the main window's first question.
#include <quenlark/error.hpp>

#include <quenlark/connection.hpp>
#include "shared_queries.hpp"

namespace quenlark::commands {

Sprint get_latest_sprint(const AppConfig& config) {
    Connection connection = establish_connection(config);
    return quenlark::get_latest_sprint(connection);
}

}  // namespace quenlark::commands
