#pragma once
#include <functional>
#include <map>
#include <variant>

#include <QList>
#include <QPointer>
#include <QString>

#include <quenlark/config.hpp>

namespace quenlark::shell {

class AppWindow;
class Shell;

// Open windows by label. A label names at most one open window; closing the window frees it.
class WindowManager {
public:
    explicit WindowManager(Shell& shell);
    ~WindowManager();

    // Letters, digits, '-', '/', ':' and '_'; not empty.
    static bool isValidLabel(const QString& label);

    // Creates and shows a window, or answers why it cannot.
    std::variant<AppWindow*, QString> create(const WindowDescription& description);
    // Focuses the window with the description's label, or creates it.
    AppWindow* showOrCreate(const WindowDescription& description);

    AppWindow* find(const QString& label) const;
    QList<AppWindow*> all() const;

    // Hands an event to every open window's page, the sender's included.
    void broadcast(const QString& name, const QString& payloadJson);
    // Also hands every event to `tap` (the tray's test hook listens this way).
    void setEventTap(std::function<void(const QString& name, const QString& payloadJson)> tap) {
        tap_ = std::move(tap);
    }

    // Closes every window now (at shutdown, before the profile goes away).
    void closeAll();

private:
    void forget(const QString& label, AppWindow* window);
    std::function<void(const QString&, const QString&)> tap_;

    Shell& shell_;
    std::map<QString, QPointer<AppWindow>> windows_;
};

}  // namespace quenlark::shell
