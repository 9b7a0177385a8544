#pragma once
#include <atomic>
#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>

#include "OutsideChanges.hpp"

class QFileSystemWatcher;

namespace quenlark::shell {

class Shell;

// The event Preferences ▸ Sync follows (pages/src/shared/bridge/contract.ts): the sync status as
// get_sync_status answers it, sent whenever it changed.
inline const QString kSyncStatusEvent = QStringLiteral("sync:status");

// Keeps this database and the synced folder in step while sync is on (docs/sync.md): an exchange
// (this device's changes written out, the other devices' new files applied) runs on the database
// thread, in one write unit, when a file arrives in another device's folder, once a minute, and
// about a second after the app's own writes (a burst of writes makes one file). When it changed
// the tables, every window reads again. Whether sync is on is read from the database after each
// of the app's writes and each outside change, so sync turned on or off by the window, the
// terminal or another instance is followed.
class SyncWatcher : public QObject {
    Q_OBJECT
public:
    explicit SyncWatcher(Shell& shell, QObject* parent = nullptr);
    ~SyncWatcher() override;

    // What the database thread's watch tells this watcher (watchOutsideChanges).
    ChangeHooks hooks();
    // Reads whether sync is on, after everything queued so far, and starts watching when it is.
    void start();
    // At exit: writes out what the app's last writes recorded, before the queue is finished.
    void exchangeBeforeExit();
    // The folders watched now.
    QStringList watchedFolders() const;

    static constexpr std::chrono::milliseconds kAfterWrites{1000};
    // However long the writes go on, they are written out this long after the first of them.
    static constexpr std::chrono::milliseconds kLongestWait{5000};
    // Files arrive in steps (a temporary name, then renamed): the events of one are taken together.
    static constexpr std::chrono::milliseconds kAfterFiles{150};
    static constexpr std::chrono::milliseconds kRescan{60000};

private:
    struct Outcome;
    void afterOwnWrite();
    void requestExchange(std::chrono::milliseconds delay);
    void runExchange();
    void finished(const Outcome& outcome);
    void watchFolders(const QStringList& folders);

    Shell& shell_;
    QFileSystemWatcher* files_;
    QTimer soon_;
    QTimer afterWrites_;
    QTimer rescan_;
    QElapsedTimer firstWrite_;
    bool running_ = false;
    bool again_ = false;
    bool on_ = false;
    std::string lastStatus_;
    std::optional<std::string> lastFolderProblem_;
    // Set by the exchange's own piece of work on the database thread, so its own commit is not
    // taken for one of the app's writes (which would call for another exchange).
    std::shared_ptr<std::atomic<bool>> exchanging_;
};

}  // namespace quenlark::shell
