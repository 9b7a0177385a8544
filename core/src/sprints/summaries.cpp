// The sprints as the terminal lists them: counts of tasks and done tasks, and the timer a sprint
// runs with its task's name.
#include <quenlark/commands.hpp>
#include <quenlark/connection.hpp>
#include <quenlark/error.hpp>
#include <quenlark/sprints.hpp>

#include <algorithm>

namespace quenlark::sprints {

namespace {

std::optional<tracking::Tracking> tracking_of(const Sprint& sprint, const std::vector<Task>& tasks) {
    // A timer counts as running only with both a task and a start time; either one missing means
    // no tracking.
    if (!sprint.active_task_id || !sprint.active_task_started_at) return std::nullopt;
    tracking::Tracking tracking{sprint.id, *sprint.active_task_id, "", *sprint.active_task_started_at,
                                sprint.active_task_note};
    // The name stays empty when the task is not in the list, as in current_sprint, which passes no
    // tasks and looks the name up itself.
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

}  // namespace

SprintSummary current_sprint(const AppConfig& config) {
    Connection connection = establish_connection(config);
    return current_sprint(connection);
}

SprintSummary current_sprint(Connection& connection) {
    // Comes before the snapshot because it may open a write transaction of its own to create the
    // sprint.
    const Sprint sprint = get_latest_sprint(connection);
    try {
        ReadTransaction snapshot(connection);
        // Counted by the database: a sprint's thousands of tasks are not read for two numbers.
        auto counts = connection.prepare(
            "SELECT count(*), coalesce(sum(`tasks`.`is_completed` <> 0), 0) FROM `tasks` WHERE `tasks`.`sprint_id` = ?");
        counts.bind(1, sprint.id);
        // An aggregate without GROUP BY gives one row even for a sprint with no tasks, so the
        // answer of step is not looked at; coalesce turns the null sum of no rows into 0.
        counts.step();
        // The empty list gives counts of 0, replaced just below.
        SprintSummary summary = summary_of(sprint, {});
        summary.taskCount = counts.columnInt(0);
        summary.doneCount = counts.columnInt(1);
        if (summary.tracking) {
            auto text = connection.prepare("SELECT `tasks`.`text` FROM `tasks` WHERE `tasks`.`id` = ?");
            text.bind(1, summary.tracking->taskId);
            if (text.step()) summary.tracking->taskText = text.columnText(0);
        }
        return summary;
    } catch (const DbError& e) {
        throw Fatal(e.kind(), std::string("Error loading tasks: ") + e.what());
    }
}

std::vector<SprintSummary> summaries(const AppConfig& config) {
    std::vector<SprintSummary> out;
    // Keeps the order of get_sprints, highest id first, and loads the full tasks of each sprint,
    // unlike current_sprint.
    for (const auto& sprint : commands::get_sprints(config))
        out.push_back(summary_of(sprint, commands::get_tasks(config, sprint.id)));
    return out;
}

}  // namespace quenlark::sprints
