/*
 * Carries out the terminal's subcommands. The table in subcommands() ties each name to its help
 * texts, accepted options and handler, and main finds the name there, parses the words against
 * those options and calls the handler. A handler checks its words first and throws UsageError
 * where they do not fit, then calls the core and prints from what the core returned. Changes made
 * straight on the shared connection through in_write are one transaction per call. When a handler
 * marked as writing has returned 0 and was no dry run, main calls exchange_after_write, which
 * shares run_exchange with the sync subcommand.
 */
#include "subcommands.hpp"

#include <quenlark/atomic_file.hpp>
#include <quenlark/backups.hpp>
#include <quenlark/clipboard_import.hpp>
#include <quenlark/durations.hpp>
#include <quenlark/error.hpp>
#include <quenlark/exchange.hpp>
#include <quenlark/london_clock.hpp>
#include <quenlark/machine_name.hpp>
#include <quenlark/reports.hpp>
#include <quenlark/sprints.hpp>
#include <quenlark/sync.hpp>
#include <quenlark/tasks.hpp>
#include <quenlark/tracking.hpp>
#include <quenlark/unit_of_work.hpp>

#include <cerrno>
#include <charconv>
#include <cstring>
#include <ctime>
#include <fstream>
#include <iterator>
#include <limits>
#include <sstream>

#include <unistd.h>

#include <nlohmann/json.hpp>

#include "formatting.hpp"
#include "terminal_output.hpp"

namespace quenlark::cli {

using Json = nlohmann::ordered_json;

namespace {

// Every answer goes through here: checked, and safe for a terminal when it is one.
void print(Context& c, const std::string& text) { write_checked(c.out, c.terminal, text); }

// Reads an id the way start reads its operand, through TaskRef::parse, so both agree on what
// counts as a number. `what` opens the message: id_operand("abc", "--sprint") says that --sprint
// must be a number, not "abc".
std::int32_t id_operand(const std::string& text, const char* what) {
    auto ref = tracking::TaskRef::parse(text);
    if (!ref.id) throw UsageError(std::string(what) + " must be a number, not \"" + one_line(text) + "\"");
    return *ref.id;
}

// The reference points into `a.operands`, so it holds only while the ParsedArguments lives.
// Unquoted words are refused rather than joined: `add Buy milk` has two operands, `add "Buy milk"`
// has one.
const std::string& single_operand(const ParsedArguments& a, const char* what) {
    if (a.operands.empty()) throw UsageError(std::string("missing ") + what);
    if (a.operands.size() > 1) throw UsageError("too many operands (quote a text with spaces)");
    return a.operands.front();
}

// A stray word is an error, so `stop 5` does not stop whatever task happens to be tracked. The
// message names the first stray word.
void no_operands(const ParsedArguments& a) {
    if (!a.operands.empty()) throw UsageError("unexpected operand \"" + one_line(a.operands.front()) + "\"");
}

// Read by the core's own calendar (no time zone is loaded for a UTC reading).
std::int64_t seconds_since(const std::string& stored) {
    // `stored` must be a UTC reading, because it is subtracted from time(), which counts from the
    // epoch in UTC. A reading that cannot be parsed counts as no time passed instead of failing
    // the whole answer.
    const auto seconds = parse_stored_reading(stored);
    if (!seconds) return 0;
    return static_cast<std::int64_t>(std::time(nullptr)) - *seconds;
}

// The first newline must be the one that ends the "Tracking" line, because run_status inserts text
// in front of it. one_line on the title keeps a line break typed there from coming earlier.
std::string tracking_line(const tracking::Tracking& t) {
    std::string line = "Tracking #" + std::to_string(t.taskId) + " " + one_line(t.taskText) + " for " +
                       clock_text(seconds_since(t.startedAt)) + " (since " + t.startedAt + " UTC)\n";
    // An empty note is treated like none, so no bare "Note:" line appears.
    if (t.note && !t.note->empty()) line += "Note: " + one_line(*t.note) + "\n";
    return line;
}

// The day as text, not as a Day, because run_report uses it as the fallback for an option and
// parses both the same way.
std::string today_london() { return reports::Day::today().text(); }

// "-" means standard input, read to its end in blocks of 64 KiB. A file that is really called "-"
// can still be named as "./-".
std::string read_input(Context& c, const std::string& name) {
    if (name == "-") {
        std::string text;
        char buf[65536];
        std::size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, c.in)) > 0) text.append(buf, n);
        return text;
    }
    // Binary mode hands the bytes on unaltered. The whole input is held in memory, as the import
    // functions take one string.
    std::ifstream file(name, std::ios::binary);
    if (!file) throw Fatal("cannot read " + name + ": " + std::strerror(errno));
    return std::string(std::istreambuf_iterator<char>(file), {});
}

