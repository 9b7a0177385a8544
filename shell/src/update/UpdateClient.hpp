#pragma once
#include <memory>
#include <optional>

#include <QByteArray>
#include <QFile>
#include <QObject>
#include <QPointer>
#include <QString>

#include "DownloadFolder.hpp"
#include "MinisignVerifier.hpp"
#include "ReleaseFeed.hpp"
#include "UpdateSettings.hpp"

class QNetworkAccessManager;
class QNetworkReply;
class QNetworkRequest;
class QTimer;

namespace quenlark::shell::update {

// The network side of the update check: asks the endpoints, downloads a package and checks its
// signature. Lives on a thread of its own (UpdateCheck moves it there), so neither a slow host
// nor hashing a large package ever holds up the windows.
class UpdateClient : public QObject {
    Q_OBJECT
public:
    explicit UpdateClient(UpdateSettings settings, QObject* parent = nullptr);
    ~UpdateClient() override;

public slots:
    // Ends with exactly one of offered() or nothingOffered().
    void check();
    // Ends with exactly one of downloaded() or downloadFailed().
    void download(const quenlark::shell::update::Release& release);
    void cancelDownload();

signals:
    void offered(const quenlark::shell::update::Release& release);
    // Up to date, or no endpoint gave a usable answer; `reason` is for the log only.
    void nothingOffered(const QString& reason);
    void progress(qint64 received, qint64 total);  // total: -1 while unknown
    // The package at `path` carries a valid signature by the configured key.
    void downloaded(const QString& path);
    // Nothing is left on disk. `cancelled`: the user asked for it, so there is nothing to say.
    void downloadFailed(const QString& message, bool cancelled);

private:
    QNetworkAccessManager& network();
    QNetworkRequest request(const QUrl& url) const;
    bool schemeAllowed(const QUrl& url) const;
    void askEndpoint(int index);
    void endpointFailed(int index, const QString& why);
    void finishDownload();
    void failDownload(const QString& message, bool cancelled = false);

    UpdateSettings settings_;
    std::optional<SemanticVersion> current_;
    std::optional<MinisignPublicKey> key_;
    QNetworkAccessManager* network_ = nullptr;
    QStringList endpointErrors_;

    // The download in progress: written as partName_ in folder_, renamed to packageName_ once
    // its signature is checked.
    QPointer<QNetworkReply> download_;
    QTimer* stallWatch_ = nullptr;  // compares received_ with the last look, every stall window
    qint64 receivedAtLastLook_ = 0;
    std::unique_ptr<DownloadFolder> folder_;
    std::unique_ptr<QFile> file_;
    QString partName_;
    QString packageName_;
    Release release_;
    qint64 received_ = 0;
    bool cancelled_ = false;
    bool tooLarge_ = false;
    bool writeFailed_ = false;
    bool stalled_ = false;
};

}  // namespace quenlark::shell::update

Q_DECLARE_METATYPE(quenlark::shell::update::Release)
