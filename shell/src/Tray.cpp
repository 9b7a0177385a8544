#include "Tray.hpp"

#include "AppWindow.hpp"
#include "DatabaseQueue.hpp"
#include "Shell.hpp"
#include "WindowManager.hpp"

#include <cstdio>
#include <cstdlib>
#include <iostream>

#include <QAction>
#include <QCursor>
#include <QGuiApplication>
#include <QPainter>
#include <QPixmap>
#include <QScreen>
#include <QDateTime>
#include <QIcon>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMenu>
#include <QPointer>
#include <QSystemTrayIcon>
#include <QTimeZone>

#include <quenlark/commands.hpp>
#include <quenlark/tracking.hpp>

namespace quenlark::shell {

namespace {

constexpr int kRecentTasks = 5;

// Runs one typed call of the core; a refusal is written to standard error and answered as none.
template <typename Call>
auto callCore(const char* what, Call&& call) -> std::optional<decltype(call())> {
    try {
        return call();
    } catch (const std::exception& error) {
        std::cerr << "tray: " << what << ": " << error.what() << std::endl;
        return std::nullopt;
    }
}

QString fromStd(const std::string& text) { return QString::fromStdString(text); }

// Whitespace runs become single spaces, and a text of 41 or more characters becomes its first 39
// plus an ellipsis. Ampersands are doubled after the cut, so a pair is never split, though the
// result can then exceed 40.
QString shortened(const QString& text) {
    const QString oneLine = text.simplified();
    QString shown = oneLine.size() > 40 ? oneLine.left(39) + QChar(0x2026) : oneLine;
    if (shown.isEmpty()) shown = QStringLiteral("(no name)");
    // A lone "&" would be read as a mnemonic.
    return shown.replace(QLatin1Char('&'), QStringLiteral("&&"));
}

// The glyph with a dot in its lower right corner: the timer runs. Drawn in colour, so the
// menu bar does not recolour it away.
QIcon runningIcon(const QIcon& glyph) {
    QIcon icon;
    for (const int side : {16, 22, 32, 44, 64}) {
        QPixmap pixmap = glyph.pixmap(side, side);
        if (pixmap.isNull()) continue;
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        const double dot = side * 0.45;
        painter.setPen(QPen(Qt::white, std::max(1.0, side / 16.0)));
        painter.setBrush(QColor(0xdc, 0x26, 0x26));
        painter.drawEllipse(QRectF(side - dot - 0.5, side - dot - 0.5, dot, dot));
        painter.end();
        icon.addPixmap(pixmap);
    }
    return icon.isNull() ? glyph : icon;
}

// A popup's place moved so that the whole of it lies on the screen it opened on.
QPoint keptOnScreen(const QRect& popup, const QRect& screen) {
    QPoint at = popup.topLeft();
    if (popup.right() > screen.right()) at.setX(screen.right() - popup.width() + 1);
    if (popup.bottom() > screen.bottom()) at.setY(screen.bottom() - popup.height() + 1);
    at.setX(std::max(at.x(), screen.left()));
    at.setY(std::max(at.y(), screen.top()));
    return at;
}

}  // namespace

QString trayToolTip(const QString& trackedText, const QString& elapsed, bool questionWaiting) {
    QString tip = trackedText.isNull() ? QStringLiteral("Quenlark: not tracking")
                                       : QStringLiteral("Quenlark: tracking %1 (%2)").arg(trackedText.simplified(), elapsed);
    if (questionWaiting) tip += QStringLiteral("\nA question waits: you were away while tracking");
    return tip;
}

// A start of 10:00:00 and a now of 11:05:30 on the same day are 3930 seconds apart, which is 65
// whole minutes and gives "1h 5m". Text that does not match the format gives an empty string.
QString trayElapsedText(const QString& storedStart, const QDateTime& nowUtc) {
    QDateTime start = QDateTime::fromString(storedStart, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    if (!start.isValid()) return {};
    // Keeps the parsed clock time and marks it as UTC; left as local time, the result would be off
    // by the machine's UTC offset.
    start.setTimeZone(QTimeZone::utc());
    // A start later than now shows as 0m rather than as a negative time.
    const qint64 minutes = std::max<qint64>(0, start.secsTo(nowUtc) / 60);
    if (minutes >= 60) return QStringLiteral("%1h %2m").arg(minutes / 60).arg(minutes % 60);
    return QStringLiteral("%1m").arg(minutes);
}

Tray::Tray(const AppConfig& config, QObject* parent)
    : QObject(parent), icon_(new QSystemTrayIcon(this)), menu_(new QMenu) {
    QIcon glyph(QStringLiteral(":/") + QString::fromStdString(config.trayIcon));
    glyph.setIsMask(true);  // a template image: the menu bar recolours it
    idleIcon_ = glyph;
    icon_->setIcon(glyph);

    quit_ = menu_->addAction(QStringLiteral("Quit"));
    quit_->setObjectName(QStringLiteral("quit"));
    connect(menu_, &QMenu::triggered, this, [this](QAction* action) { choose(action->objectName()); });
    icon_->setContextMenu(menu_);

    connect(icon_, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason why) {
        handleIconClick();
#ifndef Q_OS_MACOS
        // macOS opens the menu on a left click by itself; elsewhere that click only activates.
        // The menu is filled first and only then placed: placed while still empty, it grew
        // past the screen's edge once its items came.
        if (why == QSystemTrayIcon::Trigger) popUpAt(QCursor::pos());
#else
        Q_UNUSED(why);
#endif
    });
    // Without a tray host there is simply no icon; the application runs on.
    if (QSystemTrayIcon::isSystemTrayAvailable()) icon_->show();
}

// The menu has no parent, since a QMenu accepts only a widget as one, and setContextMenu does not
// take ownership. Its actions are its children and go with it.
Tray::~Tray() { delete menu_; }

void Tray::attach(Shell& shell) {
    shell_ = &shell;
    // The elapsed time is read when the menu opens, and kept within a minute while it is open.
    connect(menu_, &QMenu::aboutToShow, this, [this] {
        // A menu just filled for this opening is not read again under the pointer.
        if (!lastRead_.isValid() || lastRead_.elapsed() > 1000) refresh();
    });
    minute_.setInterval(60'000);
    connect(&minute_, &QTimer::timeout, this, [this] { show(state_); });
    minute_.start();
    testHook_ = !qEnvironmentVariable("QUENLARK_TRAY_TEST_HOOK").isEmpty();
    shell.windows().setEventTap([this](const QString& name, const QString& payload) {
        const QJsonObject body = QJsonDocument::fromJson(payload.toUtf8()).object();
        // The main page asks about time away; until it is answered the tray says so.
        if (name == QLatin1String("idle:question")) {
            setQuestionWaiting(body.value(QStringLiteral("waiting")).toBool());
            return;
        }
        if (!testHook_ || name != QLatin1String("test:tray")) return;
        const QString item = body.value(QStringLiteral("item")).toString();
        if (item == QLatin1String("refresh")) refresh();
        else if (item == QLatin1String("click"))
            popUpAt(QPoint(body.value(QStringLiteral("x")).toInt(), body.value(QStringLiteral("y")).toInt()));
        else choose(item);
    });
    refresh();
}

void Tray::popUpAt(const QPoint& at) {
    refreshThen([this, at] {
        menu_->popup(at);
        // The place is checked once more in case the menu grew after it was placed.
        menu_->move(keptOnScreen(menu_->geometry(), screenRect(at)));
        if (testHook_ && shell_) {
            const QRect shown = menu_->geometry();
            const QRect screen = screenRect(at);
            const QJsonObject rect{{QStringLiteral("x"), shown.x()},
                                   {QStringLiteral("y"), shown.y()},
                                   {QStringLiteral("width"), shown.width()},
                                   {QStringLiteral("height"), shown.height()},
                                   {QStringLiteral("screenWidth"), screen.width()},
                                   {QStringLiteral("screenHeight"), screen.height()},
                                   {QStringLiteral("items"), static_cast<int>(menu_->actions().size())}};
            shell_->windows().broadcast(QStringLiteral("test:tray-popup"),
                                        QString::fromUtf8(QJsonDocument(rect).toJson(QJsonDocument::Compact)));
        }
    });
}

QRect Tray::screenRect(const QPoint& at) {
    QScreen* screen = QGuiApplication::screenAt(at);
    if (!screen) screen = QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect(at, QSize(1, 1));
}

void Tray::setQuestionWaiting(bool waiting) {
    if (questionWaiting_ == waiting) return;
    questionWaiting_ = waiting;
    show(state_);
}

void Tray::showMainWindow() {
    if (!shell_) return;
    AppWindow* window = shell_->windows().find(QStringLiteral("main"));
    if (!window) return;
    if (window->isMinimized()) window->showNormal();
    window->show();
    window->raise();
    window->activateWindow();
}

void Tray::refresh() { refreshThen({}); }

void Tray::refreshThen(std::function<void()> then) {
    if (!shell_) return;
    const AppConfig* config = &shell_->config();
    QPointer<Tray> self(this);
    shell_->database().submit(this, [config, self, then = std::move(then)]() -> DatabaseQueue::Then {
        TimerState state;
        // The one timer, in whatever sprint it runs; Start offers the current sprint's tasks.
        if (auto timer = callCore("reading the timer", [&] { return tracking::current_timer(*config); }))
            state.timer = *timer;
        if (auto sprint = callCore("reading the current sprint", [&] { return commands::get_latest_sprint(*config); })) {
            const auto recent = callCore("reading the recent tasks", [&] {
                return commands::get_recent_tasks(*config, sprint->id, kRecentTasks + 1);
            });
            for (const auto& task : recent.value_or(std::vector<Task>{})) state.recent.append({task.id, fromStd(task.text)});
        }
        return [self, state, then] {
            if (!self) return;
            self->lastRead_.start();
            self->show(state);
            if (then) then();
        };
    });
}

void Tray::show(const TimerState& state) {
    state_ = state;
    for (QAction* item : timerItems_) {
        menu_->removeAction(item);
        item->deleteLater();
    }
    timerItems_.clear();
    auto add = [this](const QString& text, const QString& id, bool enabled) {
        auto* action = new QAction(text, menu_);
        action->setObjectName(id);
        action->setEnabled(enabled);
        if (text.isEmpty()) action->setSeparator(true);
        menu_->insertAction(quit_, action);
        timerItems_.append(action);
    };
    if (questionWaiting_) {
        add(QStringLiteral("A question waits: you were away while tracking"), QStringLiteral("question"), true);
        add({}, {}, false);
    }
    add(QStringLiteral("Show Quenlark"), QStringLiteral("show"), true);
    add({}, {}, false);
    const int activeId = state.timer ? state.timer->taskId : -1;
    QString trackedText;  // null while nothing is tracked
    QString trackedElapsed;
    if (state.timer) {
        trackedElapsed = trayElapsedText(fromStd(state.timer->startedAt), QDateTime::currentDateTimeUtc());
        trackedText = fromStd(state.timer->taskText);
        if (trackedText.isNull()) trackedText = QStringLiteral("");
        add(QStringLiteral("Tracking %1 \u2014 %2").arg(shortened(trackedText), trackedElapsed), QStringLiteral("tracking"), false);
        add(QStringLiteral("Stop"), QStringLiteral("stop"), true);
    } else {
        add(QStringLiteral("Not tracking"), QStringLiteral("tracking"), false);
    }
    int listed = 0;
    for (const auto& task : state.recent) {
        if (task.id == activeId || listed == kRecentTasks) continue;
        if (listed++ == 0) add({}, {}, false);
        add(QStringLiteral("Start %1").arg(shortened(task.text)), QStringLiteral("start:%1").arg(task.id), true);
    }
    add({}, {}, false);
    // The running task at a glance: a dot on the icon, and the task and its time on hover.
    const bool running = !trackedText.isNull();
    if (running != runningShown_ || icon_->icon().isNull()) {
        if (running && runningIcon_.isNull()) runningIcon_ = runningIcon(idleIcon_);
        icon_->setIcon(running ? runningIcon_ : idleIcon_);
        runningShown_ = running;
    }
    icon_->setToolTip(trayToolTip(trackedText, trackedElapsed, questionWaiting_));

    if (testHook_ && shell_) {
        QJsonArray items;
        for (QAction* action : menu_->actions())
            if (!action->isSeparator())
                items.append(QJsonObject{{QStringLiteral("id"), action->objectName()},
                                         {QStringLiteral("text"), action->text()},
                                         {QStringLiteral("enabled"), action->isEnabled()}});
        const QJsonObject menu{{QStringLiteral("items"), items},
                               {QStringLiteral("tooltip"), icon_->toolTip()},
                               {QStringLiteral("running"), runningShown_}};
        shell_->windows().broadcast(QStringLiteral("test:tray-menu"),
                                    QString::fromUtf8(QJsonDocument(menu).toJson(QJsonDocument::Compact)));
    }
}

void Tray::choose(const QString& id) {
    if (id == QLatin1String("show") || id == QLatin1String("question")) {
        showMainWindow();
    } else if (id == QLatin1String("stop")) {
        toggle(std::nullopt);
    } else if (id.startsWith(QLatin1String("start:"))) {
        bool ok = false;
        const int taskId = id.mid(6).toInt(&ok);
        if (ok) toggle(taskId);
    } else {
        handleMenuItem(id);
    }
}

void Tray::toggle(std::optional<int> taskId) {
    if (!shell_) return;
    const AppConfig* config = &shell_->config();
    QPointer<Tray> self(this);
    Shell* shell = shell_;
    // A stop names the timer the menu showed: one the terminal or a window changed meanwhile is
    // refused, not stopped in its place.
    const std::optional<tracking::Tracking> shown = state_.timer;
    shell_->database().submit(this, [config, taskId, shown, self, shell]() -> DatabaseQueue::Then {
        bool done = false;
        if (taskId) {
            // Whatever runs, in any sprint, is closed in the same transaction.
            done = callCore("starting the task", [&] { return commands::start_task(*config, *taskId); }).has_value();
        } else if (shown) {
            done = callCore("stopping the timer", [&] {
                       return commands::stop_tracking(*config, shown->taskId, shown->startedAt, std::nullopt);
                   }).has_value();
        }
        const auto latest = done ? callCore("reading the current sprint", [&] { return commands::get_latest_sprint(*config); })
                                 : std::nullopt;
        return [self, shell, latest] {
            // The main window reloads the sprint, so its bar and rows show what the tray did.
            if (latest)
                shell->windows().broadcast(QStringLiteral("sprint:load"),
                                           QStringLiteral("{\"sprintId\":%1}").arg(latest->id));
            if (self) self->refresh();
        };
    });
}

void Tray::handleMenuItem(const QString& id) {
    if (id != QLatin1String("quit")) return;
    // Nothing is saved, but the calls the pages already sent still reach the database.
    DatabaseQueue::finishAllBeforeExit();
    std::fflush(nullptr);  // diagnostics already written should still reach their reader
    // _Exit runs no destructors or exit handlers, so the queue must be finished and the streams
    // flushed before it.
    std::_Exit(0);
}

void Tray::handleIconClick() { std::cout << "Tray item not implemented" << std::endl; }

}  // namespace quenlark::shell
