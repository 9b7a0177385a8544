#include "UpdateClient.hpp"

#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QLoggingCategory>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRegularExpression>
#include <QSslConfiguration>

namespace quenlark::shell::update {

// Silent unless asked for (QT_LOGGING_RULES="quenlark.update.debug=true"): the check never
// talks to the user on its own.
Q_LOGGING_CATEGORY(updateLog, "quenlark.update", QtWarningMsg)

namespace {

int httpStatus(QNetworkReply* reply) {
    return reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
}

// A name the system handler can recognise the package by (its extension), and nothing that
// could step out of the download folder.
QString packageFileName(const Release& release, const QString& productName, const QString& target) {
    static const QRegularExpression unsafe(QStringLiteral("[^A-Za-z0-9._+-]"));
    QString name = QFileInfo(release.url.path()).fileName();
    name.replace(unsafe, QStringLiteral("_"));
    while (name.startsWith(QLatin1Char('.'))) name.remove(0, 1);
    if (name.isEmpty())
        name = QStringLiteral("%1-%2-%3").arg(productName.toLower(), release.version.toString(), target);
    return name.left(128);
}

}  // namespace

UpdateClient::UpdateClient(UpdateSettings settings, QObject* parent)
    : QObject(parent),
      settings_(std::move(settings)),
      current_(SemanticVersion::parse(settings_.currentVersion.toStdString())),
      key_(MinisignPublicKey::fromBase64File(settings_.publicKey)) {}

UpdateClient::~UpdateClient() {
    // Leaving mid-download: the part written is of no use to anyone.
    if (download_) download_->abort();
    if (file_) file_->remove();
}

QNetworkAccessManager& UpdateClient::network() {
    // Made on first use, so that it belongs to the thread the client runs on.
    if (!network_) network_ = new QNetworkAccessManager(this);
    return *network_;
}

bool UpdateClient::schemeAllowed(const QUrl& url) const {
    const QString scheme = url.scheme();
    return scheme == QLatin1String("https") ||
           (settings_.allowPlainHttp && scheme == QLatin1String("http"));
}

QNetworkRequest UpdateClient::request(const QUrl& url) const {
    QNetworkRequest request(url);
    // Never from HTTPS to plain HTTP; the final address is checked again on arrival.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setMaximumRedirectsAllowed(settings_.maxRedirects);
    request.setTransferTimeout(settings_.stallTimeoutMs);
    if (!settings_.extraTrustedCertificates.isEmpty()) {
        QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
        tls.addCaCertificates(settings_.extraTrustedCertificates);
        request.setSslConfiguration(tls);
    }
    request.setHeader(QNetworkRequest::UserAgentHeader,
                      QStringLiteral("%1/%2 (%3)").arg(settings_.productName, settings_.currentVersion,
                                                       settings_.target));
    return request;
}

void UpdateClient::check() {
    endpointErrors_.clear();
    if (!current_) {
        emit nothingOffered(QStringLiteral("the running version is not a semantic version"));
        return;
    }
    if (!key_) {
        // Without a key nothing could ever be installed, so nothing is offered.
        emit nothingOffered(QStringLiteral("the configured public key is not a minisign key"));
        return;
    }
    askEndpoint(0);
}

void UpdateClient::endpointFailed(int index, const QString& why) {
    qCDebug(updateLog) << "endpoint" << index << "failed:" << why;
    endpointErrors_ << why;
    askEndpoint(index + 1);
}

void UpdateClient::askEndpoint(int index) {
    if (index >= settings_.endpoints.size()) {
        emit nothingOffered(QStringLiteral("no endpoint answered: ") + endpointErrors_.join(QStringLiteral("; ")));
        return;
    }
    const QUrl url = expandEndpoint(settings_.endpoints[index], settings_.target, settings_.currentVersion);
    if (!url.isValid() || !schemeAllowed(url)) {
        endpointFailed(index, QStringLiteral("refused address ") + url.toString());
        return;
    }

    QNetworkRequest request = this->request(url);
    request.setRawHeader("Accept", "application/json");
    QNetworkReply* reply = network().get(request);
    auto body = std::make_shared<QByteArray>();
    auto tooLarge = std::make_shared<bool>(false);
    const qint64 cap = settings_.maxReleaseBytes;

    connect(reply, &QNetworkReply::metaDataChanged, this, [reply, tooLarge, cap] {
        const auto length = reply->header(QNetworkRequest::ContentLengthHeader);
        if (length.isValid() && length.toLongLong() > cap) {
            *tooLarge = true;
            reply->abort();
        }
    });
    connect(reply, &QNetworkReply::readyRead, this, [reply, body, tooLarge, cap] {
        *body += reply->read(cap + 1 - body->size());
        if (body->size() > cap) {
            *tooLarge = true;
            reply->abort();
        }
    });
    connect(reply, &QNetworkReply::finished, this, [this, reply, body, tooLarge, index, cap] {
        reply->deleteLater();
        if (*tooLarge) return endpointFailed(index, QStringLiteral("answer over %1 bytes").arg(cap));
        if (reply->error() != QNetworkReply::NoError)
            return endpointFailed(index, reply->errorString());
        if (!schemeAllowed(reply->url()))
            return endpointFailed(index, QStringLiteral("redirected to ") + reply->url().toString());
        const int status = httpStatus(reply);
        if (status == 204) {
            // The host's way of saying there is nothing newer for this target and version.
            emit nothingOffered(QStringLiteral("no content"));
            return;
        }
        if (status != 200) return endpointFailed(index, QStringLiteral("HTTP status %1").arg(status));
        *body += reply->readAll();
        if (body->size() > cap) return endpointFailed(index, QStringLiteral("answer over %1 bytes").arg(cap));

        const auto parsed = parseRelease(*body, settings_.target);
        if (!parsed.error.isEmpty()) return endpointFailed(index, parsed.error);
        if (parsed.targetMissing) {
            emit nothingOffered(QStringLiteral("no package for ") + settings_.target);
            return;
        }
        if (!schemeAllowed(parsed.release->url))
            return endpointFailed(index, QStringLiteral("refused download address ") +
                                             parsed.release->url.toString());
        if (!(*current_ < parsed.release->version)) {
            emit nothingOffered(QStringLiteral("up to date: ") + parsed.release->version.toString());
            return;
        }
        emit offered(*parsed.release);
    });
}

void UpdateClient::download(const Release& release) {
    release_ = release;
    received_ = 0;
    cancelled_ = false;
    tooLarge_ = false;
    writeFailed_ = false;
    if (!key_) return failDownload(QStringLiteral("No release key is configured."));
    if (!schemeAllowed(release.url)) return failDownload(QStringLiteral("The download address is not secure."));

    QDir dir(settings_.downloadDir);
    if (!dir.mkpath(QStringLiteral(".")))
        return failDownload(QStringLiteral("The folder %1 could not be created.").arg(settings_.downloadDir));
    QFile::setPermissions(dir.absolutePath(),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    // Packages of earlier attempts have either been installed or were given up.
    for (const auto& old : dir.entryList(QDir::Files | QDir::Hidden)) dir.remove(old);

    file_ = std::make_unique<QFile>(dir.filePath(packageFileName(release, settings_.productName, settings_.target)));
    if (!file_->open(QIODevice::WriteOnly | QIODevice::NewOnly,
                     QFileDevice::ReadOwner | QFileDevice::WriteOwner)) {
        const QString why = file_->errorString();
        file_.reset();
        return failDownload(QStringLiteral("The update could not be saved: ") + why);
    }

    QNetworkReply* reply = network().get(request(release.url));
    download_ = reply;
    const qint64 cap = settings_.maxPackageBytes;
    connect(reply, &QNetworkReply::metaDataChanged, this, [this, reply, cap] {
        const auto length = reply->header(QNetworkRequest::ContentLengthHeader);
        if (length.isValid() && length.toLongLong() > cap) {
            tooLarge_ = true;
            reply->abort();
        }
    });
    connect(reply, &QNetworkReply::readyRead, this, [this, reply, cap] {
        const QByteArray chunk = reply->readAll();
        received_ += chunk.size();
        if (received_ > cap) {
            tooLarge_ = true;
            reply->abort();
            return;
        }
        if (file_ && file_->write(chunk) != chunk.size()) {
            writeFailed_ = true;
            reply->abort();
        }
    });
    connect(reply, &QNetworkReply::downloadProgress, this, [this](qint64 received, qint64 total) {
        emit progress(received, total > 0 ? total : -1);
    });
    connect(reply, &QNetworkReply::finished, this, &UpdateClient::finishDownload);
}

void UpdateClient::cancelDownload() {
    if (!download_) return;
    cancelled_ = true;
    download_->abort();
}

void UpdateClient::failDownload(const QString& message, bool cancelled) {
    if (file_) {
        file_->remove();
        file_.reset();
    }
    qCDebug(updateLog) << "download failed:" << message;
    emit downloadFailed(message, cancelled);
}

void UpdateClient::finishDownload() {
    QNetworkReply* reply = download_;
    download_ = nullptr;
    if (!reply) return;
    reply->deleteLater();

    if (cancelled_) return failDownload(QStringLiteral("Cancelled."), true);
    if (tooLarge_)
        return failDownload(QStringLiteral("The download is larger than any Quenlark package (%1).")
                                .arg(QLocale::c().formattedDataSize(settings_.maxPackageBytes)));
    if (writeFailed_)
        return failDownload(QStringLiteral("The update could not be saved: ") + file_->errorString());
    if (reply->error() != QNetworkReply::NoError)
        return failDownload(QStringLiteral("The download failed: ") + reply->errorString());
    if (!schemeAllowed(reply->url())) return failDownload(QStringLiteral("The download was redirected to an insecure address."));
    if (httpStatus(reply) != 200)
        return failDownload(QStringLiteral("The download failed: HTTP status %1.").arg(httpStatus(reply)));
    const QByteArray rest = reply->readAll();
    received_ += rest.size();
    if (received_ > settings_.maxPackageBytes) return failDownload(QStringLiteral("The download is too large."));
    if (file_->write(rest) != rest.size() || !file_->flush()) {
        return failDownload(QStringLiteral("The update could not be saved: ") + file_->errorString());
    }
    file_->close();

    // Nothing else has looked at the file yet: it is checked before anything may open it.
    const auto check = verifyFile(file_->fileName(), release_.signature, *key_);
    if (check.verdict != SignatureVerdict::Valid) {
        return failDownload(describe(check.verdict) +
                            QStringLiteral(" It was refused and deleted; nothing was installed."));
    }
    const QString path = file_->fileName();
    file_.reset();
    emit downloaded(path);
}

}  // namespace quenlark::shell::update
