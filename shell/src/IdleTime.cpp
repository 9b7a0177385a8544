/*
 * Tells the windows at a fixed interval how long the user has been idle. A timer asks the idle
 * source for seconds, and a known value is broadcast as a small JSON object. The source is the
 * platform's, unless an environment variable names a file to read instead.
 */
#include "IdleTime.hpp"

#include <QFile>
#include <QString>

#include "WindowManager.hpp"

namespace quenlark::shell {

namespace {

class FileIdleTime : public IdleTime {
public:
    explicit FileIdleTime(QString path) : path_(std::move(path)) {}
    std::optional<long long> idleSeconds() override {
        // Opened anew on each call, so a changed value shows at the next poll. "90\n" gives 90;
        // empty text, "abc" or "-5" gives no value.
        QFile file(path_);
        if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
        bool ok = false;
        const long long seconds = QString::fromUtf8(file.readAll()).trimmed().toLongLong(&ok);
        if (!ok || seconds < 0) return std::nullopt;
        return seconds;
    }

private:
    QString path_;
};

}  // namespace

std::unique_ptr<IdleTime> makeIdleTime() {
    const QString fake = qEnvironmentVariable("QUENLARK_IDLE_SECONDS_FILE");
    if (!fake.isEmpty()) return std::make_unique<FileIdleTime>(fake);
    return makePlatformIdleTime();
}

IdleReporter::IdleReporter(WindowManager& windows, std::unique_ptr<IdleTime> source, int intervalMs,
                           QObject* parent)
    : QObject(parent), windows_(windows), source_(std::move(source)) {
    timer_.setInterval(intervalMs);
    connect(&timer_, &QTimer::timeout, this, &IdleReporter::poll);
    timer_.start();
}

void IdleReporter::poll() {
    if (!source_) return;
    const auto seconds = source_->idleSeconds();
    // An unknown time sends nothing, whereas 0 is a real value and is sent.
    if (!seconds) return;
    windows_.broadcast(QStringLiteral("session:idle"), QStringLiteral("{\"idleSeconds\":%1}").arg(*seconds));
}

}  // namespace quenlark::shell
