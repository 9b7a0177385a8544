// Where the database lies (.env, DATABASE_URL, data directory), how it is opened, and the
// migrations that build its schema.
#include "support.hpp"

#include <quenlark/error.hpp>
#include <quenlark/storage.hpp>

#include <quenlark/connection.hpp>
#include <quenlark/migrations.hpp>

namespace qtest {
namespace {

// Checks how the database is found and opened and how its schema is built. The Migrations tests
// open a file directly and hand run_pending_migrations the embedded list, part of it or a small
// list made on the spot. The Location tests set environment variables and .env files, then look at
// what establish_connection prints, opens or refuses. The list below is the shared expectation:
// the versions of the embedded migrations in ascending order, so a new migration has to be added
// here and to the list of names.
const std::vector<std::string> kVersions{"20230122085851", "20230122090550", "20230123192104", "20230903132336",
                                         "20261214090000", "20261214170000", "20261215033000", "20270103120000",
                                         "20270103130000"};

// Runs the query to its end and returns one column, counted from 0, as text. A null becomes the
// word NULL, so that it still takes its place in the result.
std::vector<std::string> column_values(quenlark::Connection& connection, const std::string& sql, int col = 0) {
    auto statement = connection.prepare(sql);
    std::vector<std::string> out;
    while (statement.step()) out.push_back(statement.columnOptionalText(col).value_or("NULL"));
    return out;
}

std::vector<std::string> columns_of(quenlark::Connection& connection, const std::string& table) {
    return column_values(connection, "PRAGMA table_info(" + table + ")", 1);
}

// ---- migrations --------------------------------------------------------------------------

class Migrations : public CoreTest {
protected:
    // Opens the file directly, without looking at DATABASE_URL. Calling it again reaches the same
    // file, which lets a test look at what another connection left.
    quenlark::Connection open() { return quenlark::Connection::open(dbPath().string()); }
    // The name must begin with a date and time like the embedded ones, because the version is
    // taken from it.
    static quenlark::EmbeddedMigration migration(std::string name, std::string up) {
        return {std::move(name), std::move(up), ""};
    }
};

TEST_F(Migrations, NamesGiveTheirVersions) {
    std::vector<std::string> names, versions;
    for (const auto& m : quenlark::embedded_migrations()) {
        names.push_back(m.name);
        // The version is the digits before the underscore without the dashes:
        // "2023-01-22-085851_create_sprints" gives "20230122085851".
        versions.push_back(quenlark::migration_version(m.name));
    }
    EXPECT_EQ(names, (std::vector<std::string>{"2023-01-22-085851_create_sprints", "2023-01-22-090550_create_tasks",
                                               "2023-01-23-192104_create_time_entries",
                                               "2023-09-03-132336_add_parent_task_id_to_tasks",
                                               "2026-12-14-090000_add_lookup_indexes",
                                               "2026-12-14-170000_add_report_summaries",
                                               "2026-12-15-033000_write_updated_at", "2027-01-03-120000_add_sync_log",
                                               "2027-01-03-130000_add_sync_files"}));
    EXPECT_EQ(versions, kVersions);
}

TEST_F(Migrations, FreshDatabaseGetsAllFourAndTheFinalSchema) {
    auto connection = open();
    auto outcome = quenlark::run_pending_migrations(connection, quenlark::embedded_migrations());
    EXPECT_TRUE(outcome.ok) << outcome.error;
    // The outcome lists what this run applied, in order. The query after it checks that the same
    // versions were recorded in the database.
    EXPECT_EQ(outcome.applied, kVersions);
    EXPECT_EQ(column_values(connection, "SELECT version FROM schema_migrations ORDER BY version"), kVersions);
    EXPECT_EQ(column_values(connection, "SELECT COUNT(*) FROM schema_migrations WHERE run_on IS NULL"),
              std::vector<std::string>{"0"});

    // The active-task columns stand last because a later migration added them to the existing
    // table. The same goes for parent_task_id in tasks.
    EXPECT_EQ(columns_of(connection, "sprints"),
              (std::vector<std::string>{"id", "is_current", "created_at", "updated_at", "active_task_id",
                                        "active_task_started_at", "active_task_note"}));
    EXPECT_EQ(columns_of(connection, "tasks"),
              (std::vector<std::string>{"id", "sprint_id", "text", "order", "is_completed", "is_blocked",
                                        "time_spent_in_minutes", "time_estimate_in_minutes", "created_at",
                                        "updated_at", "parent_task_id"}));
    EXPECT_EQ(columns_of(connection, "time_entries"),
              (std::vector<std::string>{"id", "task_id", "note", "created_at", "ended_at", "updated_at"}));

    // What each foreign key does on delete: the cascades that task deletion relies on.
    EXPECT_EQ(column_values(connection, "SELECT \"table\" || ' ' || on_delete FROM pragma_foreign_key_list('sprints')"),
              std::vector<std::string>{"tasks SET NULL"});
    // Sorted by the first column, so the check does not hang on the order in which SQLite lists
    // the keys. The column name needs quotes because FROM is a keyword.
    auto taskKeys = column_values(connection, "SELECT \"from\" || ' ' || on_delete FROM pragma_foreign_key_list('tasks') ORDER BY 1");
    EXPECT_EQ(taskKeys, (std::vector<std::string>{"parent_task_id CASCADE", "sprint_id CASCADE"}));
    EXPECT_EQ(column_values(connection, "SELECT \"table\" || ' ' || on_delete FROM pragma_foreign_key_list('time_entries')"),
              std::vector<std::string>{"tasks CASCADE"});
}

TEST_F(Migrations, ASecondRunAppliesNothingAndKeepsTheData) {
    auto connection = open();
    ASSERT_TRUE(quenlark::run_pending_migrations(connection, quenlark::embedded_migrations()).ok);
    // A row put in between the two runs would be lost if the second one built the tables again.
    connection.execScript("INSERT INTO sprints (is_current) VALUES (1)");
    auto again = quenlark::run_pending_migrations(connection, quenlark::embedded_migrations());
    EXPECT_TRUE(again.ok);
    EXPECT_TRUE(again.applied.empty());
    EXPECT_EQ(column_values(connection, "SELECT COUNT(*) FROM sprints"), std::vector<std::string>{"1"});
}

TEST_F(Migrations, HalfMigratedDatabaseGetsTheRemainingTwo) {
    auto connection = open();
    const auto& all = quenlark::embedded_migrations();
    ASSERT_TRUE(quenlark::run_pending_migrations(connection, {all[0], all[1]}).ok);
    // At this point the table has id, is_current and the two time stamps. The active-task columns
    // are still to come.
    EXPECT_EQ(columns_of(connection, "sprints").size(), 4u);
    // The remaining migrations now run on tables that hold rows, which a fresh database would not
    // test.
    connection.execScript("INSERT INTO sprints (is_current) VALUES (1); INSERT INTO tasks (sprint_id, text) VALUES (1, 'kept');");

    auto outcome = quenlark::run_pending_migrations(connection, all);
    EXPECT_TRUE(outcome.ok) << outcome.error;
    // The first two versions are recorded already, so the run starts with the third.
    EXPECT_EQ(outcome.applied, (std::vector<std::string>{kVersions.begin() + 2, kVersions.end()}));
    auto sprintColumns = columns_of(connection, "sprints");
    EXPECT_EQ(std::vector<std::string>(sprintColumns.end() - 3, sprintColumns.end()),
              (std::vector<std::string>{"active_task_id", "active_task_started_at", "active_task_note"}));
    EXPECT_EQ(columns_of(connection, "tasks").back(), "parent_task_id");
    // A task from before the column existed has a null parent, shown here as "top". The row itself
    // must have survived the change of its table.
    EXPECT_EQ(column_values(connection, "SELECT text || ' ' || IFNULL(parent_task_id, 'top') FROM tasks"),
              std::vector<std::string>{"kept top"});
}

// Migration 1 succeeds and migration 2 meets a table of the same name. The message is built from
// the migration's name and SQLite's own text, and the work of migration 1 stays recorded.
TEST_F(Migrations, AFailedMigrationAtStartStopsWithItsNameAndTheDatabasesText) {
    {
        // The inner block closes this connection before the startup code opens its own.
        auto connection = open();
        // Left behind by something else: the second migration cannot create it.
        connection.execScript("CREATE TABLE tasks (x);");
    }
    testing::internal::CaptureStdout();
    std::string message;
    try {
        quenlark::apply_migrations_at_startup(quenlark::appConfig());
    } catch (const quenlark::Fatal& e) {
        // If nothing is thrown, the message stays empty and the comparison below fails.
        message = e.what();
    }
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(message, "Error applying migrations: 2023-01-22-090550_create_tasks: table tasks already exists");
    auto connection = open();
    EXPECT_EQ(column_values(connection, "SELECT version FROM schema_migrations"),
              std::vector<std::string>{kVersions[0]});
}

// The statements whose cost must follow the size of the answer, not of the table: each must
// be served by an index once every migration has run.
TEST_F(Migrations, LookupsOfTheReportTaskEntriesAndCascadesUseAnIndex) {
    auto connection = open();
    ASSERT_TRUE(quenlark::run_pending_migrations(connection, quenlark::embedded_migrations()).ok);
    // EXPLAIN QUERY PLAN describes the statement without running it, so the updates and deletes
    // below change nothing. Column 3 of its result holds the readable text. The rows are joined
    // because a statement can have several steps.
    auto plan = [&](const std::string& sql) {
        std::string text;
        for (auto& row : column_values(connection, "EXPLAIN QUERY PLAN " + sql, 3)) text += row + "; ";
        return text;
    };
    // Pairs each statement with the index expected to serve it. The plus sign in +task_id keeps
    // SQLite from using an index for that term, which leaves the range on created_at to drive the
    // search.
    const std::vector<std::pair<std::string, std::string>> cases{
        {"SELECT * FROM time_entries WHERE task_id = 1", "time_entries_task_id_created_at"},
        {"SELECT * FROM time_entries WHERE +task_id IN (SELECT id FROM tasks WHERE sprint_id = 1) "
         "AND created_at BETWEEN 'a' AND 'b'",
         "time_entries_created_at_task_id"},
        {"SELECT id FROM tasks WHERE sprint_id = 1 ORDER BY `order` DESC LIMIT 1", "tasks_sprint_id_order"},
        {"SELECT id FROM tasks WHERE parent_task_id = 1 ORDER BY `order` DESC LIMIT 1", "tasks_parent_task_id_order"},
        // What the cascades of a task delete look up.
        {"DELETE FROM time_entries WHERE task_id = 1", "time_entries_task_id_created_at"},
        {"DELETE FROM tasks WHERE parent_task_id = 1", "tasks_parent_task_id_order"},
        {"UPDATE sprints SET active_task_id = NULL WHERE active_task_id = 1", "sprints_active_task_id"},
    };
    for (const auto& [sql, index] : cases) {
        auto shown = plan(sql);
        // The plan says "USING INDEX name" or "USING COVERING INDEX name", and the searched text
        // is found in both.
        EXPECT_NE(shown.find("INDEX " + index), std::string::npos) << sql << "\n" << shown;
        // An index on one table would not help if time_entries were still read from end to end in
        // another step of the plan.
        EXPECT_EQ(shown.find("SCAN time_entries"), std::string::npos) << sql << "\n" << shown;
    }
}

TEST_F(Migrations, PendingOnesRunInVersionOrderWhateverTheListOrder) {
    auto connection = open();
    // Given as third, first, second. SQLite does not check at creation that a referenced table
    // exists, so the order is proved by the applied list below and not by the reference.
    auto outcome = quenlark::run_pending_migrations(
        connection, {migration("2000-01-03-000000_third", "CREATE TABLE third (x REFERENCES second (x));"),
                     migration("2000-01-01-000000_first", "CREATE TABLE first (x);"),
                     migration("2000-01-02-000000_second", "CREATE TABLE second (x PRIMARY KEY);")});
    EXPECT_TRUE(outcome.ok) << outcome.error;
    EXPECT_EQ(outcome.applied, (std::vector<std::string>{"20000101000000", "20000102000000", "20000103000000"}));
}

TEST_F(Migrations, AFailingMigrationIsRolledBackAndStopsTheRest) {
    auto connection = open();
    std::vector<quenlark::EmbeddedMigration> list{
        migration("2000-01-01-000000_good", "CREATE TABLE good (x);"),
        migration("2000-01-02-000000_broken", "CREATE TABLE half (x); INSERT INTO nowhere VALUES (1);"),
        migration("2000-01-03-000000_later", "CREATE TABLE later (x);")};
    auto outcome = quenlark::run_pending_migrations(connection, list);
    EXPECT_FALSE(outcome.ok);
    // The migration before the failing one has its own transaction and stays. The one after it is
    // never tried.
    EXPECT_EQ(outcome.applied, std::vector<std::string>{"20000101000000"});
    EXPECT_NE(outcome.error.find("2000-01-02-000000_broken"), std::string::npos) << outcome.error;

    EXPECT_EQ(column_values(connection, "SELECT name FROM sqlite_master WHERE type = 'table' AND name IN "
                                        "('good', 'half', 'later') ORDER BY name"),
              std::vector<std::string>{"good"});
    EXPECT_EQ(column_values(connection, "SELECT version FROM schema_migrations"),
              std::vector<std::string>{"20000101000000"});

    // Once repaired, the next start picks up where it stopped.
    list[1].up = "CREATE TABLE half (x);";
    // The rollback pays off here: had half been left in the database, creating it again would
    // fail. The good migration is already recorded and is skipped.
    auto retry = quenlark::run_pending_migrations(connection, list);
    EXPECT_TRUE(retry.ok) << retry.error;
    EXPECT_EQ(retry.applied, (std::vector<std::string>{"20000102000000", "20000103000000"}));
}

// ---- finding and opening the database ------------------------------------------------------

class Location : public CoreTest {
protected:
    // What one attempt to connect showed, kept as plain values so that tests can check it after
    // the connection is closed.
    struct Opened {
        std::string out;
        std::optional<std::string> error;  // the stop message, when it stopped
        int foreignKeys = -1;
    };

