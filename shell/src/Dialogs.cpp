#include "Dialogs.hpp"

#include <QMessageBox>
#include <QPushButton>

namespace quenlark::shell {

void openDialog(QWidget* parent, const DialogRequest& request, QObject* context,
                std::function<void(bool accepted)> done) {
    auto* box = new QMessageBox(parent);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowTitle(request.title);
    box->setText(request.text);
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

}  // namespace quenlark::shell
