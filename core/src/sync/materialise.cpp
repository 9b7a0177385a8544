// The merged state into the app's tables: each row the exchange touched, and each that waited,
// written as the state holds it once it is complete and what it names is in the tables, keeping
// the rules every local writer keeps (one running timer, two levels of nesting, entries' times,
// one current sprint). Every column written gets its cell's `local`, so the recorder finds
// nothing to record for it.
#include <algorithm>
#include <map>
#include <tuple>

#include <sqlite3.h>

#include <quenlark/entry_rules.hpp>
#include <quenlark/error.hpp>
#include <quenlark/tracking.hpp>

#include "exchange_store.hpp"

namespace quenlark::sync {

namespace {

using SiblingList = std::pair<std::int32_t, std::optional<std::int32_t>>;  // sprint, parent

class Materialiser {
public:
    Materialiser(Connection& connection, const ReplicaState& state) : c_(connection), s_(state) {
        auto& statement = q("SELECT kind, local_id, uuid FROM sync_rows");
        while (statement.step()) {
            const int kind = statement.columnInt(0);
            const std::int32_t id = statement.columnInt(1);
            const Uuid uuid = uuid_from_blob(statement.columnBlob(2));
            localOf_[{kind, uuid}] = id;
            uuidOf_[{kind, id}] = uuid;
        }
    }

    bool run(const std::set<RowKey>& touched, std::vector<std::string>& rowProblems) {
        std::set<RowKey> rows = touched;
        {
            auto& statement = q("SELECT kind, uuid FROM sync_waiting");
            while (statement.step()) {
                if (const auto kind = entity_kind_from_byte(static_cast<std::uint8_t>(statement.columnInt(0)))) {
                    rows.insert(RowKey{*kind, uuid_from_blob(statement.columnBlob(1))});
                }
            }
        }
        std::vector<Uuid> sprints, tasks, entries;
        for (const RowKey& key : rows) {
            if (!s_.complete(key.kind, key.row)) {
                wait(key, std::nullopt);
                incomplete_.insert(key);
                continue;
            }
            switch (key.kind) {
                case EntityKind::sprint: sprints.push_back(key.row); break;
                case EntityKind::task: tasks.push_back(key.row); break;
                case EntityKind::time_entry: entries.push_back(key.row); break;
            }
        }
        // The deleted entries first: a running timer is stopped before its task goes, so no
        // sprint is left timing a task that is gone.
        for (const Uuid& e : entries)
            if (deleted(EntityKind::time_entry, e)) delete_entry(e);
        // Then the live rows, each after what it names: sprints, top-level tasks (a task lifted
        // out from under another among them), sub-tasks, finished entries (a timer stopped
        // elsewhere is cleared here). They go before the deleted tasks and sprints: a sub-task
        // moved out of a parent deleted elsewhere, or an entry moved to another task, must leave
        // it here before the delete's cascade would take them with it.
        for (const Uuid& sp : sprints)
            if (!deleted(EntityKind::sprint, sp)) put_sprint(sp);
        for (const Uuid& t : tasks)
            if (!deleted(EntityKind::task, t) && !ref(EntityKind::task, t, column::parent_task_id)) put_task(t);
        for (const Uuid& t : tasks)
            if (!deleted(EntityKind::task, t) && ref(EntityKind::task, t, column::parent_task_id)) put_task(t);
        for (const Uuid& e : entries)
            if (!deleted(EntityKind::time_entry, e) && !running(e)) put_entry(e);
        // What is under a row before the row.
        std::vector<Uuid> subtasksFirst = tasks;
        std::stable_partition(subtasksFirst.begin(), subtasksFirst.end(),
                              [&](const Uuid& t) { return ref(EntityKind::task, t, column::parent_task_id).has_value(); });
        for (const Uuid& t : subtasksFirst)
            if (deleted(EntityKind::task, t)) delete_row(EntityKind::task, t);
        for (const Uuid& sp : sprints)
            if (deleted(EntityKind::sprint, sp)) delete_row(EntityKind::sprint, sp);
        clear_timers_of_gone_tasks();
        for (const Uuid& e : entries)
            if (!deleted(EntityKind::time_entry, e) && running(e)) put_timer(e);
        if (sprintTouched_) keep_one_current_sprint();
        for (const SiblingList& list : siblingLists_) order_from_ranks(list);
        keep_one_timer();
        mark_gone_rows_deleted();
        store_waiting(rowProblems);
        return changed_;
    }

private:
    // ---- the state ------------------------------------------------------------------------
    const std::string& value(EntityKind kind, const Uuid& row, std::string_view name) const {
        return s_.cell(kind, row, name)->value;
    }
    bool deleted(EntityKind kind, const Uuid& row) const { return value(kind, row, column::deleted) == "true"; }
    bool running(const Uuid& e) const { return value(EntityKind::time_entry, e, column::ended_at) == json_null(); }
    std::optional<Uuid> ref(EntityKind kind, const Uuid& row, std::string_view name) const {
        return referenced_uuid(value(kind, row, name));
    }
    std::optional<std::string> text(EntityKind kind, const Uuid& row, std::string_view name) const {
        return json_string_value(value(kind, row, name));
    }
    bool flag(EntityKind kind, const Uuid& row, std::string_view name) const { return value(kind, row, name) == "true"; }

