/*
 * Merges changes into one cell per row and column by keeping the greatest, so the same changes
 * give the same cells in whatever order they come. apply is the way in; the lookups and the dump
 * read what it has merged.
 */
#include <quenlark/sync/replica_state.hpp>

#include <tuple>

namespace quenlark::sync {

namespace {

// The change id, then the value, break a tie between equal stamps. The comparison is strict, so a
// change applied twice does not beat itself.
bool beats(const Change& change, const Cell& cell) {
    return std::tie(change.hlc, change.id, change.value) > std::tie(cell.hlc, cell.change_id, cell.value);
}

}  // namespace

bool ReplicaState::apply(const Change& change) {
    Row& row = rows_[RowKey{change.kind, change.row}];
    const auto found = row.find(change.column);
    if (found == row.end()) {
        row.emplace(change.column, Cell{change.value, change.hlc, change.id});
        ++cells_;
        return true;
    }
    if (!beats(change, found->second)) return false;
    // Overwritten in place, so cells_ does not grow here.
    found->second = Cell{change.value, change.hlc, change.id};
    return true;
}

const Row* ReplicaState::row(EntityKind kind, const Uuid& id) const {
    const auto found = rows_.find(RowKey{kind, id});
    return found == rows_.end() ? nullptr : &found->second;
}

const Cell* ReplicaState::cell(EntityKind kind, const Uuid& id, std::string_view columnName) const {
    const Row* r = row(kind, id);
    if (r == nullptr) return nullptr;
    const auto found = r->find(columnName);
    return found == r->end() ? nullptr : &found->second;
}

// Cells arrive one by one, so a row can exist with columns missing; a row never seen is not
// complete either.
bool ReplicaState::complete(EntityKind kind, const Uuid& id) const {
    const Row* r = row(kind, id);
    if (r == nullptr) return false;
    for (const auto& spec : columns_of(kind)) {
        if (r->find(spec.name) == r->end()) return false;
    }
    return true;
}

std::string ReplicaState::dump() const {
    std::string out;
    for (const auto& [key, r] : rows_) {
        for (const auto& [name, c] : r) {
            out += entity_kind_name(key.kind);
            out += ' ';
            out += format_uuid(key.row);
            out += ' ';
            out += name;
            out += '=';
            out += c.value;
            out += " @";
            out += format_hlc(c.hlc);
            out += '\n';
        }
    }
    return out;
}

}  // namespace quenlark::sync
