// The repairs: pure rules over a merged state (quenlark/sync/replica_state.hpp). Every input is
// read from the state and every choice is ordered by stamps and ids alone, so the same state
// gives the same changes on every machine.
#include <algorithm>
#include <array>
#include <ctime>
#include <initializer_list>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <quenlark/sync/rank.hpp>
#include <quenlark/sync/replica_state.hpp>

namespace quenlark::sync {

namespace {

// The stamp of a repair: just after the latest stamp it was made from, on the repair device, so
// it beats the values it repairs and loses to any write made after seeing them.
Hlc repair_stamp(std::initializer_list<const Cell*> inputs) {
    Hlc top;
    for (const Cell* c : inputs) {
        if (c != nullptr && c->hlc > top) top = c->hlc;
    }
    return next_stamp(Hlc{top.millis, top.counter, kRepairDevice});
}

// A stamp's milliseconds as a stored time, "yyyy-MM-dd HH:mm:ss" (UTC).
std::string stored_time(std::int64_t millis) {
    const std::time_t seconds = static_cast<std::time_t>(millis / 1000);
    std::tm utc{};
    gmtime_r(&seconds, &utc);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &utc);
    return text;
}

Change repair_change(EntityKind kind, const Uuid& row, std::string_view columnName, std::string value, const Hlc& stamp) {
    const std::string name = "repair|" + std::string(entity_kind_name(kind)) + "|" + format_uuid(row) + "|" +
                             std::string(columnName) + "|" + value + "|" + format_hlc(stamp);
    return Change{kind, row, std::string(columnName), std::move(value), stamp, uuid_v8_from_name(name)};
}

class Rules {
public:
    // Which rows are complete is read once: a repair only rewrites columns a row has already.
    explicit Rules(ReplicaState state) : state_(std::move(state)) {
        for (const auto& [key, r] : state_.rows()) {
            if (r.size() == columns_of(key.kind).size() && state_.complete(key.kind, key.row)) {
                complete_[static_cast<std::size_t>(key.kind)].push_back(key.row);
            }
        }
    }

    std::vector<Change> run() {
        cascade_deletes();
        keep_two_levels();
        keep_one_timer();
        end_no_entry_before_its_start();
        return std::move(out_);
    }

private:
    const Cell* cell(EntityKind kind, const Uuid& row, std::string_view name) const {
        return state_.cell(kind, row, name);
    }
    bool is_true(EntityKind kind, const Uuid& row, std::string_view name) const {
        const Cell* c = cell(kind, row, name);
        return c != nullptr && c->value == "true";
    }
    std::optional<Uuid> ref(EntityKind kind, const Uuid& row, std::string_view name) const {
        const Cell* c = cell(kind, row, name);
        return c == nullptr ? std::nullopt : referenced_uuid(c->value);
    }
    bool live(EntityKind kind, const Uuid& row) const {
        return state_.complete(kind, row) && !is_true(kind, row, column::deleted);
    }
    const std::vector<Uuid>& complete_rows(EntityKind kind) const { return complete_[static_cast<std::size_t>(kind)]; }
    // Applied at once, so the next rule judges the state as repaired so far.
    void emit(std::vector<Change> changes) {
        for (auto& change : changes) {
            state_.apply(change);
            out_.push_back(std::move(change));
        }
    }

    // Deleted by a repair (taken with what was over it), not by anyone's hand.
    bool taken(EntityKind kind, const Uuid& row) const {
        const Cell* c = cell(kind, row, column::deleted);
        return c != nullptr && c->value == "true" && c->hlc.device == kRepairDevice;
    }