// A file cut short never replaces a good one, and nothing is left behind on a failure.
void write_output(Context& c, const std::optional<std::string>& name, const std::string& text) {
    // Without a name, or with "-", the text takes the same checked way out as every other answer.
    // Any other name is written as a file and nothing is printed.
    if (!name || *name == "-") {
        print(c, text);
        return;
    }
    files::write_file_atomically(*name, text);
}

// ---- the subcommands --------------------------------------------------------------------------

int run_status(Context& c, const ParsedArguments& a) {
    no_operands(a);
    auto sprint = sprints::current_sprint(c.connection);
    print(c, "Sprint " + std::to_string(sprint.id) + ": " + std::to_string(sprint.taskCount) + " tasks, " +
                 std::to_string(sprint.doneCount) + " done\n");
    // The one timer, wherever it runs: a sprint other than the current one is named.
    auto timer = tracking::current_timer(c.connection);
    std::string line = timer ? tracking_line(*timer) : "Not tracking\n";
    // The sprint goes in before the first newline, so it ends the "Tracking" line even when a
    // "Note:" line follows: "... UTC) in sprint 3", then the note. Without a timer there is no
    // sprint to compare, hence the first test.
    if (timer && timer->sprintId != sprint.id) line.insert(line.find('\n'), " in sprint " + std::to_string(timer->sprintId));
    print(c, line);
    return 0;
}

// The columns are 6, 4, 9 and 9 characters wide and must match the heading in run_tasks. padded
// cuts as well as pads, so a width has to hold the longest value: "100h 00m" takes 8 of 9 and
// keeps one space before the next column.
void print_task(Context& c, const tasks::TaskNode& node, bool sub) {
    // Done wins over blocked when a task is both. An estimate of 0 means none and shows "-"; 90
    // minutes become 5400 seconds and show as "1h 30m". The factor 60LL makes the product 64 bits
    // wide before it can overflow an int.
    std::string line = padded(std::to_string(node.id), 6) + (node.done ? "[x] " : node.blocked ? "[!] " : "[ ] ") +
                       padded(node.estimateMinutes ? duration_text(node.estimateMinutes * 60LL) : "-", 9) +
                       padded(duration_text(node.spentSeconds), 9) + (sub ? "  - " : "") + one_line(node.text) +
                       (node.tracked ? "  (tracking)" : "") + "\n";
    print(c, line);
}

int run_tasks(Context& c, const ParsedArguments& a) {
    no_operands(a);
    Connection& connection = c.connection;
    std::int32_t sprintId = a.value("sprint") ? id_operand(*a.value("sprint"), "--sprint")
                                              : sprints::get_latest_sprint(connection).id;
    // Lives to the end of the function, so the tree is read from one state of the database even if
    // the window writes meanwhile.
    ReadTransaction snapshot(connection);
    auto tree = tasks::task_tree(connection, sprintId);
    // The four spaces stand above the "[x] " mark, which has no heading of its own.
    print(c, padded("ID", 6) + "    " + padded("ESTIMATE", 9) + padded("SPENT", 9) + "TASK\n");
    // Prints two levels, a task and its sub-tasks. Deeper nesting would need recursion, as
    // line_json has.
    for (const auto& node : tree) {
        print_task(c, node, false);
        for (const auto& sub : node.subtasks) print_task(c, sub, true);
    }
    return 0;
}

// One start can give up to three lines, in the order things happened. With #4 running and a new
// text given, it prints that #4 was recorded, that #9 was added and that #9 was started.
int run_start(Context& c, const ParsedArguments& a) {
    auto outcome = tracking::start_tracking(c.connection, tracking::TaskRef::parse(single_operand(a, "task id or text")));
    if (outcome.stoppedTaskId) print(c, "Recorded task #" + std::to_string(*outcome.stoppedTaskId) + "\n");
    if (outcome.createdTask)
        print(c, "Added task #" + std::to_string(outcome.tracking.taskId) + " " + one_line(outcome.tracking.taskText) + "\n");
    print(c, "Started #" + std::to_string(outcome.tracking.taskId) + " " + one_line(outcome.tracking.taskText) + "\n");
    return 0;
}

