#include <quenlark/change_watch.hpp>
#include <quenlark/error.hpp>

#include <quenlark/connection.hpp>

namespace quenlark {

struct ChangeWatch::State {
    std::optional<Connection> connection;
};

ChangeWatch::ChangeWatch(const AppConfig& config) : config_(config), state_(std::make_unique<State>()) {}

ChangeWatch::~ChangeWatch() = default;

std::optional<std::int64_t> ChangeWatch::read() {
    try {
        if (!state_->connection) state_->connection.emplace(establish_connection(config_));
        auto statement = state_->connection->prepare("PRAGMA data_version");
        if (!statement.step()) return std::nullopt;
        return statement.columnInt64(0);
    } catch (const std::exception&) {
        // A locked or vanished file: asked again on the next tick with a fresh connection.
        state_->connection.reset();
        return std::nullopt;
    }
}

// While this connection stays open, the command connections that close are not the last ones,
// so SQLite no longer copies their commits from the write-ahead log into the database file as
// they close. A commit seen here is copied at once instead: the database file always holds what
// is stored, as it did before the watch existed (and nothing is left to copy at exit).
void ChangeWatch::checkpoint() {
    try {
        if (state_->connection) state_->connection->prepare("PRAGMA wal_checkpoint(PASSIVE)").step();
    } catch (const std::exception&) {
        // Busy or locked: the next commit, or the last connection's close, copies it.
    }
}

bool ChangeWatch::changed() {
    // data_version is per connection: a new connection starts a new count, so the first reading
    // after (re)opening is only a baseline.
    const bool hadConnection = state_->connection.has_value();
    auto now = read();
    if (!now) return false;
    const bool news = hadConnection && seen_ && *now != *seen_;
    if (seen_ && *now != *seen_) checkpoint();
    seen_ = now;
    return news;
}

void ChangeWatch::settle() {
    if (auto now = read()) {
        if (!seen_ || *now != *seen_) checkpoint();
        seen_ = now;
    }
}

}  // namespace quenlark
