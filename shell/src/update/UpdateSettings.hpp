#pragma once
#include <QByteArray>
#include <QList>
#include <QSslCertificate>
#include <QString>
#include <QStringList>

namespace quenlark {
struct AppConfig;
}

namespace quenlark::shell::update {

// What the update check is told; the application's values come from the build
// (applicationUpdateSettings), tests build their own against a loopback server.
struct UpdateSettings {
    QString productName;
    QString currentVersion;
    QString target;             // "linux-x86_64", ...
    QStringList endpoints;      // tried in order; may hold {{target}} and {{current_version}}
    QByteArray publicKey;       // the minisign public-key file in base64
    QString downloadDir;        // where a downloaded package waits for its installer
    bool allowPlainHttp = false;  // loopback tests only; the application asks HTTPS alone
    QList<QSslCertificate> extraTrustedCertificates;  // loopback TLS tests only
    qint64 maxReleaseBytes = qint64{64} * 1024;
    qint64 maxPackageBytes = 512LL * 1024 * 1024;
    int stallTimeoutMs = 15000;   // a request that receives nothing for this long fails
    // An endpoint whose whole answer has not come in by then is given up for the next one, so a
    // host that trickles a byte at a time cannot hold the check for ever.
    int feedDeadlineMs = 60000;
    // A download that receives less than this in any stallTimeoutMs has stalled: a trickle is
    // not a download.
    qint64 minBytesPerStallWindow = qint64{4} * 1024;
    int maxRedirects = 5;
};

// The application's settings: the update host and public key the build was configured with,
// the running version and target, and a download folder in the user's cache.
UpdateSettings applicationUpdateSettings(const AppConfig& config);

}  // namespace quenlark::shell::update
