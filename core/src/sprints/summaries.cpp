// The sprints as the terminal lists them: counts of tasks and done tasks, and the timer a sprint
// runs with its task's name.
#include <quenlark/commands.hpp>
#include <quenlark/sprints.hpp>

#include <algorithm>

namespace quenlark::sprints {

namespace {

std::optional<tracking::Tracking> tracking_of(const Sprint& sprint, const std::vector<Task>& tasks) {
    if (!sprint.active_task_id || !sprint.active_task_started_at) return std::nullopt;
    tracking::Tracking tracking{sprint.id, *sprint.active_task_id, "", *sprint.active_task_started_at,
                                sprint.active_task_note};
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
    Sprint sprint = commands::get_latest_sprint(config);
    return summary_of(sprint, commands::get_tasks(config, sprint.id));
}

std::vector<SprintSummary> summaries(const AppConfig& config) {
    std::vector<SprintSummary> out;
    for (const auto& sprint : commands::get_sprints(config))
        out.push_back(summary_of(sprint, commands::get_tasks(config, sprint.id)));
    return out;
}

}  // namespace quenlark::sprints