int run_stop(Context& c, const ParsedArguments& a) {
    no_operands(a);
    // The option is passed on as an optional, so the core can tell a missing --note from one given
    // with an empty text.
    auto stopped = tracking::stop_tracking(c.connection, a.value("note"));
    // The length is worked out from the start and the clock at this moment, after the stop; it is
    // not read back from the recorded entry.
    print(c, "Stopped #" + std::to_string(stopped.taskId) + " " + one_line(stopped.taskText) + " after " +
                 clock_text(seconds_since(stopped.startedAt)) + "\n");
    return 0;
}

int run_note(Context& c, const ParsedArguments& a) {
    // The variable has the namespace's name. This compiles because a name before "::" is looked up
    // among namespaces and types only, but further down a plain `tracking` means the variable.
    auto tracking = tracking::set_tracking_note(c.connection, single_operand(a, "note text"));
    print(c, "Note set on #" + std::to_string(tracking.taskId) + " " + one_line(tracking.taskText) + "\n");
    return 0;
}

// Hours as a decimal number ("1.5", ".5", "1e3"); whether they can be an estimate is the
// core's rule, so "inf" and "-2" are read here and refused there with its message.
std::optional<double> typed_hours(std::string_view text) {
    // from_chars takes no leading plus, so one is dropped here: "+1.5" reads as 1.5, while "++1.5"
    // is still refused.
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    double hours = 0;
    // from_chars ignores the locale, so the decimal sign is a point on every machine.
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), hours);
    // The number has to reach the end of the text: "1.5h" stops at the h and is refused. An empty
    // text, also what is left of a lone "+", is refused as well.
    if (text.empty() || error == std::errc::invalid_argument || end != text.data() + text.size()) return std::nullopt;
    // On a range error from_chars leaves `hours` at 0. Returning that would store "1e999" as no
    // estimate at all, so infinity is returned for the core to refuse.
    if (error == std::errc::result_out_of_range) return std::numeric_limits<double>::infinity();
    return hours;
}

int run_add(Context& c, const ParsedArguments& a) {
    const std::string& text = single_operand(a, "task text");
    // Catches the empty text as well as one of blanks only, since the search finds nothing in
    // either. It comes before the transaction, so nothing has been touched.
    if (text.find_first_not_of(" \t\r\n") == std::string::npos) throw Fatal(ErrorKind::invalid, "A task needs a text");
    // Stays 0 without --estimate, which the task list shows as "-".
    std::int32_t estimate = 0;
    if (auto hours = a.value("estimate")) {
        auto parsed = typed_hours(*hours);
        if (!parsed) throw UsageError("--estimate takes hours, such as 1.5, not \"" + one_line(*hours) + "\"");
        // Converted before the transaction begins, so a refused estimate ends the call without
        // having opened one.
        estimate = tasks::estimate_minutes_from_hours(*parsed);
    }
    std::optional<std::int32_t> parent;
    if (auto p = a.value("parent")) parent = id_operand(*p, "--parent");
    // One transaction: the row is stored with its text and estimate, or not at all.
    auto task = in_write(c.connection, "Error saving new task", [&](Connection& connection) {
        // A sub-task goes into its parent's sprint, which need not be the latest one. The sprint
        // is looked up inside the transaction, so it cannot change between this reading and the
        // insert.
        const std::int32_t sprintId = parent ? tasks::get_task(connection, *parent).sprint_id
                                             : sprints::get_latest_sprint(connection).id;
        return tasks::add_task(connection, {sprintId, parent, text, estimate});
    });
    // Printed after in_write has returned, so a write that fails is not announced as done. The
    // other handlers that use in_write keep this order too.
    print(c, "Added task #" + std::to_string(task.id) + "\n");
    return 0;
}

int run_done(Context& c, const ParsedArguments& a) {
    auto id = id_operand(single_operand(a, "task id"), "the task id");
    // The last argument is the state to set. No subcommand passes false, so a task cannot be
    // reopened from the terminal.
    in_write(c.connection, "The task was not marked as complete",
             [&](Connection& connection) { tasks::complete(connection, id, true); });
    print(c, "Marked task #" + std::to_string(id) + " done\n");
    return 0;
}

// ordered_json keeps keys in the order they are added, so the order of these lines is the order in
// the output. Texts go in without one_line: the JSON writer escapes control characters itself, and
// changing them here would alter the data.
Json line_json(const reports::ReportLine& line) {
    Json out{{"task_id", line.taskId}, {"text", line.text}, {"estimate_minutes", line.estimateMinutes},
             {"total_seconds", line.totalSeconds}};
    Json entries = Json::array();
    // A missing note is written as null, so every entry has the same keys.
    for (const auto& e : line.entries)
        entries.push_back({{"id", e.id}, {"created_at", e.createdAt}, {"ended_at", e.endedAt},
                           {"seconds", e.seconds}, {"note", e.note ? Json(*e.note) : Json(nullptr)}});
    out["entries"] = std::move(entries);
    Json subs = Json::array();
    // Each sub-task gets the same shape as its parent by recursion. A line without sub-tasks ends
    // it with an empty array, not a missing key.
    for (const auto& sub : line.subtasks) subs.push_back(line_json(sub));
    out["subtasks"] = std::move(subs);
    return out;
}

