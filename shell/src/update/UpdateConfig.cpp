// The update host and public key are build settings (QUENLARK_UPDATE_HOST and
// QUENLARK_UPDATE_PUBLIC_KEY in CMake), so that a fork or a test build points elsewhere without
// touching the code. An empty host builds an application that never checks (for distributions
// that deliver updates themselves).
#include <QStandardPaths>

#include <quenlark/config.hpp>

#include "ReleaseFeed.hpp"
#include "UpdateSettings.hpp"

#ifndef QUENLARK_UPDATE_HOST
#error "QUENLARK_UPDATE_HOST is set by the build"
#endif
#ifndef QUENLARK_UPDATE_PUBLIC_KEY
#error "QUENLARK_UPDATE_PUBLIC_KEY is set by the build"
#endif

namespace quenlark::shell::update {

UpdateSettings applicationUpdateSettings(const AppConfig& config) {
    const QString host = QStringLiteral(QUENLARK_UPDATE_HOST);
    UpdateSettings settings;
    settings.productName = QString::fromStdString(config.productName);
    settings.currentVersion = QString::fromStdString(config.version);
    settings.target = currentTarget();
    if (!host.isEmpty())
        settings.endpoints = {host + QStringLiteral("/{{target}}/{{current_version}}"),
                              host + QStringLiteral("/feed")};
    settings.publicKey = QByteArrayLiteral(QUENLARK_UPDATE_PUBLIC_KEY);
    settings.downloadDir =
        QStandardPaths::writableLocation(QStandardPaths::CacheLocation) + QStringLiteral("/updates");
    return settings;
}

}  // namespace quenlark::shell::update
