// Tracking for the terminal and the tray: each operation is one transaction over the tracking
// area's operations, so they meet the same rules as the window's commands.
#include <quenlark/error.hpp>
#include <quenlark/tasks.hpp>
#include <quenlark/tracking.hpp>
#include <quenlark/unit_of_work.hpp>

#include <algorithm>
#include <cctype>

#include <quenlark/connection.hpp>
#include "../shared_queries.hpp"

namespace quenlark::tracking {

namespace {

// Blank input returns early, because npos as a start position would make substr throw. "  Fix
// BUG\n" becomes "fix bug"; white space inside the text stays.
std::string lowered_trimmed(std::string_view text) {
    auto begin = text.find_first_not_of(" \t\r\n");
    if (begin == std::string_view::npos) return {};
    auto end = text.find_last_not_of(" \t\r\n");
    std::string out(text.substr(begin, end - begin + 1));
    // tolower is undefined for negative values, which a plain char can hold for non-ASCII bytes,
    // hence the cast to unsigned char first.
    for (auto& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// A task with no row gives an empty text, not an error.
std::string task_text(Connection& connection, std::int32_t taskId) {
    auto statement = connection.prepare("SELECT `tasks`.`text` FROM `tasks` WHERE `tasks`.`id` = ?");
    statement.bind(1, taskId);
    return statement.step() ? statement.columnText(0) : std::string();
}

// Makes two reads, the timer and then its task's text, so callers run it inside a transaction to
// have both describe the same moment.
std::optional<Tracking> timer_on(Connection& connection) {
    auto timer = tracking::current(connection);
    if (!timer) return std::nullopt;
    return Tracking{timer->sprint_id, timer->task_id, task_text(connection, timer->task_id), timer->started_at,
                    timer->note};
}

}  // namespace

// The text is always kept; the id is set only when the whole argument is digits. "12" gives id 12,
// while "-5" and "12a" stay names. start_tracking looks at the id first, so a task called "12"
// can't be started by that name.
TaskRef TaskRef::parse(const std::string& argument) {
    TaskRef ref{std::nullopt, argument};
    // Nine digits reach at most 999999999, below the 32-bit limit of 2147483647, so stoi can't
    // overflow. A longer run of digits is treated as a name.
    if (!argument.empty() && argument.size() <= 9 &&
        std::all_of(argument.begin(), argument.end(), [](unsigned char c) { return std::isdigit(c); }))
        ref.id = std::stoi(argument);
    return ref;
}

std::optional<Tracking> current_timer(Connection& connection) {
    try {
        ReadTransaction snapshot(connection);
        return timer_on(connection);
    } catch (const DbError& e) {
        fail("The timer could not be read", e);
    }
}

StartOutcome start_tracking(Connection& on, const TaskRef& ref) {
    // Taken before the write transaction begins, so time spent waiting for another writer doesn't
    // shift the start.
    const std::string pressedAt = tracking::pressed_now();
    return in_write(on, "The timer was not started", [&](Connection& connection) {
        const Sprint sprint = get_latest_sprint(connection);
        StartOutcome outcome;
        std::int32_t taskId = 0;
        if (ref.id) {
            taskId = *ref.id;
            auto task = connection.prepare("SELECT `tasks`.`sprint_id` FROM `tasks` WHERE `tasks`.`id` = ?");
            task.bind(1, taskId);
            if (!task.step())
                throw Fatal(ErrorKind::not_found, "The timer was not started: there is no task with id " + std::to_string(taskId) + ".");
            // tracking::start accepts a task of any sprint; the limit to the current sprint is
            // kept here.
            if (task.columnInt(0) != sprint.id)
                throw Fatal(ErrorKind::invalid, "Task " + std::to_string(taskId) + " belongs to sprint " +
                                                    std::to_string(task.columnInt(0)) + ", not to the current sprint " +
                                                    std::to_string(sprint.id));
        } else {
            const std::string wanted = lowered_trimmed(ref.text);
            // Without this refusal a blank name would go on to match blank tasks or add one.
            if (wanted.empty()) throw Fatal(ErrorKind::invalid, "Name the task to start by its id or its text");
            // Compared by the database, as lowered_trimmed compares (ASCII letters, the same white
            // space): a sprint's thousands of tasks are not read for one name.
            std::vector<std::int32_t> matches;
            auto named = connection.prepare(
                "SELECT `tasks`.`id` FROM `tasks` WHERE `tasks`.`sprint_id` = ? "
                "AND lower(trim(`tasks`.`text`, ' ' || char(9, 13, 10))) = ? ORDER BY `tasks`.`id`");
            named.bind(1, sprint.id).bind(2, wanted);
            while (named.step()) matches.push_back(named.columnInt(0));
            // Nothing is picked among duplicates: the ids are listed, in ascending order from the
            // query, for the user to choose from.
            if (matches.size() > 1)
                throw Fatal(ErrorKind::invalid, "Several tasks of the sprint are called \"" + ref.text +
                                                    "\": start one by its id " + id_list_text(matches));
            if (matches.empty()) {
                // Adding the task and starting it is one action: both are stored or neither.
                taskId = tasks::add_task(connection, {sprint.id, std::nullopt, ref.text}).id;
                outcome.createdTask = true;
            } else {
                taskId = matches.front();
            }
        }
        // tracking::start quietly leaves a task that already runs as it is, so the conflict has to
        // be raised here, before any timer is touched.
        const auto before = tracking::current(connection);
        if (before && before->task_id == taskId)
            throw Fatal(ErrorKind::conflict, "Task " + std::to_string(taskId) + " is already being tracked");
        // Each timer that start closes comes back as a change with an entry; a timer begun without
        // closing one has none. With task 7 running in sprint 3, starting task 9 in an idle sprint
        // 4 gives two changes, and only the first sets stoppedTaskId, to 7. If several were
        // closed, the last one is reported.
        for (const auto& change : tracking::start(connection, taskId, pressedAt))
            if (change.closed) outcome.stoppedTaskId = change.closed->task_id;
        // Dereferencing is sound because start either throws or leaves the requested task running.
        outcome.tracking = *timer_on(connection);
        return outcome;
    });
}

// Returns the timer as it ran just before the stop, since afterwards the sprint's row no longer
// holds it. Without a note, the one already on the timer goes into the entry.
Tracking stop_tracking(Connection& on, const std::optional<std::string>& note) {
    const std::string pressedAt = tracking::pressed_now();
    return in_write(on, "The timer was not stopped", [&](Connection& connection) {
        auto running = timer_on(connection);
        if (!running) throw Fatal(ErrorKind::conflict, "No task is being tracked");
        // Read and stopped under one write lock: what is printed is what was stopped.
        tracking::stop(connection, {running->taskId, running->startedAt}, note, pressedAt);
        // `running` was read before the stop, so it gets the note that tracking::stop put in the
        // entry.
        if (note) running->note = note;
        return *running;
    });
}

Tracking set_tracking_note(Connection& on, const std::string& note) {
    return in_write(on, "The note was not saved", [&](Connection& connection) {
        auto running = timer_on(connection);
        if (!running) throw Fatal(ErrorKind::conflict, "No task is being tracked");
        // set_note refuses when the old note differs from the stored one. Here the old note was
        // read in this same transaction, so the caller's note replaces whatever is there.
        tracking::set_note(connection, {running->taskId, running->startedAt}, running->note, note);
        running->note = note;
        return *running;
    });
}

// The overloads taking a config open a connection for one operation and hand over to the ones
// above; the connection outlives the transaction inside that call.
std::optional<Tracking> current_timer(const AppConfig& config) {
    Connection connection = establish_connection(config);
    return current_timer(connection);
}

StartOutcome start_tracking(const AppConfig& config, const TaskRef& task) {
    Connection connection = establish_connection(config);
    return start_tracking(connection, task);
}

Tracking stop_tracking(const AppConfig& config, const std::optional<std::string>& note) {
    Connection connection = establish_connection(config);
    return stop_tracking(connection, note);
}

Tracking set_tracking_note(const AppConfig& config, const std::string& note) {
    Connection connection = establish_connection(config);
    return set_tracking_note(connection, note);
}

}  // namespace quenlark::tracking
