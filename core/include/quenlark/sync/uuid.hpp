#pragma once
// Row and change ids that survive merging: 128-bit UUIDs as RFC 9562 lays them out. New rows and
// changes get a version 7 id (48 bits of Unix milliseconds, then random bits), so ids made on
// different machines never meet and sort roughly by creation. What a repair makes gets a
// version 8 id hashed from what it repairs, so every replica that makes the same repair makes
// the same row and the same change.
#include <array>
#include <compare>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace quenlark::sync {

struct Uuid {
    std::array<std::uint8_t, 16> bytes{};

    auto operator<=>(const Uuid&) const = default;
    bool is_nil() const;
};

// Milliseconds since the Unix epoch; injected wherever time is read so tests drive the clock.
using MillisClock = std::function<std::int64_t()>;
std::int64_t system_millis();

// Fills `out` from the operating system's random source (getrandom, arc4random_buf, or the
// standard library's random device where neither exists).
void os_random_bytes(std::span<std::uint8_t> out);

// Lower case, 8-4-4-4-12.
std::string format_uuid(const Uuid& id);
// Exactly 36 characters, hyphens at 8, 13, 18 and 23, hex digits of either case elsewhere.
std::optional<Uuid> parse_uuid(std::string_view text);

int uuid_version(const Uuid& id);
// The variant bits are 10 (RFC 9562).
bool has_rfc_variant(const Uuid& id);
// The 48-bit timestamp of a version 7 id.
std::int64_t uuid_v7_millis(const Uuid& id);

// A version 7 id from its parts: the time (0 to 2^48 - 1 ms), 12 bits of rand_a, 62 of rand_b.
Uuid make_uuid_v7(std::int64_t unixMillis, std::uint16_t randA, std::uint64_t randB);

// A version 8 id of 122 bits of the FNV-1a 128 hash of `name`; the same name, the same id.
Uuid uuid_v8_from_name(std::string_view name);

// Version 7 ids in strictly increasing order from one generator: within one millisecond rand_a
// counts up from a random start below 2048 (RFC 9562, 6.2 method 1); a clock that goes back or
// a counter that runs out carries on from the last id's millisecond, so order never breaks.
// Not shared between threads: the database thread owns one.
class UuidV7Generator {
public:
    explicit UuidV7Generator(MillisClock clock = system_millis);
    Uuid next();

private:
    MillisClock clock_;
    std::int64_t lastMillis_ = -1;
    std::uint16_t counter_ = 0;
};

}  // namespace quenlark::sync
