// What an import would store, told before it is stored: so that importing the same file again
// is a choice the user makes knowing it, not a silent second copy of every sprint.
#include <quenlark/exchange.hpp>

#include <algorithm>
#include <map>
#include <unordered_map>

#include <quenlark/connection.hpp>

#include "../shared_queries.hpp"
#include "import_rows.hpp"
#include "snapshot.hpp"

namespace quenlark::exchange {

namespace {

// A sprint's content as a person would compare two copies of it: its tasks (with their parent's
// name) and its entries (with their task's name, times and note), in no particular order. Ids,
// creation times and order do not count: a copy imported as new sprints has other ids.
using Content = std::vector<std::string>;

std::map<std::int32_t, Content> contents(const std::vector<Sprint>& sprints, const std::vector<Task>& tasks,
                                         const std::vector<TimeEntry>& entries) {
    std::unordered_map<std::int32_t, const Task*> byId;
    for (const auto& task : tasks) byId[task.id] = &task;
    auto path = [&](const Task& task) {
        std::string out;
        if (task.parent_task_id) {
            auto parent = byId.find(*task.parent_task_id);
            if (parent != byId.end()) out = parent->second->text;
        }
        return out + '\x1f' + task.text;
    };
    std::map<std::int32_t, Content> out;
    for (const auto& sprint : sprints) out[sprint.id];
    for (const auto& task : tasks) out[task.sprint_id].push_back("t\x1f" + path(task));
    for (const auto& entry : entries) {
        auto task = byId.find(entry.task_id);
        if (task == byId.end()) continue;
        out[task->second->sprint_id].push_back("e\x1f" + path(*task->second) + '\x1f' + entry.created_at + '\x1f' +
                                               entry.ended_at + '\x1f' + entry.note.value_or(""));
    }
    for (auto& [id, content] : out) std::sort(content.begin(), content.end());
    return out;
}

}  // namespace

ImportPreview preview_import(Connection& connection, const ReadTransaction& reading, Source source,
                             std::string_view text) {
    const ImportRows rows = read_rows(source, text);
    check_rows(rows);
    const Snapshot stored = read_snapshot(connection, reading);

    ImportPreview preview;
    preview.sprintCount = static_cast<int>(rows.sprints.size());
    preview.taskCount = static_cast<int>(rows.tasks.size());
    preview.entryCount = static_cast<int>(rows.entries.size());
    preview.keepsIds = rows.keepIdsWhenEmpty && !rows.sprints.empty() && stored.tasks.empty() && stored.entries.empty();

    // A sprint with nothing in it is like any other empty sprint: only sprints with tasks count.
    std::map<Content, std::int32_t> storedSprints;
    for (auto& [id, content] : contents(stored.sprints, stored.tasks, stored.entries))
        if (!content.empty()) storedSprints.emplace(std::move(content), id);
    for (const auto& [id, content] : contents(rows.sprints, rows.tasks, rows.entries)) {
        if (content.empty()) continue;
        auto match = storedSprints.find(content);
        if (match != storedSprints.end()) preview.storedAlready.push_back(match->second);
    }
    std::sort(preview.storedAlready.begin(), preview.storedAlready.end());
    return preview;
}

ImportPreview preview_import(const AppConfig& config, Source source, std::string_view text) {
    Connection connection = establish_connection(config);
    ReadTransaction reading(connection);
    return preview_import(connection, reading, source, text);
}

}  // namespace quenlark::exchange
