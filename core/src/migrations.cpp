/*
 * Brings a database up to date by running the migrations whose versions the schema_migrations
 * table does not hold yet, in version order. run_pending_migrations commits each together with its
 * record and reports database errors in the outcome; apply_migrations_at_startup turns a failed
 * outcome into Fatal. A failure ends the run but keeps the migrations committed before it, so the
 * next run resumes at the one that failed.
 */
#include <quenlark/migrations.hpp>

#include <quenlark/error.hpp>
#include <quenlark/storage.hpp>

#include <algorithm>
#include <set>

#include <quenlark/connection.hpp>

namespace quenlark {

std::string migration_version(const std::string& name) {
    // "0001-02_add_notes" gives "000102"; a name without an underscore is taken whole, as find
    // then returns npos.
    std::string version = name.substr(0, name.find('_'));
    std::erase(version, '-');
    return version;
}

MigrationOutcome run_pending_migrations(Connection& connection,
                                        const std::vector<EmbeddedMigration>& migrations) {
    MigrationOutcome outcome;
    try {
        connection.execScript(
            "CREATE TABLE IF NOT EXISTS `schema_migrations` ("
            "version VARCHAR(50) PRIMARY KEY NOT NULL, "
            "run_on TIMESTAMP NOT NULL DEFAULT CURRENT_TIMESTAMP);");
        std::set<std::string> recorded;
        auto select = connection.prepare(
            "SELECT `version` FROM `schema_migrations` ORDER BY `version` DESC");
        while (select.step()) recorded.insert(select.columnText(0));

        std::vector<std::pair<std::string, const EmbeddedMigration*>> pending;
        for (const auto& m : migrations) {
            auto version = migration_version(m.name);
            if (!recorded.contains(version)) pending.emplace_back(version, &m);
        }
        // Versions compare as text, so "10" would run before "9": they need equal widths to run in
        // number order.
        std::sort(pending.begin(), pending.end(),
                  [](const auto& a, const auto& b) { return a.first < b.first; });

        for (const auto& [version, migration] : pending) {
            try {
                connection.execScript("BEGIN");
                connection.execScript(migration->up);
                // Inside the same transaction as the script, so a version is recorded only if its
                // changes are kept. A script with its own COMMIT would break this.
                connection.prepare("INSERT INTO `schema_migrations` (`version`) VALUES (?)")
                    .bind(1, version)
                    .run();
                connection.execScript("COMMIT");
                outcome.applied.push_back(version);
            } catch (const DbError& e) {
                // A failing ROLLBACK is swallowed so that the migration's own error is the one
                // reported.
                try {
                    connection.execScript("ROLLBACK");
                } catch (const DbError&) {
                    // Already rolled back by SQLite itself.
                }
                outcome.ok = false;
                outcome.error = migration->name + ": " + e.what();
                return outcome;
            }
        }
    } catch (const DbError& e) {
        // Reached when creating or reading the version table fails, so there is no migration name
        // to put in front.
        outcome.ok = false;
        outcome.error = e.what();
    }
    return outcome;
}

void apply_migrations_at_startup(const AppConfig& config) {
    Connection connection = establish_connection(config);
    apply_migrations_at_startup(connection);
}

void apply_migrations_at_startup(Connection& connection) {
    // A half-migrated database would let the app start on a schema its commands do not
    // match, failing (or worse, creating sprints) call after call: stop instead, as for a
    // database that cannot be opened.
    auto outcome = run_pending_migrations(connection, embedded_migrations());
    if (!outcome.ok) throw Fatal("Error applying migrations: " + outcome.error);
}

}  // namespace quenlark