    // ---- the tables -----------------------------------------------------------------------
    // Each statement is prepared once for all the rows: preparing an insert compiles the report
    // summaries' triggers with it, which costs far more than the insert.
    Statement& q(const std::string& sql) {
        auto found = statements_.find(sql);
        if (found == statements_.end()) found = statements_.emplace(sql, c_.prepare(sql)).first;
        found->second.reset();
        return found->second;
    }
    static const char* table(EntityKind kind) {
        switch (kind) {
            case EntityKind::sprint: return "sprints";
            case EntityKind::task: return "tasks";
            case EntityKind::time_entry: return "time_entries";
        }
        return "";
    }
    std::optional<std::int32_t> mapped(EntityKind kind, const Uuid& row) const {
        const auto found = localOf_.find({static_cast<int>(kind), row});
        if (found == localOf_.end()) return std::nullopt;
        return found->second;
    }
    bool exists(EntityKind kind, std::int32_t id) {
        auto& statement = q(std::string("SELECT 1 FROM ") + table(kind) + " WHERE id = ?");
        statement.bind(1, id);
        return statement.step();
    }
    // The local id of the row when it is in the tables now.
    std::optional<std::int32_t> present(EntityKind kind, const Uuid& row) {
        const auto id = mapped(kind, row);
        if (id && exists(kind, *id)) return id;
        return std::nullopt;
    }
    bool wrote() { return sqlite3_changes(c_.handle()) > 0; }
    void map_row(EntityKind kind, std::int32_t id, const Uuid& row) {
        q("INSERT OR REPLACE INTO sync_rows (kind, local_id, uuid) VALUES (?, ?, ?)")
            .bind(1, static_cast<std::int32_t>(kind))
            .bind(2, id)
            .bindBlob(3, blob(row))
            .run();
        localOf_[{static_cast<int>(kind), row}] = id;
        uuidOf_[{static_cast<int>(kind), id}] = row;
    }
    std::int32_t inserted_id() { return static_cast<std::int32_t>(sqlite3_last_insert_rowid(c_.handle())); }

    // Every column of the row now holds its cell's value.
    void written_from_cells(EntityKind kind, const Uuid& row) {
        // The rank's `local` is the order it was judged at (the recorder's), set with the order.
        q("UPDATE sync_cells SET local = value WHERE kind = ? AND uuid = ? AND \"column\" <> 'rank' AND "
                   "local IS NOT value")
            .bind(1, static_cast<std::int32_t>(kind))
            .bindBlob(2, blob(row))
            .run();
        done(RowKey{kind, row});
    }
    void written_gone(EntityKind kind, const Uuid& row) {
        q("UPDATE sync_cells SET local = 'true' WHERE kind = ? AND uuid = ? AND \"column\" = 'deleted'")
            .bind(1, static_cast<std::int32_t>(kind))
            .bindBlob(2, blob(row))
            .run();
        done(RowKey{kind, row});
    }
    void wait(const RowKey& key, std::optional<std::string> problem) { waiting_[key] = std::move(problem); }
    void done(const RowKey& key) {
        waiting_.erase(key);
        finished_.insert(key);
    }

