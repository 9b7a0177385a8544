#include <QDBusConnection>
#include <QDBusMessage>
#include <QStringList>
#include <QVariantMap>

#include "DesktopNotifier.hpp"

namespace quenlark::shell {

namespace {

// The freedesktop.org notification service, reached on the session bus.
class FreedesktopNotifier : public DesktopNotifier {
public:
    explicit FreedesktopNotifier(QString appName) : appName_(std::move(appName)) {}

    void notify(const QString& title, const QString& body) override {
        auto call = QDBusMessage::createMethodCall(
            QStringLiteral("org.freedesktop.Notifications"),
            QStringLiteral("/org/freedesktop/Notifications"),
            QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("Notify"));
        call << appName_ << 0u << QString() << title << body << QStringList() << QVariantMap()
             << -1;
        // No answer is awaited: a desktop without the service simply shows nothing.
        QDBusConnection::sessionBus().call(call, QDBus::NoBlock);
    }

private:
    QString appName_;
};

}  // namespace

std::unique_ptr<DesktopNotifier> makeDesktopNotifier(const AppConfig& config, QSystemTrayIcon*) {
    return std::make_unique<FreedesktopNotifier>(QString::fromStdString(config.productName));
}

}  // namespace quenlark::shell
