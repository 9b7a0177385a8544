#include "DailyBackup.hpp"

#include <chrono>
#include <iostream>

#include <QTimer>

#include <quenlark/backups.hpp>

#include "DatabaseQueue.hpp"
#include "Dialogs.hpp"
#include "Shell.hpp"

namespace quenlark::shell {

void backUpOncePerDay(Shell& shell) {
    // A few seconds after start, so the main window's first reads are answered first; then
    // queued like any command, so the copy never races the process's own writes.
    QTimer::singleShot(std::chrono::seconds(3), &shell, [target = &shell] { submitBackup(*target); });
}

void submitBackup(Shell& shell) {
    const AppConfig* config = &shell.config();
    Shell* target = &shell;
    shell.database().submit(&shell, [config, target]() -> DatabaseQueue::Then {
        try {
            if (auto file = backups::daily_backup(*config)) std::cout << "Backed up to " << file->string() << std::endl;
            return {};
        } catch (const std::exception& error) {
            const std::string message = error.what();
            std::cerr << "The daily backup failed: " << message << std::endl;
            return [target, message] {
                DialogRequest request;
                request.title = QStringLiteral("Backup failed");
                request.text = QStringLiteral("Today's copy of your data could not be made:\n%1\n\n"
                                              "Quenlark carries on; it tries again at its next start.")
                                   .arg(QString::fromStdString(message));
                request.kind = DialogKind::Error;
                openDialog(nullptr, request, target, [](bool) {});
            };
        }
    });
}

}  // namespace quenlark::shell
