/*
 * Builds the windows that offer a release, show its download and report a failure, without
 * blocking the caller. offer() and showProgress() hand the user's choice back through the
 * callbacks they were given. The offer and progress windows have no parent and are tracked by
 * guarded pointers, which turn null when a window deletes itself. setProgress() works on the
 * window showProgress() made and does nothing once hideProgress() has let go of it.
 */
#include "UpdateDialogs.hpp"

#include <QDateTime>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLocale>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProgressDialog>
#include <QPushButton>
#include <QVBoxLayout>

namespace quenlark::shell::update {

namespace {

// Plain text throughout: notes come from the network and are never read as markup.
QLabel* plainLabel(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    // By default QLabel guesses whether its text is markup, so a tag in a version string could be
    // rendered instead of shown.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    return label;
}

}  // namespace

UpdateDialogs::UpdateDialogs() = default;

// Without a parent nobody else deletes these windows at shutdown. A pointer whose window is
// already gone is null, and deleting null does nothing.
UpdateDialogs::~UpdateDialogs() {
    delete offer_;
    delete progress_;
}

void UpdateDialogs::offer(const Release& release, const QString& currentVersion,
                          std::function<void(bool install)> answer) {
    auto* dialog = new QDialog;
    offer_ = dialog;
    // The window frees itself once answered, and offer_ then reads as null.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowTitle(QStringLiteral("Update Available"));
    dialog->setAccessibleName(QStringLiteral("Update available"));

    auto* layout = new QVBoxLayout(dialog);
    auto* headline = plainLabel(QStringLiteral("Quenlark %1 is available").arg(release.version.toString()),
                                dialog);
    QFont bold = headline->font();
    bold.setBold(true);
    bold.setPointSizeF(bold.pointSizeF() * 1.15);
    headline->setFont(bold);
    layout->addWidget(headline);

    QString details = QStringLiteral("You have version %1.").arg(currentVersion);
    // The date comes as text from the release. If it does not parse as ISO, the sentence about it
    // is left out and the offer still appears.
    const QDateTime date = QDateTime::fromString(release.date, Qt::ISODate);
    if (date.isValid())
        details += QStringLiteral(" This release came out on %1.")
                       .arg(QLocale().toString(date.date(), QLocale::LongFormat));
    details += QStringLiteral(" Would you like to download and install it now? Quenlark will close "
                              "so that the installer can replace it.");
    layout->addWidget(plainLabel(details, dialog));

    // Notes of nothing but white space get no box. The trimming serves this test alone; the text
    // is shown as it came.
    if (!release.notes.trimmed().isEmpty()) {
        auto* notesTitle = plainLabel(QStringLiteral("Release notes:"), dialog);
        layout->addWidget(notesTitle);
        auto* notes = new QPlainTextEdit(release.notes, dialog);
        notes->setReadOnly(true);
        notes->setAccessibleName(QStringLiteral("Release notes"));
        notes->setMinimumSize(420, 160);
        notesTitle->setBuddy(notes);
        layout->addWidget(notes);
    }

    auto* buttons = new QDialogButtonBox(dialog);
    auto* install = buttons->addButton(QStringLiteral("Install"), QDialogButtonBox::AcceptRole);
    buttons->addButton(QStringLiteral("Not Now"), QDialogButtonBox::RejectRole);
    install->setDefault(true);
    layout->addWidget(buttons);
    QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    // finished() comes once, for the buttons, Escape and the window's close button alike.
    QObject::connect(dialog, &QDialog::finished, dialog,
                     [answer](int result) { answer(result == QDialog::Accepted); });
    // open() returns at once, which is why the handler above holds its own copy of answer.
    dialog->open();
    // The notes box was created earlier and could otherwise take the focus.
    install->setFocus();
}

// Replaces a progress window still there from before. The range 0 to 0 gives a moving bar until
// setProgress() learns a size.
void UpdateDialogs::showProgress(const Release& release, std::function<void()> cancel) {
    delete progress_;
    // Kept as a member because setProgress() puts it back in front of the sizes at each report.
    downloading_ = QStringLiteral("Downloading Quenlark %1…").arg(release.version.toString());
    auto* dialog = new QProgressDialog(downloading_,
        QStringLiteral("Cancel"), 0, 0);
    progress_ = dialog;
    dialog->setWindowTitle(QStringLiteral("Updating Quenlark"));
    dialog->setAccessibleName(QStringLiteral("Downloading the update"));
    // Both are on by default and would reset and hide the window when the bar reaches its maximum.
    // It has to stay while the finished package is still being checked, until hideProgress().
    dialog->setAutoClose(false);
    dialog->setAutoReset(false);
    // The default would hold the window back for a few seconds.
    dialog->setMinimumDuration(0);
    dialog->setMinimumWidth(400);
    // QProgressDialog emits canceled() when its window is closed as well, so that stops the
    // download too.
    QObject::connect(dialog, &QProgressDialog::canceled, dialog, [cancel] { cancel(); });
    dialog->show();
}

void UpdateDialogs::setProgress(qint64 received, qint64 total) {
    if (!progress_) return;
    if (total <= 0) {
        progress_->setRange(0, 0);  // moving bar: the size is not known
        return;
    }
    // Kilobytes keep the numbers inside int for any package we accept.
    progress_->setRange(0, static_cast<int>(total / 1024));
    progress_->setValue(static_cast<int>(received / 1024));
    progress_->setLabelText(QStringLiteral("%1\n%2 of %3")
                                .arg(downloading_, QLocale().formattedDataSize(received),
                                     QLocale().formattedDataSize(total)));
}

// Deleted later rather than at once, since the call may come from within the window's own cancel
// signal. Clearing the pointer right away makes later progress reports do nothing.
void UpdateDialogs::hideProgress() {
    if (progress_) progress_->deleteLater();
    progress_ = nullptr;
}

void UpdateDialogs::showFailure(const QString& message) {
    auto* box = new QMessageBox(QMessageBox::Warning, QStringLiteral("Update Not Installed"),
                                QStringLiteral("The update could not be installed.\n\n") + message,
                                QMessageBox::Ok);
    // No member points to this box, so closing it is what frees it.
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setTextFormat(Qt::PlainText);  // the reason may quote an address from the network
    // The reason may name where the package waits: it can be selected and copied.
    box->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    box->open();
}

}  // namespace quenlark::shell::update