int run_report(Context& c, const ParsedArguments& a) {
    no_operands(a);
    const std::string format = a.value("format").value_or("table");
    // Checked before anything is read, so a misspelt format costs no report.
    if (format != "table" && format != "csv" && format != "json")
        throw UsageError("--format is table, csv or json, not \"" + one_line(format) + "\"");
    auto sprint = a.value("sprint") ? id_operand(*a.value("sprint"), "--sprint") : sprints::current_sprint(c.connection).id;
    // The fallback is parsed like a typed day, so one path yields both. `name` is the option
    // without its dashes and is used for the lookup and for the message.
    auto day = [&](const char* name, const std::string& fallback) {
        std::string text = a.value(name).value_or(fallback);
        auto parsed = reports::Day::parse(text);
        if (!parsed) throw UsageError(std::string("--") + name + " takes a day as yyyy-MM-dd, not \"" + one_line(text) + "\"");
        return *parsed;
    };
    // Must be read before `to`, which falls back on the same text. In the other order a mistyped
    // --from would be reported as a wrong --to.
    auto from = day("from", today_london());
    // With --from 2026-12-03 alone, both ends are that day and the report covers it only. With
    // --to alone the range begins today, and with neither it is today.
    auto to = day("to", a.value("from").value_or(today_london()));
    auto report = reports::report(c.config, sprint, from, to);
    if (format == "csv") {
        print(c, reports::report_csv(report));
    } else if (format == "json") {
        Json out{{"sprint_id", report.sprintId}, {"from", report.from.text()}, {"to", report.to.text()},
                 {"started_at", report.startedAt}, {"ended_at", report.endedAt}};
        Json lines = Json::array();
        for (const auto& line : report.lines) lines.push_back(line_json(line));
        out["tasks"] = std::move(lines);
        out["total_seconds"] = report.totalSeconds;
        // dump throws on text that is not valid UTF-8. As the whole document is built before it is
        // printed, such a failure leaves no half answer on standard output.
        print(c, out.dump(2) + "\n");
    } else {
        print(c, "Sprint " + std::to_string(report.sprintId) + ", " + report.from.text() + " to " + report.to.text() +
                     " (London days)\n");
        // Each row, the total's too, starts with a figure padded to 10, so the figures share one
        // column. Sub-tasks are indented after it, not before.
        for (const auto& line : report.lines) {
            print(c, padded(quenlark::durations::total_text(line.totalSeconds), 10) + "#" + std::to_string(line.taskId) + " " +
                         one_line(line.text) + "\n");
            for (const auto& sub : line.subtasks)
                print(c, padded(quenlark::durations::total_text(sub.totalSeconds), 10) + "  - #" + std::to_string(sub.taskId) + " " +
                             one_line(sub.text) + "\n");
        }
        print(c, padded(quenlark::durations::total_text(report.totalSeconds), 10) + "Total\n");
    }
    return 0;
}

int run_sprints(Context& c, const ParsedArguments& a) {
    no_operands(a);
    // These widths are repeated in the rows below and have to change together. A stored reading
    // such as "2026-12-01 08:00:00" has 19 characters, so 21 leaves two spaces.
    print(c, padded("ID", 6) + padded("CREATED (UTC)", 21) + padded("TASKS", 7) + padded("DONE", 6) + "\n");
    for (const auto& s : sprints::summaries(c.config))
        print(c, padded(std::to_string(s.id), 6) + padded(s.createdAt, 21) + padded(std::to_string(s.taskCount), 7) +
                     padded(std::to_string(s.doneCount), 6) + (s.isCurrent ? "current" : "") + "\n");
    return 0;
}

int run_new_sprint(Context& c, const ParsedArguments& a) {
    no_operands(a);
    auto sprint = in_write(c.connection, "Error saving new sprint",
                           [](Connection& connection) { return sprints::create_new_sprint(connection); });
    print(c, "Started sprint " + std::to_string(sprint.id) + "\n");
    return 0;
}

