#include "Shell.hpp"

#include <QCoreApplication>
#include <QEvent>
#include <QWebEngineNotification>
#include <QWebEngineProfile>
#include <QWebEngineSettings>

#include "ClipboardImport.hpp"
#include "DatabaseQueue.hpp"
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
      import_(std::make_unique<ClipboardImport>(*this)),
      requestGuard_(new PageRequestGuard(this)),
      database_(std::make_unique<DatabaseQueue>()) {
    profile_->installUrlSchemeHandler(kPageScheme, schemeHandler_);
    // Pages reach nothing but their own origin: no local files, nothing else at request level.
    profile_->settings()->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, false);
    profile_->settings()->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
    // No script opens a window, in any frame: the engine refuses at once, before it starts a page
    // for it. The windows' own script answers window.open in each page's main frame, but a blank
    // frame a page makes runs no script of ours.
    profile_->settings()->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);
    profile_->setUrlRequestInterceptor(requestGuard_);
    profile_->setNotificationPresenter([this](std::unique_ptr<QWebEngineNotification> note) {
        // Permission is only ever granted to our origin; checked again all the same.
        if (!isAppOrigin(note->origin())) return;
        if (notifier_) notifier_->notify(note->title(), note->message());
        else waitingNotes_.emplace_back(note->title(), note->message());
        note->show();
    });
}

Shell::~Shell() {
    // Pages must be gone before the profile is released, windows closed earlier included.
    windows_->closeAll();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    profile_->setNotificationPresenter({});
    profile_->setUrlRequestInterceptor(nullptr);
    profile_->removeUrlSchemeHandler(schemeHandler_);
}

void Shell::setNotifier(std::unique_ptr<DesktopNotifier> notifier) {
    notifier_ = std::move(notifier);
    if (!notifier_) return;
    for (const auto& [title, message] : std::exchange(waitingNotes_, {})) notifier_->notify(title, message);
}

}  // namespace quenlark::shell
