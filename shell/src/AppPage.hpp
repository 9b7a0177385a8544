#pragma once
#include <QWebEnginePage>

namespace quenlark::shell {

class Bridge;

// A page that never leaves our origin: other http(s) addresses open in the system browser,
// everything else is refused. It carries the window's bridge and grants notifications to us.
class AppPage : public QWebEnginePage {
    Q_OBJECT
public:
    AppPage(QWebEngineProfile* profile, Bridge* bridge, QObject* parent);

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override;
    QWebEnginePage* createWindow(WebWindowType type) override;

private:
    void answerPermission(const QUrl& origin, Feature feature);

    QUrl lastAppUrl_;  // where the page goes back to if it ever leaves our origin
};

// Decides where a navigation may go. True: load it. Opens the system browser for http(s) links
// of the main frame.
bool allowNavigation(const QUrl& url, bool isMainFrame, bool openExternally);

}  // namespace quenlark::shell
