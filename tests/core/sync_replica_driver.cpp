/*
 * Simulates devices that edit sprints, tasks and time entries, trade change files through folders
 * and should end in a consistent state. An edit method checks its rule against the merged state,
 * builds cell changes and hands them to write, which stamps, applies and queues them.
 * export_changes turns that queue into a file, the courier copies files between folders, and
 * pick_up merges what arrived. Repairs made after an edit or a merge join the same queue, so they
 * travel with the next export. The replicas share one World for time and random bits, and it must
 * outlive them.
 */
#include "sync_replica_driver.hpp"

#include <algorithm>
#include <ctime>
#include <fstream>
#include <stdexcept>

#include <quenlark/sync/rank.hpp>

namespace qsync {

// Drops the part below a second: 1'798'761'600'999 gives "2027-01-01 00:00:00". The fields have
// fixed width and run from year to second, so comparing two such texts compares the times; end_now
// and check_rules rely on that.
std::string stored_time(std::int64_t millis) {
    const std::time_t seconds = static_cast<std::time_t>(millis / 1000);
    std::tm utc{};
    gmtime_r(&seconds, &utc);
    // Nineteen characters and the closing zero.
    char text[20];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &utc);
    return text;
}

// The order of the members matters: device_ is made from name_, as the parameter has been moved
// from by then, and the clock's callback reads world_ and skew_. The random number in the device
// name keeps two replicas of the same name apart. The callback captures this, so a replica must
// stay where it was built.
Replica::Replica(std::string name, fs::path folder, World& world, std::int64_t skewMillis)
    : name_(std::move(name)),
      folder_(std::move(folder)),
      world_(world),
      skew_(skewMillis),
      device_(uuid_v8_from_name("device " + name_ + " " + std::to_string(world.ids()))),
      clock_(device_, [this] { return physical_millis(); }) {
    fs::create_directories(folder_);
}

// The time part is this replica's own skewed time, so ids made on a fast clock sort later. The
// mask keeps 12 bits, the room a version 7 UUID has beside its version field.
Uuid Replica::new_id() {
    return make_uuid_v7(physical_millis(), static_cast<std::uint16_t>(world_.ids() & 0xFFFU), world_.ids());
}

// Callers leave the stamp and id of a change empty; both are filled in here. The stamp is taken
// once, before the loop, so the changes of one action carry the same time, while each gets an id
// of its own.
void Replica::write(std::vector<Change> changes) {
    const Hlc stamp = clock_.now();
    for (Change& change : changes) {
        change.hlc = stamp;
        change.id = new_id();
        std::string reason;
        // live and running_entry compare the text of a value directly, so what is stored and
        // exported is the canonical form, not the caller's spelling.
        const auto canonical = canonical_value(change.kind, change.column, change.value, reason);
        if (!canonical) throw std::logic_error("the driver wrote a change the engine refuses: " + reason);
        change.value = *canonical;
        state_.apply(change);
        outbox_.push_back(change);
    }
    // Runs only after the whole set is in, so repairs never judge half an action, such as a new
    // timer begun before the old one is closed.
    settle();
}

// Applying one repair can make another due, so the state is asked again until it has none. Eight
// passes allow seven rounds of fixes and one look that finds nothing; fixes still due on the
// eighth pass end in the throw.
void Replica::settle() {
    for (int pass = 0; pass < 8; ++pass) {
        const std::vector<Change> fixes = repairs(state_);
        if (fixes.empty()) return;
        for (const Change& fix : fixes) {
            // Receiving the stamp moves the clock on, so a later write here is dated after the
            // repair.
            if (!clock_.receive(fix.hlc).accepted) throw std::logic_error("a repair is dated ahead of its inputs");
            state_.apply(fix);
            outbox_.push_back(fix);
        }
    }
    throw std::logic_error(name_ + ": the repairs do not come to rest");
}

// The deleted cell is looked at only after complete has said yes, because the pointer may be null
// for a row that has arrived in part. Such a row counts as not live.
bool Replica::live(EntityKind kind, const Uuid& row) const {
    const Cell* deleted = state_.cell(kind, row, column::deleted);
    return state_.complete(kind, row) && deleted->value != "true";
}