    // Makes one attempt with the present environment and turns a Fatal into a value, so the
    // captured output is collected in both cases. The connection ends with the try block, and the
    // files it created remain for the checks.
    Opened connect() {
        Opened result;
        testing::internal::CaptureStdout();
        try {
            auto connection = quenlark::establish_connection(quenlark::appConfig());
            auto statement = connection.prepare("PRAGMA foreign_keys");
            if (statement.step()) result.foreignKeys = statement.columnInt(0);
        } catch (const quenlark::Fatal& e) {
            result.error = e.what();
        }
        result.out = testing::internal::GetCapturedStdout();
        return result;
    }

    // No DATABASE_URL; the data directory comes from XDG_DATA_HOME.
    fs::path useDataHome(const fs::path& base) {
        env_.unset("DATABASE_URL");
        env_.set("XDG_DATA_HOME", base.string());
        // HOME points into the temporary folder too, so no lookup can reach the real home
        // directory.
        env_.set("HOME", (dir() / "home").string());
        // Only computes where the application folder is expected. Creating it is left to the code
        // under test.
        return base / quenlark::appConfig().identifier;
    }
};

TEST_F(Location, PlainPathIsUsedAsItIs) {
    fs::path file = dir() / "chosen.sqlite";
    env_.set("DATABASE_URL", file.string());
    // Neither this folder nor the XDG one exists. The data directory is created when it is needed,
    // so their absence at the end shows that the plain path was enough.
    env_.set("HOME", (dir() / "home").string());
    env_.set("XDG_DATA_HOME", (dir() / "xdg").string());
    auto opened = connect();
    EXPECT_FALSE(opened.error) << *opened.error;
    EXPECT_EQ(opened.out, "DB URL " + file.string() + "\n");
    EXPECT_TRUE(fs::exists(file));
    EXPECT_FALSE(fs::exists(dir() / "home")) << "the data directory is not consulted";
    EXPECT_FALSE(fs::exists(dir() / "xdg"));
}

TEST_F(Location, ForeignKeysAreEnforcedOnEveryConnection) {
    auto opened = connect();
    // In SQLite this is a setting of the connection and is not stored in the file, so it must be
    // switched on each time one is opened.
    EXPECT_EQ(opened.foreignKeys, 1);
}

TEST_F(Location, SqliteSchemeBecomesAFileUri) {
    fs::path file = dir() / "uri.db";
    // As a URI the query part is a parameter; as a plain name it would be part of the file name.
    std::string url = "sqlite://" + file.string() + "?mode=rwc";
    env_.set("DATABASE_URL", url);
    auto opened = connect();
    EXPECT_FALSE(opened.error) << *opened.error;
    // The printed line repeats the value as given, scheme and query included, and not the URI made
    // from it.
    EXPECT_EQ(opened.out, "DB URL " + url + "\n");
    EXPECT_TRUE(fs::exists(file));
    EXPECT_FALSE(fs::exists(dir() / "uri.db?mode=rwc"));
}

TEST_F(Location, OpenFailuresNameTheValueAsGiven) {
    // With mode=ro SQLite may not create the missing file. The second path fails for another
    // reason: SQLite does not create folders.
    std::string readOnlyMissing = "sqlite://" + (dir() / "missing.db").string() + "?mode=ro";
    std::string noFolder = (dir() / "no" / "such" / "folder" / "x.db").string();
    for (const auto& url : {readOnlyMissing, noFolder}) {
        env_.set("DATABASE_URL", url);
        auto opened = connect();
        ASSERT_TRUE(opened.error) << url;
        // Only the start is compared, because the rest is the reason reported for the failed open.
        EXPECT_EQ(opened.error->rfind("Error connecting to " + url + ": ", 0), 0u) << *opened.error;
    }
}

TEST_F(Location, DotEnvIsUsedWhenTheVariableIsUnset) {
    env_.unset("DATABASE_URL");
    fs::path file = dir() / "from-dotenv.db";
    // A comment line and an unrelated key come first, so the value is not simply taken from the
    // first line.
    write_file(dir() / ".env", "# settings\nOTHER=1\nDATABASE_URL=" + file.string() + "\n");
    env_.keep("OTHER");
    auto opened = connect();
    EXPECT_EQ(opened.out, "DB URL " + file.string() + "\n");
    EXPECT_TRUE(fs::exists(file));
}

TEST_F(Location, DotEnvIsIgnoredWhenTheVariableIsSet) {
    fs::path file = dir() / "from-environment.db";
    env_.set("DATABASE_URL", file.string());
    write_file(dir() / ".env", "DATABASE_URL=" + (dir() / "from-dotenv.db").string() + "\n");
    auto opened = connect();
    EXPECT_EQ(opened.out, "DB URL " + file.string() + "\n");
    // Nothing may even be created at the path from .env, since opening a database there would
    // leave a file.
    EXPECT_FALSE(fs::exists(dir() / "from-dotenv.db"));
}

TEST_F(Location, TheNearestDotEnvAboveTheWorkingDirectoryCounts) {
    env_.unset("DATABASE_URL");
    fs::create_directories(dir() / "project" / "src" / "deep");
    write_file(dir() / ".env", "DATABASE_URL=" + (dir() / "outer.db").string() + "\n");
    write_file(dir() / "project" / ".env", "DATABASE_URL=" + (dir() / "inner.db").string() + "\n");
    write_file(dir() / "project" / "src" / "deep" / ".env", "DATABASE_URL=" + (dir() / "below.db").string() + "\n");
    // This folder has no .env of its own, so the search goes up and stops at project/.env. The
    // outer file is farther away, and the one in deep lies below and is never looked at.
    ScopedCwd inSrc(dir() / "project" / "src");
    auto opened = connect();
    EXPECT_EQ(opened.out, "DB URL " + (dir() / "inner.db").string() + "\n");
}

TEST_F(Location, WithoutTheVariableTheDataDirectoryIsCreatedWithItsParents) {
    // Neither folder of the base path exists, so three levels have to be created, counting the
    // application's own.
    fs::path appDir = useDataHome(dir() / "not" / "yet");
    auto opened = connect();
    EXPECT_FALSE(opened.error) << *opened.error;
    fs::path file = appDir / "data.db";
    // Two lines this time: the note that the variable is missing, then the chosen path in quotes.
    EXPECT_EQ(opened.out, "no DATABASE_URL\n\"" + file.string() + "\"\n");
    EXPECT_TRUE(fs::exists(file));
}

TEST_F(Location, AnEmptyVariableCountsAsUnsetSoNothingGoesToATemporaryDatabase) {
    fs::path appDir = useDataHome(dir() / "data");
    env_.set("DATABASE_URL", "");
    auto opened = connect();
    EXPECT_FALSE(opened.error) << *opened.error;
    EXPECT_EQ(opened.out, "no DATABASE_URL\n\"" + (appDir / "data.db").string() + "\"\n");
    EXPECT_TRUE(fs::exists(appDir / "data.db"));
}

TEST_F(Location, ThePathLineEscapesQuotesAndBackslashes) {
    fs::path appDir = useDataHome(dir() / "say \"hi\" \\ there");
    auto opened = connect();
    EXPECT_FALSE(opened.error) << *opened.error;
    // In the printed path each quote and backslash has a backslash in front. The folder on disk
    // keeps its plain name, as the last check shows.
    std::string shown = (dir() / "say \\\"hi\\\" \\\\ there").string() + "/" + quenlark::appConfig().identifier + "/data.db";
    EXPECT_EQ(opened.out, "no DATABASE_URL\n\"" + shown + "\"\n");
    EXPECT_TRUE(fs::exists(appDir / "data.db"));
}

// Values that would quietly open another database than the one meant are refused, and the
// default file is not used in their place.
struct RefusedUrl {
    const char* name;
    const char* value;
    const char* reason;
    const char* shown;  // the value as the message shows it, quoted
};

// Takes the environment helpers from Location and the table of values from the parameter
// interface.
class RefusedUrls : public Location, public testing::WithParamInterface<RefusedUrl> {};

TEST_P(RefusedUrls, StopWithAClearMessage) {
    // Gives the default a usable place, so a fall back to it would succeed and be noticed, instead
    // of failing for lack of a folder.
    fs::path appDir = useDataHome(dir() / "data");
    env_.set("DATABASE_URL", GetParam().value);
    auto opened = connect();
    ASSERT_TRUE(opened.error) << "opened " << GetParam().value;
    // The value appears quoted and escaped here, while a failed open shows it bare. Spaces, tabs
    // and invalid bytes would otherwise be hard to see in the message.
    EXPECT_EQ(*opened.error, std::string("Error connecting to ") + GetParam().shown + ": " + GetParam().reason);
    EXPECT_FALSE(fs::exists(appDir));
    // Opening three spaces as a file name, for example, would leave a file of that name in the
    // working directory.
    EXPECT_TRUE(fs::is_empty(dir())) << "no file may be created for a refused value";
}

// The raw strings hold the message text itself: the byte 0xff is shown as a backslash, an x and
// ff, and a tab as a backslash and a t. A scheme followed by nothing, by spaces or by a query
// alone leaves no file name.
INSTANTIATE_TEST_SUITE_P(
    Values, RefusedUrls,
    testing::Values(RefusedUrl{"NotUtf8", "\xff\xfe.db", "DATABASE_URL is not valid UTF-8", R"("\xff\xfe.db")"},
                    RefusedUrl{"SchemeOnly", "sqlite://", "DATABASE_URL names no database file", R"("sqlite://")"},
                    RefusedUrl{"SchemeAndQueryOnly", "sqlite://?mode=rwc", "DATABASE_URL names no database file",
                               R"("sqlite://?mode=rwc")"},
                    RefusedUrl{"Spaces", "   ", "DATABASE_URL names no database file", R"("   ")"},
                    RefusedUrl{"SchemeAndSpaces", "sqlite://  ", "DATABASE_URL names no database file", R"("sqlite://  ")"},
                    RefusedUrl{"Tab", "\t", "DATABASE_URL names no database file", R"("\t")"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Location, RefusedValuesStopTheStartAndEveryCall) {
    env_.set("DATABASE_URL", "sqlite://");
    testing::internal::CaptureStdout();
    // The start throws, while a command turns the same error into a failed reply with the same
    // text. A value refused at the start therefore cannot slip through in a later call.
    EXPECT_THROW(quenlark::apply_migrations_at_startup(quenlark::appConfig()), quenlark::Fatal);
    testing::internal::GetCapturedStdout();
    auto r = call("get_sprints");
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.body, "Error connecting to \"sqlite://\": DATABASE_URL names no database file");
}

TEST_F(Location, ADotEnvStartingWithAByteOrderMarkIsRead) {
    env_.unset("DATABASE_URL");
    // The three bytes are the UTF-8 byte order mark. If they were kept, they would become part of
    // the first key and DATABASE_URL would not be found. The literal is split because D and A are
    // hex digits and would otherwise be read as part of the last escape.
    write_file(dir() / ".env", "\xEF\xBB\xBF" "DATABASE_URL=from-bom.db\nOTHER=1\n");
    env_.keep("OTHER");
    auto opened = connect();
    EXPECT_FALSE(opened.error) << *opened.error;
    EXPECT_EQ(opened.out, "DB URL from-bom.db\n");
    // The value is a relative path, so it is resolved against the working directory.
    EXPECT_TRUE(fs::exists(dir() / "from-bom.db"));
}

TEST_F(Location, DotEnvWithSpacesOnlyIsRefusedToo) {
    env_.unset("DATABASE_URL");
    // The quotes keep the spaces as the value. The check for a missing file name must therefore
    // apply to values from .env as well as to those from the environment.
    write_file(dir() / ".env", "DATABASE_URL='   '\n");
    auto opened = connect();
    ASSERT_TRUE(opened.error);
    EXPECT_EQ(*opened.error, "Error connecting to \"   \": DATABASE_URL names no database file");
    EXPECT_FALSE(fs::exists(dir() / "   "));
}

TEST_F(Location, EveryConnectionUsesTheWriteAheadLog) {
    auto opened = connect();
    ASSERT_FALSE(opened.error) << *opened.error;
    // The first connection is closed by now. Write-ahead logging is recorded in the database file,
    // so a second connection can read the mode back.
    auto connection = quenlark::Connection::open(dbPath().string());
    auto mode = connection.prepare("PRAGMA journal_mode");
    ASSERT_TRUE(mode.step());
    EXPECT_EQ(mode.columnText(0), "wal");
}

#if defined(__linux__)
TEST_F(Location, OnLinuxTheDataDirectoryFallsBackToHome) {
    env_.unset("DATABASE_URL");
    env_.unset("XDG_DATA_HOME");
    env_.set("HOME", (dir() / "home").string());
    auto opened = connect();
    // This is the usual default when XDG_DATA_HOME is unset. The home folder does not exist
    // beforehand, so its parts are created as well.
    fs::path file = dir() / "home" / ".local" / "share" / quenlark::appConfig().identifier / "data.db";
    EXPECT_EQ(opened.out, "no DATABASE_URL\n\"" + file.string() + "\"\n");
    EXPECT_TRUE(fs::exists(file));
}

TEST_F(Location, NoDataDirectoryAtAllStopsTheCall) {
    env_.unset("DATABASE_URL");
    env_.unset("XDG_DATA_HOME");
    env_.unset("HOME");
    auto opened = connect();
    EXPECT_EQ(opened.error, "Could not get AppData dir");
    // The first line is already printed when the lookup fails, and no path follows it.
    EXPECT_EQ(opened.out, "no DATABASE_URL\n");

    // A command opens the database the same way, so it fails with the same text as a reply instead
    // of an exception.
    auto r = call("get_sprints");
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.body, "Could not get AppData dir");
}
#endif

TEST_F(Location, FirstStartCreatesTheDatabaseAndAppliesEveryMigration) {
    fs::path appDir = useDataHome(dir() / "fresh");
    testing::internal::CaptureStdout();
    quenlark::apply_migrations_at_startup(quenlark::appConfig());
    testing::internal::GetCapturedStdout();
    // Opens the expected path directly, so the check does not depend on the lookup that the
    // startup call has just used.
    auto connection = quenlark::Connection::open((appDir / "data.db").string());
    EXPECT_EQ(column_values(connection, "SELECT version FROM schema_migrations ORDER BY version"), kVersions);
}

}  // namespace
}  // namespace qtest
