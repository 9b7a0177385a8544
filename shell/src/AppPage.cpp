#include "AppPage.hpp"

#include <QDesktopServices>
#include <QFile>
#include <QTimer>
#include <QWebChannel>
#include <QWebEngineNewWindowRequest>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>

#include "Bridge.hpp"
#include "PageOrigin.hpp"

namespace quenlark::shell {

namespace {

QWebEngineScript webChannelScript() {
    QFile file(QStringLiteral(":/qtwebchannel/qwebchannel.js"));
    file.open(QIODevice::ReadOnly);
    QWebEngineScript script;
    script.setName(QStringLiteral("qwebchannel"));
    script.setSourceCode(QString::fromUtf8(file.readAll()));
    // Before any page script runs, so the page can reach the bridge from its first line.
    script.setInjectionPoint(QWebEngineScript::DocumentCreation);
    script.setWorldId(QWebEngineScript::MainWorld);
    script.setRunsOnSubFrames(false);
    return script;
}

// window.open answers null at once, before the engine is asked for a window. Left to the
// engine, the opener is handed a window object for a page that is then never adopted, and
// under a DevTools session that waits for each new page the opener stops answering until the
// wait times out. A web address still goes to the system browser: the script asks for it as
// a navigation of the page itself, which acceptNavigationRequest refuses and hands over.
QWebEngineScript noPopupsScript() {
    QWebEngineScript script;
    script.setName(QStringLiteral("no-popups"));
    script.setSourceCode(QStringLiteral(R"((() => {
  const anchor = document.createElement('a');
  const open = function open(url) {
    if (url !== undefined && url !== null && url !== '') {
      anchor.href = String(url);
      if (anchor.protocol === 'http:' || anchor.protocol === 'https:') location.assign(anchor.href);
    }
    return null;
  };
  Object.defineProperty(window, 'open', { value: open, writable: false, configurable: false });
})();)"));
    script.setInjectionPoint(QWebEngineScript::DocumentCreation);
    script.setWorldId(QWebEngineScript::MainWorld);
    script.setRunsOnSubFrames(true);
    return script;
}

bool isWebAddress(const QUrl& url) {
    return url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https");
}

}  // namespace

bool allowNavigation(const QUrl& url, bool isMainFrame, bool openExternally) {
    if (isAppOrigin(url)) return true;
    if (isMainFrame && openExternally && isWebAddress(url)) QDesktopServices::openUrl(url);
    return false;
}

AppPage::AppPage(QWebEngineProfile* profile, Bridge* bridge, QObject* parent)
    : QWebEnginePage(profile, parent) {
    scripts().insert(noPopupsScript());
    scripts().insert(webChannelScript());
    auto* channel = new QWebChannel(this);
    channel->registerObject(QStringLiteral("bridge"), bridge);
    setWebChannel(channel, QWebEngineScript::MainWorld);
    connect(this, &QWebEnginePage::featurePermissionRequested, this, &AppPage::answerPermission);
    // Chromium commits a navigation to about:blank without asking acceptNavigationRequest, so it
    // cannot be refused beforehand: the window goes straight back to its page, which reconnects
    // to its bridge as on any load.
    connect(this, &QWebEnginePage::urlChanged, this, [this](const QUrl& url) {
        if (isAppOrigin(url)) {
            lastAppUrl_ = url;
        } else if (!url.isEmpty() && lastAppUrl_.isValid()) {
            QTimer::singleShot(0, this, [this] { load(lastAppUrl_); });
        }
    });
    // target=_blank links (and window.open, should a page reach the engine's own): a web address
    // goes to the system browser; nothing else opens. The request is never adopted
    // (createWindow answers none), so the engine drops the page it began.
    connect(this, &QWebEnginePage::newWindowRequested, this, [](QWebEngineNewWindowRequest& request) {
        const QUrl url = request.requestedUrl();
        if (isWebAddress(url)) QDesktopServices::openUrl(url);
    });
}

bool AppPage::acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) {
    // Reloads and history steps only revisit what was already allowed; a fresh link or a script
    // navigation to the web is the user's wish to see that address.
    const bool userVisible = type == NavigationTypeLinkClicked || type == NavigationTypeTyped ||
                             type == NavigationTypeFormSubmitted || type == NavigationTypeOther ||
                             type == NavigationTypeRedirect;
    return allowNavigation(url, isMainFrame, userVisible);
}

QWebEnginePage* AppPage::createWindow(WebWindowType) { return nullptr; }

void AppPage::answerPermission(const QUrl& origin, Feature feature) {
    const bool grant = feature == Notifications && isAppOrigin(origin);
    setFeaturePermission(origin, feature, grant ? PermissionGrantedByUser : PermissionDeniedByUser);
}

}  // namespace quenlark::shell
