#include <QSystemTrayIcon>

#include "DesktopNotifier.hpp"

namespace quenlark::shell {

namespace {

// macOS and Windows show balloon messages of the tray icon in their notification centres.
class TrayNotifier : public DesktopNotifier {
public:
    explicit TrayNotifier(QSystemTrayIcon* tray) : tray_(tray) {}

    void notify(const QString& title, const QString& body) override {
        if (tray_) tray_->showMessage(title, body, QSystemTrayIcon::NoIcon);
    }

private:
    QSystemTrayIcon* tray_;
};

}  // namespace

std::unique_ptr<DesktopNotifier> makeDesktopNotifier(const AppConfig&, QSystemTrayIcon* tray) {
    return std::make_unique<TrayNotifier>(tray);
}

}  // namespace quenlark::shell
