#include "UpdateCheck.hpp"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QTimer>
#include <QUrl>

#include "UpdateClient.hpp"

namespace quenlark::shell::update {

UpdateCheck::UpdateCheck(UpdateSettings settings, std::unique_ptr<UpdatePrompt> prompt,
                         PackageHandler handOver, QObject* parent)
    : QObject(parent),
      currentVersion_(settings.currentVersion),
      endpoints_(settings.endpoints.size()),
      prompt_(std::move(prompt)),
      handOver_(std::move(handOver)),
      client_(new UpdateClient(std::move(settings))) {
    thread_.setObjectName(QStringLiteral("update check"));
    client_->moveToThread(&thread_);
    connect(&thread_, &QThread::finished, client_, &QObject::deleteLater);
    connect(client_, &UpdateClient::offered, this, &UpdateCheck::offered);
    connect(client_, &UpdateClient::nothingOffered, this,
            [this] { emit finished(UpdateOutcome::NothingOffered); });
    connect(client_, &UpdateClient::progress, this,
            [this](qint64 received, qint64 total) { prompt_->setProgress(received, total); });
    connect(client_, &UpdateClient::downloaded, this, &UpdateCheck::downloaded);
    connect(client_, &UpdateClient::downloadFailed, this, &UpdateCheck::downloadFailed);
}

UpdateCheck::~UpdateCheck() {
    if (!started_) {
        delete client_;
        return;
    }
    // Whatever is in flight is dropped with the client, on its own thread.
    thread_.quit();
    thread_.wait();
}

void UpdateCheck::start() {
    if (started_ || endpoints_ == 0) return;  // a build without an update host checks nothing
    started_ = true;
    thread_.start(QThread::LowPriority);
    QMetaObject::invokeMethod(client_, &UpdateClient::check, Qt::QueuedConnection);
}

void UpdateCheck::offered(const Release& release) {
    prompt_->offer(release, currentVersion_, [this, release](bool install) {
        if (!install) {
            emit finished(UpdateOutcome::Declined);
            return;
        }
        // Queued in this order, so that a cancel can never overtake the download it cancels.
        QMetaObject::invokeMethod(client_, [client = client_, release] { client->download(release); },
                                  Qt::QueuedConnection);
        prompt_->showProgress(release, [this] {
            QMetaObject::invokeMethod(client_, &UpdateClient::cancelDownload, Qt::QueuedConnection);
        });
    });
}

void UpdateCheck::downloaded(const QString& path) {
    prompt_->hideProgress();
    if (!handOver_(path)) {
        prompt_->showFailure(
            QStringLiteral("The update was downloaded and verified, but no installer could open it. "
                           "You can install it yourself from %1.")
                .arg(path));
        emit finished(UpdateOutcome::Failed);
        return;
    }
    emit finished(UpdateOutcome::HandedOver);
}

void UpdateCheck::downloadFailed(const QString& message, bool cancelled) {
    prompt_->hideProgress();
    if (cancelled) {
        emit finished(UpdateOutcome::Cancelled);
        return;
    }
    prompt_->showFailure(message);
    emit finished(UpdateOutcome::Failed);
}

bool openWithSystemHandlerAndQuit(const QString& path) {
    if (!QDesktopServices::openUrl(QUrl::fromLocalFile(path))) return false;
    // Once the event loop has returned to it, so the dialogs are gone and the settings saved.
    QTimer::singleShot(0, qApp, &QCoreApplication::quit);
    return true;
}

}  // namespace quenlark::shell::update
