/*
 * Makes, prints and parses 16-byte ids. Time-ordered ids come from UuidV7Generator::next, which
 * draws random bytes from the system, reads its clock, settles a millisecond and a counter, and
 * has make_uuid_v7 pack them. Name-based ids come from a hash alone, so the same name gives the
 * same id on every device. Both paths end by stamping version and variant over bits already filled
 * in, so those bits of the input are lost.
 */
#include <quenlark/sync/uuid.hpp>

#include <algorithm>
#include <chrono>
#include <random>
#include <stdexcept>

#if defined(__linux__)
#include <sys/random.h>
#elif defined(__APPLE__)
#include <stdlib.h>
#endif

namespace quenlark::sync {

bool Uuid::is_nil() const {
    return std::all_of(bytes.begin(), bytes.end(), [](std::uint8_t b) { return b == 0; });
}

std::int64_t system_millis() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

void os_random_bytes(std::span<std::uint8_t> out) {
#if defined(__linux__)
    // getrandom may hand back fewer bytes than asked for, so the loop goes on from where the last
    // call stopped until the span is full.
    std::size_t done = 0;
    while (done < out.size()) {
        const ssize_t got = ::getrandom(out.data() + done, out.size() - done, 0);
        if (got < 0) throw std::runtime_error("The system's random source could not be read.");
        done += static_cast<std::size_t>(got);
    }
#elif defined(__APPLE__)
    ::arc4random_buf(out.data(), out.size());
#else
    std::random_device device;
    for (auto& b : out) b = static_cast<std::uint8_t>(device() & 0xFFU);
#endif
}

namespace {

constexpr char kHex[] = "0123456789abcdef";

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool is_hyphen_position(std::size_t i) { return i == 8 || i == 13 || i == 18 || i == 23; }

void set_version_and_variant(Uuid& id, int version) {
    // Only the top four bits of byte 6 and the top two of byte 8 are replaced: with version 7,
    // 0xAB becomes 0x7B, and 0xFF in byte 8 becomes 0xBF.
    id.bytes[6] = static_cast<std::uint8_t>((id.bytes[6] & 0x0FU) | (static_cast<unsigned>(version) << 4U));
    id.bytes[8] = static_cast<std::uint8_t>((id.bytes[8] & 0x3FU) | 0x80U);
}

}  // namespace

std::string format_uuid(const Uuid& id) {
    std::string text;
    text.reserve(36);
    for (std::size_t i = 0; i < id.bytes.size(); ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10) text.push_back('-');
        text.push_back(kHex[id.bytes[i] >> 4U]);
        text.push_back(kHex[id.bytes[i] & 0x0FU]);
    }
    return text;
}

std::optional<Uuid> parse_uuid(std::string_view text) {
    // With the length fixed at 36 and four places held by hyphens, exactly 32 digits remain, so
    // nibble / 2 never passes byte 15. Version and variant are not checked here.
    if (text.size() != 36) return std::nullopt;
    Uuid id;
    std::size_t nibble = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (is_hyphen_position(i)) {
            if (text[i] != '-') return std::nullopt;
            continue;
        }
        const int v = hex_value(text[i]);
        if (v < 0) return std::nullopt;
        auto& byte = id.bytes[nibble / 2];
        // The first digit of a pair overwrites the byte and the second is joined to it: "7b" gives
        // 0x70, then 0x7B.
        byte = static_cast<std::uint8_t>(nibble % 2 == 0 ? v << 4 : byte | v);
        ++nibble;
    }
    return id;
}

int uuid_version(const Uuid& id) { return id.bytes[6] >> 4U; }

bool has_rfc_variant(const Uuid& id) { return (id.bytes[8] & 0xC0U) == 0x80U; }

std::int64_t uuid_v7_millis(const Uuid& id) {
    std::int64_t ms = 0;
    // Reads the first six bytes, highest first, whatever the version; the result means a time only
    // for a version 7 id. Bytes 4 and 5 of 0x01 and 0xF4 after zeros give 500.
    for (std::size_t i = 0; i < 6; ++i) ms = (ms << 8) | id.bytes[i];
    return ms;
}