int run_export(Context& c, const ParsedArguments& a) {
    no_operands(a);
    const std::string format = a.value("format").value_or("json");
    if (format != "json" && format != "csv") throw UsageError("--format is json or csv, not \"" + one_line(format) + "\"");
    // The export is complete in memory before write_output is entered, so one that fails leaves an
    // existing output file as it was.
    write_output(c, a.value("output"), format == "json" ? exchange::export_json(c.config) : exchange::export_csv(c.config));
    return 0;
}

int run_import(Context& c, const ParsedArguments& a) {
    const std::string& file = single_operand(a, "file to import (or - for standard input)");
    const std::string from = a.value("from").value_or("quenlark");
    if (from != "quenlark" && from != "timewarrior")
        throw UsageError("--from is quenlark or timewarrior, not \"" + one_line(from) + "\"");
    const auto source = from == "timewarrior" ? exchange::Source::timewarrior : exchange::Source::quenlark;
    // The input is read to its end before the core is called, so an unreadable file fails with
    // nothing stored.
    const std::string text = read_input(c, file);
    auto counted = [](std::size_t n, const char* one, const char* many) {
        return std::to_string(n) + " " + (n == 1 ? one : many);
    };
    // Joins the ids as "3, 4, 5"; the separator is left out while `out` is still empty.
    auto id_list = [](const std::vector<std::int32_t>& ids) {
        std::string out;
        for (auto id : ids) out += (out.empty() ? "" : ", ") + std::to_string(id);
        return out;
    };
    // Returns before import_text is reached. main tests the same flag, so a dry run does not set
    // off an exchange either.
    if (a.flag("dry-run")) {
        const auto preview = exchange::preview_import(c.config, source, text);
        print(c, "Would import " + counted(preview.sprintCount, "sprint", "sprints") + ", " +
                     counted(preview.taskCount, "task", "tasks") + " and " +
                     counted(preview.entryCount, "time entry", "time entries") +
                     (preview.keepsIds ? ", with the file's ids\n" : ", as new sprints\n"));
        const auto& already = preview.storedAlready;
        // Says nothing when no sprint matches. It is only information: a later import is not held
        // back here by what the preview found.
        if (!already.empty())
            print(c, std::to_string(already.size()) + (already.size() == 1 ? " of them is" : " of them are") +
                         " already here with the same tasks and time entries: " +
                         (already.size() == 1 ? "sprint " : "sprints ") + id_list(already) + "\n");
        return 0;
    }
    auto outcome = exchange::import_text(c.config, source, text);
    print(c, "Imported " + counted(outcome.sprintIds.size(), "sprint", "sprints") + " (" + id_list(outcome.sprintIds) + "), " +
                 counted(outcome.taskCount, "task", "tasks") + ", " +
                 counted(outcome.entryCount, "time entry", "time entries") + "\n");
    return 0;
}

int run_backup(Context& c, const ParsedArguments& a) {
    // The operand is optional here, so single_operand, which insists on one, does not fit.
    if (a.operands.size() > 1) throw UsageError("too many operands");
    std::optional<std::filesystem::path> target;
    // Left empty without an operand, which leaves the choice of place to the core; the path it
    // returns is the one printed.
    if (!a.operands.empty()) target = a.operands.front();
    print(c, "Backed up to " + backups::backup(c.config, target).string() + "\n");
    return 0;
}

int run_restore(Context& c, const ParsedArguments& a) {
    auto outcome = backups::restore(c.config, single_operand(a, "backup file"));
    print(c, "Restored; the database as it was is kept in " + outcome.safetyCopy.string() + "\n");
    return 0;
}

// ---- sync ------------------------------------------------------------------------------------

