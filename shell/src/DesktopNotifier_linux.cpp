#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QStringList>
#include <QVariantMap>

#include <optional>
#include <utility>
#include <vector>

#include "DesktopNotifier.hpp"

namespace quenlark::shell {

namespace {

QDBusMessage notificationCall(const QString& method) {
    return QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.Notifications"),
                                          QStringLiteral("/org/freedesktop/Notifications"),
                                          QStringLiteral("org.freedesktop.Notifications"), method);
}

// A service with the "body-markup" capability reads the body as markup: a page's text must
// show as written, not as bold, links or images drawn by the service. One without it shows the
// body as text, escapes and all, so it gets the text unchanged.
QString escapedForMarkup(QString text) {
    return text.replace(QLatin1Char('&'), QLatin1String("&amp;"))
        .replace(QLatin1Char('<'), QLatin1String("&lt;"))
        .replace(QLatin1Char('>'), QLatin1String("&gt;"));
}

// The freedesktop.org notification service, reached on the session bus.
class FreedesktopNotifier : public DesktopNotifier {
public:
    explicit FreedesktopNotifier(QString appName) : state_(std::make_shared<State>()) {
        state_->appName = std::move(appName);
        // Asked once without waiting; notifications shown before the answer wait for it, so
        // none is sent escaped to a service that shows markup as text, or raw to one that
        // draws it.
        auto* watcher = new QDBusPendingCallWatcher(
            QDBusConnection::sessionBus().asyncCall(notificationCall(QStringLiteral("GetCapabilities"))));
        QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher,
                         [state = state_](QDBusPendingCallWatcher* call) {
                             const QDBusPendingReply<QStringList> reply = *call;
                             // Without an answer nothing will show them anyway; escaped is the
                             // safe form.
                             state->bodyMarkup =
                                 !reply.isValid() || reply.value().contains(QLatin1String("body-markup"));
                             for (const auto& [title, body] : std::exchange(state->waiting, {}))
                                 send(*state, title, body);
                             call->deleteLater();
                         });
    }

    void notify(const QString& title, const QString& body) override {
        if (!state_->bodyMarkup) state_->waiting.emplace_back(title, body);
        else send(*state_, title, body);
    }

private:
    struct State {
        QString appName;
        std::optional<bool> bodyMarkup;  // unknown until the service answers
        std::vector<std::pair<QString, QString>> waiting;
    };

    static void send(const State& state, const QString& title, const QString& body) {
        auto call = notificationCall(QStringLiteral("Notify"));
        call << state.appName << 0u << QString() << title << (*state.bodyMarkup ? escapedForMarkup(body) : body)
             << QStringList() << QVariantMap() << -1;
        // No answer is awaited: a desktop without the service simply shows nothing.
        QDBusConnection::sessionBus().call(call, QDBus::NoBlock);
    }

    // Shared with the capabilities' answer, which may come after the notifier is gone.
    std::shared_ptr<State> state_;
};

}  // namespace

std::unique_ptr<DesktopNotifier> makeDesktopNotifier(const AppConfig& config, QSystemTrayIcon*) {
    return std::make_unique<FreedesktopNotifier>(QString::fromStdString(config.productName));
}

}  // namespace quenlark::shell
