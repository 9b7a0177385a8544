#include "Dialogs.hpp"

#include <memory>

#include <QAbstractFileIconProvider>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QStandardPaths>

#include <QLabel>
#include <QMessageBox>
#include <QPushButton>

namespace quenlark::shell {

namespace {

// Icons and type names from what a file is (a folder or not), never from its contents. Qt's own
// provider reads a file whose name says nothing of its type to guess one, and closing what it
// opened drops every POSIX lock this process holds on that file: shown the database's folder
// (its -wal and -shm files), the dialog would undo SQLite's locks, and another process could
// then take the write-ahead log for its own and remove it under this one's connections.
class NameOnlyIconProvider : public QAbstractFileIconProvider {
public:
    QIcon icon(IconType type) const override { return QAbstractFileIconProvider::icon(type); }
    QIcon icon(const QFileInfo& info) const override { return icon(info.isDir() ? Folder : File); }
    QString type(const QFileInfo& info) const override {
        return info.isDir() ? QStringLiteral("Folder") : QStringLiteral("File");
    }
};

// The file dialogs of the app: shown as they are, over a provider that opens no file.
QFileDialog* makeFileDialog(QWidget* parent, const QString& title) {
    static NameOnlyIconProvider provider;
    auto* dialog = new QFileDialog(parent, title);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setIconProvider(&provider);
    return dialog;
}

// Opens a dialog for one file: `done` gets the file and the kind of file selected, or empty texts
// when the user cancelled; once, whichever way the dialog ends (accepted, cancelled, closed).
void openForFile(QFileDialog* dialog, QObject* context,
                 std::function<void(const QString& path, const QString& selectedFilter)> done) {
    auto answered = std::make_shared<bool>(false);
    QObject::connect(dialog, &QFileDialog::finished, context ? context : dialog,
                     [dialog, answered, done = std::move(done)](int result) {
                         if (*answered || !done) return;
                         *answered = true;
                         const QStringList files = dialog->selectedFiles();
                         if (result == QDialog::Accepted && !files.isEmpty())
                             done(files.front(), dialog->selectedNameFilter());
                         else
                             done(QString(), QString());
                     });
    dialog->open();
}

}  // namespace

void openDialog(QWidget* parent, const DialogRequest& request, QObject* context,
                std::function<void(bool accepted)> done) {
    auto* box = new QMessageBox(parent);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowTitle(request.title);
    // The text may quote a file, the clipboard or a page: shown as written, never as markup
    // (a link, an image or a table drawn from someone else's text).
    box->setTextFormat(Qt::PlainText);
    box->setText(request.text);
    if (!request.informativeText.isEmpty()) {
        box->setInformativeText(request.informativeText);
        // The informative label takes the box's format only when it exists at that call.
        if (auto* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel"))) {
            label->setTextFormat(Qt::PlainText);
        }
    }
    switch (request.kind) {
        case DialogKind::Information: box->setIcon(QMessageBox::Information); break;
        case DialogKind::Question: box->setIcon(QMessageBox::Question); break;
        case DialogKind::Error: box->setIcon(QMessageBox::Critical); break;
    }
    QAbstractButton* accept = nullptr;
    switch (request.buttons) {
        case DialogButtons::Ok:
            accept = box->addButton(QMessageBox::Ok);
            break;
        case DialogButtons::OkCancel:
            accept = box->addButton(QMessageBox::Ok);
            box->setEscapeButton(box->addButton(QMessageBox::Cancel));
            break;
        case DialogButtons::YesNo:
            accept = box->addButton(QMessageBox::Yes);
            box->setEscapeButton(box->addButton(QMessageBox::No));
            break;
    }
    if (request.buttons != DialogButtons::Ok) {
        if (auto* reject = box->escapeButton(); reject && !request.rejectLabel.isEmpty()) {
            reject->setText(request.rejectLabel);
        }
    }
    if (!request.acceptLabel.isEmpty()) accept->setText(request.acceptLabel);
    box->setDefaultButton(qobject_cast<QPushButton*>(accept));

    QObject::connect(box, &QMessageBox::finished, context ? context : box,
                     [box, accept, done = std::move(done)](int) {
                         if (done) done(box->clickedButton() == accept);
                     });
    box->open();
}

void showErrorDialog(QWidget* parent, QObject* context, const QString& text) {
    DialogRequest error;
    error.title = QStringLiteral("Error");
    error.text = text;
    error.kind = DialogKind::Error;
    openDialog(parent, error, context, {});
}

void openSaveFileDialog(QWidget* parent, const SaveFileRequest& request, QObject* context,
                        std::function<void(const QString& path, const QString& selectedFilter)> done) {
    auto* dialog = makeFileDialog(parent, request.title);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    dialog->setNameFilters(request.filters);
    if (!request.filters.isEmpty()) dialog->selectNameFilter(request.filters.front());
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    dialog->setDirectory(QDir(documents).exists() ? documents : QDir::homePath());
    dialog->selectFile(request.suggestedName);
    openForFile(dialog, context, std::move(done));
}

void openOpenFileDialog(QWidget* parent, const OpenFileRequest& request, QObject* context,
                        std::function<void(const QString& path, const QString& selectedFilter)> done) {
    auto* dialog = makeFileDialog(parent, request.title);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->setNameFilters(request.filters);
    if (!request.filters.isEmpty()) dialog->selectNameFilter(request.filters.front());
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    dialog->setDirectory(QDir(documents).exists() ? documents : QDir::homePath());
    openForFile(dialog, context, std::move(done));
}

void openFolderDialog(QWidget* parent, const FolderRequest& request, QObject* context,
                      std::function<void(const QString& folder)> done) {
    auto* dialog = makeFileDialog(parent, request.title);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setFileMode(QFileDialog::Directory);
    dialog->setOption(QFileDialog::ShowDirsOnly, true);
    const bool startExists = !request.startFolder.isEmpty() && QDir(request.startFolder).exists();
    dialog->setDirectory(startExists ? request.startFolder : QDir::homePath());
    auto answered = std::make_shared<bool>(false);
    QObject::connect(dialog, &QFileDialog::finished, context ? context : dialog,
                     [dialog, answered, done = std::move(done)](int result) {
                         if (*answered || !done) return;
                         *answered = true;
                         const QStringList folders = dialog->selectedFiles();
                         done(result == QDialog::Accepted && !folders.isEmpty() ? folders.front() : QString());
                     });
    dialog->open();
}

}  // namespace quenlark::shell
