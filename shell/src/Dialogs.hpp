#pragma once
#include <functional>

#include <QString>
#include <QStringList>

class QObject;
class QWidget;

namespace quenlark::shell {

enum class DialogButtons { Ok, OkCancel, YesNo };
enum class DialogKind { Information, Question, Error };

struct DialogRequest {
    QString title;
    QString text;
    // Shown under the text in the message box's own informative line; plain text too.
    QString informativeText;
    DialogButtons buttons = DialogButtons::Ok;
    DialogKind kind = DialogKind::Information;
    QString acceptLabel;  // empty: the standard label
    QString rejectLabel;
};

// Shows a message box parented to `parent` without blocking the caller (pages keep running) and
// calls `done` once with true for OK/Yes, false for Cancel/No or a dismissal. `done` is dropped
// if `context` is destroyed first.
void openDialog(QWidget* parent, const DialogRequest& request, QObject* context,
                std::function<void(bool accepted)> done);

// The "Error" dialog with one OK button: how an action the user started from the shell (the
// clipboard import, New sprint, a settings save) tells them it failed. Does not block.
void showErrorDialog(QWidget* parent, QObject* context, const QString& text);
struct SaveFileRequest {
    QString title;
    QString suggestedName;  // in the user's documents folder
    QStringList filters;    // "CSV file (*.csv)", ...; the first is selected
};

// The platform's save dialog, parented to `parent`, without blocking the caller. `done` gets the
// chosen path and the kind of file selected, or an empty path when the user cancelled; it is
// dropped if `context` is destroyed first. Asks before replacing an existing file.
void openSaveFileDialog(QWidget* parent, const SaveFileRequest& request, QObject* context,
                        std::function<void(const QString& path, const QString& selectedFilter)> done);

struct OpenFileRequest {
    QString title;
    QStringList filters;  // the first is selected
};

// The platform's dialog for a file to read, as openSaveFileDialog is for one to write: it starts
// in the user's documents folder; `done` gets the path and the kind of file selected, or an empty
// path when the user cancelled.
void openOpenFileDialog(QWidget* parent, const OpenFileRequest& request, QObject* context,
                        std::function<void(const QString& path, const QString& selectedFilter)> done);

struct FolderRequest {
    QString title;
    QString startFolder;  // shown first when it exists; the home folder otherwise
};

// The platform's folder dialog, parented to `parent`, without blocking the caller. `done` gets
// the chosen folder, or an empty path when the user cancelled; it is dropped if `context` is
// destroyed first.
void openFolderDialog(QWidget* parent, const FolderRequest& request, QObject* context,
                      std::function<void(const QString& folder)> done);

}  // namespace quenlark::shell
