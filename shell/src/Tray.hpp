#pragma once
#include <QObject>
#include <QString>

#include <quenlark/config.hpp>

class QMenu;
class QSystemTrayIcon;

namespace quenlark::shell {

// The icon in the menu bar / system tray, present for the whole run, with one menu item: Quit.
class Tray : public QObject {
    Q_OBJECT
public:
    explicit Tray(const AppConfig& config, QObject* parent = nullptr);
    ~Tray() override;

    QSystemTrayIcon* icon() const { return icon_; }
    QMenu* menu() const { return menu_; }

    // The tray handler. "quit" ends the process at once with status 0: every change is already
    // stored, and the exit save of the settings deliberately does not run.
    static void handleMenuItem(const QString& id);
    static void handleIconClick();

private:
    QSystemTrayIcon* icon_;
    QMenu* menu_;
};

}  // namespace quenlark::shell
