/*
 * Finds a release worth offering, then fetches its package and lets it through only with a
 * matching signature. check() validates the running version and the key, then walks the endpoints
 * by index through askEndpoint() and endpointFailed() until one gives a final answer or the list
 * runs out. download() streams into a ".part" file, and finishDownload() judges the result,
 * verifies it and renames it. Early stops set a flag and abort the reply, so the finished handlers
 * are where the reason is chosen. The download state is shared by these handlers, the stall timer
 * and the destructor, and relies on the client's one thread.
 */
#include "UpdateClient.hpp"

#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QLoggingCategory>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslConfiguration>
#include <QTimer>

namespace quenlark::shell::update {

// Silent unless asked for (QT_LOGGING_RULES="quenlark.update.debug=true"): the check never
// talks to the user on its own.
Q_LOGGING_CATEGORY(updateLog, "quenlark.update", QtWarningMsg)

namespace {

// Gives 0 when no HTTP answer arrived, since the attribute is then invalid; 0 matches neither 200
// nor 204.
int httpStatus(QNetworkReply* reply) {
    return reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
}

}  // namespace

// The initialisers read settings_, not the moved-from parameter, so settings_ must stay declared
// before current_ and key_. A value that does not parse leaves its optional empty, and check()
// reports that later.
UpdateClient::UpdateClient(UpdateSettings settings, QObject* parent)
    : QObject(parent),
      settings_(std::move(settings)),
      current_(SemanticVersion::parse(settings_.currentVersion.toStdString())),
      key_(MinisignPublicKey::fromBase64File(settings_.publicKey)) {}

UpdateClient::~UpdateClient() {
    // Leaving mid-download: the part written is of no use to anyone.
    if (download_) download_->abort();
    // The file is closed before its name is removed, as Windows generally will not delete an open
    // file. After a completed download partName_ is empty, so the finished package stays for its
    // installer.
    file_.reset();
    if (folder_ && !partName_.isEmpty()) folder_->remove(partName_);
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
    // Starts from the default configuration, so the extra certificates add to the usual
    // authorities instead of replacing them.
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
    // The finished handler in askEndpoint() dereferences current_ without a test and relies on
    // this return.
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

// Moves on to the next endpoint. With two endpoints, a failure at index 1 calls askEndpoint(2),
// which finds the list exhausted and reports both reasons joined by "; ".
void UpdateClient::endpointFailed(int index, const QString& why) {
    qCDebug(updateLog) << "endpoint" << index << "failed:" << why;
    endpointErrors_ << why;
    askEndpoint(index + 1);
}

// Only a failure leads to the next endpoint. A sound answer ends the search even when it offers
// nothing: status 204, no package for this target, or a version not worth offering.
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
    // The body and flags are shared pointers because the callbacks run after this function has
    // returned and must all see the same values.
    auto body = std::make_shared<QByteArray>();
    auto tooLarge = std::make_shared<bool>(false);
    auto tooSlow = std::make_shared<bool>(false);
    const qint64 cap = settings_.maxReleaseBytes;
    // The stall limit only notices silence; a host that sends a byte now and then is stopped by
    // this deadline on the whole answer. The timer dies with the reply.
    QTimer::singleShot(settings_.feedDeadlineMs, reply, [reply, tooSlow] {
        *tooSlow = true;
        // The flag is set first because abort() itself brings on finished(), whose handler reads
        // it to choose the reason.
        reply->abort();
    });

    // An announced length over the cap ends the request before the body is read. An answer without
    // a length is caught by the count in readyRead.
    connect(reply, &QNetworkReply::metaDataChanged, this, [reply, tooLarge, cap] {
        const auto length = reply->header(QNetworkRequest::ContentLengthHeader);
        if (length.isValid() && length.toLongLong() > cap) {
            *tooLarge = true;
            reply->abort();
        }
    });
    // Reads at most one byte past the cap, which is enough to prove the answer too long. With a
    // cap of 65536 and 65000 bytes held, it takes up to 537, and a total of 65537 triggers the
    // abort.
    connect(reply, &QNetworkReply::readyRead, this, [reply, body, tooLarge, cap] {
        *body += reply->read(cap + 1 - body->size());
        if (body->size() > cap) {
            *tooLarge = true;
            reply->abort();
        }
    });
    connect(reply, &QNetworkReply::finished, this, [this, reply, body, tooLarge, tooSlow, index, cap] {
        reply->deleteLater();
        // The flags come before reply->error(), because an aborted reply also carries an error and
        // its general text would hide the real cause.
        if (*tooLarge) return endpointFailed(index, QStringLiteral("answer over %1 bytes").arg(cap));
        if (*tooSlow)
            return endpointFailed(index, QStringLiteral("no whole answer within %1 ms").arg(settings_.feedDeadlineMs));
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
        // Qt already reports 4xx and 5xx as errors above; this turns away other codes, such as
        // 202, whose body need not be a release.
        if (status != 200) return endpointFailed(index, QStringLiteral("HTTP status %1").arg(status));
        *body += reply->readAll();
        if (body->size() > cap) return endpointFailed(index, QStringLiteral("answer over %1 bytes").arg(cap));

        const auto parsed = parseRelease(*body, settings_.target);
        if (!parsed.error.isEmpty()) return endpointFailed(index, parsed.error);
        if (parsed.targetMissing) {
            emit nothingOffered(QStringLiteral("no package for ") + settings_.target);
            return;
        }
        // The package address comes from the answer, so it must pass the same scheme rule as the
        // endpoint. A refusal counts as a failed endpoint, and the next one is asked.
        if (!schemeAllowed(parsed.release->url))
            return endpointFailed(index, QStringLiteral("refused download address ") +
                                             parsed.release->url.toString());
        if (!worthOffering(parsed.release->version, *current_)) {
            emit nothingOffered(QStringLiteral("not offered to this build: ") + parsed.release->version.toString());
            return;
        }
        emit offered(*parsed.release);
    });
}

void UpdateClient::download(const Release& release) {
    // Kept because finishDownload() needs the signature and version once the transfer is over. The
    // counters and flags below are reset so that an earlier attempt cannot decide the outcome of
    // this one.
    release_ = release;
    received_ = 0;
    cancelled_ = false;
    tooLarge_ = false;
    writeFailed_ = false;
    stalled_ = false;
    receivedAtLastLook_ = 0;
    // finishDownload() dereferences key_ on the strength of this test.
    if (!key_) return failDownload(QStringLiteral("No release key is configured."));
    if (!schemeAllowed(release.url)) return failDownload(QStringLiteral("The download address is not secure."));

    const PackageName naming = packageNameFor(settings_.productName, settings_.target);
    if (naming.isEmpty())
        return failDownload(QStringLiteral("No update package is made for this platform (%1).").arg(settings_.target));

    QString error;
    folder_ = DownloadFolder::open(settings_.downloadDir, &error);
    if (!folder_) return failDownload(error);
    // Packages of earlier attempts have either been installed or were given up.
    folder_->removeLeftovers(naming);
    // The package's final name is given only by the rename in finishDownload(), after the
    // signature and its trusted comment have matched. Until then the bytes sit under the ".part"
    // name.
    packageName_ = naming.forVersion(release.version);
    partName_ = packageName_ + QStringLiteral(".part");
    // Created before the request goes out, so nothing is fetched that could not be stored.
    file_ = folder_->create(partName_, &error);
    if (!file_) {
        partName_.clear();  // not ours: nothing of it is removed
        return failDownload(QStringLiteral("The update could not be saved in %1: %2").arg(folder_->path(), error));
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
        // Counted before writing, so the chunk that crosses the cap never reaches the file. The
        // stall timer reads the same counter.
        received_ += chunk.size();
        if (received_ > cap) {
            tooLarge_ = true;
            reply->abort();
            return;
        }
        // A short write counts as a failure just as -1 does, since a package with a gap is
        // useless. QFile buffers, so some errors show only at the flush in finishDownload().
        if (file_ && file_->write(chunk) != chunk.size()) {
            writeFailed_ = true;
            reply->abort();
        }
    });
    connect(reply, &QNetworkReply::downloadProgress, this, [this](qint64 received, qint64 total) {
        // A total of zero is also passed on as -1, the value receivers know as "unknown".
        emit progress(received, total > 0 ? total : -1);
    });
    connect(reply, &QNetworkReply::finished, this, &UpdateClient::finishDownload);

