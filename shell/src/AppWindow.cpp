#include "AppWindow.hpp"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QMenuBar>
#include <QScreen>
#include <QWebEngineView>

#include "AppMenu.hpp"
#include "AppPage.hpp"
#include "Bridge.hpp"
#include "PageOrigin.hpp"
#include "Shell.hpp"
#include "TitleBar.hpp"

namespace quenlark::shell {

AppWindow::AppWindow(Shell& shell, const WindowDescription& description)
    : label_(QString::fromStdString(description.label)) {
    setAttribute(Qt::WA_DeleteOnClose);
    setObjectName(label_);
    setWindowTitle(QString::fromStdString(description.title));

    view_ = new QWebEngineView(this);
    bridge_ = new Bridge(shell, this);
    page_ = new AppPage(shell.profile(), bridge_, view_);
    view_->setPage(page_);
    setCentralWidget(view_);
    installAppMenu(*this, shell.menu());

    // The size asked for is the page's; a menu bar inside the window comes on top of it.
    const int width = description.width > 0 ? description.width : 800;
    const int height = description.height > 0 ? description.height : 600;
    const int menuHeight = menuBar()->isNativeMenuBar() ? 0 : menuBar()->sizeHint().height();
    resize(width, height + menuHeight);
    if (description.centered) {
        if (const QScreen* screen = QGuiApplication::primaryScreen()) {
            QRect frame = geometry();
            frame.moveCenter(screen->availableGeometry().center());
            move(frame.topLeft());
        }
    }
    if (description.overlayTitleBar) applyOverlayTitleBar(*this);

    view_->load(pageUrl(QString::fromStdString(description.page)));
}

AppWindow::~AppWindow() {
    // The page must go before the profile it belongs to, and before the bridge it talks to.
    view_->setPage(nullptr);
    delete page_;
}

void AppWindow::closeEvent(QCloseEvent* event) {
    event->accept();
    emit closing();
}

}  // namespace quenlark::shell