    // What a deleted row takes goes with it only while it stays deleted: a row taken by this rule
    // comes back when what it was under does (an undo of the delete), with the time tracked on it
    // elsewhere meanwhile. Rows deleted by a user stay deleted.
    void cascade_deletes() {
        const ReplicaState& s = state_;
        // Tasks a user deleted, or whose sprint is deleted, then everything under them.
        // Each dead task with when it went (the stamp of the delete it went with), for a timer
        // that ran on it.
        std::map<Uuid, std::int64_t> deadTasks;
        std::map<Uuid, std::vector<Uuid>> childrenOf;
        const std::vector<Uuid>& tasks = complete_rows(EntityKind::task);
        for (const Uuid& t : tasks) {
            const auto sprint = ref(EntityKind::task, t, column::sprint_id);
            const bool sprintDead = sprint && s.complete(EntityKind::sprint, *sprint) &&
                                    is_true(EntityKind::sprint, *sprint, column::deleted);
            const bool userDeleted = is_true(EntityKind::task, t, column::deleted) && !taken(EntityKind::task, t);
            if (userDeleted || sprintDead) {
                const Cell* why = userDeleted ? cell(EntityKind::task, t, column::deleted)
                                              : cell(EntityKind::sprint, *sprint, column::deleted);
                deadTasks[t] = why->hlc.millis;
            }
            if (const auto parent = ref(EntityKind::task, t, column::parent_task_id)) childrenOf[*parent].push_back(t);
        }
        std::vector<Uuid> queue;
        queue.reserve(deadTasks.size());
        for (const auto& [t, when] : deadTasks) queue.push_back(t);
        while (!queue.empty()) {
            const Uuid t = queue.back();
            queue.pop_back();
            for (const Uuid& child : childrenOf[t]) {
                if (deadTasks.emplace(child, deadTasks[t]).second) queue.push_back(child);
            }
        }
        std::vector<Change> changes;
        for (const Uuid& t : tasks) {
            const bool dead = deadTasks.count(t) > 0;
            // Deleted and not dead: taken once, and what it was under is back.
            if (dead == is_true(EntityKind::task, t, column::deleted)) continue;
            const auto sprint = ref(EntityKind::task, t, column::sprint_id);
            const auto parent = ref(EntityKind::task, t, column::parent_task_id);
            const Hlc stamp = repair_stamp({cell(EntityKind::task, t, column::deleted),
                                            cell(EntityKind::task, t, column::sprint_id),
                                            cell(EntityKind::task, t, column::parent_task_id),
                                            sprint ? cell(EntityKind::sprint, *sprint, column::deleted) : nullptr,
                                            parent ? cell(EntityKind::task, *parent, column::deleted) : nullptr});
            changes.push_back(repair_change(EntityKind::task, t, column::deleted, json_bool(dead), stamp));
        }
        for (const Uuid& e : complete_rows(EntityKind::time_entry)) {
            const auto task = ref(EntityKind::time_entry, e, column::task_id);
            if (!task) continue;
            const auto death = deadTasks.find(*task);
            const bool dead = death != deadTasks.end();
            const bool deleted = is_true(EntityKind::time_entry, e, column::deleted);
            const Cell* taskDeleted = cell(EntityKind::task, *task, column::deleted);
            const Hlc stamp = repair_stamp({cell(EntityKind::time_entry, e, column::deleted),
                                            cell(EntityKind::time_entry, e, column::task_id), taskDeleted});
            if (dead && !deleted) {
                // A running timer stops where its task went, as a delete stops it on one machine,
                // so that it comes back stopped if the delete is undone.
                const Cell* end = cell(EntityKind::time_entry, e, column::ended_at);
                if (end != nullptr && end->value == json_null()) {
                    changes.push_back(repair_change(EntityKind::time_entry, e, column::ended_at,
                                                    json_text(stored_time(death->second)),
                                                    repair_stamp({end, taskDeleted})));
                }
                changes.push_back(repair_change(EntityKind::time_entry, e, column::deleted, json_bool(true), stamp));
            } else if (!dead && deleted && taken(EntityKind::time_entry, e) && s.complete(EntityKind::task, *task) &&
                       !is_true(EntityKind::task, *task, column::deleted)) {
                changes.push_back(repair_change(EntityKind::time_entry, e, column::deleted, json_bool(false), stamp));
            }
        }
        emit(std::move(changes));
    }