    // The request's own timeout notices only silence; a trickle is stopped by the amount that
    // arrives in each window.
    if (!stallWatch_) {
        // Made once and reused by later downloads, so the timeout keeps a single connection.
        stallWatch_ = new QTimer(this);
        connect(stallWatch_, &QTimer::timeout, this, [this] {
            if (!download_) return stallWatch_->stop();
            // By default 4096 bytes must arrive in every 15 seconds. If received_ goes from 100000
            // to 103000 between two looks, the 3000 gained is too little and the download is
            // aborted.
            if (received_ - receivedAtLastLook_ < settings_.minBytesPerStallWindow) {
                stalled_ = true;
                download_->abort();
                return;
            }
            receivedAtLastLook_ = received_;
        });
    }
    stallWatch_->start(settings_.stallTimeoutMs);
}

// Does nothing when no download is running. Otherwise the abort leads to finishDownload(), which
// sees the flag and reports a cancellation instead of an error.
void UpdateClient::cancelDownload() {
    if (!download_) return;
    cancelled_ = true;
    download_->abort();
}

// The common end of every failed download, including those refused before a folder or file exists.
// The signal goes out last, so a receiver that starts another download at once finds the old state
// cleared.
void UpdateClient::failDownload(const QString& message, bool cancelled) {
    file_.reset();
    if (folder_ && !partName_.isEmpty()) folder_->remove(partName_);
    partName_.clear();
    folder_.reset();
    qCDebug(updateLog) << "download failed:" << message;
    emit downloadFailed(message, cancelled);
}

