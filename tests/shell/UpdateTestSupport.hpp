#pragma once
#include <map>
#include <memory>

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QSslCertificate>
#include <QTcpServer>
#include <QTemporaryDir>

namespace quenlark::shell::update::test {

// What the loopback server answers for one path.
struct Route {
    int status = 200;
    QByteArray body;
    QByteArray contentType = "application/json";
    bool announceLength = true;   // false: chunked, so the size is only known once it arrives
    QByteArray location;          // for redirects
    bool hang = false;            // accept the request and never answer
    qsizetype stallAfter = -1;    // send only this much of the body, then nothing more
    int trickleEveryMs = 0;       // send the body a byte at a time, one every this many ms
};

// A small HTTP/1.1 server on 127.0.0.1, for the update check to talk to in tests. It records
// every path asked for, in order.
class LoopbackServer : public QObject {
    Q_OBJECT
public:
    // tls: HTTPS with a certificate for 127.0.0.1 made at test time (see certificate()).
    explicit LoopbackServer(bool tls = false);
    QString base() const;  // "http://127.0.0.1:<port>" or "https://..."
    QSslCertificate certificate() const { return certificate_; }
    void route(const QString& path, Route route) { routes_[path] = std::move(route); }
    const QStringList& requested() const { return requested_; }

private:
    void answer(class QTcpSocket* socket, const QByteArray& request);
    std::unique_ptr<QTcpServer> server_;
    QTemporaryDir certDir_;
    QSslCertificate certificate_;
    std::map<QString, Route> routes_;
    QStringList requested_;
};

// A minisign key pair made with the minisign program in a temporary folder.
class SigningKey {
public:
    SigningKey();
    QByteArray publicKeyBase64() const;  // the form the build is configured with
    QByteArray publicKeyFile() const;
    // The .minisig text for `data`; legacy: the whole file is signed rather than its hash.
    QByteArray sign(const QByteArray& data, const QString& trustedComment = QStringLiteral("test release"),
                    bool legacy = false) const;

private:
    QTemporaryDir dir_;
};

}  // namespace quenlark::shell::update::test