    // ---- deletes --------------------------------------------------------------------------
    void delete_row(EntityKind kind, const Uuid& row) {
        if (const auto id = present(kind, row)) {
            if (kind == EntityKind::sprint) {
                q("DELETE FROM sync_timers WHERE sprint_id = ?").bind(1, *id).run();
                sprintTouched_ = true;
            }
            // What is under it goes with it (ON DELETE CASCADE); the repairs made it deleted in
            // the state too.
            q(std::string("DELETE FROM ") + table(kind) + " WHERE id = ?").bind(1, *id).run();
            changed_ = changed_ || wrote();
        }
        written_gone(kind, row);
    }
    void delete_entry(const Uuid& e) {
        clear_timer(e);
        delete_row(EntityKind::time_entry, e);
    }
    // The sprint that runs the timer `e` stops running it.
    void clear_timer(const Uuid& e) {
        auto& statement = q("SELECT sprint_id FROM sync_timers WHERE uuid = ?");
        statement.bindBlob(1, blob(e));
        if (!statement.step()) return;
        const std::int32_t sprintId = statement.columnInt(0);
        q("UPDATE sprints SET active_task_id = NULL, active_task_started_at = NULL, active_task_note = NULL "
                   "WHERE id = ? AND (active_task_id IS NOT NULL OR active_task_started_at IS NOT NULL)")
            .bind(1, sprintId)
            .run();
        changed_ = changed_ || wrote();
        q("DELETE FROM sync_timers WHERE sprint_id = ?").bind(1, sprintId).run();
    }
    // A task deleted under a running timer leaves the sprint's task cleared (ON DELETE SET
    // NULL) and its start: that timer is gone with its task.
    void clear_timers_of_gone_tasks() {
        c_.execScript(
            "DELETE FROM sync_timers WHERE sprint_id IN (SELECT id FROM sprints WHERE active_task_id IS NULL "
            "AND active_task_started_at IS NOT NULL);"
            "UPDATE sprints SET active_task_started_at = NULL, active_task_note = NULL "
            "WHERE active_task_id IS NULL AND active_task_started_at IS NOT NULL;");
        changed_ = changed_ || wrote();
    }

    // ---- live rows ------------------------------------------------------------------------
    void put_sprint(const Uuid& sp) {
        const std::string createdAt = *text(EntityKind::sprint, sp, column::created_at);
        if (const auto id = present(EntityKind::sprint, sp)) {
            q("UPDATE sprints SET created_at = ? WHERE id = ? AND created_at IS NOT ?")
                .bind(1, createdAt)
                .bind(2, *id)
                .bind(3, createdAt)
                .run();
            changed_ = changed_ || wrote();
        } else {
            // Which sprint is current is settled once every sprint is in.
            const auto oldId = mapped(EntityKind::sprint, sp);  // undeleted: it comes back as it was
            auto& insert = q(oldId ? "INSERT INTO sprints (is_current, created_at, id) VALUES (0, ?, ?)"
                                           : "INSERT INTO sprints (is_current, created_at) VALUES (0, ?)");
            insert.bind(1, createdAt);
            if (oldId) insert.bind(2, *oldId);
            insert.run();
            map_row(EntityKind::sprint, oldId ? *oldId : inserted_id(), sp);
            changed_ = true;
        }
        sprintTouched_ = true;
        written_from_cells(EntityKind::sprint, sp);
    }

    std::optional<std::int32_t> parent_of_row(std::int32_t taskId) {
        auto& statement = q("SELECT parent_task_id FROM tasks WHERE id = ?");
        statement.bind(1, taskId);
        if (!statement.step()) return std::nullopt;
        return statement.columnOptionalInt(0);
    }

