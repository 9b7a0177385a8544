#pragma once
#include <QMainWindow>

#include <quenlark/config.hpp>

class QWebEngineView;

namespace quenlark::shell {

class AppPage;
class Bridge;
class Shell;

// A native window holding one web view on one application page, with the application menu.
class AppWindow : public QMainWindow {
    Q_OBJECT
public:
    AppWindow(Shell& shell, const WindowDescription& description);
    ~AppWindow() override;

    QString label() const { return label_; }
    QWebEngineView* view() const { return view_; }
    AppPage* page() const { return page_; }
    Bridge* bridge() const { return bridge_; }

signals:
    void closing();

protected:
    // Pages may register unload listeners, but a close request is never refused.
    void closeEvent(QCloseEvent* event) override;

private:
    QString label_;
    QWebEngineView* view_;
    AppPage* page_;
    Bridge* bridge_;
};

}  // namespace quenlark::shell
