/*
 * Carries out menu commands by id, either at once on the caller's side or through the database
 * queue. Some items only broadcast an event and leave the work to the pages, some open a window or
 * dialog, and the import and export items are handed on to other code. Creating a sprint is the
 * one command here that writes to the database itself: its work is queued, and the function it
 * returns then announces the new sprint or shows the failure.
 */
#include "MenuHandler.hpp"

#include <iostream>

#include <QPointer>

#include <quenlark/clipboard_import.hpp>
#include <quenlark/error.hpp>
#include <quenlark/sprints.hpp>
#include <quenlark/unit_of_work.hpp>

#include "AppMenu.hpp"
#include "AppWindow.hpp"
#include "Dialogs.hpp"
#include "ClipboardImport.hpp"
#include "DataExchange.hpp"
#include "DatabaseQueue.hpp"
#include "Dialogs.hpp"
#include "Shell.hpp"
#include "WindowManager.hpp"

namespace quenlark::shell {

WindowDescription reportWindowDescription() {
    WindowDescription report;
    report.label = "external";
    report.page = "/report";
    report.title = "Report";
    report.width = 800;
    report.height = 600;
    return report;
}

WindowDescription preferencesWindowDescription() {
    WindowDescription preferences;
    preferences.label = "preferences";
    preferences.page = "/preferences";
    preferences.title = "Quenlark Preferences";
    preferences.width = 500;
    preferences.height = 600;
    return preferences;
}

QString sprintLoadPayload(std::int32_t sprintId) {
    return QStringLiteral("{\"sprintId\":%1}").arg(sprintId);
}

MenuHandler::MenuHandler(Shell& shell) : shell_(shell) {}

void MenuHandler::handle(const QString& id, AppWindow* window) {
    if (id == QLatin1String("NewTask")) {
        // The payload is JSON text, so an event with no data carries the word null rather than an
        // empty string.
        shell_.windows().broadcast(QStringLiteral("task:new"), QStringLiteral("null"));
    } else if (id == QLatin1String("FindTask")) {
        shell_.windows().broadcast(QStringLiteral("task:find"), QStringLiteral("null"));
    } else if (id == QLatin1String("NewSprint")) {
        newSprint(window);
    } else if (id == QLatin1String("GenerateReport")) {
        shell_.windows().showOrCreate(reportWindowDescription());
    } else if (id == QLatin1String("OpenPreferences")) {
        shell_.windows().showOrCreate(preferencesWindowDescription());
    } else if (id == QLatin1String("ImportNewSprintFromClipboard")) {
        shell_.clipboardImport().start(window);
    } else if (id == QLatin1String("ShowKeyboardShortcuts")) {
        DialogRequest shortcuts;
        shortcuts.title = QStringLiteral("Keyboard shortcuts");
        shortcuts.text = keyboardShortcutsText();
        // The request keeps its default single OK button and information icon; the empty callback
        // is allowed because openDialog tests it before calling.
        openDialog(window, shortcuts, this, {});
    } else if (id == QLatin1String("ExportData")) {
        exportData(shell_, window);
    } else if (id == QLatin1String("ImportData")) {
        importData(shell_, window);
    }
}

// Returns before the sprint exists. The window may close while the work waits, so it is held by a
// QPointer, which turns null then; the error dialog would simply have no parent.
void MenuHandler::newSprint(AppWindow* window) {
    const AppConfig* config = &shell_.config();
    Shell* shell = &shell_;
    QPointer<AppWindow> parent(window);
    shell_.database().submit(&shell_, [this, config, shell, parent]() -> DatabaseQueue::Then {
        try {
            const std::int32_t sprintId =
                in_write(*config, "Error saving new sprint",
                         [](Connection& connection) { return sprints::create_new_sprint(connection).id; });
            // Broadcast only after in_write has returned an id, so pages are never told of a
            // sprint whose creation threw. An id of 7 sends {"sprintId":7}.
            return [shell, sprintId] {
                shell->windows().broadcast(QStringLiteral("sprint:load"), sprintLoadPayload(sprintId));
            };
        } catch (const std::exception& error) {
            // The action stops and no event is sent; the user is told, as for the import, and
            // the application and its pages carry on.
            std::cerr << error.what() << std::endl;
            // The message is copied into a QString here because the exception is gone by the time
            // the returned function runs.
            return [this, parent, failure = QString::fromUtf8(error.what())] {
                showErrorDialog(parent, this, failure);
            };
        }
    });
}

}  // namespace quenlark::shell
