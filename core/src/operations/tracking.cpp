// Sprints and tracking, over the commands (get_latest_sprint, toggle_active_task, ...).
#include <quenlark/error.hpp>
#include <quenlark/operations.hpp>
#include <quenlark/tasks.hpp>
#include <quenlark/unit_of_work.hpp>

#include <algorithm>
#include <cctype>

#include "../shared_queries.hpp"

namespace quenlark::operations {

namespace {

// Needs both the active id and its start time. The text stays empty when the active task is not in
// the given list, so callers can pass just the tasks they have.
std::optional<Tracking> tracking_of(const Sprint& sprint, const std::vector<Task>& tasks) {
    if (!sprint.active_task_id || !sprint.active_task_started_at) return std::nullopt;
    Tracking tracking{*sprint.active_task_id, "", *sprint.active_task_started_at, sprint.active_task_note};
    for (const auto& task : tasks)
        if (task.id == tracking.taskId) tracking.taskText = task.text;
    return tracking;
}

SprintSummary summary_of(const Sprint& sprint, const std::vector<Task>& tasks) {
    SprintSummary summary;
    summary.id = sprint.id;
    summary.isCurrent = sprint.is_current;
    summary.createdAt = sprint.created_at;
    summary.taskCount = static_cast<int>(tasks.size());
    summary.doneCount = static_cast<int>(std::count_if(tasks.begin(), tasks.end(), [](const Task& t) { return t.is_completed; }));
    summary.tracking = tracking_of(sprint, tasks);
    return summary;
}

// Makes names comparable: "  Fix Login " becomes "fix login". Blanks inside the text stay, and a
// text of blanks alone gives an empty string.
std::string lowered_trimmed(std::string_view text) {
    auto begin = text.find_first_not_of(" \t\r\n");
    if (begin == std::string_view::npos) return {};
    auto end = text.find_last_not_of(" \t\r\n");
    std::string out(text.substr(begin, end - begin + 1));
    // The cast to unsigned char is needed because std::tolower is undefined for negative values,
    // which bytes of non-ASCII text can be where char is signed.
    for (auto& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// Stricter than tracking_of: the active task must also be in the list, since callers hand the
// whole Task on to the toggle.
std::optional<Task> tracked_task(const Sprint& sprint, const std::vector<Task>& tasks) {
    if (!sprint.active_task_id || !sprint.active_task_started_at) return std::nullopt;
    for (const auto& task : tasks)
        if (task.id == *sprint.active_task_id) return task;
    return std::nullopt;
}

}  // namespace

// Digits alone make an id, anything else stays a text: "42" and "0042" both give id 42, while "-5"
// and "12a" give none. The text is kept in either case.
TaskRef TaskRef::parse(const std::string& argument) {
    TaskRef ref{std::nullopt, argument};
    // Nine digits reach at most 999999999, which fits in 32 bits, so std::stoi cannot overflow. A
    // longer run of digits is taken as a text.
    if (!argument.empty() && argument.size() <= 9 &&
        std::all_of(argument.begin(), argument.end(), [](unsigned char c) { return std::isdigit(c); }))
        ref.id = std::stoi(argument);
    return ref;
}

SprintSummary current_sprint(const AppConfig& config) {
    Sprint sprint = commands::get_latest_sprint(config);
    return summary_of(sprint, commands::get_tasks(config, sprint.id));
}

std::vector<SprintSummary> sprints(const AppConfig& config) {
    std::vector<SprintSummary> out;
    for (const auto& sprint : commands::get_sprints(config))
        out.push_back(summary_of(sprint, commands::get_tasks(config, sprint.id)));
    return out;
}

// Settles the target first, by id, by matching text or by creating it, then switches tracking with
// one toggle and checks the sprint that comes back.
StartOutcome start_tracking(const AppConfig& config, const TaskRef& ref) {
    Sprint sprint = commands::get_latest_sprint(config);
    auto tasks = commands::get_tasks(config, sprint.id);
    StartOutcome outcome;

    std::optional<Task> target;
    // An id wins over a text, so a task whose text is a short number cannot be started by that
    // text.
    if (ref.id) {
        target = commands::get_task(config, *ref.id);
        if (target->sprint_id != sprint.id)
            throw Fatal("Task " + std::to_string(*ref.id) + " belongs to sprint " + std::to_string(target->sprint_id) +
                        ", not to the current sprint " + std::to_string(sprint.id));
    } else {
        const std::string wanted = lowered_trimmed(ref.text);
        if (wanted.empty()) throw Fatal("Name the task to start by its id or its text");
        std::vector<std::int32_t> matches;
        for (const auto& task : tasks)
            if (lowered_trimmed(task.text) == wanted) {
                matches.push_back(task.id);
                // Holds the last match, which matters only when it is the sole one: two or more
                // throw below, before target is used.
                target = task;
            }
        if (matches.size() > 1)
            throw Fatal("Several tasks of the sprint are called \"" + ref.text + "\": start one by its id " +
                        id_list_text(matches));
        if (!target) {
            // The new task keeps the text as it was typed; the lowered and trimmed form serves
            // only for comparing.
            target = in_write(config, "Error saving new task", [&](Connection& connection) {
                return tasks::add_task(connection, {sprint.id, std::nullopt, ref.text});
            });
            outcome.createdTask = true;
        }
    }

    // The list was read before a task could be created above, which does no harm: a task just
    // created cannot be the one already tracked.
    auto previous = tracked_task(sprint, tasks);
    if (previous && previous->id == target->id)
        throw Fatal("Task " + std::to_string(target->id) + " is already being tracked");
    if (previous) outcome.stoppedTaskId = previous->id;
    auto [latest, entry] = commands::toggle_active_task(config, previous, target, sprint);
    (void)entry;
    // The target alone is enough of a list here: if another task is active, the id check below
    // throws before the empty text is used.
    auto tracking = tracking_of(latest, {*target});
    if (!tracking || tracking->taskId != target->id)
        throw Fatal("Task " + std::to_string(target->id) + " could not be started: the sprint changed meanwhile");
    outcome.tracking = *tracking;
    return outcome;
}

// Without a note the sprint's stored one stays; an empty string is still a note and replaces it.
Tracking stop_tracking(const AppConfig& config, const std::optional<std::string>& note) {
    Sprint sprint = commands::get_latest_sprint(config);
    auto tasks = commands::get_tasks(config, sprint.id);
    auto previous = tracked_task(sprint, tasks);
    if (!previous) throw Fatal("No task is being tracked");
    // The note travels with the sprint the toggle records from, so the entry and its note are
    // stored in the toggle's one transaction.
    if (note) sprint.active_task_note = *note;
    // Taken from the sprint as read before the toggle, with the new note already in it. It always
    // has a value, since tracked_task has just found the same id and start time set.
    Tracking stopped = *tracking_of(sprint, tasks);
    auto [latest, entry] = commands::toggle_active_task(config, previous, std::nullopt, sprint);
    (void)latest;
    // The toggle hands back an entry only if it recorded one; without it nothing was stopped, so
    // the caller gets the same error as above.
    if (!entry) throw Fatal("No task is being tracked");
    return stopped;
}

// Replaces the note of the running task without stopping it. The answer is built from the local
// sprint after the update, not from a second read.
Tracking set_tracking_note(const AppConfig& config, const std::string& note) {
    Sprint sprint = commands::get_latest_sprint(config);
    auto tasks = commands::get_tasks(config, sprint.id);
    if (!tracked_task(sprint, tasks)) throw Fatal("No task is being tracked");
    sprint.active_task_note = note;
    commands::update_sprint(config, sprint);
    return *tracking_of(sprint, tasks);
}

}  // namespace quenlark::operations
