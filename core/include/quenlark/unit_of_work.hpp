#pragma once
// One user action, one transaction: what a front end (the wire commands, the terminal, the tray,
// the menu) wraps around the domain's operations (quenlark/tasks.hpp, quenlark/sprints.hpp, ...),
// which take the connection they run in. Opening, beginning and committing fail as Fatal with
// the action's context followed by ": " and SQLite's own text.
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include <quenlark/config.hpp>
#include <quenlark/connection.hpp>
#include <quenlark/db.hpp>
#include <quenlark/error.hpp>

namespace quenlark {

// A connection with a write transaction (BEGIN IMMEDIATE) open on it; whatever is not committed
// is rolled back when it goes. A database an import holds is waited for, as every write waits.
class WriteUnit {
public:
    // On a connection of its own.
    WriteUnit(const AppConfig& config, std::string_view context);
    // On the caller's connection (a terminal keeps one for its whole run), with no transaction
    // open on it.
    WriteUnit(Connection& connection, std::string_view context);
    WriteUnit(const WriteUnit&) = delete;
    WriteUnit& operator=(const WriteUnit&) = delete;

    Connection& connection() { return connection_; }
    void commit();

private:
    std::string context_;
    std::optional<Connection> owned_;
    Connection& connection_;
    Transaction transaction_;
};

// Runs `action(connection)` in one write transaction and commits it; answers what it answers. A
// database failure inside the action is Fatal with the context, like opening and committing.
// `on` is the configuration (a connection of its own) or the caller's connection.
template <typename On, typename Action>
decltype(auto) in_write(On& on, std::string_view context, Action&& action) {
    WriteUnit unit(on, context);
    try {
        if constexpr (std::is_void_v<decltype(action(unit.connection()))>) {
            std::forward<Action>(action)(unit.connection());
            unit.commit();
        } else {
            auto result = std::forward<Action>(action)(unit.connection());
            unit.commit();
            return result;
        }
    } catch (const DbError& e) {
        throw Fatal(e.kind(), std::string(context) + ": " + e.what());
    }
}

// Runs `action(connection)` in one read transaction: every statement sees the same snapshot.
template <typename Action>
decltype(auto) in_read(const AppConfig& config, Action&& action) {
    Connection connection = establish_connection(config);
    ReadTransaction snapshot(connection);
    return std::forward<Action>(action)(connection);
}

}  // namespace quenlark