std::optional<std::string> Replica::text_of(EntityKind kind, const Uuid& row, std::string_view name) const {
    const Cell* c = state_.cell(kind, row, name);
    if (c == nullptr) return std::nullopt;
    return json_string_value(c->value);
}

// A missing cell reads as none, which is also how children and add_task see a task at the top
// level.
std::optional<Uuid> Replica::ref_of(EntityKind kind, const Uuid& row, std::string_view name) const {
    const Cell* c = state_.cell(kind, row, name);
    return c == nullptr ? std::nullopt : referenced_uuid(c->value);
}

// Goes through the rows of all kinds on each call, and children and running_entry pay that cost
// too. The ids are copied out, so a caller may write while it walks the list.
std::vector<Uuid> Replica::live_rows(EntityKind kind) const {
    std::vector<Uuid> rows;
    for (const auto& [key, r] : state_.rows()) {
        if (key.kind == kind && live(kind, key.row)) rows.push_back(key.row);
    }
    return rows;
}

// With no parent given, none equals none in the comparison and the top-level tasks are picked.
std::vector<Uuid> Replica::children(const Uuid& sprint, std::optional<Uuid> parent) const {
    std::vector<std::pair<std::string, Uuid>> ranked;
    for (const Uuid& t : live_rows(EntityKind::task)) {
        if (ref_of(EntityKind::task, t, column::sprint_id) == sprint && ref_of(EntityKind::task, t, column::parent_task_id) == parent) {
            // The rank is read unchecked: a live row is a complete one and must carry it.
            ranked.emplace_back(*text_of(EntityKind::task, t, column::rank), t);
        }
    }
    // Pairs sort by rank, then by id, so tasks sharing a rank still have one fixed order: ("a", id
    // 2), ("b", id 1), ("a", id 1) comes out as a1, a2, b1.
    std::sort(ranked.begin(), ranked.end());
    std::vector<Uuid> ids;
    ids.reserve(ranked.size());
    for (const auto& [rank, id] : ranked) ids.push_back(id);
    return ids;
}

// Should several entries be open, this answers the first in row order, and start and stop act on
// that one alone.
std::optional<Uuid> Replica::running_entry() const {
    for (const Uuid& e : live_rows(EntityKind::time_entry)) {
        if (state_.cell(EntityKind::time_entry, e, column::ended_at)->value == json_null()) return e;
    }
    return std::nullopt;
}

Uuid Replica::create_sprint() {
    const Uuid id = new_id();
    const std::string now = stored_time(physical_millis());
    // The two empty fields at the end of each change are the stamp and id that write fills in.
    write({{EntityKind::sprint, id, std::string(column::deleted), json_bool(false), {}, {}},
           {EntityKind::sprint, id, std::string(column::created_at), json_text(now), {}, {}},
           {EntityKind::sprint, id, std::string(column::is_current), json_bool(true), {}, {}}});
    return id;
}

// Throws on a sprint or parent that will not do, where rename and move answer false. The new task
// goes after the last sibling.
Uuid Replica::add_task(const Uuid& sprint, std::optional<Uuid> parent, const std::string& text) {
    if (!live(EntityKind::sprint, sprint)) throw std::logic_error("no such sprint");
    // The parent must have no parent itself, which holds the nesting to two levels.
    if (parent && (!live(EntityKind::task, *parent) || ref_of(EntityKind::task, *parent, column::parent_task_id))) {
        throw std::logic_error("a sub-task goes under a live top-level task");
    }
    const auto siblings = children(sprint, parent);
    // Without siblings both bounds of rank_between are open; otherwise only the upper one is.
    const std::optional<std::string> last =
        siblings.empty() ? std::nullopt : text_of(EntityKind::task, siblings.back(), column::rank);
    const Uuid id = new_id();
    const auto k = EntityKind::task;
    // The columns go out together because live asks for a complete row; one left out could keep
    // the task hidden on every replica.
    write({{k, id, std::string(column::deleted), json_bool(false), {}, {}},
           {k, id, std::string(column::created_at), json_text(stored_time(physical_millis())), {}, {}},
           {k, id, std::string(column::sprint_id), json_uuid(sprint), {}, {}},
           {k, id, std::string(column::parent_task_id), parent ? json_uuid(*parent) : json_null(), {}, {}},
           {k, id, std::string(column::text), json_text(text), {}, {}},
           {k, id, std::string(column::rank), json_text(rank_between(last, std::nullopt)), {}, {}},
           {k, id, std::string(column::is_completed), json_bool(false), {}, {}},
           {k, id, std::string(column::is_blocked), json_bool(false), {}, {}},
           {k, id, std::string(column::time_estimate_in_minutes), json_int(0), {}, {}}});
    return id;
}