    void put_task(const Uuid& t) {
        const RowKey key{EntityKind::task, t};
        const auto sprintId = present(EntityKind::sprint, *ref(EntityKind::task, t, column::sprint_id));
        if (!sprintId) {
            wait(key, std::nullopt);
            return;
        }
        const auto id = present(EntityKind::task, t);
        std::optional<std::int32_t> parentId;
        if (const auto parent = ref(EntityKind::task, t, column::parent_task_id)) {
            parentId = present(EntityKind::task, *parent);
            // Two levels in the tables too: under a top-level task of its own sprint, with no
            // sub-task of its own left here (one that moves away is moved first).
            bool fits = parentId && *parentId != id && !parent_of_row(*parentId).has_value();
            if (fits) {
                auto& sameSprint = q("SELECT sprint_id FROM tasks WHERE id = ?");
                sameSprint.bind(1, *parentId);
                fits = sameSprint.step() && sameSprint.columnInt(0) == *sprintId;
            }
            if (fits && id) {
                auto& children = q("SELECT 1 FROM tasks WHERE parent_task_id = ? LIMIT 1");
                children.bind(1, *id);
                fits = !children.step();
            }
            if (!fits) {
                wait(key, std::nullopt);
                return;
            }
        }
        const std::string name = *text(EntityKind::task, t, column::text);
        const std::string createdAt = *text(EntityKind::task, t, column::created_at);
        const bool completed = flag(EntityKind::task, t, column::is_completed);
        const bool blocked = flag(EntityKind::task, t, column::is_blocked);
        const std::int32_t estimate = std::stoi(value(EntityKind::task, t, column::time_estimate_in_minutes));
        if (id) {
            auto& old = q("SELECT sprint_id, parent_task_id FROM tasks WHERE id = ?");
            old.bind(1, *id);
            old.step();
            const SiblingList before{old.columnInt(0), old.columnOptionalInt(1)};
            q("UPDATE tasks SET sprint_id = ?1, parent_task_id = ?2, text = ?3, is_completed = ?4, "
                       "is_blocked = ?5, time_estimate_in_minutes = ?6, created_at = ?7 WHERE id = ?8 AND "
                       "(sprint_id IS NOT ?1 OR parent_task_id IS NOT ?2 OR text IS NOT ?3 OR is_completed IS NOT ?4 "
                       "OR is_blocked IS NOT ?5 OR time_estimate_in_minutes IS NOT ?6 OR created_at IS NOT ?7)")
                .bind(1, *sprintId)
                .bind(2, parentId)
                .bind(3, name)
                .bind(4, completed)
                .bind(5, blocked)
                .bind(6, estimate)
                .bind(7, createdAt)
                .bind(8, *id)
                .run();
            changed_ = changed_ || wrote();
            siblingLists_.insert(before);
        } else {
            const auto oldId = mapped(EntityKind::task, t);
            auto& insert = q(
                oldId ? "INSERT INTO tasks (sprint_id, parent_task_id, text, is_completed, is_blocked, "
                        "time_estimate_in_minutes, created_at, \"order\", id) VALUES (?, ?, ?, ?, ?, ?, ?, 0, ?)"
                      : "INSERT INTO tasks (sprint_id, parent_task_id, text, is_completed, is_blocked, "
                        "time_estimate_in_minutes, created_at, \"order\") VALUES (?, ?, ?, ?, ?, ?, ?, 0)");
            insert.bind(1, *sprintId)
                .bind(2, parentId)
                .bind(3, name)
                .bind(4, completed)
                .bind(5, blocked)
                .bind(6, estimate)
                .bind(7, createdAt);
            if (oldId) insert.bind(8, *oldId);
            insert.run();
            map_row(EntityKind::task, oldId ? *oldId : inserted_id(), t);
            changed_ = true;
        }
        siblingLists_.insert(SiblingList{*sprintId, parentId});
        written_from_cells(EntityKind::task, t);
    }

    // The entry's task as it is in the tables, or nothing (the entry waits).
    std::optional<std::int32_t> entry_task(const Uuid& e) {
        return present(EntityKind::task, *ref(EntityKind::time_entry, e, column::task_id));
    }

