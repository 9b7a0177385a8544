#pragma once
// Notices commits made to the database by other connections (quenlark-cli, a second instance,
// and this process's own command connections alike), through SQLite's PRAGMA data_version on a
// connection kept for it. Not thread-safe: one thread asks.
#include <cstdint>
#include <memory>
#include <optional>

#include <quenlark/config.hpp>

namespace quenlark {

class ChangeWatch {
public:
    explicit ChangeWatch(const AppConfig& config);
    ~ChangeWatch();
    ChangeWatch(const ChangeWatch&) = delete;
    ChangeWatch& operator=(const ChangeWatch&) = delete;

    // true when a commit happened since the last call to changed() or settle(). The connection
    // is opened on first use and opened again after a failure, which answers false.
    bool changed();
    // Takes the database's present state as seen: the caller's own writes are not news.
    void settle();

private:
    std::optional<std::int64_t> read();
    void checkpoint();
    struct State;
    const AppConfig& config_;
    std::unique_ptr<State> state_;
    std::optional<std::int64_t> seen_;
};

}  // namespace quenlark