bool Replica::rename(const Uuid& task, const std::string& text) {
    if (!live(EntityKind::task, task)) return false;
    write({{EntityKind::task, task, std::string(column::text), json_text(text), {}, {}}});
    return true;
}

// Checks everything before the single write, so a refused move leaves no trace.
bool Replica::move(const Uuid& task, std::optional<Uuid> parent, std::optional<Uuid> after) {
    if (!live(EntityKind::task, task)) return false;
    const Uuid sprint = *ref_of(EntityKind::task, task, column::sprint_id);
    if (parent) {
        // Refuses the task as its own parent, a parent that is not live, in another sprint or
        // already a sub-task, and a task that has sub-tasks of its own.
        if (*parent == task || !live(EntityKind::task, *parent) || ref_of(EntityKind::task, *parent, column::sprint_id) != sprint ||
            ref_of(EntityKind::task, *parent, column::parent_task_id) || !children(sprint, task).empty()) {
            return false;  // two levels only, as the app's own rules say
        }
    }
    std::vector<Uuid> siblings = children(sprint, parent);
    // Taken out so that its old rank is not used as a neighbour. As a result, asking to go after
    // itself is refused below.
    siblings.erase(std::remove(siblings.begin(), siblings.end(), task), siblings.end());
    std::optional<std::string> before;
    std::optional<std::string> next;
    std::size_t at = 0;
    // With siblings A, B, C and after = B, found is at 1 and at becomes 2, so the new rank lies
    // between B and C. After C, at is 3 and the upper bound stays open. With no after, at stays 0
    // and only A bounds it.
    if (after) {
        const auto found = std::find(siblings.begin(), siblings.end(), *after);
        if (found == siblings.end()) return false;
        before = text_of(EntityKind::task, *found, column::rank);
        at = static_cast<std::size_t>(found - siblings.begin()) + 1;
    }
    if (at < siblings.size()) next = text_of(EntityKind::task, siblings[at], column::rank);
    // Two siblings may share a rank (made at one spot on two machines); a move between them goes after both.
    if (before && next && *before >= *next) next.reset();
    write({{EntityKind::task, task, std::string(column::parent_task_id), parent ? json_uuid(*parent) : json_null(), {}, {}},
           {EntityKind::task, task, std::string(column::rank), json_text(rank_between(before, next)), {}, {}}});
    return true;
}

// Rows are marked deleted, not erased, so the removal can travel as ordinary changes. One level of
// children is enough, as sub-tasks have none.
bool Replica::remove_task(const Uuid& task) {
    if (!live(EntityKind::task, task)) return false;
    std::vector<Uuid> gone = {task};
    const Uuid sprint = *ref_of(EntityKind::task, task, column::sprint_id);
    for (const Uuid& child : children(sprint, task)) gone.push_back(child);
    std::vector<Change> changes;
    changes.reserve(gone.size());
    for (const Uuid& t : gone) changes.push_back({EntityKind::task, t, std::string(column::deleted), json_bool(true), {}, {}});
    for (const Uuid& e : live_rows(EntityKind::time_entry)) {
        // An open entry keeps its null end; being deleted, it is no longer live and running_entry
        // passes it by.
        if (std::find(gone.begin(), gone.end(), *ref_of(EntityKind::time_entry, e, column::task_id)) != gone.end()) {
            changes.push_back({EntityKind::time_entry, e, std::string(column::deleted), json_bool(true), {}, {}});
        }
    }
    write(std::move(changes));
    return true;
}