    void put_entry(const Uuid& e) {
        const RowKey key{EntityKind::time_entry, e};
        const auto taskId = entry_task(e);
        if (!taskId) {
            wait(key, std::nullopt);
            return;
        }
        const std::string start = *text(EntityKind::time_entry, e, column::created_at);
        const std::string end = *text(EntityKind::time_entry, e, column::ended_at);
        const std::optional<std::string> note = text(EntityKind::time_entry, e, column::note);
        try {
            entries::require_entry_times(start, end);
        } catch (const Fatal& refusal) {
            wait(key, "A time entry from " + start + " (" + format_uuid(e) + ") waits: " + refusal.what());
            return;
        }
        // A timer stopped elsewhere: its sprint runs it no more, and it becomes this entry.
        clear_timer(e);
        if (const auto id = present(EntityKind::time_entry, e)) {
            q("UPDATE time_entries SET task_id = ?1, note = ?2, created_at = ?3, ended_at = ?4 WHERE id = ?5 "
                       "AND (task_id IS NOT ?1 OR note IS NOT ?2 OR created_at IS NOT ?3 OR ended_at IS NOT ?4)")
                .bind(1, *taskId)
                .bind(2, note)
                .bind(3, start)
                .bind(4, end)
                .bind(5, *id)
                .run();
            changed_ = changed_ || wrote();
        } else {
            const auto oldId = mapped(EntityKind::time_entry, e);
            auto& insert = q(oldId ? "INSERT INTO time_entries (task_id, note, created_at, ended_at, id) "
                                             "VALUES (?, ?, ?, ?, ?)"
                                           : "INSERT INTO time_entries (task_id, note, created_at, ended_at) "
                                             "VALUES (?, ?, ?, ?)");
            insert.bind(1, *taskId).bind(2, note).bind(3, start).bind(4, end);
            if (oldId) insert.bind(5, *oldId);
            insert.run();
            map_row(EntityKind::time_entry, oldId ? *oldId : inserted_id(), e);
            changed_ = true;
        }
        written_from_cells(EntityKind::time_entry, e);
    }

    void put_timer(const Uuid& e) {
        const RowKey key{EntityKind::time_entry, e};
        const auto taskId = entry_task(e);
        if (!taskId) {
            wait(key, std::nullopt);
            return;
        }
        std::int32_t sprintId = 0;
        {
            auto& statement = q("SELECT sprint_id FROM tasks WHERE id = ?");
            statement.bind(1, *taskId);
            statement.step();
            sprintId = statement.columnInt(0);
        }
        const std::string start = *text(EntityKind::time_entry, e, column::created_at);
        const std::optional<std::string> note = text(EntityKind::time_entry, e, column::note);
        // A stop taken back elsewhere: the entry runs again, as the timer.
        if (const auto id = present(EntityKind::time_entry, e)) {
            q("DELETE FROM time_entries WHERE id = ?").bind(1, *id).run();
            q("DELETE FROM sync_rows WHERE kind = ? AND local_id = ?").bind(1, kEntryKind).bind(2, *id).run();
            localOf_.erase({kEntryKind, e});
            uuidOf_.erase({kEntryKind, *id});
            changed_ = true;
        }
        std::optional<std::int32_t> timerSprint;
        {
            auto& statement = q("SELECT sprint_id FROM sync_timers WHERE uuid = ?");
            statement.bindBlob(1, blob(e));
            if (statement.step()) timerSprint = statement.columnInt(0);
        }
        if (timerSprint != sprintId) {
            if (timerSprint) clear_timer(e);
            // A timer this database runs that the state does not know of closes where this one
            // starts, as a start here would close it: one timer in the whole database.
            if (tracking::current(c_)) {
                tracking::close_all_but(c_, std::nullopt, start);
                changed_ = true;
            }
        }
        q("UPDATE sprints SET active_task_id = ?1, active_task_started_at = ?2, active_task_note = ?3 "
                   "WHERE id = ?4 AND (active_task_id IS NOT ?1 OR active_task_started_at IS NOT ?2 OR "
                   "active_task_note IS NOT ?3)")
            .bind(1, *taskId)
            .bind(2, start)
            .bind(3, note)
            .bind(4, sprintId)
            .run();
        changed_ = changed_ || wrote();
        q("INSERT OR REPLACE INTO sync_timers (sprint_id, uuid) VALUES (?, ?)")
            .bind(1, sprintId)
            .bindBlob(2, blob(e))
            .run();
        written_from_cells(EntityKind::time_entry, e);
    }

