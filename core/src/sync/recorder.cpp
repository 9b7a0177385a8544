// Recording this device's writes as changes (docs/sync.md, "Recording"). The database marks the
// rows written while sync is on; here each marked row is read as it is now and set against what
// it held when it was last recorded or last written from the merged state (sync_cells.local):
// only a column that differs is a change. A remote change the tables could not take yet (its row
// still incomplete, its reference not yet known) therefore never comes back as a local write of
// the old value.
#include <quenlark/sync.hpp>

#include <algorithm>
#include <map>
#include <set>
#include <vector>

#include <quenlark/error.hpp>
#include <quenlark/sync/rank.hpp>

#include "sync_tables.hpp"

namespace quenlark::sync {
namespace {

struct Dirty {
    int kind = 0;
    std::int64_t id = 0;
    auto operator<=>(const Dirty&) const = default;
};

// A column of a row as it stands now, in its written form.
struct Value {
    std::string_view column;
    std::string json;
};

class Recorder {
public:
    Recorder(Connection& connection, const DeviceRow& device, const MillisClock& physical)
        : c_(connection), t_(connection), clock_(device.device, physical), ids_(physical) {
        clock_.restore(Hlc{device.hlc_millis, device.hlc_counter, device.device});
    }

    std::size_t run() {
        std::vector<Dirty> marked;
        {
            auto select = c_.prepare("SELECT kind, local_id FROM sync_dirty ORDER BY kind, local_id");
            while (select.step()) marked.push_back({select.columnInt(0), select.columnInt64(1)});
        }
        if (marked.empty()) return 0;
        for (const auto& d : marked) pending_.insert(d);

        // Sprints first, then tasks, then entries: a row names the rows above it by their uuids,
        // and a stop is told from the entry it inserted before the entries are judged.
        while (!pending_.empty()) {
            Dirty next = *pending_.begin();
            pending_.erase(pending_.begin());
            if (!done_.insert(next).second) continue;
            switch (next.kind) {
                case kSprintKind: record_sprint(next.id); break;
                case kTaskKind: record_task(next.id); break;
                case kEntryKind: record_entry(next.id); break;
                default: break;
            }
            if (pending_.empty()) {
                rank_lists();
                settle_timers();
            }
        }
        c_.prepare("DELETE FROM sync_dirty").run();
        if (recorded_ > 0) save_clock(c_, clock_.last());
        return recorded_;
    }

private:
    // The uuid of a local row, made the first time the row is recorded. A row named by another
    // before it was ever recorded (sync turned on with the row marked too, or a write made while
    // the marks were lost) is recorded as well.
    Uuid uuid_of(int kind, std::int64_t id) {
        if (auto known = t_.find_row_uuid(kind, id)) return *known;
        Uuid fresh = ids_.next();
        t_.map_row(kind, id, fresh);
        Dirty d{kind, id};
        if (!done_.contains(d)) pending_.insert(d);
        return fresh;
    }

    std::optional<std::string> reference(int kind, const std::optional<std::int64_t>& id) {
        if (!id) return json_null();
        return json_uuid(uuid_of(kind, *id));
    }

    const Hlc& stamp() {
        if (!stamp_) stamp_ = clock_.now();
        return *stamp_;
    }

    // Records what differs from what the row held when last recorded.
    std::size_t settle(int kind, const Uuid& row, const std::vector<Value>& values) {
        const std::size_t before = recorded_;
        for (const auto& v : values) {
            std::string reason;
            auto written = canonical_value(static_cast<EntityKind>(kind), v.column, v.json, reason);
            if (!written) {
                // A value no reader would take (a time typed by hand as "now", say) would make
                // the whole change file unreadable everywhere: it stays here, said once a write.
                failure_line(c_.diagnostics(), "Sync: not recording " + std::string(v.column) + " of " +
                                                   format_uuid(row) + ": " + reason);
                continue;
            }
            auto cell = t_.find_cell(kind, row, v.column);
            if (cell && cell->local && *cell->local == *written) continue;
            emit(kind, row, v.column, *written);
        }
        return recorded_ - before;
    }

    // `local` is what the row now holds for it, when that is not the value itself (a rank's cell
    // keeps the order it was judged at).
    void emit(int kind, const Uuid& row, std::string_view column, const std::string& value,
              const std::optional<std::string>& local = std::nullopt) {
        Change change{static_cast<EntityKind>(kind), row, std::string(column), value, stamp(), ids_.next()};
        t_.store_local_change(change, local ? *local : value);
        ++recorded_;
    }