// If the entry began at 10:05:00 and this clock says 10:03:20, the answer is 10:05:00, an entry of
// zero length.
std::string Replica::end_now(const Uuid& entry) const {
    // Started on a machine whose clock is ahead of this one: the entry ends no earlier than it began.
    return std::max(stored_time(physical_millis()), *text_of(EntityKind::time_entry, entry, column::created_at));
}

std::optional<Uuid> Replica::start(const Uuid& task) {
    if (!live(EntityKind::task, task)) return std::nullopt;
    const auto running = running_entry();
    // Starting the task that already runs writes nothing and answers the open entry.
    if (running && ref_of(EntityKind::time_entry, *running, column::task_id) == task) return running;
    const std::string now = stored_time(physical_millis());
    std::vector<Change> changes;
    // The close goes into the same write as the new entry, so both share a stamp and travel in one
    // file.
    if (running) {
        changes.push_back(
            {EntityKind::time_entry, *running, std::string(column::ended_at), json_text(end_now(*running)), {}, {}});
    }
    const Uuid entry = new_id();
    const auto k = EntityKind::time_entry;
    changes.push_back({k, entry, std::string(column::deleted), json_bool(false), {}, {}});
    changes.push_back({k, entry, std::string(column::task_id), json_uuid(task), {}, {}});
    changes.push_back({k, entry, std::string(column::note), json_null(), {}, {}});
    changes.push_back({k, entry, std::string(column::created_at), json_text(now), {}, {}});
    changes.push_back({k, entry, std::string(column::ended_at), json_null(), {}, {}});
    write(std::move(changes));
    return entry;
}

bool Replica::stop() {
    const auto running = running_entry();
    if (!running) return false;
    write({{EntityKind::time_entry, *running, std::string(column::ended_at), json_text(end_now(*running)), {}, {}}});
    return true;
}

// An empty queue uses up no sequence number. The number and the queue change only after the file
// is written, so a throw from the writer leaves both for another try.
std::optional<fs::path> Replica::export_changes() {
    if (outbox_.empty()) return std::nullopt;
    const fs::path path = write_change_file(folder_, ChangeFileHeader{kChangeFileFormatVersion, kSyncSchemaVersion, device_, nextSeq_}, outbox_);
    ++nextSeq_;
    outbox_.clear();
    return path;
}

// Three steps: gather candidate paths, merge each file that passes, then repair once over the
// merged result.
std::vector<std::string> Replica::pick_up() {
    std::vector<std::string> problems;
    const fs::path root = folder_ / std::string(kSyncFolderName);
    if (!fs::exists(root)) return problems;
    std::vector<fs::path> files;
    for (const auto& deviceDir : fs::directory_iterator(root)) {
        // Its own changes are already in the state, so its own folder is skipped.
        if (!deviceDir.is_directory() || deviceDir.path().filename() == format_uuid(device_)) continue;
        for (const auto& file : fs::directory_iterator(deviceDir.path())) {
            // applied_ goes by path. A refused file is not entered and is read again next time;
            // one applied is not read again, even if its content is replaced.
            if (parse_change_file_name(file.path().filename().string()) && applied_.count(file.path()) == 0) {
                files.push_back(file.path());
            }
        }
    }
    // A directory is listed in no set order; sorting makes the order of merging repeatable.
    std::sort(files.begin(), files.end());
    bool appliedAny = false;
    for (const fs::path& path : files) {
        const ChangeFileRead read = read_change_file(path);
        if (!read.file) {
            problems.push_back(path.filename().string() + ": " + read.problem);
            continue;
        }
        // All stamps are checked before the first change is applied. One change dated too far
        // ahead therefore holds back its whole file, and nothing needs undoing.
        const auto ahead = std::find_if(read.file->changes.begin(), read.file->changes.end(),
                                        [&](const Change& c) { return !clock_.check(c.hlc).accepted; });
        if (ahead != read.file->changes.end()) {
            problems.push_back(path.filename().string() + ": " + clock_.check(ahead->hlc).reason);
            continue;
        }
        for (const Change& change : read.file->changes) {
            clock_.receive(change.hlc);
            state_.apply(change);
        }
        applied_.insert(path);
        appliedAny = true;
    }
    // Repairs made here are queued, so picking up can leave changes to export.
    if (appliedAny) settle();
    return problems;
}

