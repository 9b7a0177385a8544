#include "Tray.hpp"

#include "DatabaseQueue.hpp"

#include <cstdio>
#include <cstdlib>
#include <iostream>

#include <QAction>
#include <QCursor>
#include <QIcon>
#include <QMenu>
#include <QSystemTrayIcon>

namespace quenlark::shell {

Tray::Tray(const AppConfig& config, QObject* parent)
    : QObject(parent), icon_(new QSystemTrayIcon(this)), menu_(new QMenu) {
    QIcon glyph(QStringLiteral(":/") + QString::fromStdString(config.trayIcon));
    glyph.setIsMask(true);  // a template image: the menu bar recolours it
    icon_->setIcon(glyph);

    auto* quit = menu_->addAction(QStringLiteral("Quit"));
    quit->setObjectName(QStringLiteral("quit"));
    connect(menu_, &QMenu::triggered, this,
            [](QAction* action) { handleMenuItem(action->objectName()); });
    icon_->setContextMenu(menu_);

    connect(icon_, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason why) {
        handleIconClick();
#ifndef Q_OS_MACOS
        // macOS opens the menu on a left click by itself; elsewhere that click only activates.
        if (why == QSystemTrayIcon::Trigger) menu_->popup(QCursor::pos());
#else
        Q_UNUSED(why);
#endif
    });
    // Without a tray host there is simply no icon; the application runs on.
    if (QSystemTrayIcon::isSystemTrayAvailable()) icon_->show();
}

Tray::~Tray() { delete menu_; }

void Tray::handleMenuItem(const QString& id) {
    if (id != QLatin1String("quit")) return;
    // Nothing is saved, but the calls the pages already sent still reach the database.
    DatabaseQueue::finishAllBeforeExit();
    std::fflush(nullptr);  // diagnostics already written should still reach their reader
    std::_Exit(0);
}

void Tray::handleIconClick() { std::cout << "Tray item not implemented" << std::endl; }

}  // namespace quenlark::shell