    void record_sprint(std::int64_t id) {
        auto& select = cached(sprintRow_, 
            "SELECT is_current, created_at FROM sprints WHERE id = ?");
        select.bind64(1, id);
        if (!select.step()) {
            record_gone(kSprintKind, id);
            timers_to_settle_.insert(id);
            return;
        }
        std::vector<Value> values{{column::created_at, json_text(select.columnText(1))},
                                  {column::is_current, json_bool(select.columnBool(0))}};
        select.reset();
        const Uuid row = uuid_of(kSprintKind, id);
        came_back(kSprintKind, row);
        settle(kSprintKind, row, values);
        timers_to_settle_.insert(id);
    }

    // A row that is here: live in the merged state from now. One put back (an undo of its delete)
    // takes what was written to it elsewhere meanwhile, which the next exchange writes into it.
    bool came_back(int kind, const Uuid& row) {
        if (settle(kind, row, {{column::deleted, json_bool(false)}}) == 0) return false;
        if (t_.find_cell(kind, row, column::created_at)) t_.wait_for_tables(kind, row);
        return true;
    }

    void record_gone(int kind, std::int64_t id) {
        auto known = t_.find_row_uuid(kind, id);
        if (!known) return;  // written and removed between two recordings: nobody ever saw it
        settle(kind, *known, {{column::deleted, json_bool(true)}});
    }

    void record_task(std::int64_t id) {
        auto& select = cached(taskRow_, 
            "SELECT sprint_id, parent_task_id, text, is_completed, is_blocked, time_estimate_in_minutes, created_at, "
            "\"order\" FROM tasks WHERE id = ?");
        select.bind64(1, id);
        if (!select.step()) {
            record_gone(kTaskKind, id);
            return;
        }
        const std::int64_t sprint = select.columnInt64(0);
        const std::optional<std::int64_t> parent =
            select.columnIsNull(1) ? std::nullopt : std::optional<std::int64_t>(select.columnInt64(1));
        std::vector<Value> values{{column::created_at, json_text(select.columnText(6))},
                                  {column::text, json_text(select.columnText(2))},
                                  {column::is_completed, json_bool(select.columnBool(3))},
                                  {column::is_blocked, json_bool(select.columnBool(4))},
                                  {column::time_estimate_in_minutes, json_int(select.columnInt(5))}};
        const std::int32_t select_order = select.columnInt(7);
        const std::string order = std::to_string(select_order);
        select.reset();
        const Uuid row = uuid_of(kTaskKind, id);
        const bool cameBack = came_back(kTaskKind, row);
        settle(kTaskKind, row, values);
        const std::size_t moved = settle(kTaskKind, row,
                                         {{column::sprint_id, *reference(kSprintKind, sprint)},
                                          {column::parent_task_id, *reference(kTaskKind, parent)}});
        // Its list is read again only when the task came (new, or put back where others may have
        // taken its place), went to another list or changed place: a rename or a tick writes no
        // rank.
        auto rank = t_.find_cell(kTaskKind, row, column::rank);
        if (cameBack || moved > 0 || !rank || rank->local != order) lists_[{sprint, parent}].emplace_back(id, select_order);
    }

    void record_entry(std::int64_t id) {
        auto& select = cached(entryRow_, "SELECT task_id, note, created_at, ended_at FROM time_entries WHERE id = ?");
        select.bind64(1, id);
        if (!select.step()) {
            record_gone(kEntryKind, id);
            return;
        }
        const std::int64_t task = select.columnInt64(0);
        auto note = select.columnOptionalText(1);
        std::string start = select.columnText(2);
        std::string end = select.columnText(3);
        select.reset();
        if (!t_.find_row_uuid(kEntryKind, id)) {
            // A stop: the entry the app stored for a timer that ran here goes on as that timer's
            // row, so the other machines see the timer end rather than a second interval.
            if (auto timer = take_stopped_timer(task, start)) t_.map_row(kEntryKind, id, *timer);
        }
        const Uuid row = uuid_of(kEntryKind, id);
        came_back(kEntryKind, row);
        settle(kEntryKind, row,
               {{column::task_id, *reference(kTaskKind, task)},
                {column::note, note ? json_text(*note) : json_null()},
                {column::created_at, json_text(start)},
                {column::ended_at, json_text(end)}});
    }

    // The timers of the marked sprints, once every marked row is recorded (their tasks have uuids
    // and the entries a stop inserted are known).
    void settle_timers() {
        auto sprints = std::move(timers_to_settle_);
        timers_to_settle_.clear();
        for (std::int64_t sprint : sprints) settle_timer(sprint);
    }

    struct Running {
        std::int64_t task = 0;
        std::string started_at;
        std::optional<std::string> note;
    };

