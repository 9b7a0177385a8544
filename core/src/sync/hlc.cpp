/*
 * Stamps events with wall-clock milliseconds plus a counter, so stamps keep rising even when the
 * machine's clock stands still or steps back. Both now and receive move last_ forward, and receive
 * first asks check, which turns down remote stamps too far ahead and leaves last_ as it was. A new
 * clock starts at zero, so a kept stamp has to be restored before the first now.
 */
#include <quenlark/sync/hlc.hpp>

#include <algorithm>
#include <limits>
#include <utility>

namespace quenlark::sync {

Hlc next_stamp(const Hlc& stamp) {
    // A full counter carries into the millis, which keeps the stamp rising.
    if (stamp.counter == std::numeric_limits<std::uint32_t>::max()) return Hlc{stamp.millis + 1, 0, stamp.device};
    return Hlc{stamp.millis, stamp.counter + 1, stamp.device};
}

std::string format_hlc(const Hlc& stamp) {
    return std::to_string(stamp.millis) + "." + std::to_string(stamp.counter) + "@" + format_uuid(stamp.device);
}

HybridClock::HybridClock(Uuid device, MillisClock physical)
    : device_(device), physical_(std::move(physical)), last_{0, 0, device} {}

Hlc HybridClock::now() {
    const std::int64_t pt = physical_();
    // With last_ at 1000 ms and counter 4, a machine time of 1001 gives 1001 and 0, and one of 990
    // gives 1000 and 5.
    if (pt > last_.millis) {
        last_ = Hlc{pt, 0, device_};
    } else {
        last_ = next_stamp(Hlc{last_.millis, last_.counter, device_});
    }
    return last_;
}

ClockCheck HybridClock::check(const Hlc& remote) const {
    const std::int64_t pt = physical_();
    if (remote.millis > pt && remote.millis - pt > kMaxClockAheadMillis) {
        // Rounded up, so 300,001 ms ahead is told as 6 minutes.
        const std::int64_t minutes = (remote.millis - pt + 59'999) / 60'000;
        return ClockCheck{false, "Changes from device " + format_uuid(remote.device) + " are dated " +
                                     std::to_string(minutes) +
                                     " minutes ahead of this machine's clock, more than the 5 allowed; they wait "
                                     "until the clocks agree. Check the date and time on both machines."};
    }
    return ClockCheck{};
}

ClockCheck HybridClock::receive(const Hlc& remote) {
    ClockCheck verdict = check(remote);
    if (!verdict.accepted) return verdict;
    const std::int64_t pt = physical_();
    const std::int64_t top = std::max({pt, last_.millis, remote.millis});
    // On equal millis the higher counter wins before the step: 4 here and 7 there give 8.
    if (top == last_.millis && top == remote.millis) {
        last_ = Hlc{top, std::max(last_.counter, remote.counter), device_};
        last_ = next_stamp(last_);
    } else if (top == last_.millis) {
        last_ = next_stamp(Hlc{last_.millis, last_.counter, device_});
    } else if (top == remote.millis) {
        last_ = next_stamp(Hlc{remote.millis, remote.counter, device_});
    } else {
        last_ = Hlc{pt, 0, device_};
    }
    return verdict;
}

void HybridClock::restore(const Hlc& last) { last_ = Hlc{last.millis, last.counter, device_}; }

}  // namespace quenlark::sync
