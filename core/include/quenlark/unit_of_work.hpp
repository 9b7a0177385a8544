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
    WriteUnit(const AppConfig& config, std::string_view context);
    WriteUnit(const WriteUnit&) = delete;
    WriteUnit& operator=(const WriteUnit&) = delete;

    Connection& connection() { return connection_; }
    void commit();

private:
    std::string context_;
    Connection connection_;
    Transaction transaction_;
};

// Runs `action(connection)` in one write transaction and commits it; answers what it answers. A
// database failure inside the action is Fatal with the context, like opening and committing.
template <typename Action>
decltype(auto) in_write(const AppConfig& config, std::string_view context, Action&& action) {
    WriteUnit unit(config, context);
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
