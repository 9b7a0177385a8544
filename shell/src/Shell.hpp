#pragma once
#include <filesystem>
#include <memory>
#include <utility>
#include <vector>

#include <QObject>
#include <QString>

#include <quenlark/config.hpp>
#include <quenlark/settings_store.hpp>

class QWebEngineProfile;

namespace quenlark::shell {

class WindowManager;
class MenuHandler;
class ClipboardImport;
class DesktopNotifier;
class PageSchemeHandler;
class PageRequestGuard;
class DatabaseQueue;

// Everything a window, its bridge and the menu need, owned in one place for the whole run.
// Tests build one on a temporary data folder and their own page root.
class Shell : public QObject {
    Q_OBJECT
public:
    Shell(const AppConfig& config, std::filesystem::path dataDir,
          QString pagesRoot = QStringLiteral(":/pages"), QObject* parent = nullptr);
    ~Shell() override;

    const AppConfig& config() const { return config_; }
    SettingsStores& stores() { return stores_; }
    WindowManager& windows() { return *windows_; }
    MenuHandler& menu() { return *menu_; }
    ClipboardImport& clipboardImport() { return *import_; }
    // Every command, the menu's new sprint and the clipboard import run here, in order.
    DatabaseQueue& database() { return *database_; }
    QWebEngineProfile* profile() const { return profile_; }

    // Replaces how notifications reach the desktop (tests watch them this way). Notifications
    // shown before there is a notifier (the app makes it once the main page has loaded) are
    // handed to it then.
    void setNotifier(std::unique_ptr<DesktopNotifier> notifier);

private:
    const AppConfig& config_;
    SettingsStores stores_;
    QWebEngineProfile* profile_;
    PageSchemeHandler* schemeHandler_;
    std::unique_ptr<DesktopNotifier> notifier_;
    std::vector<std::pair<QString, QString>> waitingNotes_;
    std::unique_ptr<WindowManager> windows_;
    std::unique_ptr<MenuHandler> menu_;
    std::unique_ptr<ClipboardImport> import_;
    PageRequestGuard* requestGuard_;
    // Last, so it is finished first: what the pages queued lands before the rest goes.
    std::unique_ptr<DatabaseQueue> database_;
};

}  // namespace quenlark::shell