Uuid make_uuid_v7(std::int64_t unixMillis, std::uint16_t randA, std::uint64_t randB) {
    // A larger value would lose its top bits in the six bytes below and sort before older ids.
    if (unixMillis < 0 || unixMillis >= (std::int64_t{1} << 48)) {
        throw std::invalid_argument("A version 7 id holds 48 bits of milliseconds since 1970.");
    }
    Uuid id;
    const auto ms = static_cast<std::uint64_t>(unixMillis);
    for (std::size_t i = 0; i < 6; ++i) id.bytes[i] = static_cast<std::uint8_t>(ms >> (8U * (5U - i)));
    id.bytes[6] = static_cast<std::uint8_t>((randA >> 8U) & 0x0FU);
    id.bytes[7] = static_cast<std::uint8_t>(randA & 0xFFU);
    for (std::size_t i = 0; i < 8; ++i) id.bytes[8 + i] = static_cast<std::uint8_t>(randB >> (8U * (7U - i)));
    set_version_and_variant(id, 7);
    return id;
}

Uuid uuid_v8_from_name(std::string_view name) {
    // FNV-1a with the 128-bit offset basis and prime 2^88 + 0x13B, kept in two 64-bit halves
    // so it needs no 128-bit integer type.
    std::uint64_t hi = 0x6c62272e07bb0142ULL;
    std::uint64_t lo = 0x62b821756295c58dULL;
    for (const char c : name) {
        // Without the cast, a byte from 0x80 up would be sign-extended where char is signed, and
        // the same name would get different ids on different platforms.
        lo ^= static_cast<std::uint8_t>(c);
        // (hi:lo) * (2^88 + 0x13B) mod 2^128
        const std::uint64_t lo32 = lo & 0xFFFFFFFFULL;
        // The low half is multiplied in 32-bit pieces so that no product overflows and the carry
        // into hi is kept. The 2^88 part reaches only the high half, as lo shifted by 88 - 64 =
        // 24.
        const std::uint64_t hi32 = lo >> 32U;
        const std::uint64_t a = lo32 * 0x13BULL;
        const std::uint64_t b = hi32 * 0x13BULL + (a >> 32U);
        const std::uint64_t newLo = (a & 0xFFFFFFFFULL) | (b << 32U);
        const std::uint64_t carry = b >> 32U;
        const std::uint64_t newHi = hi * 0x13BULL + carry + (lo << 24U);
        hi = newHi;
        lo = newLo;
    }
    Uuid id;
    for (std::size_t i = 0; i < 8; ++i) {
        id.bytes[i] = static_cast<std::uint8_t>(hi >> (8U * (7U - i)));
        id.bytes[8 + i] = static_cast<std::uint8_t>(lo >> (8U * (7U - i)));
    }
    set_version_and_variant(id, 8);
    return id;
}

UuidV7Generator::UuidV7Generator(MillisClock clock) : clock_(std::move(clock)) {}

Uuid UuidV7Generator::next() {
    std::array<std::uint8_t, 10> random{};
    os_random_bytes(random);
    std::uint64_t randB = 0;
    for (std::size_t i = 2; i < random.size(); ++i) randB = (randB << 8U) | random[i];
    const std::int64_t now = clock_();
    if (now > lastMillis_) {
        lastMillis_ = now;
        // The counter starts at 2047 or less, leaving at least 2048 steps before it reaches 4095
        // within one millisecond.
        counter_ = static_cast<std::uint16_t>(((random[0] << 8U) | random[1]) & 0x07FFU);
    } else if (counter_ < 0x0FFFU) {
        ++counter_;
    } else {
        // A full counter borrows the next millisecond, so ids keep rising. While the clock stands
        // at or behind lastMillis_, later calls count on from here, which also covers a clock set
        // back.
        ++lastMillis_;
        counter_ = 0;
    }
    return make_uuid_v7(lastMillis_, counter_, randB);
}

}  // namespace quenlark::sync
