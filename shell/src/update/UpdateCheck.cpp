/*
 * Drives one update check across two threads: the client works on thread_, while the prompt and
 * the signal handlers stay on this object's thread. start() queues the check; an offer goes to the
 * prompt, acceptance queues the download, and a downloaded package goes to the handler given at
 * construction. The handlers report how it ended through finished(). Calls into the client are
 * queued so that they run on its own thread.
 */
#include "UpdateCheck.hpp"

#include <utility>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QPointer>
#include <QProcess>
#include <QStandardPaths>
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
    // The client is deleted on the thread it lives on, once that thread's event loop has ended.
    connect(&thread_, &QThread::finished, client_, &QObject::deleteLater);
    connect(client_, &UpdateClient::offered, this, &UpdateCheck::offered);
    connect(client_, &UpdateClient::nothingOffered, this,
            [this] { emit finished(UpdateOutcome::NothingOffered); });
    // Giving `this` as context makes the lambda run on this object's thread, where the prompt is
    // used, and drops the connection when this object goes.
    connect(client_, &UpdateClient::progress, this,
            [this](qint64 received, qint64 total) { prompt_->setProgress(received, total); });
    connect(client_, &UpdateClient::downloaded, this, &UpdateCheck::downloaded);
    connect(client_, &UpdateClient::downloadFailed, this, &UpdateCheck::downloadFailed);
}

UpdateCheck::~UpdateCheck() {
    if (!started_) {
        // A thread that never ran never emits finished, so deleteLater would not be called; with
        // no thread using the client, it can be deleted directly.
        delete client_;
        return;
    }
    // Whatever is in flight is dropped with the client, on its own thread.
    thread_.quit();
    // Waiting is required: destroying a QThread that is still running aborts the program. It lasts
    // until the slot in progress on that thread returns.
    thread_.wait();
}

void UpdateCheck::start() {
    // Neither case emits finished(), so a caller must not wait for it when there are no endpoints.
    if (started_ || endpoints_ == 0) return;  // a build without an update host checks nothing
    started_ = true;
    thread_.start(QThread::LowPriority);
    QMetaObject::invokeMethod(client_, &UpdateClient::check, Qt::QueuedConnection);
}

void UpdateCheck::offered(const Release& release) {
    // The answer may come long after this call returns, so the release is captured by value, not
    // by reference.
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
    // The handler may answer after this object is gone, for example when the window closes while
    // the installer is starting; the guarded pointer then reads as null and the answer is dropped.
    QPointer<UpdateCheck> self(this);
    handOver_(path, [self, path](bool opened) {
        if (!self) return;
        if (!opened) {
            self->prompt_->showFailure(
                QStringLiteral("The update was downloaded and verified, but no installer could open it. "
                               "You can install it yourself from %1.")
                    .arg(path));
            emit self->finished(UpdateOutcome::Failed);
            return;
        }
        emit self->finished(UpdateOutcome::HandedOver);
    });
}

void UpdateCheck::downloadFailed(const QString& message, bool cancelled) {
    prompt_->hideProgress();
    // A cancel was the user's own choice, so it ends without a failure message.
    if (cancelled) {
        emit finished(UpdateOutcome::Cancelled);
        return;
    }
    prompt_->showFailure(message);
    emit finished(UpdateOutcome::Failed);
}

void openWithSystemHandler(const QString& path, std::function<void(bool opened)> done) {
#if defined(Q_OS_UNIX) && !defined(Q_OS_MACOS)
    // QDesktopServices answers true as soon as xdg-open has started, even when it then finds
    // no handler (exit status 3) and nothing opens: its exit status is what tells.
    const QString xdgOpen = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
    if (xdgOpen.isEmpty()) {
        // Answering through the event loop keeps `done` from running before this function has
        // returned, as in the other paths.
        QTimer::singleShot(0, qApp, [done = std::move(done)] { done(false); });
        return;
    }
    // Owned by the application, not by the check, so the process can outlast whoever asked for it.
    auto* process = new QProcess(qApp);
    process->setProgram(xdgOpen);
    process->setArguments({path});
    process->setStandardInputFile(QProcess::nullDevice());
    process->setStandardOutputFile(QProcess::nullDevice());
    // Both connections below hold their own copy of `answer`; the shared flag lets only the first
    // call through, so `done` runs once.
    auto answered = std::make_shared<bool>(false);
    auto answer = [process, answered, done = std::move(done)](bool opened) {
        if (*answered) return;
        *answered = true;
        process->deleteLater();
        done(opened);
    };
    QObject::connect(process, &QProcess::finished, qApp, [answer](int code, QProcess::ExitStatus status) {
        // A crash counts as not opened, whatever the exit code says.
        answer(status == QProcess::NormalExit && code == 0);
    });
    QObject::connect(process, &QProcess::errorOccurred, qApp, [answer](QProcess::ProcessError error) {
        // A process that failed to start never emits finished, so it has to be answered here.
        // After a crash finished still follows and gives the answer.
        if (error == QProcess::FailedToStart) answer(false);
    });
    process->start();
#else
    const bool opened = QDesktopServices::openUrl(QUrl::fromLocalFile(path));
    QTimer::singleShot(0, qApp, [done = std::move(done), opened] { done(opened); });
#endif
}

void openWithSystemHandlerAndQuit(const QString& path, std::function<void(bool opened)> done) {
    openWithSystemHandler(path, [done = std::move(done)](bool opened) {
        // Once the event loop has returned to it, so the dialogs are gone and the settings saved.
        if (opened) QTimer::singleShot(0, qApp, &QCoreApplication::quit);
        done(opened);
    });
}

}  // namespace quenlark::shell::update
