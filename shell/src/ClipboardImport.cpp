#include "ClipboardImport.hpp"

#include <exception>
#include <iostream>

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QThreadPool>

#include <quenlark/clipboard_import.hpp>
#include <quenlark/error.hpp>

#include "AppWindow.hpp"
#include "Dialogs.hpp"
#include "MenuHandler.hpp"
#include "Shell.hpp"
#include "WindowManager.hpp"

namespace quenlark::shell {

namespace {

void showError(AppWindow* window, QObject* context, const QString& text) {
    DialogRequest error;
    error.title = QStringLiteral("Error");
    error.text = text;
    error.kind = DialogKind::Error;
    openDialog(window, error, context, {});
}

}  // namespace

ClipboardImport::ClipboardImport(Shell& shell) : shell_(shell) {}

void ClipboardImport::start(AppWindow* window) {
    std::cout << "Test!" << std::endl;

    const QClipboard* clipboard = QGuiApplication::clipboard();
    const QMimeData* content = clipboard ? clipboard->mimeData() : nullptr;
    if (!clipboard) {
        std::cerr << "The clipboard cannot be reached" << std::endl;
        return;
    }
    if (!content || !content->hasText() || content->text().isEmpty()) {
        showError(window, this, QStringLiteral("The clipboard holds no text to import."));
        return;
    }
    const std::string text = content->text().toStdString();

    // The parser writes the "lines: ", "line: ", "cols: ", "row: " and "len: " diagnostics.
    auto parsed = parse_clipboard_rows(text);
    if (parsed.error) {
        showError(window, this, QString::fromStdString(*parsed.error));
        return;
    }

    DialogRequest question;
    question.title = QStringLiteral("Confirm Import");
    question.text = QStringLiteral("Create new sprint with %1 tasks?").arg(parsed.rows.size());
    question.buttons = DialogButtons::YesNo;
    question.kind = DialogKind::Question;
    openDialog(window, question, this, [this, rows = std::move(parsed.rows)](bool yes) {
        if (!yes) return;
        const AppConfig& config = shell_.config();
        QPointer<ClipboardImport> self(this);
        QThreadPool::globalInstance()->start([rows, &config, self] {
            int sprintId = -1;
            try {
                sprintId = import_sprint(config, rows);
            } catch (const std::exception& error) {
                std::cerr << error.what() << std::endl;
            }
            // Windows and their pages belong to the main thread: the event is sent from there.
            QCoreApplication* app = QCoreApplication::instance();
            if (!app) return;  // the application ended meanwhile
            QMetaObject::invokeMethod(
                app,
                [self, sprintId] {
                    if (!self) return;
                    if (sprintId >= 0) {
                        self->shell_.windows().broadcast(QStringLiteral("sprint:load"),
                                                         sprintLoadPayload(sprintId));
                    }
                    emit self->imported(sprintId);
                },
                Qt::QueuedConnection);
        });
    });
}

}  // namespace quenlark::shell
