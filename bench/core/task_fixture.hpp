#pragma once
// The sprint the size benchmarks measure: sprint 1, current, holding `count` tasks in order,
// every third one a sub-task of the top-level task before it.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <sqlite3.h>

#include <quenlark/db.hpp>

namespace quenlark::bench {

// Opens a transaction that the caller commits once its entries are in. Answers the task ids in
// insertion order.
inline std::vector<int> begin_sprint_with_tasks(Connection& c, int count) {
    c.execScript("BEGIN; INSERT INTO sprints (is_current) VALUES (1);");
    std::vector<int> ids;
    ids.reserve(static_cast<std::size_t>(count));
    int lastTop = 0;
    for (int i = 0; i < count; ++i) {
        auto insert = c.prepare("INSERT INTO tasks (sprint_id, text, `order`, parent_task_id) VALUES (1, ?, ?, ?)");
        insert.bind(1, "Task " + std::to_string(i)).bind(2, i);
        if (i % 3 == 2) insert.bind(3, std::optional<std::int32_t>(lastTop));
        else insert.bind(3, std::nullopt);
        insert.run();
        const int id = static_cast<int>(sqlite3_last_insert_rowid(c.handle()));
        if (i % 3 != 2) lastTop = id;
        ids.push_back(id);
    }
    return ids;
}

}  // namespace quenlark::bench
