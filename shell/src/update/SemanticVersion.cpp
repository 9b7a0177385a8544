/*
 * Parses strict semantic versions and orders them by precedence. parse cuts the text from the
 * right, build metadata first, then the pre-release, then the three numbers, and keeps the
 * original text for toString. compare relies on what parse has refused, such as leading zeros, so
 * versions should come from parse.
 */
#include "SemanticVersion.hpp"

#include <algorithm>
#include <charconv>

namespace quenlark::shell::update {

namespace {

bool isDigits(std::string_view s) {
    return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool isIdentifier(std::string_view s) {
    // Dots and plus signs are separators and so not allowed, and an empty part fails, which
    // refuses "1.0.0-a..b".
    return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
    });
}

// A numeric field: digits, no leading zero unless it is "0", and it fits.
std::optional<unsigned long long> number(std::string_view s) {
    if (!isDigits(s) || (s.size() > 1 && s.front() == '0')) return std::nullopt;
    unsigned long long value = 0;
    auto [end, error] = std::from_chars(s.data(), s.data() + s.size(), value);
    // A value too large for unsigned long long comes back as an error from from_chars and is
    // refused, not wrapped.
    if (error != std::errc() || end != s.data() + s.size()) return std::nullopt;
    return value;
}

// Empty parts are kept: "1..2" gives "1", "" and "2", and an empty text gives one empty part. That
// is how a bare "-" or "+" at the end of a version gets refused. The parts are views into the
// caller's text and must not outlive it.
std::vector<std::string_view> split(std::string_view s, char separator) {
    std::vector<std::string_view> parts;
    for (;;) {
        const auto at = s.find(separator);
        parts.push_back(s.substr(0, at));
        if (at == std::string_view::npos) return parts;
        s.remove_prefix(at + 1);
    }
}

int compareIdentifiers(const std::string& a, const std::string& b) {
    const bool aNumeric = isDigits(a), bNumeric = isDigits(b);
    if (aNumeric && bNumeric) {
        // Leading zeros are refused on parsing, so the longer number is the larger.
        if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
        // With equal lengths, text order is number order: "12" comes before "15".
        return a.compare(b) < 0 ? -1 : (a == b ? 0 : 1);
    }
    if (aNumeric != bNumeric) return aNumeric ? -1 : 1;  // numbers sort before words
    const int order = a.compare(b);
    return order < 0 ? -1 : (order > 0 ? 1 : 0);
}

}  // namespace

std::optional<SemanticVersion> SemanticVersion::parse(std::string_view text) {
    std::string_view rest = text;
    // Build metadata goes first because it may contain hyphens: "1.0.0+a-b" is not a pre-release.
    if (const auto plus = rest.find('+'); plus != std::string_view::npos) {
        for (auto part : split(rest.substr(plus + 1), '.'))
            if (!isIdentifier(part)) return std::nullopt;
        rest = rest.substr(0, plus);
    }
    std::string_view preRelease;
    bool hasPreRelease = false;
    // Only the first hyphen separates; in "1.0.0-x-y" the pre-release is "x-y".
    if (const auto dash = rest.find('-'); dash != std::string_view::npos) {
        preRelease = rest.substr(dash + 1);
        hasPreRelease = true;
        rest = rest.substr(0, dash);
    }
    const auto core = split(rest, '.');
    if (core.size() != 3) return std::nullopt;
    const auto major = number(core[0]), minor = number(core[1]), patch = number(core[2]);
    if (!major || !minor || !patch) return std::nullopt;

    SemanticVersion version;
    version.major_ = *major;
    version.minor_ = *minor;
    version.patch_ = *patch;
    if (hasPreRelease) {
        for (auto part : split(preRelease, '.')) {
            if (!isIdentifier(part)) return std::nullopt;
            // "rc.01" is refused, but "01a" is not all digits and passes. A number too large to
            // fit is refused here too.
            if (isDigits(part) && !number(part)) return std::nullopt;  // leading zero
            version.preRelease_.emplace_back(part);
        }
    }
    version.text_ = std::string(text);
    return version;
}

int SemanticVersion::compare(const SemanticVersion& other) const {
    if (major_ != other.major_) return major_ < other.major_ ? -1 : 1;
    if (minor_ != other.minor_) return minor_ < other.minor_ ? -1 : 1;
    if (patch_ != other.patch_) return patch_ < other.patch_ ? -1 : 1;
    // Without a pre-release on either side the versions are equal; otherwise the one without it is
    // the finished release and ranks higher.
    if (preRelease_.empty() || other.preRelease_.empty()) {
        if (preRelease_.empty() == other.preRelease_.empty()) return 0;
        return preRelease_.empty() ? 1 : -1;
    }
    const auto common = std::min(preRelease_.size(), other.preRelease_.size());
    for (std::size_t i = 0; i < common; ++i)
        if (const int order = compareIdentifiers(preRelease_[i], other.preRelease_[i])) return order;
    // When all shared parts are equal the shorter list comes first: "1.0.0-rc" before
    // "1.0.0-rc.1".
    if (preRelease_.size() == other.preRelease_.size()) return 0;
    return preRelease_.size() < other.preRelease_.size() ? -1 : 1;
}

}  // namespace quenlark::shell::update
