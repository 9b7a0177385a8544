/*
 * Builds one report line per top-level task, with its subtasks nested one level below it and their
 * time added to its total.
 */
#include <quenlark/report_totals.hpp>

#include <quenlark/london_time.hpp>

namespace quenlark {

namespace {

operations::ReportLine line_of(const Task& task, const std::vector<TimeEntry>& entries) {
    operations::ReportLine line;
    line.taskId = task.id;
    line.text = task.text;
    line.estimateMinutes = task.time_estimate_in_minutes;
    for (const auto& entry : entries) {
        if (entry.task_id != task.id) continue;
        std::int64_t seconds = london::span_seconds(entry.created_at, entry.ended_at);
        line.entries.push_back({entry.id, entry.task_id, entry.created_at, entry.ended_at, entry.note, seconds});
        line.totalSeconds += seconds;
    }
    return line;
}

}  // namespace

std::vector<operations::ReportLine> report_lines(const std::vector<TimeEntry>& entries,
                                                 const std::vector<Task>& tasks) {
    std::vector<operations::ReportLine> cards;
    for (const auto& task : tasks) {
        // A subtask gets no card of its own; it appears only under a parent that is in tasks.
        if (task.parent_task_id) continue;
        auto card = line_of(task, entries);
        for (const auto& sub : tasks) {
            if (sub.parent_task_id != task.id) continue;
            auto subLine = line_of(sub, entries);
            // Each subtask entry is cut to whole minutes before it is added, while the parent's
            // own entries count in full seconds. Two entries of 90 seconds add 120 here, though
            // the subtask's own line totals 180.
            for (const auto& entry : subLine.entries) card.totalSeconds += entry.seconds / 60 * 60;
            card.subtasks.push_back(std::move(subLine));
        }
        cards.push_back(std::move(card));
    }
    return cards;
}

}  // namespace quenlark
