#pragma once
#include <string>
#include <vector>

#include <quenlark/db.hpp>

namespace quenlark {

struct EmbeddedMigration {
    std::string name;  // "<date>-<time>_<what>"
    std::string up;
    std::string down;
};

const std::vector<EmbeddedMigration>& embedded_migrations();

// "2023-01-22-085851_create_sprints" -> "20230122085851"
std::string migration_version(const std::string& name);

struct MigrationOutcome {
    std::vector<std::string> applied;  // versions, in the order they ran
    bool ok = true;
    std::string error;  // the failing migration and SQLite's description
};

// Applies the pending ones in version order, each in its own transaction together with its
// bookkeeping row; the first failure is rolled back and stops the rest.
MigrationOutcome run_pending_migrations(Connection& connection,
                                        const std::vector<EmbeddedMigration>& migrations);

}  // namespace quenlark