// A replica's index in this list is its identity in deliveries and partitions. The pointers are
// not owned, so the replicas must outlive the courier.
Courier::Courier(std::vector<Replica*> replicas, std::uint64_t seed) : replicas_(std::move(replicas)), random_(seed) {}

// Keeps the bytes as first found, so later deliveries do not depend on the file on disk. With
// three replicas, a file from replica 1 queues one delivery to 0 and one to 2.
void Courier::collect() {
    for (std::size_t i = 0; i < replicas_.size(); ++i) {
        const fs::path own = device_folder(replicas_[i]->folder(), replicas_[i]->device());
        if (!fs::exists(own)) continue;
        std::vector<fs::path> found;
        for (const auto& file : fs::directory_iterator(own)) {
            if (parse_change_file_name(file.path().filename().string()) && seen_.insert(file.path()).second) found.push_back(file.path());
        }
        std::sort(found.begin(), found.end());
        for (const fs::path& path : found) {
            std::ifstream in(path, std::ios::binary);
            // The extra parentheses keep this from being parsed as a function declaration.
            std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            // The path relative to the sender's folder still names its device folder, so put can
            // rebuild the same place under the receiver.
            files_.push_back(Published{i, fs::relative(path, replicas_[i]->folder()), std::move(bytes)});
            for (std::size_t j = 0; j < replicas_.size(); ++j) {
                if (j != i) waiting_.push_back(Delivery{files_.size() - 1, j});
            }
        }
    }
}

// Either end being cut off is enough, so two replicas in the cut-off set do not reach each other
// either.
bool Courier::blocked(const Delivery& d) const {
    return cutOff_.count(files_[d.file].from) > 0 || cutOff_.count(d.to) > 0;
}

