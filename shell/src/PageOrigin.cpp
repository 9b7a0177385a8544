#include "PageOrigin.hpp"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QUrlQuery>
#include <QWebEngineUrlRequestInfo>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>

namespace quenlark::shell {

void registerPageScheme() {
    QWebEngineUrlScheme scheme(kPageScheme);
    scheme.setSyntax(QWebEngineUrlScheme::Syntax::Host);
    // Secure: pages get a secure context (notifications need one). Local: other origins cannot
    // load our files. LocalAccessAllowed: our pages may load their own assets (without it even
    // their own scripts are refused: the served-page tests fail). File URLs stay out of reach:
    // the profile turns LocalContentCanAccessFileUrls off and PageRequestGuard refuses them.
    scheme.setFlags(QWebEngineUrlScheme::SecureScheme | QWebEngineUrlScheme::LocalScheme |
                    QWebEngineUrlScheme::LocalAccessAllowed);
    QWebEngineUrlScheme::registerScheme(scheme);
}

namespace {

// A path relative to the pages' root. ".." never climbs above it, so no address reaches files
// outside the packaged pages.
QString relativePagePath(const QString& path) {
    QStringList segments;
    for (const auto& segment : path.split(u'/', Qt::SkipEmptyParts)) {
        if (segment == QLatin1String(".")) continue;
        if (segment == QLatin1String("..")) {
            if (!segments.isEmpty()) segments.removeLast();
            continue;
        }
        segments.append(segment);
    }
    return segments.join(u'/');
}

}  // namespace

bool isAppOrigin(const QUrl& url) {
    return url.scheme() == QLatin1String(kPageScheme) && url.host() == QLatin1String(kPageHost) &&
           url.port() == -1 && url.userInfo().isEmpty();
}

QUrl pageUrl(const QString& page) {
    QString path = page;
    QString query;
    QString fragment;
    if (const auto hash = path.indexOf(u'#'); hash >= 0) {
        fragment = path.mid(hash + 1);
        path.truncate(hash);
    }
    if (const auto mark = path.indexOf(u'?'); mark >= 0) {
        query = path.mid(mark + 1);
        path.truncate(mark);
    }
    // Whatever the text says ("https://…", "//host/x", "../x"), it is read as a path of ours.
    path = QStringLiteral("/") + relativePagePath(path);
    QUrl url;
    url.setScheme(QString::fromLatin1(kPageScheme));
    url.setHost(QString::fromLatin1(kPageHost));
    url.setPath(path, QUrl::DecodedMode);
    if (!query.isEmpty()) url.setQuery(query);
    if (!fragment.isEmpty()) url.setFragment(fragment);
    return url;
}

std::optional<QString> resolvePagePath(const QString& urlPath,
                                       const std::function<bool(const QString&)>& isFile) {
    const QString path = relativePagePath(urlPath);
    const QString candidates[] = {
        path,
        path + QStringLiteral(".html"),
        path.isEmpty() ? QStringLiteral("index.html") : path + QStringLiteral("/index.html"),
        QStringLiteral("index.html"),
    };
    for (const auto& candidate : candidates) {
        if (!candidate.isEmpty() && isFile(candidate)) return candidate;
    }
    return std::nullopt;
}

QByteArray mimeTypeForPath(const QString& path) {
    // Module scripts are refused unless served with a JavaScript type, so the common web types
    // are fixed here rather than left to the system's MIME database.
    static const std::pair<const char*, const char*> known[] = {
        {"html", "text/html"},        {"js", "text/javascript"},   {"mjs", "text/javascript"},
        {"css", "text/css"},          {"json", "application/json"}, {"svg", "image/svg+xml"},
        {"png", "image/png"},         {"jpg", "image/jpeg"},       {"jpeg", "image/jpeg"},
        {"gif", "image/gif"},         {"ico", "image/x-icon"},     {"webp", "image/webp"},
        {"woff", "font/woff"},        {"woff2", "font/woff2"},     {"ttf", "font/ttf"},
        {"txt", "text/plain"},        {"map", "application/json"}, {"wasm", "application/wasm"},
    };
    const QString suffix = QFileInfo(path).suffix().toLower();
    for (const auto& [ext, type] : known) {
        if (suffix == QLatin1String(ext)) return type;
    }
    static const QMimeDatabase database;
    return database.mimeTypeForFile(path, QMimeDatabase::MatchExtension).name().toLatin1();
}

// One place for the policy. 'self' is quenlark://app. style-src needs no 'unsafe-inline': the
// pages' styles are one Vite-built sheet, and React, headlessui and the date picker set element
// styles through the CSSOM, which the policy does not govern. data: images cover the inline
// favicon and SVG backgrounds from Tailwind's forms layer.
const char* const kContentSecurityPolicy =
    "default-src 'self'; script-src 'self'; style-src 'self'; img-src 'self' data:; "
    "font-src 'self' data:; connect-src 'self'; media-src 'self'; object-src 'none'; "
    "frame-src 'none'; worker-src 'self'; base-uri 'none'; form-action 'none'";

QByteArray withContentSecurityPolicy(const QByteArray& html) {
    const QByteArray meta = QByteArrayLiteral("<meta http-equiv=\"Content-Security-Policy\" content=\"") +
                            QByteArray(kContentSecurityPolicy) + QByteArrayLiteral("\">");
    // After the opening <head ...> tag when there is one; otherwise before everything, where the
    // parser puts it into the head it makes up.
    const QByteArray lower = html.toLower();
    qsizetype head = lower.indexOf("<head");
    while (head >= 0) {
        const char next = head + 5 < lower.size() ? lower.at(head + 5) : '>';
        if (next == '>' || next == ' ' || next == '\t' || next == '\n' || next == '\r' || next == '/') break;
        head = lower.indexOf("<head", head + 5);  // <header> is not <head>
    }
    if (head >= 0) {
        const qsizetype close = lower.indexOf('>', head);
        if (close >= 0) return html.left(close + 1) + meta + html.mid(close + 1);
    }
    qsizetype start = 0;
    if (lower.startsWith("<!doctype")) {
        const qsizetype close = lower.indexOf('>');
        if (close >= 0) start = close + 1;
    }
    return html.left(start) + meta + html.mid(start);
}

bool isRequestAllowed(const QUrl& url) {
    if (isAppOrigin(url)) return true;
    const QString scheme = url.scheme();
    return scheme == QLatin1String("data") || scheme == QLatin1String("blob");
}

void PageRequestGuard::interceptRequest(QWebEngineUrlRequestInfo& info) {
    if (!isRequestAllowed(info.requestUrl())) info.block(true);
}

PageSchemeHandler::PageSchemeHandler(QString resourceRoot, QObject* parent)
    : QWebEngineUrlSchemeHandler(parent), root_(std::move(resourceRoot)) {}

void PageSchemeHandler::requestStarted(QWebEngineUrlRequestJob* job) {
    const QUrl url = job->requestUrl();
    if (!isAppOrigin(url)) {
        job->fail(QWebEngineUrlRequestJob::RequestDenied);
        return;
    }
    const auto file = resolvePagePath(url.path(), [this](const QString& relative) {
        return QFileInfo(root_ + u'/' + relative).isFile();
    });
    if (!file) {
        job->fail(QWebEngineUrlRequestJob::UrlNotFound);
        return;
    }
    auto* source = new QFile(root_ + u'/' + *file, job);
    if (!source->open(QIODevice::ReadOnly)) {
        job->fail(QWebEngineUrlRequestJob::UrlNotFound);
        return;
    }
    const QByteArray type = mimeTypeForPath(*file);
    if (type == "text/html") {
        // Qt 6.4 cannot add response headers to a scheme handler's reply, so the policy travels
        // inside the document, ahead of anything it governs.
        auto* document = new QBuffer(job);
        document->setData(withContentSecurityPolicy(source->readAll()));
        document->open(QIODevice::ReadOnly);
        job->reply(type, document);
        return;
    }
    job->reply(type, source);
}

}  // namespace quenlark::shell