std::string plural(std::size_t n, const char* one, const char* many) {
    // Zero takes the plural: "0 changes", "1 change", "2 changes".
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

// One or two plain lines: what went out, what came in, and what could not be used.
std::string exchange_lines(const sync::ExchangeOutcome& outcome) {
    // With 3 changes exported in 1 file, 2 files applied with 5 changes, and no repairs, the line
    // reads "Exported 3 changes in 1 file; applied 2 files (5 changes)", followed by "; the tables
    // changed" if they did.
    std::string line = "Exported " + plural(outcome.exported_changes, "change", "changes");
    if (!outcome.exported_files.empty()) line += " in " + plural(outcome.exported_files.size(), "file", "files");
    line += "; applied " + plural(outcome.applied_files, "file", "files") + " (" +
            plural(outcome.applied_changes, "change", "changes") + ")";
    if (outcome.repairs > 0) line += " and " + plural(outcome.repairs, "repair", "repairs");
    line += outcome.tables_changed ? "; the tables changed\n" : "\n";
    // Files and single rows are counted together, so 1 file and 2 rows give "3 files or rows". The
    // reasons are left to sync status to keep this answer short.
    const std::size_t problems = outcome.problems.size() + outcome.row_problems.size();
    if (problems > 0) {
        line += plural(problems, "file or row", "files or rows") +
                " could not be used yet; quenlark-cli sync status says why\n";
    }
    return line;
}

// Each call is a transaction of its own. A trouble with the folder comes back in `folder_problem`
// rather than as an exception, so every caller has to test it before using the counts.
sync::ExchangeOutcome run_exchange(Context& c) {
    return in_write(c.connection, "Error exchanging with the synced folder",
                    [](Connection& connection) { return sync::exchange(connection); });
}

int sync_now(Context& c) {
    if (!sync::sync_folder(c.connection))
        throw Fatal(ErrorKind::invalid, "sync is off (quenlark-cli sync on FOLDER turns it on)");
    auto outcome = run_exchange(c);
    // Thrown after run_exchange has returned, outside its transaction, so what that exchange
    // stored is not rolled back.
    if (outcome.folder_problem) throw Fatal(*outcome.folder_problem);
    // An exchange sends what was committed before it: what it recorded itself (its repairs, a
    // delete's cascades, a write made with sqlite3) leaves with a second one, so that "sync"
    // leaves nothing behind.
    if (sync::sync_status(c.connection).unexported_changes > 0) {
        const auto more = run_exchange(c);
        if (more.folder_problem) throw Fatal(*more.folder_problem);
        // The counts of both exchanges are added, so 3 changes sent first and 1 afterwards are
        // shown as 4.
        outcome.recorded_changes += more.recorded_changes;
        outcome.exported_changes += more.exported_changes;
        outcome.exported_files.insert(outcome.exported_files.end(), more.exported_files.begin(), more.exported_files.end());
        outcome.applied_files += more.applied_files;
        outcome.applied_changes += more.applied_changes;
        outcome.repairs += more.repairs;
        outcome.tables_changed = outcome.tables_changed || more.tables_changed;
        // Replaced, not added to: a file that neither exchange could read would otherwise be
        // counted twice. The later list is the one that still holds.
        outcome.problems = more.problems;
        outcome.row_problems = more.row_problems;
    }
    print(c, exchange_lines(outcome));
    return 0;
}

int sync_status_lines(Context& c) {
    const auto status = sync::sync_status(c.connection);
    // An empty device id means sync was never turned on here, so there is nothing more to list.
    // Sync that was on and is now off goes on below and still shows its devices and waiting
    // changes.
    if (status.device.empty()) {
        print(c, "Sync is off; it was never turned on here (quenlark-cli sync on FOLDER)\n");
        return 0;
    }
    print(c, status.on ? "Sync is on, through " + one_line(status.folder) + "\n" : std::string("Sync is off\n"));
    if (status.folder_problem) print(c, one_line(*status.folder_problem) + "\n");
    print(c, "This device: " + one_line(status.device_name) + " (" + status.device + ")\n");
    print(c, "Devices:\n");
    for (const auto& device : status.devices) {
        // Names may have been chosen on other machines, so one_line keeps each on its row, and an
        // empty one shows "-" to hold the column.
        std::string line = "  " + device.device + "  " + padded(one_line(device.name.empty() ? "-" : device.name), 20) +
                           " last change " + (device.last_change_at ? *device.last_change_at + " UTC" : "none seen");
        if (device.last_seq) line += ", file " + std::to_string(*device.last_seq);
        if (device.this_device) line += " (this device)";
        print(c, line + "\n");
    }
    if (!status.problems.empty()) {
        print(c, "Files that could not be read:\n");
        for (const auto& problem : status.problems) {
            // A problem without a file name is shown under the device alone, otherwise as
            // device/file.
            const std::string where = problem.file.empty() ? problem.device : problem.device + "/" + problem.file;
            print(c, "  " + one_line(where) + ": " + one_line(problem.problem) + "\n");
        }
    }
    for (const auto& problem : status.row_problems) print(c, one_line(problem) + "\n");
    if (status.waiting_rows > 0)
        print(c, plural(status.waiting_rows, "row waits", "rows wait") + " for changes not yet arrived\n");
    print(c, "Unexported changes: " + std::to_string(status.unexported_changes) + "\n");
    return 0;
}

int run_sync(Context& c, const ParsedArguments& a) {
    // The first operand picks the action, and none at all means an exchange now.
    if (a.operands.empty()) return sync_now(c);
    const std::string& what = a.operands.front();
    if (what == "status" || what == "off") {
        if (a.operands.size() > 1) throw UsageError("too many operands");
        if (what == "status") return sync_status_lines(c);
        in_write(c.connection, "Error turning sync off", [](Connection& connection) { sync::turn_off_sync(connection); });
        print(c, "Sync is off\n");
        return 0;
    }
    if (what == "on") {
        // Counts "on" itself, so exactly one folder must follow; a path with unquoted spaces is
        // refused.
        if (a.operands.size() != 2) throw UsageError("sync on takes the folder to sync through");
        std::error_code error;
        // The path is stored for later runs, which may start in another directory, so it is made
        // absolute now. From /home/a/work, "../shared" becomes /home/a/work/../shared, and
        // lexically_normal then makes it /home/a/shared by text alone, without looking at the
        // disk.
        const auto folder = std::filesystem::absolute(a.operands[1], error);
        if (error) throw Fatal(ErrorKind::invalid, "cannot read the folder " + a.operands[1] + ": " + error.message());
        const std::string name = this_machine_name();
        in_write(c.connection, "Error turning sync on",
                 [&](Connection& connection) { sync::turn_on_sync(connection, folder.lexically_normal(), name); });
        print(c, "Sync is on, through " + one_line(folder.lexically_normal().string()) + ", as " + one_line(name) + "\n");
        // Runs after the setting has been committed, since sync_now looks up the stored folder
        // first. If this exchange fails the call fails, but sync stays on.
        return sync_now(c);
    }
    throw UsageError("sync takes status, on FOLDER or off, not \"" + one_line(what) + "\"");
}

}  // namespace

