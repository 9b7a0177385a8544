#include "UpdateTestSupport.hpp"

#include <stdexcept>

#include <QFile>
#include <QProcess>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslServer>
#include <QTcpSocket>
#include <QTimer>

namespace quenlark::shell::update::test {

namespace {

// Declared early because makeCertificate uses it; the unnamed namespace further down is the same
// one, so the definition there matches.
QByteArray readFile(const QString& path);

// A throwaway certificate and key for 127.0.0.1, made by the openssl program.
std::pair<QSslCertificate, QSslKey> makeCertificate(const QString& dir) {
    QProcess openssl;
    openssl.setWorkingDirectory(dir);
    openssl.start(QStringLiteral("openssl"),
                  {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"), QStringLiteral("ec"),
                   QStringLiteral("-pkeyopt"), QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes"),
                   QStringLiteral("-keyout"), QStringLiteral("key.pem"), QStringLiteral("-out"), QStringLiteral("cert.pem"),
                   QStringLiteral("-days"), QStringLiteral("1"), QStringLiteral("-subj"), QStringLiteral("/CN=127.0.0.1"),
                   QStringLiteral("-addext"), QStringLiteral("subjectAltName=IP:127.0.0.1")});
    // waitForFinished also answers false when the program could not be started, so a missing
    // openssl ends here just like a timeout after 30 seconds.
    if (!openssl.waitForFinished(30000) || openssl.exitCode() != 0)
        throw std::runtime_error("openssl failed: " + openssl.readAllStandardError().toStdString());
    const auto certificates = QSslCertificate::fromData(readFile(dir + QStringLiteral("/cert.pem")), QSsl::Pem);
    // The algorithm has to match the ec key requested above, or the key comes out null and the
    // next line throws.
    const QSslKey key(readFile(dir + QStringLiteral("/key.pem")), QSsl::Ec, QSsl::Pem);
    if (certificates.isEmpty() || key.isNull()) throw std::runtime_error("unusable test certificate");
    return {certificates.first(), key};
}

}  // namespace

LoopbackServer::LoopbackServer(bool tls) {
    if (tls) {
        auto [certificate, key] = makeCertificate(certDir_.path());
        certificate_ = certificate;
        auto server = std::make_unique<QSslServer>();
        QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
        configuration.setLocalCertificate(certificate);
        configuration.setPrivateKey(key);
        server->setSslConfiguration(configuration);
        server_ = std::move(server);
    } else {
        server_ = std::make_unique<QTcpServer>();
    }
    // With no port given the system picks a free one, which base() reads back.
    if (!server_->listen(QHostAddress::LocalHost)) throw std::runtime_error("cannot listen on loopback");
    // For a QSslServer this signal comes after the TLS handshake, so the socket is ready for plain
    // reads and writes.
    connect(server_.get(), &QTcpServer::pendingConnectionAvailable, this, [this] {
        while (auto* socket = server_->nextPendingConnection()) {
            // A request can arrive in several pieces, so the buffer is shared with the handler and
            // lives as long as that connection.
            auto buffer = std::make_shared<QByteArray>();
            connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            connect(socket, &QTcpSocket::readyRead, this, [this, socket, buffer] {
                *buffer += socket->readAll();
                if (buffer->contains("\r\n\r\n")) {
                    answer(socket, *buffer);
                    buffer->clear();
                }
            });
        }
    });
}

QString LoopbackServer::base() const {
    // The certificate is set in the TLS branch alone, so a null one means plain http.
    return QStringLiteral("%1://127.0.0.1:%2")
        .arg(certificate_.isNull() ? QStringLiteral("http") : QStringLiteral("https"))
        .arg(server_->serverPort());
}

void LoopbackServer::answer(QTcpSocket* socket, const QByteArray& request) {
    // "GET /a?x=1 HTTP/1.1" gives "/a?x=1": a query is part of the route's key. A line without a
    // space gives an empty path.
    const QList<QByteArray> firstLine = request.left(request.indexOf("\r\n")).split(' ');
    const QString path = firstLine.size() >= 2 ? QString::fromUtf8(firstLine[1]) : QString();
    // Recorded before the lookup, so paths that end in a 404 or a hang are listed too.
    requested_ << path;
    const auto found = routes_.find(path);
    const Route route = found != routes_.end() ? found->second : Route{.status = 404, .body = "not found"};
    if (route.hang) return;

    QByteArray head = "HTTP/1.1 " + QByteArray::number(route.status) + " X\r\n";
    head += "Content-Type: " + route.contentType + "\r\n";
    if (!route.location.isEmpty()) head += "Location: " + route.location + "\r\n";
    QByteArray body;
    if (route.announceLength) {
        head += "Content-Length: " + QByteArray::number(route.body.size()) + "\r\n";
        body = route.body;
    } else {
        head += "Transfer-Encoding: chunked\r\n";
        // A body of 5000 bytes becomes chunks of 1000 and 388 (hex for 4096 and 904) and then the
        // closing zero chunk; an empty body is the zero chunk alone.
        for (qsizetype at = 0; at < route.body.size(); at += 4096) {
            const QByteArray chunk = route.body.mid(at, 4096);
            body += QByteArray::number(chunk.size(), 16) + "\r\n" + chunk + "\r\n";
        }
        body += "0\r\n\r\n";
    }
    head += "Connection: close\r\n\r\n";
    if (route.trickleEveryMs > 0) {
        socket->write(head);
        // The socket owns the timer, so it goes away with the connection.
        auto* timer = new QTimer(socket);
        auto sent = std::make_shared<qsizetype>(0);
        QObject::connect(timer, &QTimer::timeout, socket, [socket, timer, body, sent] {
            if (socket->state() != QAbstractSocket::ConnectedState) return timer->stop();
            // The close comes one tick after the last byte: 3 bytes leave on ticks 1 to 3, and
            // tick 4 disconnects. Chunk framing counts as bytes here.
            if (*sent >= body.size()) {
                timer->stop();
                socket->disconnectFromHost();
                return;
            }
            socket->write(body.mid((*sent)++, 1));
        });
        timer->start(route.trickleEveryMs);
        return;
    }
    if (route.stallAfter >= 0) {
        socket->write(head + body.left(route.stallAfter));
        return;  // the connection stays open, silent
    }
    socket->write(head + body);
    // Qt sends what is still waiting to be written before it closes.
    socket->disconnectFromHost();
}

namespace {

void run(const QStringList& arguments, const QString& workingDir) {
    QProcess minisign;
    minisign.setWorkingDirectory(workingDir);
    minisign.start(QStringLiteral("minisign"), arguments);
    // A prompt then meets the end of its input instead of waiting for an answer.
    minisign.closeWriteChannel();
    if (!minisign.waitForFinished(20000) || minisign.exitStatus() != QProcess::NormalExit ||
        minisign.exitCode() != 0)
        throw std::runtime_error("minisign failed: " + minisign.readAllStandardError().toStdString());
}

QByteArray readFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) throw std::runtime_error("cannot read " + path.toStdString());
    return file.readAll();
}

}  // namespace

