#pragma once
#include <memory>

#include <QString>

#include <quenlark/config.hpp>

class QSystemTrayIcon;

namespace quenlark::shell {

// Puts a notification on the desktop through the platform's notification service.
class DesktopNotifier {
public:
    virtual ~DesktopNotifier() = default;
    virtual void notify(const QString& title, const QString& body) = 0;
};

// The platform's notifier; `tray` serves where the platform has no service of its own.
std::unique_ptr<DesktopNotifier> makeDesktopNotifier(const AppConfig& config,
                                                     QSystemTrayIcon* tray);

}  // namespace quenlark::shell