namespace {

// An exchange that never fails the call: what went wrong is said on standard error after `said`.
void exchange_or_say(Context& c, std::string_view said) {
    try {
        // With sync off there is nothing to do and nothing to say. The lookup is inside the try,
        // so its failure is reported like any other.
        if (!sync::sync_folder(c.connection)) return;
        const auto outcome = run_exchange(c);
        // Thrown only to reach the handler below, so a folder problem and an exception give the
        // same kind of message.
        if (outcome.folder_problem) throw Fatal(*outcome.folder_problem);
    } catch (const std::exception& e) {
        const std::string line = "quenlark-cli: " + std::string(said) + ": " + one_line(e.what()) + "\n";
        // Asks about standard error itself, not `c.terminal`, which describes standard output: the
        // answer may go into a pipe while messages still reach a terminal.
        write_checked(stderr, ::isatty(STDERR_FILENO) == 1, line);
    }
}

}  // namespace

// main calls this once the handler has succeeded and then returns the handler's status, so a
// folder out of reach gives a message but still exit status 0.
void exchange_after_write(Context& c) { exchange_or_say(c, "stored, but not exchanged with the synced folder"); }

// The call goes on with what is here: the folder may be unplugged, the data is not.
void exchange_before(Context& c) { exchange_or_say(c, "not exchanged with the synced folder first"); }

