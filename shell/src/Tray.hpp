#pragma once
#include <optional>

#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QString>
#include <QDateTime>
#include <QTimer>

#include <quenlark/config.hpp>

class QAction;
class QMenu;
class QSystemTrayIcon;

namespace quenlark::shell {

class Shell;

// The icon in the menu bar / system tray, present for the whole run. Its menu reaches the
// timer from anywhere: the tracked task with its elapsed time and Stop, Start for the last
// five tasks tracked in the current sprint, and Quit.
class Tray : public QObject {
    Q_OBJECT
public:
    explicit Tray(const AppConfig& config, QObject* parent = nullptr);
    ~Tray() override;

    QSystemTrayIcon* icon() const { return icon_; }
    QMenu* menu() const { return menu_; }

    // Gives the timer items their data (read on the database queue) and their actions. With
    // QUENLARK_TRAY_TEST_HOOK set, the page event "test:tray" ({"item": id}) chooses an item
    // and every refresh is told with "test:tray-menu": Xvfb has no tray to click.
    void attach(Shell& shell);
    // Reads the tracked task and the recent ones again, then redraws the timer items.
    void refresh();

    // The tray handler. "quit" ends the process at once with status 0: every change is already
    // stored, and the exit save of the settings deliberately does not run.
    static void handleMenuItem(const QString& id);
    static void handleIconClick();

private:
    struct TimerState {
        std::optional<QJsonObject> sprint;
        std::optional<QJsonObject> activeTask;
        QList<QJsonObject> recent;
    };
    void show(const TimerState& state);
    void choose(const QString& id);
    // Stops the tracked task, or starts `taskId`, through the toggle command, then tells the
    // windows to load the sprint again.
    void toggle(std::optional<int> taskId);

    QSystemTrayIcon* icon_;
    QMenu* menu_;
    QAction* quit_;
    QList<QAction*> timerItems_;
    Shell* shell_ = nullptr;
    TimerState state_;
    QTimer minute_;
    bool testHook_ = false;
};

// "1h 5m", "12m" or "0m": the elapsed time from a stored UTC start to `nowUtc`.
QString trayElapsedText(const QString& storedStart, const QDateTime& nowUtc);

}  // namespace quenlark::shell
