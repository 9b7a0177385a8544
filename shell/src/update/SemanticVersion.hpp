#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <QString>

namespace quenlark::shell::update {

// A semantic version (major.minor.patch, an optional pre-release after "-" and build metadata
// after "+"), ordered by precedence: build metadata is ignored and a pre-release sorts before
// its release ("1.0.0-rc.1" < "1.0.0").
class SemanticVersion {
public:
    // Empty when `text` is not a strict semantic version (no "v" prefix, no leading zeros).
    static std::optional<SemanticVersion> parse(std::string_view text);

    // Negative, zero or positive as this version precedes, equals or follows `other`.
    int compare(const SemanticVersion& other) const;
    bool operator<(const SemanticVersion& other) const { return compare(other) < 0; }
    // "0.8.0-rc.1" is one; "0.8.0" and "0.8.0+build.5" are not.
    bool isPreRelease() const { return !preRelease_.empty(); }

    // The text it was read from, build metadata included.
    QString toString() const { return QString::fromStdString(text_); }

private:
    unsigned long long major_ = 0, minor_ = 0, patch_ = 0;
    std::vector<std::string> preRelease_;
    std::string text_;
};

}  // namespace quenlark::shell::update
