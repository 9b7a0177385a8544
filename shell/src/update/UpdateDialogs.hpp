#pragma once
#include <QPointer>

#include "UpdatePrompt.hpp"

class QDialog;
class QProgressDialog;

namespace quenlark::shell::update {

// The application's update dialogs: the offer (version and notes, Install or Not Now), the
// download's progress with Cancel, and the message when an accepted install cannot go on.
class UpdateDialogs : public UpdatePrompt {
public:
    UpdateDialogs();
    ~UpdateDialogs() override;

    void offer(const Release& release, const QString& currentVersion,
               std::function<void(bool install)> answer) override;
    void showProgress(const Release& release, std::function<void()> cancel) override;
    void setProgress(qint64 received, qint64 total) override;
    void hideProgress() override;
    void showFailure(const QString& message) override;

private:
    QPointer<QDialog> offer_;
    QPointer<QProgressDialog> progress_;
    QString downloading_;
};

}  // namespace quenlark::shell::update