    std::optional<Running> running_in(std::int64_t sprint) {
        auto& select = cached(runningRow_, 
            "SELECT active_task_id, active_task_started_at, active_task_note FROM sprints "
            "WHERE id = ? AND active_task_id IS NOT NULL AND active_task_started_at IS NOT NULL");
        select.bind64(1, sprint);
        if (!select.step()) return std::nullopt;
        return Running{select.columnInt64(0), select.columnText(1), select.columnOptionalText(2)};
    }

    // What the timer's row held when last recorded: its task's local id and its start.
    struct Recorded {
        std::optional<std::int64_t> task;
        std::optional<std::string> started_at;
    };

    Recorded recorded_timer(const Uuid& timer) {
        Recorded r;
        if (auto cell = t_.find_cell(kEntryKind, timer, column::task_id); cell && cell->local) {
            if (auto task = referenced_uuid(*cell->local)) r.task = t_.find_local_id(kTaskKind, *task);
        }
        if (auto cell = t_.find_cell(kEntryKind, timer, column::created_at); cell && cell->local)
            r.started_at = json_string_value(*cell->local);
        return r;
    }

    void settle_timer(std::int64_t sprint) {
        auto timer = t_.find_timer(sprint);
        auto running = running_in(sprint);
        if (timer) {
            const Recorded was = recorded_timer(*timer);
            const bool sameTask = running && was.task && *was.task == running->task;
            // The same timer unless it stopped: another task, no task, or an entry stored for
            // the start it had (a stop and a start again on the same task).
            const bool stopped = !sameTask || (was.started_at && entry_claims(*timer));
            if (!stopped) {
                settle(kEntryKind, *timer, running_values(*running));
                return;
            }
            t_.drop_timer(sprint);
            if (!claimed_.contains(*timer) && !task_gone(was.task)) {
                // No entry was kept for it: the timer was thrown away. One that went with its
                // task (or its sprint) is left to go with it in the merged state, taken by the
                // delete rather than deleted by hand, so that an undo of the delete brings it
                // back with whatever another machine did to it meanwhile (a stop).
                settle(kEntryKind, *timer, {{column::deleted, json_bool(true)}});
            }
        }
        if (running) {
            Uuid fresh = ids_.next();
            t_.set_timer(sprint, fresh);
            settle(kEntryKind, fresh, running_values(*running));
        }
    }

    std::vector<Value> running_values(const Running& running) {
        return {{column::deleted, json_bool(false)},
                {column::task_id, *reference(kTaskKind, running.task)},
                {column::note, running.note ? json_text(*running.note) : json_null()},
                {column::created_at, json_text(running.started_at)},
                {column::ended_at, json_null()}};
    }

    bool task_gone(const std::optional<std::int64_t>& task) {
        if (!task) return false;
        auto& select = cached(taskThere_, "SELECT 1 FROM tasks WHERE id = ?");
        select.bind64(1, *task);
        return !select.step();
    }

    bool entry_claims(const Uuid& timer) { return claimed_.contains(timer); }

    // The timer, among those recorded as running, that an entry of `task` from `start` ends.
    std::optional<Uuid> take_stopped_timer(std::int64_t task, const std::string& start) {
        for (const auto& timer : t_.timers()) {
            if (claimed_.contains(timer)) continue;
            const Recorded was = recorded_timer(timer);
            if (was.task && *was.task == task && was.started_at && *was.started_at == start) {
                claimed_.insert(timer);
                return timer;
            }
        }
        return std::nullopt;
    }

    // Ranks follow the local order: the longest run of siblings whose ranks are already in order
    // keeps them, and only the others get new ones, so a move writes the rank of the task moved
    // and a renumbering of the list writes nothing.
    void rank_lists() {
        auto lists = std::move(lists_);
        lists_.clear();
        for (const auto& [list, moved] : lists) {
            if (moved.size() == 1 &&
                rank_between_neighbours(list.first, list.second, moved.front().first, moved.front().second))
                continue;
            rank_list(list.first, list.second);
        }
    }

