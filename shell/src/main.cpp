// The quenlark executable: start-up, event loop and exit.

#include <chrono>
#include <cstdio>
#include <exception>
#include <functional>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include <QApplication>
#include <QIcon>
#include <QTimer>
#include <QWebEnginePage>
#include <QWebEngineView>

#include <quenlark/backups.hpp>
#include <quenlark/config.hpp>
#include <quenlark/error.hpp>
#include <quenlark/storage.hpp>

#include "AppWindow.hpp"
#include "DailyBackup.hpp"
#include "DatabaseQueue.hpp"
#include "DesktopNotifier.hpp"
#include "IdleTime.hpp"
#include "OutsideChanges.hpp"
#include "PageOrigin.hpp"
#include "Rendering.hpp"
#include "Shell.hpp"
#include "SyncWatcher.hpp"
#include "Tray.hpp"
#include "WindowManager.hpp"
#include "update/UpdateCheck.hpp"
#include "update/UpdateDialogs.hpp"

using namespace quenlark;
using namespace quenlark::shell;

namespace {
// Long enough for the main window's first screen on a slow laptop.
constexpr auto kUpdateCheckDelay = std::chrono::seconds(5);
// The main page's first screen is drawn in the moments after it has loaded; what is not needed
// for it waits until then, and comes at the latest this long after start (a page stuck on a
// script must not keep the tray away).
constexpr auto kAfterLoad = std::chrono::milliseconds(700);
constexpr auto kAtLatest = std::chrono::seconds(4);

// Runs `then` once, kAfterLoad after the window's page has finished loading (or failed to), or
// kAtLatest from now, whichever comes first.
void afterFirstScreen(AppWindow& window, std::function<void()> then) {
    auto once = [pending = std::make_shared<std::function<void()>>(std::move(then))] {
        if (auto run = std::exchange(*pending, nullptr)) run();
    };
    QObject::connect(
        window.view()->page(), &QWebEnginePage::loadFinished, qApp,
        [once] { QTimer::singleShot(kAfterLoad, qApp, once); }, Qt::SingleShotConnection);
    QTimer::singleShot(kAtLatest, qApp, once);
}
}  // namespace

int main(int argc, char* argv[]) {
    // Diagnostic lines are read line by line by whoever watches them, often through a pipe.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);

    registerPageScheme();
    QApplication::setApplicationName(QStringLiteral("Quenlark"));
    QApplication::setApplicationVersion(QStringLiteral(QUENLARK_VERSION));
    // Ties the windows to the installed launcher entry (and its icon) on Wayland and X11.
    QApplication::setDesktopFileName(QStringLiteral("com.quenlark.desktop"));
    // Before the application: Qt fixes how it draws when its first window is made.
    chooseRendering();
    QApplication app(argc, argv);
    renderingChosen();
    app.setWindowIcon(QIcon(QStringLiteral(":/icons/icon.png")));

    try {
        const AppConfig& config = appConfig();

        // Declared before the shell, whose notifier shows through its icon, so that it outlives
        // it; made once the main page's first screen is drawn, which does not need it.
        std::optional<Tray> tray;
        // Handlers and the settings stores; each window builds the menu from one tree.
        const auto dataDir = app_data_dir(config);
        Shell shell(config, dataDir.value_or(std::filesystem::current_path()));

        auto created = shell.windows().create(config.mainWindow);
        if (auto* error = std::get_if<QString>(&created)) {
            std::cerr << "Running the application failed: " << error->toStdString() << std::endl;
            return 1;
        }
        // The schema is put in place as the database thread's first piece of work, so nothing the
        // pages ask for runs before it (they ask nothing before the event loop runs); it is queued
        // once the main page is on its way, so that it runs while the page's process starts
        // rather than beside the window's own set-up. A database that cannot be opened or
        // migrated ends the run.
        std::shared_ptr<backups::AppRunningLock> running;
        bool startFailed = false;
        shell.database().startWith(
            [&config, &running]() -> DatabaseQueue::Then {
                apply_migrations_at_startup(config);
                // Held for the whole run: quenlark-cli restore refuses to swap the database under us.
                auto lock = std::make_shared<backups::AppRunningLock>(config);
                return [&running, lock] { running = lock; };
            },
            [&startFailed](const std::string& error) {
                std::cerr << error << std::endl;
                startFailed = true;
                QCoreApplication::exit(1);
            });
        // Changes from the terminal or a second instance reach the windows; while sync is on,
        // the synced folder's changes reach them too, and the app's own go out to it.
        SyncWatcher sync(shell);
        watchOutsideChanges(shell, sync.hooks());
        sync.start();

        // The rest waits until the main page's first screen is drawn: the page's requests and
        // its first commands are answered on this thread, and none of it is needed for them.
        std::optional<IdleReporter> idle;
        std::optional<update::UpdateCheck> updates;
        afterFirstScreen(*std::get<AppWindow*>(created), [&] {
            tray.emplace(config);
            shell.setNotifier(makeDesktopNotifier(config, tray->icon()));
            // Both read the database on its queue, after the schema.
            tray->attach(shell);
            idle.emplace(shell.windows(), makeIdleTime());
            // Today's copy is made a few seconds in.
            backUpOncePerDay(shell);
            // Once per run, on a thread of its own: a slow or absent update host changes nothing
            // here. It waits until the first screen is drawn: at start the machine is the page's.
            updates.emplace(update::applicationUpdateSettings(config), std::make_unique<update::UpdateDialogs>(),
                            update::openWithSystemHandlerAndQuit);
            QTimer::singleShot(kUpdateCheckDelay, &*updates, &update::UpdateCheck::start);
        });

        // Ends when the last window closes or through File ▸ Quit; the tray's Quit never
        // comes back here.
        const int status = app.exec();
        sync.exchangeBeforeExit();
        // Calls the pages sent before the end still land; their answers have no page to go to.
        shell.database().finish();
        if (startFailed) return 1;
        shell.stores().saveAllAtExit();
        return status;
    } catch (const std::exception& error) {
        std::cerr << "Running the application failed: " << error.what() << std::endl;
        return 1;
    }
}
