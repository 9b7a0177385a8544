#include "Shell.hpp"

#include <QCoreApplication>
#include <QEvent>
#include <QWebEngineNotification>
#include <QWebEngineProfile>

#include "ClipboardImport.hpp"
#include "DesktopNotifier.hpp"
#include "MenuHandler.hpp"
#include "PageOrigin.hpp"
#include "WindowManager.hpp"

namespace quenlark::shell {

Shell::Shell(const AppConfig& config, std::filesystem::path dataDir, QString pagesRoot,
             QObject* parent)
    : QObject(parent),
      config_(config),
      stores_(std::move(dataDir)),
      profile_(QWebEngineProfile::defaultProfile()),
      schemeHandler_(new PageSchemeHandler(std::move(pagesRoot), this)),
      windows_(std::make_unique<WindowManager>(*this)),
      menu_(std::make_unique<MenuHandler>(*this)),
      import_(std::make_unique<ClipboardImport>(*this)) {
    profile_->installUrlSchemeHandler(kPageScheme, schemeHandler_);
    profile_->setNotificationPresenter([this](std::unique_ptr<QWebEngineNotification> note) {
        // Permission is only ever granted to our origin; checked again all the same.
        if (!isAppOrigin(note->origin())) return;
        if (notifier_) notifier_->notify(note->title(), note->message());
        note->show();
    });
}

Shell::~Shell() {
    // Pages must be gone before the profile is released, windows closed earlier included.
    windows_->closeAll();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    profile_->setNotificationPresenter({});
    profile_->removeUrlSchemeHandler(schemeHandler_);
}

void Shell::setNotifier(std::unique_ptr<DesktopNotifier> notifier) {
    notifier_ = std::move(notifier);
}

}  // namespace quenlark::shell