    // One task moved (a drag, a new task) in a list whose other tasks kept their order, and so
    // their ranks' order: it needs a rank between its new neighbours' and no more. False when the
    // neighbours' own ranks are out of order, for the whole list to be judged.
    bool rank_between_neighbours(std::int64_t sprint, const std::optional<std::int64_t>& parent, std::int64_t id,
                                 std::int32_t at) {
        // Each side's nearest task by (order, id), the order the list is drawn in, with its rank:
        // a range of the list's index, so a long list costs no more than a short one.
        auto side = [&](std::optional<Statement>& slot, const char* sql, bool& found) -> std::optional<std::string> {
            auto& select = cached(slot, sql);
            select.bind64(1, sprint);
            if (parent) select.bind64(2, *parent);
            else select.bind(2, std::nullopt);
            select.bind(3, at).bind64(4, id);
            found = select.step();
            if (!found || select.columnIsNull(0)) return std::nullopt;
            return json_string_value(select.columnTextView(0));
        };
        bool hasLow = false, hasHigh = false;
        const std::optional<std::string> low =
            side(before_,
                 "SELECT c.value FROM (SELECT id FROM tasks WHERE sprint_id = ?1 AND parent_task_id IS ?2 AND "
                 "(\"order\", id) < (?3, ?4) ORDER BY \"order\" DESC, id DESC LIMIT 1) AS t "
                 "LEFT JOIN sync_rows AS r ON r.kind = 2 AND r.local_id = t.id "
                 "LEFT JOIN sync_cells AS c ON c.kind = 2 AND c.uuid = r.uuid AND c.\"column\" = 'rank'",
                 hasLow);
        const std::optional<std::string> high =
            side(after_,
                 "SELECT c.value FROM (SELECT id FROM tasks WHERE sprint_id = ?1 AND parent_task_id IS ?2 AND "
                 "(\"order\", id) > (?3, ?4) ORDER BY \"order\", id LIMIT 1) AS t "
                 "LEFT JOIN sync_rows AS r ON r.kind = 2 AND r.local_id = t.id "
                 "LEFT JOIN sync_cells AS c ON c.kind = 2 AND c.uuid = r.uuid AND c.\"column\" = 'rank'",
                 hasHigh);
        const Uuid row = uuid_of(kTaskKind, id);
        std::optional<std::string> mine;
        if (auto cell = t_.find_cell(kTaskKind, row, column::rank)) mine = json_string_value(cell->value);
        // A neighbour without a rank is itself new: the list is judged whole.
        if ((hasLow && !low) || (hasHigh && !high)) return false;
        if (low && high && !(*low < *high)) return false;
        if (!(mine && (!low || *low < *mine) && (!high || *mine < *high))) {
            emit(kTaskKind, row, column::rank, json_text(rank_between(low, high)), std::to_string(at));
        } else {
            t_.set_cell_local(kTaskKind, row, column::rank, std::to_string(at));
        }
        return true;
    }

    struct Sibling {
        std::int64_t id = 0;
        std::int32_t order = 0;
        Uuid row;
        std::optional<std::string> rank;
        std::optional<std::string> localOrder;
    };

    void rank_list(std::int64_t sprint, const std::optional<std::int64_t>& parent) {
        std::vector<Sibling> list;
        bool inOrder = true;
        {
            // One read for the list with each task's uuid and rank, as most lists are in order
            // already and need nothing else.
            auto& select = cached(siblings_,
                                  "SELECT t.id, t.\"order\", r.uuid, c.value, c.local FROM tasks AS t "
                                  "LEFT JOIN sync_rows AS r ON r.kind = 2 AND r.local_id = t.id "
                                  "LEFT JOIN sync_cells AS c ON c.kind = 2 AND c.uuid = r.uuid AND c.\"column\" = 'rank' "
                                  "WHERE t.sprint_id = ? AND t.parent_task_id IS ? ORDER BY t.\"order\", t.id");
            select.bind64(1, sprint);
            if (parent) select.bind64(2, *parent);
            else select.bind(2, std::nullopt);
            while (select.step()) {
                Sibling s{select.columnInt64(0), select.columnInt(1), {}, {}, {}};
                if (!select.columnIsNull(2)) s.row = uuid_from_blob(select.columnBlob(2));
                if (!select.columnIsNull(3)) s.rank = json_string_value(select.columnTextView(3));
                s.localOrder = select.columnOptionalText(4);
                if (!s.rank || (!list.empty() && (!list.back().rank || !(*list.back().rank < *s.rank)))) inOrder = false;
                list.push_back(std::move(s));
            }
        }
        for (auto& s : list) {
            if (s.row.is_nil()) s.row = uuid_of(kTaskKind, s.id);
        }
        if (inOrder) {
            for (auto& s : list) {
                std::string order = std::to_string(s.order);
                if (s.localOrder != order) t_.set_cell_local(kTaskKind, s.row, column::rank, order);
            }
            return;
        }
        // Keep the longest run whose ranks strictly rise. Replicas sort by (rank, uuid), but two
        // kept siblings of one same rank would leave no room for a rank between them.
        auto before = [](const Sibling& a, const Sibling& b) { return *a.rank < *b.rank; };
        std::vector<std::size_t> tails, previous(list.size(), list.size());
        for (std::size_t i = 0; i < list.size(); ++i) {
            if (!list[i].rank || !is_valid_rank(*list[i].rank)) continue;
            auto at = std::lower_bound(tails.begin(), tails.end(), i,
                                       [&](std::size_t t, std::size_t x) { return before(list[t], list[x]); });
            if (at != tails.begin()) previous[i] = *(at - 1);
            if (at == tails.end()) tails.push_back(i);
            else *at = i;
        }
        std::vector<bool> keep(list.size(), false);
        for (std::size_t i = tails.empty() ? list.size() : tails.back(); i < list.size(); i = previous[i]) keep[i] = true;

        std::optional<std::string> low;
        for (std::size_t i = 0; i < list.size(); ++i) {
            auto& s = list[i];
            if (!keep[i]) {
                std::optional<std::string> high;
                for (std::size_t j = i + 1; j < list.size(); ++j) {
                    if (keep[j]) {
                        high = list[j].rank;
                        break;
                    }
                }
                std::string fresh = rank_between(low, high);
                emit(kTaskKind, s.row, column::rank, json_text(fresh));
                s.rank = fresh;
            }
            low = s.rank;
            // The rank's cell remembers the order it was judged at, so a write that moves nothing
            // does not read the list again.
            std::string order = std::to_string(s.order);
            if (s.localOrder != order) t_.set_cell_local(kTaskKind, s.row, column::rank, order);
        }
    }

