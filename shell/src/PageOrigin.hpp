#pragma once
#include <functional>
#include <optional>

#include <QString>
#include <QUrl>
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
