#pragma once
#include <memory>
#include <optional>

#include <QObject>
#include <QTimer>

namespace quenlark::shell {

class WindowManager;

// How long the user's session has had no keyboard or pointer input. Each platform answers in
// its own file (IdleTime_linux.cpp, IdleTime_other.cpp); nullopt when it cannot tell.
class IdleTime {
public:
    virtual ~IdleTime() = default;
    virtual std::optional<long long> idleSeconds() = 0;
};

// The platform's source, or, when QUENLARK_IDLE_SECONDS_FILE names a file, that file's content
// read as the idle seconds on every poll: the end-to-end tests make the session idle this way.
std::unique_ptr<IdleTime> makeIdleTime();
std::unique_ptr<IdleTime> makePlatformIdleTime();

// Reads the idle time every few seconds and tells every window with "session:idle"
// ({"idleSeconds": n}); what to make of it is the main page's rule. Silent when the platform
// cannot tell.
class IdleReporter : public QObject {
    Q_OBJECT
public:
    IdleReporter(WindowManager& windows, std::unique_ptr<IdleTime> source, int intervalMs = 5000,
                 QObject* parent = nullptr);
    void poll();

private:
    WindowManager& windows_;
    std::unique_ptr<IdleTime> source_;
    QTimer timer_;
};

}  // namespace quenlark::shell