    Statement& cached(std::optional<Statement>& slot, const char* sql) {
        if (slot) slot->reset();
        else slot.emplace(c_.prepare(sql));
        return *slot;
    }

    Connection& c_;
    SyncTables t_;
    std::optional<Statement> sprintRow_, taskRow_, entryRow_, runningRow_, siblings_, before_, after_, taskThere_;
    HybridClock clock_;
    UuidV7Generator ids_;
    std::optional<Hlc> stamp_;
    std::size_t recorded_ = 0;
    std::set<Dirty> pending_;
    std::set<Dirty> done_;
    std::set<std::int64_t> timers_to_settle_;
    // The lists whose order changed, with the tasks that moved in them.
    std::map<std::pair<std::int64_t, std::optional<std::int64_t>>, std::vector<std::pair<std::int64_t, std::int32_t>>>
        lists_;
    std::set<Uuid> claimed_;
};

}  // namespace

std::optional<std::filesystem::path> sync_folder(Connection& connection) {
    auto device = read_device(connection);
    if (!device || !device->folder) return std::nullopt;
    return std::filesystem::path(*device->folder);
}

void turn_on_sync(Connection& connection, const std::filesystem::path& folder, std::string_view deviceName,
                  const MillisClock& physical) {
    if (!folder.is_absolute()) throw Fatal("Sync folder must be an absolute path: " + folder.string());
    std::error_code error;
    if (!std::filesystem::is_directory(folder, error))
        throw Fatal("Sync folder is not a folder that exists: " + folder.string());
    if (read_device(connection)) {
        auto update = connection.prepare("UPDATE sync_device SET folder = ?, name = ? WHERE id = 1");
        update.bind(1, folder.string()).bind(2, deviceName).run();
    } else {
        UuidV7Generator ids(physical);
        Uuid device = ids.next();
        auto insert = connection.prepare("INSERT INTO sync_device (id, device, name, folder) VALUES (1, ?, ?, ?)");
        insert.bindBlob(1, device.bytes).bind(2, deviceName).bind(3, folder.string()).run();
    }
    // Whatever was written while sync was off (or ever, the first time) is recorded now: every
    // row there is, and every row recorded once that has gone since.
    connection.execScript(
        "INSERT OR IGNORE INTO sync_dirty (kind, local_id) SELECT 1, id FROM sprints;"
        "INSERT OR IGNORE INTO sync_dirty (kind, local_id) SELECT 2, id FROM tasks;"
        "INSERT OR IGNORE INTO sync_dirty (kind, local_id) SELECT 3, id FROM time_entries;"
        "INSERT OR IGNORE INTO sync_dirty (kind, local_id) SELECT kind, local_id FROM sync_rows;");
    record_local_changes(connection, physical);
}

void turn_off_sync(Connection& connection) {
    connection.prepare("UPDATE sync_device SET folder = NULL WHERE id = 1").run();
    connection.prepare("DELETE FROM sync_dirty").run();
}

std::size_t record_local_changes(Connection& connection, const MillisClock& physical) {
    auto device = read_device(connection);
    if (!device || !device->folder) return 0;
    Recorder recorder(connection, *device, physical);
    return recorder.run();
}

}  // namespace quenlark::sync