    // ---- what holds across rows -----------------------------------------------------------
    // Sprints made on two machines while apart are both current in the state; the tables hold
    // one, the same on every machine: the current one created last, then by uuid. The other
    // keeps its cell, and its `local` says what the table holds, so nothing is recorded for it.
    void keep_one_current_sprint() {
        std::optional<std::pair<std::string, Uuid>> best;
        std::optional<std::int32_t> bestId;
        std::vector<std::pair<std::int32_t, Uuid>> known;
        for (const auto& [key, id] : localOf_) {
            if (key.first != kSprintKind || !s_.complete(EntityKind::sprint, key.second)) continue;
            if (deleted(EntityKind::sprint, key.second) || !exists(EntityKind::sprint, id)) continue;
            known.emplace_back(id, key.second);
            if (!flag(EntityKind::sprint, key.second, column::is_current)) continue;
            std::pair<std::string, Uuid> rank{value(EntityKind::sprint, key.second, column::created_at), key.second};
            if (!best || rank > *best) {
                best = rank;
                bestId = id;
            }
        }
        if (bestId) {
            q("UPDATE sprints SET is_current = (id = ?1) WHERE is_current IS NOT (id = ?1)").bind(1, *bestId).run();
            changed_ = changed_ || wrote();
        } else {
            for (const auto& [id, uuid] : known) {
                q("UPDATE sprints SET is_current = 0 WHERE id = ? AND is_current").bind(1, id).run();
                changed_ = changed_ || wrote();
            }
        }
        auto& local = q(
            "UPDATE sync_cells SET local = (SELECT CASE WHEN is_current THEN 'true' ELSE 'false' END FROM sprints "
            "WHERE id = ?) WHERE kind = ? AND uuid = ? AND \"column\" = 'is_current'");
        for (const auto& [id, uuid] : known) {
            local.bind(1, id).bind(2, kSprintKind).bindBlob(3, blob(uuid));
            local.run();
            local.reset();
        }
    }

    // The app's `order` of a sibling list from the ranks: sorted by (rank, uuid bytes), numbered
    // 0, 1, 2, ..., written only where it differs.
    void order_from_ranks(const SiblingList& list) {
        struct Sibling {
            std::int32_t id;
            std::int32_t order;
            std::optional<std::string> rank;
            Uuid uuid;
            std::size_t at;
        };
        std::vector<Sibling> siblings;
        auto& statement = q(
            "SELECT id, \"order\" FROM tasks WHERE sprint_id = ? AND parent_task_id IS ? ORDER BY \"order\", id");
        statement.bind(1, list.first).bind(2, list.second);
        while (statement.step()) {
            Sibling sibling{statement.columnInt(0), statement.columnInt(1), std::nullopt, Uuid{}, siblings.size()};
            if (const auto found = uuidOf_.find({kTaskKind, sibling.id}); found != uuidOf_.end()) {
                sibling.uuid = found->second;
                if (const Cell* r = s_.cell(EntityKind::task, sibling.uuid, column::rank)) sibling.rank = json_string_value(r->value);
            }
            siblings.push_back(sibling);
        }
        // A task not yet recorded (no rank) keeps its place after the ranked ones.
        std::stable_sort(siblings.begin(), siblings.end(), [](const Sibling& a, const Sibling& b) {
            if (a.rank.has_value() != b.rank.has_value()) return a.rank.has_value();
            if (!a.rank) return a.at < b.at;
            return std::tie(*a.rank, a.uuid) < std::tie(*b.rank, b.uuid);
        });
        auto& update = q("UPDATE tasks SET \"order\" = ? WHERE id = ?");
        // The recorder judges a list again only when a rank's `local` is not the task's order.
        auto& judged = q(
            "UPDATE sync_cells SET local = ?1 WHERE kind = ?2 AND uuid = ?3 AND \"column\" = 'rank' AND local IS NOT ?1");
        for (std::size_t i = 0; i < siblings.size(); ++i) {
            const auto order = static_cast<std::int32_t>(i);
            if (siblings[i].rank) {
                judged.bind(1, std::to_string(order)).bind(2, kTaskKind).bindBlob(3, blob(siblings[i].uuid));
                judged.run();
                judged.reset();
            }
            if (siblings[i].order == order) continue;
            update.bind(1, order).bind(2, siblings[i].id);
            update.run();
            update.reset();
            changed_ = true;
        }
    }

