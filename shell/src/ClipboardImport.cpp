#include "ClipboardImport.hpp"

#include <exception>
#include <iostream>

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

#include <quenlark/clipboard_import.hpp>
#include <quenlark/error.hpp>

#include "AppWindow.hpp"
#include "DatabaseQueue.hpp"
#include "Dialogs.hpp"
#include "MenuHandler.hpp"
#include "Shell.hpp"
#include "WindowManager.hpp"

namespace quenlark::shell {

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
        showErrorDialog(window, this, QStringLiteral("The clipboard holds no text to import."));
        return;
    }
    const std::string text = content->text().toStdString();

    // The parser writes the "lines: ", "line: ", "cols: ", "row: " and "len: " diagnostics.
    auto parsed = parse_clipboard_rows(text);
    if (parsed.error) {
        showErrorDialog(window, this, QString::fromStdString(*parsed.error));
        return;
    }

    DialogRequest question;
    question.title = QStringLiteral("Confirm Import");
    question.text = QStringLiteral("Create new sprint with %1 tasks?").arg(parsed.rows.size());
    // What will be created, so that a paste in the wrong order or with a header row is seen
    // before it becomes a sprint.
    question.informativeText = QString::fromStdString(import_preview(parsed));
    question.buttons = DialogButtons::YesNo;
    question.kind = DialogKind::Question;
    QPointer<AppWindow> parent(window);
    openDialog(window, question, this, [this, parent, rows = std::move(parsed.rows)](bool yes) {
        if (!yes) return;
        // On the database thread, after every command the pages sent before the answer: the
        // import never fights a command for the lock, and the window keeps being served.
        const AppConfig* config = &shell_.config();
        shell_.database().submit(this, [this, parent, config, rows]() -> DatabaseQueue::Then {
            std::int32_t sprintId = -1;
            QString failure;
            try {
                sprintId = import_sprint(*config, rows);
            } catch (const std::exception& error) {
                std::cerr << error.what() << std::endl;
                failure = QString::fromUtf8(error.what());
            }
            // Windows, their pages and dialogs belong to the main thread.
            return [this, parent, sprintId, failure] {
                if (sprintId >= 0) {
                    shell_.windows().broadcast(QStringLiteral("sprint:load"), sprintLoadPayload(sprintId));
                } else {
                    showErrorDialog(parent, this, failure);
                }
                emit imported(sprintId);
            };
        });
    });
}

}  // namespace quenlark::shell
