#include "Dialogs.hpp"

#include <memory>

#include <QDir>
#include <QFileDialog>
#include <QStandardPaths>

#include <QLabel>
#include <QMessageBox>
#include <QPushButton>

namespace quenlark::shell {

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
    auto* dialog = new QFileDialog(parent, request.title);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    dialog->setNameFilters(request.filters);
    if (!request.filters.isEmpty()) dialog->selectNameFilter(request.filters.front());
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    dialog->setDirectory(QDir(documents).exists() ? documents : QDir::homePath());
    dialog->selectFile(request.suggestedName);
    // Once, whichever way the dialog ends (accepted, cancelled, closed).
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

void openFolderDialog(QWidget* parent, const FolderRequest& request, QObject* context,
                      std::function<void(const QString& folder)> done) {
    auto* dialog = new QFileDialog(parent, request.title);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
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