    // The repairs leave one running timer in the state; the tables hold one too, whatever ran
    // here that the state did not know: the one started last runs on, the others close where it
    // started.
    void keep_one_timer() {
        auto& statement = q(
            "SELECT count(*) FROM sprints WHERE active_task_id IS NOT NULL AND active_task_started_at IS NOT NULL");
        statement.step();
        if (statement.columnInt64(0) < 2) return;
        if (const auto kept = tracking::current(c_)) {
            tracking::close_all_but(c_, kept->sprint_id, kept->started_at);
            changed_ = true;
        }
    }

    // Rows the database took away with another (ON DELETE CASCADE) that the state has deleted
    // too: the recorder has nothing to record for them.
    void mark_gone_rows_deleted() {
        for (const int kind : {kSprintKind, kTaskKind, kEntryKind}) {
            q(std::string("UPDATE sync_cells SET local = 'true' WHERE kind = ?1 AND \"column\" = 'deleted' AND "
                                   "value = 'true' AND local IS NOT 'true' AND uuid IN (SELECT uuid FROM sync_rows r "
                                   "WHERE r.kind = ?1 AND NOT EXISTS (SELECT 1 FROM ") +
                       table(static_cast<EntityKind>(kind)) + " t WHERE t.id = r.local_id))")
                .bind(1, kind)
                .run();
        }
    }

    void store_waiting(std::vector<std::string>& rowProblems) {
        auto& remove = q("DELETE FROM sync_waiting WHERE kind = ? AND uuid = ?");
        for (const RowKey& key : finished_) {
            if (waiting_.count(key) != 0) continue;
            remove.bind(1, static_cast<std::int32_t>(key.kind)).bindBlob(2, blob(key.row));
            remove.run();
            remove.reset();
        }
        auto& keep = q("INSERT OR REPLACE INTO sync_waiting (kind, uuid, problem, incomplete) VALUES (?, ?, ?, ?)");
        for (const auto& [key, problem] : waiting_) {
            keep.bind(1, static_cast<std::int32_t>(key.kind))
                .bindBlob(2, blob(key.row))
                .bind(3, problem)
                .bind(4, incomplete_.count(key) > 0);
            keep.run();
            keep.reset();
            if (problem) rowProblems.push_back(*problem);
        }
    }

    Connection& c_;
    const ReplicaState& s_;
    std::map<std::string, Statement> statements_;
    std::map<std::pair<int, Uuid>, std::int32_t> localOf_;
    std::map<std::pair<int, std::int32_t>, Uuid> uuidOf_;
    std::map<RowKey, std::optional<std::string>> waiting_;
    std::set<RowKey> finished_;
    std::set<RowKey> incomplete_;
    std::set<SiblingList> siblingLists_;
    bool sprintTouched_ = false;
    bool changed_ = false;
};

}  // namespace

bool materialise(Connection& connection, const ReplicaState& state, const std::set<RowKey>& touched,
                 std::vector<std::string>& rowProblems) {
    return Materialiser(connection, state).run(touched, rowProblems);
}

bool rows_wait(Connection& connection) {
    auto statement = connection.prepare("SELECT EXISTS (SELECT 1 FROM sync_waiting WHERE NOT incomplete)");
    statement.step();
    return statement.columnBool(0);
}

}  // namespace quenlark::sync