void Courier::put(const Delivery& d, const std::vector<std::uint8_t>& bytes, const std::string& name) {
    const fs::path target = replicas_[d.to]->folder() / files_[d.file].relative.parent_path() / name;
    fs::create_directories(target.parent_path());
    std::ofstream out(target, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Answers false when nothing waits or all of it is blocked. Of 100 rolls, 15 cut the file short,
// 10 damage it, 15 add a conflict copy and 60 deliver it plainly. A cut or damaged delivery stays
// in the queue, so an intact one can still follow and overwrite it.
bool Courier::deliver_one() {
    std::vector<std::size_t> open;
    for (std::size_t i = 0; i < waiting_.size(); ++i) {
        if (!blocked(waiting_[i])) open.push_back(i);
    }
    if (open.empty()) return false;
    const std::size_t pick = open[std::uniform_int_distribution<std::size_t>(0, open.size() - 1)(random_)];
    // A copy, because the entry is erased from waiting_ at the end.
    const Delivery d = waiting_[pick];
    const Published& file = files_[d.file];
    const std::string name = file.relative.filename().string();
    const std::string stem = name.substr(0, name.size() - kChangeFileExtension.size());
    const int roll = static_cast<int>(random_() % 100);
    if (roll < 15) {  // half synced: cut short, the rest comes later
        // The remainder is always below the file size, so at least the last byte is missing: 200
        // bytes become 0 to 199.
        std::vector<std::uint8_t> part(file.bytes.begin(),
                                       file.bytes.begin() + static_cast<std::ptrdiff_t>(random_() % file.bytes.size()));
        put(d, part, name);
        ++cut_short;
        return true;
    }
    if (roll < 25) {  // damaged on the way, sent again later
        std::vector<std::uint8_t> bad = file.bytes;
        // Flips exactly one bit, so the bytes always differ from the original.
        bad[random_() % bad.size()] ^= static_cast<std::uint8_t>(1U << (random_() % 8));
        put(d, bad, name);
        ++damaged;
        return true;
    }
    put(d, file.bytes, name);
    // The whole file is already in place; the copy arrives beside it.
    if (roll < 40) {  // two versions met: the engine keeps a copy under its own name
        const std::vector<std::string> copies = {stem + ".sync-conflict-20270103-101112-ABCDEFG.qops",
                                                 stem + " (conflicted copy 2027-01-03 101112).qops",
                                                 stem + " (Jo's conflicted copy 2027-01-03).qops"};
        put(d, file.bytes, copies[random_() % copies.size()]);
        ++conflict_copies;
    }
    waiting_.erase(waiting_.begin() + static_cast<std::ptrdiff_t>(pick));
    return true;
}

// Decodes the bytes kept by collect, not what was delivered, so the faults do not show here.
// Changes not yet exported and collected are missing.
std::vector<Change> Courier::all_changes() const {
    std::vector<Change> changes;
    for (const Published& file : files_) {
        const ChangeFileRead read = decode_change_file(file.bytes);
        if (!read.file) throw std::logic_error("a replica wrote a file it cannot read: " + read.problem);
        changes.insert(changes.end(), read.file->changes.begin(), read.file->changes.end());
    }
    return changes;
}

// Overwrites any cut or damaged file an earlier delivery left under the same name.
void Courier::deliver_all() {
    for (const Delivery& d : waiting_) put(d, files_[d.file].bytes, files_[d.file].relative.filename().string());
    waiting_.clear();
}

// The last, quiet round counts too: one change that needs no repair travels in round 1, round 2
// finds nothing, and the answer is 2.
int settle_all(World& world, const std::vector<Replica*>& replicas, Courier& courier) {
    for (int round = 1; round <= 60; ++round) {
        bool exported = false;
        // The call stands before the || so that it runs for every replica; the other way round,
        // the first export would stop the rest. The two lines after pick_up keep the same order.
        for (Replica* r : replicas) exported = r->export_changes().has_value() || exported;
        courier.collect();
        // Read before deliver_all empties the queue.
        const bool carried = courier.waiting() > 0;
        courier.deliver_all();
        bool problems = false;
        bool pending = false;
        for (Replica* r : replicas) {
            problems = !r->pick_up().empty() || problems;
            // Repairs made while picking up need a further round to reach the others.
            pending = r->pending_changes() > 0 || pending;
        }
        if (!exported && !carried && !problems && !pending) return round;
        // A clock ahead waits for the time to pass: let a minute go by.
        if (problems) world.millis += 60'000;
    }
    throw std::logic_error("the replicas do not settle");
}

// Goes on after a broken rule, so one call reports them all.
std::vector<std::string> check_rules(const Replica& replica) {
    std::vector<std::string> broken;
    const ReplicaState& s = replica.state();
    if (!repairs(s).empty()) broken.push_back("repairs are still due");
    int running = 0;
    for (const Uuid& e : replica.live_rows(EntityKind::time_entry)) {
        const auto task = replica.ref_of(EntityKind::time_entry, e, column::task_id);
        if (!task || !replica.live(EntityKind::task, *task)) broken.push_back("a live entry of a task not live");
        const auto end = replica.text_of(EntityKind::time_entry, e, column::ended_at);
        // No text in ended_at means the entry is still running.
        if (!end) {
            ++running;
        } else if (*end < *replica.text_of(EntityKind::time_entry, e, column::created_at)) {
            broken.push_back("an entry ends before it starts");
        }
    }
    if (running > 1) broken.push_back(std::to_string(running) + " timers run");
    for (const Uuid& t : replica.live_rows(EntityKind::task)) {
        const auto sprint = replica.ref_of(EntityKind::task, t, column::sprint_id);
        if (!sprint || !replica.live(EntityKind::sprint, *sprint)) broken.push_back("a live task of a sprint not live");
        const auto parent = replica.ref_of(EntityKind::task, t, column::parent_task_id);
        if (!parent) continue;
        if (!replica.live(EntityKind::task, *parent)) broken.push_back("a live sub-task of a parent not live");
        // A parent that has a parent puts this task on a third level.
        if (replica.ref_of(EntityKind::task, *parent, column::parent_task_id)) broken.push_back("three levels of nesting");
        if (replica.ref_of(EntityKind::task, *parent, column::sprint_id) != sprint) broken.push_back("a parent in another sprint");
    }
    return broken;
}

}  // namespace qsync