void UpdateClient::finishDownload() {
    QNetworkReply* reply = download_;
    // Cleared first, so that a late cancel or a timer tick finds no download to abort.
    download_ = nullptr;
    if (stallWatch_) stallWatch_->stop();
    if (!reply) return;
    reply->deleteLater();

    // Our own reasons for stopping are tested before reply->error(), which is set after any abort
    // and would mask them.
    if (cancelled_) return failDownload(QStringLiteral("Cancelled."), true);
    // Dividing by 1000.0 keeps fractions: 15000 ms reads as 15 seconds, 1500 ms as 1.5.
    if (stalled_)
        return failDownload(QStringLiteral("The download stalled: less than %1 arrived in %2 seconds.")
                                .arg(QLocale::c().formattedDataSize(settings_.minBytesPerStallWindow))
                                .arg(settings_.stallTimeoutMs / 1000.0));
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
    // Bytes may remain that readyRead did not deliver, so they are counted against the cap and
    // written like the others.
    const QByteArray rest = reply->readAll();
    received_ += rest.size();
    if (received_ > settings_.maxPackageBytes) return failDownload(QStringLiteral("The download is too large."));
    // The flush pushes QFile's buffer out while an error, such as a full disk, can still be
    // reported.
    if (file_->write(rest) != rest.size() || !file_->flush()) {
        return failDownload(QStringLiteral("The update could not be saved: ") + file_->errorString());
    }
    file_->close();
    file_.reset();

    // Nothing else has looked at the file yet: it is checked before anything may open it, read
    // from the folder as opened, not through whatever its name may point at by now.
    QString error;
    auto written = folder_->openForReading(partName_, &error);
    if (!written) return failDownload(QStringLiteral("The downloaded file could not be read: ") + error);
    const auto check = verifyFile(*written, release_.signature, *key_);
    // Closed before the rename or removal that follows, which Windows may refuse while the file is
    // open.
    written.reset();
    if (check.verdict != SignatureVerdict::Valid) {
        return failDownload(describe(check.verdict) +
                            QStringLiteral(" It was refused and deleted; nothing was installed."));
    }
    // A valid signature by our key is not enough: it must have been made for this version and
    // this platform, or an old or foreign package could be replayed under a newer offer.
    const QString expected = expectedTrustedComment(settings_.productName, release_.version, settings_.target);
    if (check.trustedComment != expected) {
        qCDebug(updateLog) << "trusted comment" << check.trustedComment << "expected" << expected;
        return failDownload(QStringLiteral("The update was signed for another release or platform than the one "
                                           "offered (%1 %2). It was refused and deleted; nothing was installed.")
                                .arg(release_.version.toString(), settings_.target));
    }
    // partName_ is still set if this fails, so failDownload() deletes the file even though its
    // signature was valid.
    if (!folder_->rename(partName_, packageName_, &error))
        return failDownload(QStringLiteral("The update could not be saved: ") + error);
    // No partial file is left under this name, so later cleanup has nothing to remove.
    partName_.clear();
    const QString path = folder_->filePath(packageName_);
    folder_.reset();
    emit downloaded(path);
}

}  // namespace quenlark::shell::update