// Built on the first call and kept until the program ends, so main may hold a pointer to an entry.
// Running, --help and the overview all read this one table, so a new subcommand needs an entry
// here and a handler. Names must be unique, because main takes the last match when running and the
// first for help.
const std::vector<Subcommand>& subcommands() {
    // In the options, the first set holds those that take a value and the second the plain flags.
    // A closing `true` marks a subcommand that writes, after which main exchanges with the synced
    // folder; sync does without it, as it runs its own exchange.
    static const std::vector<Subcommand> all{
        {"status", "the current sprint and the tracked task", "status",
         "Shows the current sprint, the task being tracked and how long it has run.\n", {}, run_status},
        {"tasks", "the sprint's tasks with their figures", "tasks [--sprint ID]",
         "Lists the tasks of the current sprint (or of sprint ID) as the window does: top-level\n"
         "tasks in order, their sub-tasks under them, with done ([x]) or blocked ([!]), the\n"
         "estimate and the time recorded.\n",
         {{"sprint"}, {}}, run_tasks},
        {"start", "start tracking a task", "start <task id | text>",
         "Starts tracking a task of the current sprint, named by its id or its text (case does\n"
         "not matter; a text of digits only is read as an id). A text that names no task adds it.\n"
         "A task tracked before is recorded first.\n",
         {}, run_start, true},
        {"stop", "stop tracking and record the time", "stop [--note TEXT]",
         "Stops the tracked task and records its time as an entry, with the note when given.\n",
         {{"note"}, {}}, run_stop, true},
        {"note", "set the tracked task's note", "note TEXT",
         "Sets the note the tracked task's entry will carry when it stops.\n", {}, run_note, true},
        {"add", "add a task or a sub-task", "add TEXT [--estimate HOURS] [--parent ID]",
         "Adds a task to the current sprint, or a sub-task under task ID. HOURS may have a\n"
         "fraction (1.5).\n",
         {{"estimate", "parent"}, {}}, run_add, true},
        {"done", "mark a task done", "done ID", "Marks task ID done.\n", {}, run_done, true},
        {"report", "the time per task over London days",
         "report [--from DAY] [--to DAY] [--sprint ID] [--format table|csv|json]",
         "The report window's totals: the entries of the sprint (the current one unless --sprint)\n"
         "that start between the first second of DAY --from and the last of DAY --to (yyyy-MM-dd,\n"
         "London's clock; both default to today, --to to --from), per top-level task with its\n"
         "sub-tasks. json gives the totals in seconds; csv gives one row per entry.\n",
         {{"from", "to", "sprint", "format"}, {}}, run_report},
        {"sprints", "every sprint", "sprints", "Lists the sprints, newest first.\n", {}, run_sprints},
        {"new-sprint", "start a new sprint", "new-sprint",
         "Makes a new, empty sprint the current one, as File > New sprint does.\n", {}, run_new_sprint, true},
        {"export", "everything out, as JSON or CSV", "export [--format json|csv] [--output FILE]",
         "Writes every sprint, task, time entry and note as versioned JSON (the default; see the\n"
         "export format document), or the time entries as CSV rows with their task and sub-task\n"
         "names, to standard output or FILE.\n",
         {{"format", "output"}, {}}, run_export},
        {"import", "data in: a Quenlark export or a Timewarrior export",
         "import [--from quenlark|timewarrior] [--dry-run] FILE",
         "Reads FILE (- for standard input). A Quenlark export goes into an empty database with its\n"
         "ids, or otherwise as new sprints. A Timewarrior export (timew export) becomes one new\n"
         "sprint: one task per set of tags, one entry per interval, annotations as notes; an open\n"
         "interval refuses the whole file. Nothing is stored when anything is refused. --dry-run\n"
         "stores nothing and says what the import would add, and which of the file's sprints are\n"
         "here already with the same tasks and time entries.\n",
         {{"from"}, {"dry-run"}}, run_import, true},
        {"backup", "a consistent copy of the database", "backup [FILE]",
         "Copies the database consistently (safe while the window is open) to FILE, or to today's\n"
         "copy in the backups folder beside the database, keeping 7 daily copies (today's among\n"
         "them) and the newest of each of the 4 weeks before them. Copies are mode 0600.\n",
         {}, run_backup},
        {"restore", "put a backup in place of the database", "restore FILE",
         "Checks FILE (integrity, migrations this version knows, every table and index of this\n"
         "version's schema) and puts its content, whatever its page size, in place of\n"
         "the database's, keeping the database as it was in the backups folder. Quenlark must be\n"
         "closed.\n",
         {}, run_restore},
        {"sync", "exchange with the synced folder; its status; on and off",
         "sync [status | on FOLDER | off]",
         "With no operand, exchanges with the synced folder now: this device's changes go out as\n"
         "change files, and the other devices' new files are applied. While sync is on, every other\n"
         "subcommand does the same before it runs, and one that writes again after its write.\n"
         "status lists this device, the devices seen with the last change seen from each, every\n"
         "file that could not be read with its reason, and what waits to be exported.\n"
         "on FOLDER syncs through FOLDER (one the user already syncs with Syncthing, Nextcloud,\n"
         "Dropbox or a shared mount), this machine's host name naming the device; off stops it.\n",
         {}, run_sync},
    };
    return all;
}

std::string overview_help() {
    std::string text =
        "Usage: quenlark-cli <subcommand> [options]\n"
        "Quenlark's sprints and time tracking from the terminal, on the same database as the window\n"
        "(DATABASE_URL, .env or the data folder).\n\nSubcommands:\n";
    // padded cuts what is longer, so names have to stay under 12 characters to remain whole and
    // apart from the summary. The longest, "new-sprint", has 10.
    for (const auto& sub : subcommands()) text += "  " + padded(sub.name, 12) + sub.summary + "\n";
    text += "\nquenlark-cli <subcommand> --help shows a subcommand's options. Exit status: 0 on success,\n"
            "1 with a one-line message on standard error otherwise.\n";
    return text;
}

// Nothing is added after the help text, so each one in the table must end with its own newline.
// The usage text already begins with the subcommand's name.
std::string subcommand_help(const Subcommand& sub) {
    return std::string("Usage: quenlark-cli ") + sub.usage + "\n" + sub.help;
}

}  // namespace quenlark::cli