    void keep_two_levels() {
        struct Link {
            Uuid task;
            Uuid parent;
            const Cell* cell;
        };
        std::vector<Link> links;
        std::vector<Uuid> fallen;  // links that cannot stand at all (own parent, another sprint)
        for (const Uuid& t : complete_rows(EntityKind::task)) {
            if (!live(EntityKind::task, t)) continue;
            const auto parent = ref(EntityKind::task, t, column::parent_task_id);
            // A parent not yet arrived is judged once it has.
            if (!parent || !state_.complete(EntityKind::task, *parent) || !live(EntityKind::task, *parent)) continue;
            if (*parent == t || cell(EntityKind::task, t, column::sprint_id)->value !=
                                    cell(EntityKind::task, *parent, column::sprint_id)->value) {
                fallen.push_back(t);
                continue;
            }
            links.push_back(Link{t, *parent, cell(EntityKind::task, t, column::parent_task_id)});
        }
        std::sort(links.begin(), links.end(), [](const Link& a, const Link& b) {
            return std::tie(a.cell->hlc, a.cell->change_id, a.task) > std::tie(b.cell->hlc, b.cell->change_id, b.task);
        });
        std::set<Uuid> children;
        std::set<Uuid> parents;
        std::map<Uuid, Uuid> lifted;  // task -> the parent it was under
        for (const Link& link : links) {
            if (children.count(link.parent) == 0 && parents.count(link.task) == 0) {
                children.insert(link.task);
                parents.insert(link.parent);
            } else {
                lifted.emplace(link.task, link.parent);
            }
        }
        std::vector<Change> changes;
        for (const Uuid& t : fallen) {
            const Hlc stamp = repair_stamp({cell(EntityKind::task, t, column::parent_task_id)});
            changes.push_back(repair_change(EntityKind::task, t, column::parent_task_id, json_null(), stamp));
        }
        // Each lifted task goes just after the top-level task it was under, several in their old order.
        std::map<Uuid, std::vector<Uuid>> byAnchor;
        for (const auto& [t, parent] : lifted) {
            Uuid anchor = parent;
            if (const auto grand = ref(EntityKind::task, parent, column::parent_task_id);
                grand && live(EntityKind::task, *grand) &&
                cell(EntityKind::task, *grand, column::sprint_id)->value ==
                    cell(EntityKind::task, parent, column::sprint_id)->value) {
                anchor = *grand;
            }
            byAnchor[anchor].push_back(t);
        }
        for (auto& [anchor, group] : byAnchor) {
            const std::string& sprint = cell(EntityKind::task, anchor, column::sprint_id)->value;
            const std::string anchorRank = json_string_value(cell(EntityKind::task, anchor, column::rank)->value).value();
            std::optional<std::string> next;
            for (const Uuid& other : complete_rows(EntityKind::task)) {
                if (!live(EntityKind::task, other) || cell(EntityKind::task, other, column::sprint_id)->value != sprint ||
                    cell(EntityKind::task, other, column::parent_task_id)->value != json_null()) {
                    continue;
                }
                const std::string r = json_string_value(cell(EntityKind::task, other, column::rank)->value).value();
                if (r > anchorRank && (!next || r < *next)) next = r;
            }
            std::sort(group.begin(), group.end(), [&](const Uuid& a, const Uuid& b) {
                return std::tie(cell(EntityKind::task, a, column::rank)->value, a) <
                       std::tie(cell(EntityKind::task, b, column::rank)->value, b);
            });
            std::optional<std::string> previous = anchorRank;
            for (const Uuid& t : group) {
                const std::string rank = rank_between(previous, next);
                previous = rank;
                const Uuid& parent = lifted.at(t);
                const Hlc stamp = repair_stamp({cell(EntityKind::task, t, column::parent_task_id),
                                                cell(EntityKind::task, t, column::rank),
                                                cell(EntityKind::task, parent, column::parent_task_id),
                                                cell(EntityKind::task, anchor, column::rank)});
                changes.push_back(repair_change(EntityKind::task, t, column::parent_task_id, json_null(), stamp));
                changes.push_back(repair_change(EntityKind::task, t, column::rank, json_text(rank), stamp));
            }
        }
        emit(std::move(changes));
    }

    void keep_one_timer() {
        struct Running {
            Uuid entry;
            std::string started;  // JSON text of the start
            const Cell* startCell;
        };
        std::vector<Running> running;
        for (const Uuid& e : complete_rows(EntityKind::time_entry)) {
            if (!live(EntityKind::time_entry, e) || cell(EntityKind::time_entry, e, column::ended_at)->value != json_null()) {
                continue;
            }
            const Cell* start = cell(EntityKind::time_entry, e, column::created_at);
            running.push_back(Running{e, start->value, start});
        }
        std::sort(running.begin(), running.end(), [](const Running& a, const Running& b) {
            return std::tie(a.started, a.startCell->hlc, a.entry) < std::tie(b.started, b.startCell->hlc, b.entry);
        });
        std::vector<Change> changes;
        for (std::size_t i = 0; i + 1 < running.size(); ++i) {
            const Running& closed = running[i];
            const Running& after = running[i + 1];
            const Hlc stamp = repair_stamp(
                {cell(EntityKind::time_entry, closed.entry, column::ended_at), closed.startCell, after.startCell});
            changes.push_back(repair_change(EntityKind::time_entry, closed.entry, column::ended_at, after.started, stamp));
        }
        emit(std::move(changes));
    }

    void end_no_entry_before_its_start() {
        std::vector<Change> changes;
        for (const Uuid& e : complete_rows(EntityKind::time_entry)) {
            if (!live(EntityKind::time_entry, e)) continue;
            const Cell* start = cell(EntityKind::time_entry, e, column::created_at);
            const Cell* end = cell(EntityKind::time_entry, e, column::ended_at);
            if (end->value == json_null() || end->value >= start->value) continue;
            changes.push_back(repair_change(EntityKind::time_entry, e, column::ended_at, start->value, repair_stamp({start, end})));
        }
        emit(std::move(changes));
    }

    ReplicaState state_;
    std::array<std::vector<Uuid>, 4> complete_;  // by kind, in uuid order
    std::vector<Change> out_;
};

}  // namespace

std::vector<Change> repairs(const ReplicaState& state) { return Rules(state).run(); }

}  // namespace quenlark::sync
