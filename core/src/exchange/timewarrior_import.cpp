// What `timew export` writes, as one new sprint: one task per distinct set of tags, each
// interval an entry, its annotation the entry's note.
#include "timewarrior_import.hpp"

#include <ctime>
#include <map>

#include <quenlark/london_clock.hpp>

#include "timewarrior_intervals.hpp"

namespace quenlark::exchange {

ImportRows read_timewarrior_export(std::string_view text) {
    auto intervals = parse_timewarrior_export(text);
    const std::string now = stored_reading(std::time(nullptr));
    ImportRows rows;
    rows.sprints.push_back(Sprint{1, true, std::nullopt, std::nullopt, std::nullopt, now, now});
    std::map<std::vector<std::string>, std::int32_t> taskOfTags;
    for (const auto& interval : intervals) {
        auto [it, added] = taskOfTags.try_emplace(interval.tags, static_cast<std::int32_t>(taskOfTags.size() + 1));
        if (added) {
            Task task;
            task.id = it->second;
            task.sprint_id = 1;
            task.text = task_text_of_tags(interval.tags);
            task.order = task.id - 1;
            task.created_at = now;
            task.updated_at = now;
            rows.tasks.push_back(task);
        }
        rows.entries.push_back(TimeEntry{static_cast<std::int32_t>(rows.entries.size() + 1), it->second,
                                         interval.annotation, interval.start, interval.end, now});
    }
    return rows;
}

}  // namespace quenlark::exchange
