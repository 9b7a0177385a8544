/*
 * Keeps the map from labels to open windows and delivers events to their pages. A window enters
 * the map when it is created and leaves it on its closing or destroyed signal. The map holds
 * QPointers, so a window deleted elsewhere reads as absent.
 */
#include "WindowManager.hpp"

#include <iostream>

#include <QApplication>

#include "AppWindow.hpp"
#include "Bridge.hpp"

namespace quenlark::shell {

WindowManager::WindowManager(Shell& shell) : shell_(shell) {}

WindowManager::~WindowManager() { closeAll(); }

// Letters and digits are judged by Unicode, so "é" passes, while a space does not.
bool WindowManager::isValidLabel(const QString& label) {
    if (label.isEmpty()) return false;
    for (const QChar c : label) {
        if (c.isLetterOrNumber() || c == u'-' || c == u'/' || c == u':' || c == u'_') continue;
        return false;
    }
    return true;
}

std::variant<AppWindow*, QString> WindowManager::create(const WindowDescription& description) {
    const QString label = QString::fromStdString(description.label);
    if (!isValidLabel(label)) {
        return QStringLiteral("invalid window label `%1`: only letters, digits, '-', '/', ':' and "
                              "'_' are allowed")
            .arg(label);
    }
    if (find(label)) {
        return QStringLiteral("a window labelled `%1` is already open").arg(label);
    }
    auto* window = new AppWindow(shell_, description);
    windows_[label] = window;
    QObject::connect(window, &AppWindow::closing, window,
                     [this, label, window] { forget(label, window); });
    // Covers a window that is deleted without having sent closing.
    QObject::connect(window, &QObject::destroyed, window,
                     [this, label, window] { forget(label, window); });
    window->show();
    window->raise();
    window->activateWindow();
    return window;
}

AppWindow* WindowManager::showOrCreate(const WindowDescription& description) {
    if (auto* open = find(QString::fromStdString(description.label))) {
        if (open->isMinimized()) open->showNormal();
        open->raise();
        open->activateWindow();
        return open;
    }
    auto created = create(description);
    if (auto* window = std::get_if<AppWindow*>(&created)) return *window;
    // The menu action stops here; the application carries on.
    std::cerr << "Failed to build window: " << std::get<QString>(created).toStdString() << std::endl;
    return nullptr;
}

AppWindow* WindowManager::find(const QString& label) const {
    const auto it = windows_.find(label);
    return it == windows_.end() ? nullptr : it->second.data();
}

QList<AppWindow*> WindowManager::all() const {
    QList<AppWindow*> open;
    for (const auto& [label, window] : windows_) {
        if (window) open.append(window.data());
    }
    return open;
}

// The windows are listed before the first event goes out, and the tap hears the event once, even
// with no window open.
void WindowManager::broadcast(const QString& name, const QString& payloadJson) {
    for (auto* window : all()) emit window->bridge()->event(name, payloadJson);
    if (tap_) tap_(name, payloadJson);
}

// The map is cleared first, so the forget() call from each destroyed signal finds no entry to
// erase.
void WindowManager::closeAll() {
    const auto open = all();
    windows_.clear();
    for (auto* window : open) delete window;
}

// The window pointer is only compared, not dereferenced: when destroyed is sent, the object is
// partly torn down and its QPointer already null, which is why a null entry is erased too.
void WindowManager::forget(const QString& label, AppWindow* window) {
    const auto it = windows_.find(label);
    // The label may already belong to a newer window; only the closing one lets go of it.
    if (it != windows_.end() && (it->second.isNull() || it->second.data() == window)) {
        windows_.erase(it);
    }
}

}  // namespace quenlark::shell