SigningKey::SigningKey() {
    // -W leaves the secret key without a password, so sign() can use it unattended.
    run({QStringLiteral("-G"), QStringLiteral("-W"), QStringLiteral("-p"), QStringLiteral("key.pub"),
         QStringLiteral("-s"), QStringLiteral("key.sec")},
        dir_.path());
}

QByteArray SigningKey::publicKeyFile() const { return readFile(dir_.filePath(QStringLiteral("key.pub"))); }

// Encodes the whole key file, its comment line included.
QByteArray SigningKey::publicKeyBase64() const { return publicKeyFile().toBase64(); }

QByteArray SigningKey::sign(const QByteArray& data, const QString& trustedComment, bool legacy) const {
    QFile file(dir_.filePath(QStringLiteral("signed")));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(data) != data.size())
        throw std::runtime_error("cannot write the file to sign");
    // Flushes the data to disk before minisign opens the file by name.
    file.close();
    QStringList arguments{QStringLiteral("-S"), QStringLiteral("-s"), QStringLiteral("key.sec"),
                          QStringLiteral("-m"), QStringLiteral("signed"), QStringLiteral("-t"),
                          trustedComment};
    if (legacy) arguments << QStringLiteral("-l");
    run(arguments, dir_.path());
    return readFile(dir_.filePath(QStringLiteral("signed.minisig")));
}

}  // namespace quenlark::shell::update::test
