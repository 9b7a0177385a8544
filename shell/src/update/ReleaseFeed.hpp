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

// Replaces "{{target}}" and "{{current_version}}" in an endpoint; the values are
// percent-encoded so they stay one path segment each.
QUrl expandEndpoint(const QString& endpoint, const QString& target, const QString& currentVersion);

}  // namespace quenlark::shell::update
