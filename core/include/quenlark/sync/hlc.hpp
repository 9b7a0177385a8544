#pragma once
// The hybrid logical clock every change is stamped with: the physical time in milliseconds as
// far as it is known, a counter for events within one such millisecond, and the device. The
// stamps of all devices are totally ordered (milliseconds, then counter, then device id), never
// run backwards on one device, and every stamp a device makes after seeing another's is greater.
//
// A stamp more than five minutes ahead of this machine's clock is refused: taking it would drag
// every later local stamp that far into the future, where it would beat every edit made on a
// machine with a right clock until that clock catches up.
#include <compare>
#include <cstdint>
#include <string>

#include <quenlark/sync/uuid.hpp>

namespace quenlark::sync {

struct Hlc {
    std::int64_t millis = 0;
    std::uint32_t counter = 0;
    Uuid device;

    auto operator<=>(const Hlc&) const = default;
};

// The smallest stamp greater than `stamp` with the same device (the counter's overflow carries
// into the milliseconds).
Hlc next_stamp(const Hlc& stamp);

// "<millis>.<counter>@<device>", for messages and dumps.
std::string format_hlc(const Hlc& stamp);

inline constexpr std::int64_t kMaxClockAheadMillis = std::int64_t{5} * 60 * 1000;

// What receiving a stamp came to: accepted, or refused with a sentence for the user.
struct ClockCheck {
    bool accepted = true;
    std::string reason;
};

class HybridClock {
public:
    HybridClock(Uuid device, MillisClock physical);

    // The stamp of a local event (a write): later than every stamp made or received so far.
    Hlc now();
    // Takes in a stamp received from another device, so later local stamps come after it.
    // Refused, changing nothing, when it is more than five minutes ahead of the physical clock.
    ClockCheck receive(const Hlc& remote);
    // The same test without taking the stamp in (a file is judged whole before any of it is
    // applied).
    ClockCheck check(const Hlc& remote) const;

    // The last stamp made or received, kept across restarts by whoever stores the replica.
    const Hlc& last() const { return last_; }
    void restore(const Hlc& last);
    const Uuid& device() const { return device_; }

private:
    Uuid device_;
    MillisClock physical_;
    Hlc last_;
};

}  // namespace quenlark::sync
