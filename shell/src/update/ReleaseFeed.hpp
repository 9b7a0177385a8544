#pragma once
#include <optional>

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QUrl>

#include "SemanticVersion.hpp"

namespace quenlark::shell::update {

// One release as the update host describes it (the format is in docs/releasing.md):
//   { "version": "0.8.0", "notes": "...", "date": "2027-01-15T10:00:00Z",
//     "platforms": { "linux-x86_64": { "url": "https://...", "signature": "<.minisig text>" } } }
// Only the entry for the running target is kept.
struct Release {
    SemanticVersion version;
    QString notes;
    QString date;       // as written by the host; shown, never computed with
    QUrl url;           // the package for this target
    QByteArray signature;  // the whole minisign signature file
};

struct ReleaseParse {
    std::optional<Release> release;  // set when the description is sound and names `target`
    bool targetMissing = false;      // sound, but nothing for this platform
    QString error;                   // why it was refused, when it was
};

// Reads a release description. Pure: no network, no clock.
ReleaseParse parseRelease(const QByteArray& json, const QString& target);

// The platform and architecture this build runs on, as release descriptions name them:
// "linux-x86_64", "darwin-aarch64", "windows-x86_64", ...
QString currentTarget();

// Whether `offered` may be offered to a build running `current`: newer, and a pre-release
// only to a pre-release build (testers opt in by running one; a release build never gets one).
bool worthOffering(const SemanticVersion& offered, const SemanticVersion& current);

// The trusted comment a release's signature must carry, as docs/releasing.md has it signed:
// "quenlark 0.8.0 linux-x86_64". It binds the signed file to this offer, so a package signed
// for an older version or another platform cannot be passed off as this one.
QString expectedTrustedComment(const QString& productName, const SemanticVersion& version,
                               const QString& target);

// How the application names a downloaded package for `target`: the package's own file name
// (quenlark_0.8.0_amd64.deb on Debian), chosen here and never taken from the feed, so the
// system handler sees the type this platform installs. Empty for a target without packages.
struct PackageName {
    QString prefix;  // "quenlark_"
    QString suffix;  // "_amd64.deb"
    QString forVersion(const SemanticVersion& version) const { return prefix + version.toString() + suffix; }
    // True for every name forVersion can give, whatever the version.
    bool matches(const QString& fileName) const;
    bool isEmpty() const { return suffix.isEmpty(); }
};
PackageName packageNameFor(const QString& productName, const QString& target);

// Replaces "{{target}}" and "{{current_version}}" in an endpoint; the values are
// percent-encoded so they stay one path segment each.
QUrl expandEndpoint(const QString& endpoint, const QString& target, const QString& currentVersion);

}  // namespace quenlark::shell::update
