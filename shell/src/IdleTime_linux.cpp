#include "IdleTime.hpp"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusReply>
#include <QGuiApplication>

#include <X11/Xlib.h>
#include <X11/extensions/scrnsaver.h>

namespace quenlark::shell {

namespace {

// The session's screen saver service knows about locking and every input device, Wayland
// included; where it is absent (a bare X server) the X screen saver extension answers.
class LinuxIdleTime : public IdleTime {
public:
    ~LinuxIdleTime() override {
        if (info_) XFree(info_);
        if (display_) XCloseDisplay(display_);
    }

    std::optional<long long> idleSeconds() override {
        if (useDBus_) {
            // A plain call with a short timeout: an interface object would first introspect the
            // service, and a slow one must not hold up the windows every few seconds.
            const QDBusMessage call = QDBusMessage::createMethodCall(
                QStringLiteral("org.freedesktop.ScreenSaver"), QStringLiteral("/org/freedesktop/ScreenSaver"),
                QStringLiteral("org.freedesktop.ScreenSaver"), QStringLiteral("GetSessionIdleTime"));
            QDBusReply<uint> reply = QDBusConnection::sessionBus().call(call, QDBus::Block, 500);
            if (reply.isValid()) return static_cast<long long>(reply.value()) / 1000;  // milliseconds
            useDBus_ = false;  // not served here: no use asking every few seconds
        }
        return fromX11();
    }

private:
    std::optional<long long> fromX11() {
        if (!triedX11_) {
            triedX11_ = true;
            if (QGuiApplication::platformName() == QLatin1String("xcb")) display_ = XOpenDisplay(nullptr);
            int event = 0, error = 0;
            if (display_ && XScreenSaverQueryExtension(display_, &event, &error)) info_ = XScreenSaverAllocInfo();
        }
        if (!display_ || !info_) return std::nullopt;
        if (!XScreenSaverQueryInfo(display_, DefaultRootWindow(display_), info_)) return std::nullopt;
        return static_cast<long long>(info_->idle) / 1000;
    }

    bool useDBus_ = true;
    bool triedX11_ = false;
    Display* display_ = nullptr;
    XScreenSaverInfo* info_ = nullptr;
};

}  // namespace

std::unique_ptr<IdleTime> makePlatformIdleTime() { return std::make_unique<LinuxIdleTime>(); }

}  // namespace quenlark::shell
