/*
 * Carries sprints, tasks and time entries between the database and files the user picks. An export
 * goes from the save dialog to one piece of work on the database queue and ends in a message. An
 * import queues two pieces, one that reads and previews the file and one that stores it, with the
 * user's question between them. Work lambdas run on the database thread and touch no window; what
 * they return runs on the main thread and opens the dialogs. The window travels through these
 * steps as a QPointer, which turns null if the window closes on the way.
 */
#include "DataExchange.hpp"

#include <fstream>
#include <memory>
#include <iterator>

#include <QPointer>
#include <QStringList>

#include <quenlark/atomic_file.hpp>
#include <quenlark/exchange.hpp>

#include "AppWindow.hpp"
#include "DatabaseQueue.hpp"
#include "Dialogs.hpp"
#include "OutsideChanges.hpp"
#include "Shell.hpp"
#include "WindowManager.hpp"

namespace quenlark::shell {

namespace {

// These texts are also keys: the dialog hands back the chosen one, and comparing it with these
// constants picks the format. Both JSON filters end in *.json, so the extension could not tell the
// two import sources apart.
const QString kJsonFilter = QStringLiteral("Quenlark export (*.json)");
const QString kCsvFilter = QStringLiteral("Time entries as CSV (*.csv)");
const QString kTimewarriorFilter = QStringLiteral("Timewarrior export, from timew export (*.json)");

void tell(Shell* shell, AppWindow* window, const QString& title, const QString& text, bool failed) {
    DialogRequest request;
    request.title = title;
    request.text = text;
    request.kind = failed ? DialogKind::Error : DialogKind::Information;
    openDialog(window, request, shell, [](bool) {});
}

// Only exactly 1 takes the singular: 0 gives "0 tasks", 1 gives "1 task".
QString counted(qsizetype n, const char* one, const char* many) {
    return QStringLiteral("%1 %2").arg(n).arg(QString::fromUtf8(n == 1 ? one : many));
}

}  // namespace

// The writes once the dialog has answered.
void exportTo(Shell& shell, const QPointer<AppWindow>& owner, const QString& path, bool csv);
void importFrom(Shell& shell, const QPointer<AppWindow>& owner, const QString& path, exchange::Source source);

void exportData(Shell& shell, AppWindow* window) {
    // The app's own dialog, which reads no file it lists: Qt's would open files (the database's
    // among them) to guess their icons, and closing them drops SQLite's locks.
    SaveFileRequest request{QStringLiteral("Export data"), QStringLiteral("quenlark-export.json"), {kJsonFilter, kCsvFilter}};
    Shell* target = &shell;
    QPointer<AppWindow> owner(window);
    openSaveFileDialog(window, request, &shell, [target, owner](const QString& path, const QString& filter) {
        if (path.isEmpty()) return;
        // Any filter other than the CSV one, an empty one included, exports JSON.
        exportTo(*target, owner, path, filter == kCsvFilter);
    });
}

void exportTo(Shell& shell, const QPointer<AppWindow>& owner, const QString& path, bool csv) {
    const AppConfig* config = &shell.config();
    Shell* target = &shell;
    const std::string file = path.toStdString();
    // Everything is captured by value, because the work runs after this function and its reference
    // parameters are gone.
    shell.database().submit(&shell, [config, target, owner, file, csv, path]() -> DatabaseQueue::Then {
        QString failure;
        try {
            const std::string text = csv ? exchange::export_csv(*config) : exchange::export_json(*config);
            // A failed export never leaves a file cut short, nor a temporary file.
            files::write_file_atomically(file, text);
        } catch (const std::exception& error) {
            // Caught here because the queue itself only logs an exception to standard error and
            // then runs no continuation, so the user would hear nothing.
            failure = QString::fromStdString(error.what());
        }
        return [target, owner, failure, path] {
            if (failure.isEmpty()) tell(target, owner, QStringLiteral("Export data"), QStringLiteral("Exported to %1.").arg(path), false);
            else tell(target, owner, QStringLiteral("Export failed"), failure, true);
        };
    });
}

namespace {

QString importQuestion(const exchange::ImportPreview& preview, const QString& path) {
    // The multi-argument arg() fills all places in one pass, so a path that itself contains "%1"
    // is shown as it is. With 2 sprints, 5 tasks and 1 entry the text begins "Import 2 sprints, 5
    // tasks and 1 time entry from".
    QString text = QStringLiteral("Import %1, %2 and %3 from %4?")
                       .arg(counted(preview.sprintCount, "sprint", "sprints"), counted(preview.taskCount, "task", "tasks"),
                            counted(preview.entryCount, "time entry", "time entries"), path);
    // Sprints already stored do not block the import; their ids are listed, such as "4, 9", so the
    // user can look at them before deciding.
    if (!preview.storedAlready.empty()) {
        QStringList ids;
        for (auto id : preview.storedAlready) ids << QString::number(id);
        text += QStringLiteral("\n\n%1 of the file %2 already here, with the same tasks and time entries (%3 %4). "
                               "Importing adds %5 a second time.")
                    .arg(QString::number(preview.storedAlready.size()),
                         preview.storedAlready.size() == 1 ? QStringLiteral("'s sprints is") : QStringLiteral("'s sprints are"),
                         preview.storedAlready.size() == 1 ? QStringLiteral("sprint") : QStringLiteral("sprints"),
                         ids.join(QStringLiteral(", ")),
                         preview.storedAlready.size() == 1 ? QStringLiteral("it") : QStringLiteral("them"));
    }
    return text;
}

// Stores the very text that was previewed instead of reading the file again, so a file changed
// while the question was open cannot slip in other content. The shared pointer keeps that text
// alive across both threads without copying it into each lambda.
void runImport(Shell* target, const QPointer<AppWindow>& owner, exchange::Source source,
               const std::shared_ptr<const std::string>& text) {
    const AppConfig* config = &target->config();
    target->database().submit(target, [config, target, owner, source, text]() -> DatabaseQueue::Then {
        QString failure;
        exchange::ImportOutcome outcome;
        try {
            outcome = exchange::import_text(*config, source, *text);
        } catch (const std::exception& error) {
            failure = QString::fromStdString(error.what());
        }
        return [target, owner, failure, outcome] {
            if (!failure.isEmpty()) {
                tell(target, owner, QStringLiteral("Import failed"), failure + QStringLiteral("\n\nNothing was imported."), true);
                return;
            }
            // The queue does not take its own writes for outside changes, so the windows have to
            // be told of this one here. A failed import returns above and broadcasts nothing.
            target->windows().broadcast(kDatabaseChangedEvent, QStringLiteral("null"));
            tell(target, owner, QStringLiteral("Import data"),
                 QStringLiteral("Imported %1, %2 and %3.")
                     .arg(counted(static_cast<qsizetype>(outcome.sprintIds.size()), "sprint", "sprints"),
                          counted(outcome.taskCount, "task", "tasks"),
                          counted(outcome.entryCount, "time entry", "time entries")),
                 false);
        };
    });
}

}  // namespace

// The file is read and looked at first (what it holds, what of it is here already), the user
// answers, and only then is it stored.
void importData(Shell& shell, AppWindow* window) {
    OpenFileRequest request{QStringLiteral("Import data"), {kJsonFilter, kTimewarriorFilter}};
    Shell* target = &shell;
    QPointer<AppWindow> owner(window);
    openOpenFileDialog(window, request, &shell, [target, owner](const QString& path, const QString& filter) {
        if (path.isEmpty()) return;
        importFrom(*target, owner, path,
                   filter == kTimewarriorFilter ? exchange::Source::timewarrior : exchange::Source::quenlark);
    });
}

void importFrom(Shell& shell, const QPointer<AppWindow>& owner, const QString& path, exchange::Source source) {
    const AppConfig* config = &shell.config();
    Shell* target = &shell;
    const std::string file = path.toStdString();
    // The preview compares the file with what is stored, so it needs the database thread too;
    // reading the file there also keeps a slow disk from holding up the windows.
    shell.database().submit(&shell, [config, target, owner, file, source, path]() -> DatabaseQueue::Then {
        QString failure;
        exchange::ImportPreview preview;
        auto text = std::make_shared<std::string>();
        try {
            // Binary mode passes the bytes on unchanged, with no line-ending translation on
            // platforms that do it.
            std::ifstream in(file, std::ios::binary);
            if (!in) throw std::runtime_error("cannot read " + file);
            text->assign(std::istreambuf_iterator<char>(in), {});
            preview = exchange::preview_import(*config, source, *text);
        } catch (const std::exception& error) {
            failure = QString::fromStdString(error.what());
        }
        return [target, owner, failure, preview, path, source, text] {
            if (!failure.isEmpty()) {
                tell(target, owner, QStringLiteral("Import failed"), failure + QStringLiteral("\n\nNothing was imported."), true);
                return;
            }
            DialogRequest request;
            request.title = QStringLiteral("Import data");
            request.text = importQuestion(preview, path);
            request.buttons = DialogButtons::OkCancel;
            request.kind = DialogKind::Question;
            request.acceptLabel = QStringLiteral("Import");
            request.rejectLabel = QStringLiteral("Cancel");
            // Other queued work can run while the question is open, so the preview tells the state
            // at the time of reading. Declining drops the text and leaves the database as it was.
            openDialog(owner, request, target, [target, owner, source, text](bool accepted) {
                if (accepted) runImport(target, owner, source, text);
            });
        };
    });
}

}  // namespace quenlark::shell
