/*
 * Builds string ranks that sort by plain byte comparison, so a new one can be made between two
 * others without touching either. A rank is an integer part, whose head letter fixes its length,
 * followed by an optional base-62 fraction. rank_between validates its bounds, then prefers a
 * whole integer that fits in the gap, and falls back to midpoint for a longer fraction when none
 * does. The integer helpers index the head letter unchecked, so they rely on that validation
 * having run first.
 */
#include <quenlark/sync/rank.hpp>

#include <stdexcept>

namespace quenlark::sync {

namespace {

// The digits stand in ascending ASCII order, which is what makes string comparison agree with
// digit values; reordering them would break the sorting of ranks.
constexpr std::string_view kDigits = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
constexpr int kBase = 62;
constexpr char kZero = '0';
constexpr char kTop = 'z';

int digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'Z') return c - 'A' + 10;
    if (c >= 'a' && c <= 'z') return c - 'a' + 36;
    return -1;
}

// Length of the integer part its head letter announces (head included), or 0 for no head.
std::size_t integer_length(char head) {
    if (head >= 'a' && head <= 'z') return static_cast<std::size_t>(head - 'a') + 2;
    if (head >= 'A' && head <= 'Z') return static_cast<std::size_t>('Z' - head) + 2;
    return 0;
}

// "A" followed by 26 zeros: the least integer, kept unused so there is always room below.
const std::string& smallest_integer() {
    static const std::string value = "A" + std::string(26, kZero);
    return value;
}

std::string integer_part(std::string_view rank) { return std::string(rank.substr(0, integer_length(rank[0]))); }

// A fraction strictly between a and b (b empty: 1), neither ending in '0'.
std::string midpoint(std::string_view a, std::string_view b, bool bOpen) {
    if (!bOpen) {
        // The shared prefix is copied, with a padded by zeros: for a empty and b "01" the prefix
        // is "0", and the search goes on between nothing and "1". This needs a below b, or b would
        // run out of digits.
        std::size_t n = 0;
        while (n < b.size() && (n < a.size() ? a[n] : kZero) == b[n]) ++n;
        if (n > 0) {
            return std::string(b.substr(0, n)) + midpoint(a.substr(std::min(n, a.size())), b.substr(n), false);
        }
    }
    const int da = a.empty() ? 0 : digit(a[0]);
    const int db = bOpen ? kBase : digit(b[0]);
    if (db - da > 1) {
        // Rounding up keeps the digit above da, so it is never '0': 0 and 62 give 31, 'V'.
        const int mid = (da + db + 1) / 2;
        return std::string(1, kDigits[static_cast<std::size_t>(mid)]);
    }
    // The first digits are adjacent here, so b's first digit alone lies between: "1" and "25" give
    // "2".
    if (!bOpen && b.size() > 1) return std::string(b.substr(0, 1));
    // Keeping a's digit already puts the result below b, so the rest has no upper limit: "1" and
    // "2" give "1V".
    return std::string(1, kDigits[static_cast<std::size_t>(da)]) + midpoint(a.empty() ? a : a.substr(1), {}, true);
}

std::optional<std::string> increment_integer(const std::string& x) {
    std::string digits = x.substr(1);
    char head = x[0];
    bool carry = true;
    for (std::size_t i = digits.size(); carry && i-- > 0;) {
        const int d = digit(digits[i]) + 1;
        if (d == kBase) {
            digits[i] = kZero;
        } else {
            digits[i] = kDigits[static_cast<std::size_t>(d)];
            carry = false;
        }
    }
    if (!carry) return std::string(1, head) + digits;
    if (head == 'Z') return std::string("a") + kZero;
    if (head == 'z') return std::nullopt;
    // Every digit overflowed, so the head moves up and the length follows it: "az" becomes "b00",
    // while "Yzz" becomes "Z0".
    head = static_cast<char>(head + 1);
    if (head > 'a') {
        digits.push_back(kZero);
    } else {
        digits.pop_back();
    }
    return std::string(1, head) + digits;
}

std::optional<std::string> decrement_integer(const std::string& x) {
    std::string digits = x.substr(1);
    char head = x[0];
    bool borrow = true;
    for (std::size_t i = digits.size(); borrow && i-- > 0;) {
        const int d = digit(digits[i]) - 1;
        if (d == -1) {
            digits[i] = kTop;
        } else {
            digits[i] = kDigits[static_cast<std::size_t>(d)];
            borrow = false;
        }
    }
    if (!borrow) return std::string(1, head) + digits;
    if (head == 'a') return std::string("Z") + kTop;
    if (head == 'A') return std::nullopt;
    // The mirror of the carry: "b00" becomes "az", and "Z0" becomes "Yzz".
    head = static_cast<char>(head - 1);
    if (head < 'Z') {
        digits.push_back(kTop);
    } else {
        digits.pop_back();
    }
    return std::string(1, head) + digits;
}

// An absent rank passes, as it means that side is open.
void require_valid(const std::optional<std::string>& rank) {
    if (rank && !is_valid_rank(*rank)) throw std::invalid_argument("\"" + *rank + "\" is not a rank");
}

}  // namespace

bool is_valid_rank(std::string_view rank) {
    if (rank.empty() || rank.size() > kMaxRankLength) return false;
    const std::size_t length = integer_length(rank[0]);
    if (length == 0 || rank.size() < length) return false;
    for (const char c : rank.substr(1)) {
        if (digit(c) < 0) return false;
    }
    if (rank.substr(0, length) == smallest_integer()) return false;
    // A zero may end the integer part, as in "a0", but not a fraction, since nothing would fit
    // between "a0" and "a00".
    return rank.size() == length || rank.back() != kZero;
}

std::string rank_between(const std::optional<std::string>& before, const std::optional<std::string>& after) {
    require_valid(before);
    require_valid(after);
    if (before && after && *before >= *after) {
        throw std::invalid_argument("\"" + *before + "\" is not below \"" + *after + "\"");
    }
    if (!before) {
        if (!after) return std::string("a") + kZero;
        std::string ib = integer_part(*after);
        const std::string_view fb = std::string_view(*after).substr(ib.size());
        if (ib == smallest_integer()) return ib + midpoint({}, fb, false);
        // A fraction on the upper bound leaves its bare integer below it: "a5V" gives "a5".
        if (ib < *after) return ib;
        // Only "A000..." has no integer below it, and it was handled above.
        return *decrement_integer(ib);
    }
    const std::string ia = integer_part(*before);
    const std::string_view fa = std::string_view(*before).substr(ia.size());
    if (!after) {
        const auto i = increment_integer(ia);
        return i ? *i : ia + midpoint(fa, {}, true);
    }
    const std::string ib = integer_part(*after);
    const std::string_view fb = std::string_view(*after).substr(ib.size());
    if (ia == ib) return ia + midpoint(fa, fb, false);
    // ia < ib, so ia is not the greatest integer and has a successor.
    std::string i = *increment_integer(ia);
    // "a0" and "a2" give "a1", but "a0" and "a1" leave no integer between and give "a0V".
    if (i < *after) return i;
    return ia + midpoint(fa, {}, true);
}

}  // namespace quenlark::sync
