// The quenlark executable: start-up, event loop and exit.

#include <cstdio>
#include <exception>
#include <iostream>
#include <optional>

#include <QApplication>
#include <QIcon>

#include <quenlark/config.hpp>
#include <quenlark/error.hpp>
#include <quenlark/operations.hpp>
#include <quenlark/storage.hpp>

#include "DailyBackup.hpp"
#include "DatabaseQueue.hpp"
#include "DesktopNotifier.hpp"
#include "IdleTime.hpp"
#include "OutsideChanges.hpp"
#include "PageOrigin.hpp"
#include "Shell.hpp"
#include "Tray.hpp"
#include "WindowManager.hpp"
#include "update/UpdateCheck.hpp"
#include "update/UpdateDialogs.hpp"

using namespace quenlark;
using namespace quenlark::shell;

int main(int argc, char* argv[]) {
    // Diagnostic lines are read line by line by whoever watches them, often through a pipe.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);

    registerPageScheme();
    QApplication::setApplicationName(QStringLiteral("Quenlark"));
    QApplication::setApplicationVersion(QStringLiteral(QUENLARK_VERSION));
    // Ties the windows to the installed launcher entry (and its icon) on Wayland and X11.
    QApplication::setDesktopFileName(QStringLiteral("com.quenlark.desktop"));
    QApplication app(argc, argv);
    app.setWindowIcon(QIcon(QStringLiteral(":/icons/icon.png")));

    try {
        const AppConfig& config = appConfig();

        // Tray, handlers and the settings stores; each window builds the menu from one tree.
        Tray tray(config);
        const auto dataDir = app_data_dir(config);
        Shell shell(config, dataDir.value_or(std::filesystem::current_path()));
        shell.setNotifier(makeDesktopNotifier(config, tray.icon()));

        // The main page starts loading now but cannot call anything before the event loop
        // runs, so the schema is in place before its first command.
        auto created = shell.windows().create(config.mainWindow);
        if (auto* error = std::get_if<QString>(&created)) {
            std::cerr << "Running the application failed: " << error->toStdString() << std::endl;
            return 1;
        }
        std::optional<operations::AppRunningLock> running;
        try {
            apply_migrations_at_startup(config);
            // Held for the whole run: quenlark-cli restore refuses to swap the database under us.
            running.emplace(config);
        } catch (const Fatal& error) {
            std::cerr << error.what() << std::endl;
            return 1;
        }
        // After the migrations: both read the database on its queue.
        tray.attach(shell);
        IdleReporter idle(shell.windows(), makeIdleTime());

        // Changes from the terminal or a second instance reach the windows; today's copy is made.
        watchOutsideChanges(shell);
        backUpOncePerDay(shell);
        // Once per run, on a thread of its own: a slow or absent update host changes nothing here.
        update::UpdateCheck updates(update::applicationUpdateSettings(config),
                                    std::make_unique<update::UpdateDialogs>(),
                                    update::openWithSystemHandlerAndQuit);
        updates.start();

        // Ends when the last window closes or through File ▸ Quit; the tray's Quit never
        // comes back here.
        const int status = app.exec();
        // Calls the pages sent before the end still land; their answers have no page to go to.
        shell.database().finish();
        shell.stores().saveAllAtExit();
        return status;
    } catch (const std::exception& error) {
        std::cerr << "Running the application failed: " << error.what() << std::endl;
        return 1;
    }
}
