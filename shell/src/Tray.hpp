#pragma once
#include <functional>
#include <optional>

#include <QList>
#include <QObject>
#include <QString>
#include <QDateTime>
#include <QElapsedTimer>
#include <QIcon>
#include <QPoint>
#include <QRect>
#include <QTimer>

#include <quenlark/config.hpp>
#include <quenlark/tracking.hpp>

class QAction;
class QMenu;
class QSystemTrayIcon;

namespace quenlark::shell {

class Shell;

// The icon in the menu bar / system tray, present for the whole run. Its menu reaches the
// timer from anywhere: a waiting question about time away, Show Quenlark, the tracked task with
// its elapsed time and Stop, Start for the last five tasks tracked in the current sprint, and
// Quit. While a task is tracked the icon carries a dot and its tooltip names the task.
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
    // Opens the menu at `at` once its items are read, kept whole on the screen.
    void popUpAt(const QPoint& at);
    // The main page asks about time away (or no longer does).
    void setQuestionWaiting(bool waiting);

    // The tray handler. "quit" ends the process at once with status 0: every change is already
    // stored, and the exit save of the settings deliberately does not run.
    static void handleMenuItem(const QString& id);
    static void handleIconClick();

private:
    struct RecentTask {
        int id = 0;
        QString text;
    };
    struct TimerState {
        std::optional<tracking::Tracking> timer;  // the one timer, wherever it runs
        QList<RecentTask> recent;  // of the current sprint
    };
    void show(const TimerState& state);
    void refreshThen(std::function<void()> then);
    void showMainWindow();
    static QRect screenRect(const QPoint& at);
    void choose(const QString& id);
    // Stops the timer the menu shows, or starts `taskId` (closing whatever runs anywhere), through
    // the core's tracking operations, then tells the windows to load the sprint again.
    void toggle(std::optional<int> taskId);

    QSystemTrayIcon* icon_;
    QMenu* menu_;
    QAction* quit_;
    QList<QAction*> timerItems_;
    Shell* shell_ = nullptr;
    TimerState state_;
    QTimer minute_;
    bool testHook_ = false;
    bool questionWaiting_ = false;
    QIcon idleIcon_;
    QIcon runningIcon_;
    bool runningShown_ = false;
    QElapsedTimer lastRead_;
};

// The icon's tooltip: "Quenlark: tracking <task> (<elapsed>)" or "Quenlark: not tracking"
// (a null `trackedText`), and a second line while a question about time away waits.
QString trayToolTip(const QString& trackedText, const QString& elapsed, bool questionWaiting);

// "1h 5m", "12m" or "0m": the elapsed time from a stored UTC start to `nowUtc`.
QString trayElapsedText(const QString& storedStart, const QDateTime& nowUtc);

}  // namespace quenlark::shell
