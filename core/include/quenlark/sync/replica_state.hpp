#pragma once
// A replica's data as the merge sees it: for each (row, column) the change with the highest
// clock stamp. Applying changes is order-free and idempotent: each cell keeps the greatest of
// the changes it was given, judged by (stamp, change id, value), a total order, so any set of
// changes, applied in any order and any number of times, leaves the same state.
//
// The repairs are pure rules over such a state: they answer the changes that bring it back
// within the rules every single replica keeps (nothing live under a deleted row, two levels of
// nesting, one running timer). A repair is made the same way wherever it is made: its stamp comes
// from the stamps it repairs and its id from what it sets, so two replicas that repair the same
// state write the same changes, and applying them twice changes nothing.
#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <quenlark/sync/change.hpp>

namespace quenlark::sync {

struct Cell {
    std::string value;
    Hlc hlc;
    Uuid change_id;
};

struct RowKey {
    EntityKind kind = EntityKind::task;
    Uuid row;

    auto operator<=>(const RowKey&) const = default;
};

using Row = std::map<std::string, Cell, std::less<>>;

class ReplicaState {
public:
    // Answers whether the change became its cell's value. Changes come checked, from
    // decode_change_file or from a writer that built their values with canonical_value; they are
    // not checked again here, where every change of every file passes.
    bool apply(const Change& change);

    const Cell* cell(EntityKind kind, const Uuid& row, std::string_view column) const;
    const Row* row(EntityKind kind, const Uuid& row) const;
    const std::map<RowKey, Row>& rows() const { return rows_; }
    // A row with a value for every column of its kind.
    bool complete(EntityKind kind, const Uuid& row) const;
    std::size_t cell_count() const { return cells_; }

    // One line per cell, rows and columns in order, each with its value and stamp: two replicas
    // hold the same data exactly when their dumps are equal.
    std::string dump() const;

private:
    std::map<RowKey, Row> rows_;
    std::size_t cells_ = 0;
};

// The device of every repair's stamp (the nil uuid, below every real device).
inline constexpr Uuid kRepairDevice{};

// The changes that repair the state, in the order they must be applied; none when it keeps the
// rules. Applied, they leave a state that needs none. In order:
// 1. Nothing live under a deleted row: a deleted sprint takes its tasks, a deleted task its
//    sub-tasks (also those moved under it elsewhere) and their entries.
// 2. Two levels of nesting: a parent link stands when its parent is a top-level task of the same
//    sprint with no parent of its own standing; links are judged newest first (by the stamp of
//    the task's parent column), so of two moves that cannot both stand the later one does. A task
//    whose link falls moves to the top level, just after the top-level task it was under.
// 3. One running timer: of the time entries still running (no end), the most recently started
//    stays; each other one ends where the next one after it started, so no time is lost or
//    counted twice. (A running entry of a deleted task went with its task in rule 1, as a delete
//    stops the timer on one machine.)
// 4. No entry ends before it starts (its start moved later on one machine while it was stopped
//    on another): it ends where it starts.
// Rows not yet complete (their creation has not arrived) are left for a later pass.
std::vector<Change> repairs(const ReplicaState& state);

}  // namespace quenlark::sync
