#pragma once
#include <functional>
#include <optional>

#include <QString>
#include <QUrl>
#include <QWebEngineUrlRequestInterceptor>
#include <QWebEngineUrlSchemeHandler>

namespace quenlark::shell {

// Every page is served from quenlark://app/. It is the only origin that may reach the bridge.
inline constexpr const char* kPageScheme = "quenlark";
inline constexpr const char* kPageHost = "app";

// Must run before the QApplication exists: Chromium reads scheme registrations at start.
void registerPageScheme();

bool isAppOrigin(const QUrl& url);

// The address of an application page. `page` is a path inside the packaged pages ("index.html",
// "/report", "/task?id=3"); whatever it holds, the result stays on our origin.
QUrl pageUrl(const QString& page);

// Maps a request path to a packaged file: the path itself, the path with ".html", the path
// followed by "/index.html", and at last "index.html". `isFile` answers for relative paths.
// Nothing when even "index.html" is missing.
std::optional<QString> resolvePagePath(const QString& urlPath,
                                       const std::function<bool(const QString&)>& isFile);

QByteArray mimeTypeForPath(const QString& path);

// The Content-Security-Policy every served page carries (docs/architecture.md explains each
// directive for page authors). Scripts, styles, fonts and fetches come from our origin only;
// images may also be data: addresses.
extern const char* const kContentSecurityPolicy;

// An HTML document with the policy placed as the first element of its head, so it governs every
// script and style sheet the document names.
QByteArray withContentSecurityPolicy(const QByteArray& html);

// Whether a page may make a request for `url` at all: our origin, and the data: and blob:
// addresses a page makes of its own content. Everything else (file:, the web, other schemes
// and hosts) is refused before it leaves the engine.
bool isRequestAllowed(const QUrl& url);

// Applies isRequestAllowed to every request of every page of the profile.
class PageRequestGuard : public QWebEngineUrlRequestInterceptor {
    Q_OBJECT
public:
    using QWebEngineUrlRequestInterceptor::QWebEngineUrlRequestInterceptor;
    void interceptRequest(QWebEngineUrlRequestInfo& info) override;
};

// Serves files under a Qt resource root (":/pages" in the application) to our origin.
class PageSchemeHandler : public QWebEngineUrlSchemeHandler {
    Q_OBJECT
public:
    explicit PageSchemeHandler(QString resourceRoot, QObject* parent = nullptr);
    void requestStarted(QWebEngineUrlRequestJob* job) override;

private:
    QString root_;
};

}  // namespace quenlark::shell
