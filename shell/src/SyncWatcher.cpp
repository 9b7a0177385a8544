#include "SyncWatcher.hpp"

#include <algorithm>
#include <exception>
#include <filesystem>
#include <iostream>
#include <optional>
#include <stdexcept>
#include <system_error>

#include <QFileSystemWatcher>
#include <QPointer>

#include <nlohmann/json.hpp>
#include <quenlark/connection.hpp>
#include <quenlark/dispatch.hpp>
#include <quenlark/sync.hpp>
#include <quenlark/unit_of_work.hpp>

#include "DatabaseQueue.hpp"
#include "Shell.hpp"
#include "WindowManager.hpp"

namespace quenlark::shell {

namespace fs = std::filesystem;

struct SyncWatcher::Outcome {
    bool failed = false;  // the watches stay as they are
    bool on = false;
    bool tablesChanged = false;
    // get_sync_status's answer; empty when sync stayed off (nothing to tell).
    std::string status;
    std::optional<std::string> folderProblem;
    // What to watch: <folder>/Quenlark and the other devices' folders in it, or the folder
    // itself while Quenlark/ is not there yet.
    QStringList folders;
};

namespace {

// Listed on the database thread: the folder may be a slow mount. This device's own folder is
// left out: only this device writes it, and watching it would wake an exchange for its own file.
QStringList foldersToWatch(const std::string& folder, const std::string& thisDevice) {
    QStringList out;
    std::error_code error;
    const fs::path root = fs::path(folder) / "Quenlark";
    if (!fs::is_directory(root, error)) {
        if (fs::is_directory(folder, error)) out << QString::fromStdString(folder);
        return out;
    }
    out << QString::fromStdString(root.string());
    for (fs::directory_iterator it(root, error), end; !error && it != end; it.increment(error)) {
        std::error_code kind;
        if (!it->is_directory(kind) || it->path().filename() == thisDevice) continue;
        out << QString::fromStdString(it->path().string());
    }
    return out;
}

}  // namespace

SyncWatcher::SyncWatcher(Shell& shell, QObject* parent)
    : QObject(parent), shell_(shell), files_(new QFileSystemWatcher(this)),
      exchanging_(std::make_shared<std::atomic<bool>>(false)) {
    soon_.setSingleShot(true);
    afterWrites_.setSingleShot(true);
    rescan_.setInterval(kRescan);
    connect(&soon_, &QTimer::timeout, this, &SyncWatcher::runExchange);
    connect(&afterWrites_, &QTimer::timeout, this, [this] {
        firstWrite_.invalidate();
        requestExchange(std::chrono::milliseconds(0));
    });
    connect(&rescan_, &QTimer::timeout, this, [this] { requestExchange(std::chrono::milliseconds(0)); });
    connect(files_, &QFileSystemWatcher::directoryChanged, this, [this] { requestExchange(kAfterFiles); });
}

SyncWatcher::~SyncWatcher() = default;

ChangeHooks SyncWatcher::hooks() {
    ChangeHooks hooks;
    QPointer<SyncWatcher> self(this);
    // Delivered through the queue's object, which outlives this one, and looked up there.
    QObject* mainThread = &shell_.database();
    hooks.afterPiece = [self, mainThread, exchanging = exchanging_](bool committed) {
        // The exchange's own commit is its own; every other commit may hold a write to record.
        if (exchanging->exchange(false) || !committed) return;
        QMetaObject::invokeMethod(
            mainThread,
            [self] {
                if (self) self->afterOwnWrite();
            },
            Qt::QueuedConnection);
    };
    hooks.outsideChange = [self] {
        if (self) self->requestExchange(kAfterFiles);
    };
    return hooks;
}

void SyncWatcher::start() { requestExchange(std::chrono::milliseconds(0)); }

void SyncWatcher::exchangeBeforeExit() {
    if (!on_ || !afterWrites_.isActive()) return;
    afterWrites_.stop();
    runExchange();
}

void SyncWatcher::afterOwnWrite() {
    // Off, a write may be the one that turned sync on: read soon. On, wait for the burst to end,
    // but no longer than kLongestWait after its first write.
    if (!firstWrite_.isValid()) firstWrite_.start();
    const auto waited = std::chrono::milliseconds(firstWrite_.elapsed());
    if (waited >= kLongestWait) return;  // the timer set before fires soon enough
    afterWrites_.start(std::min(kAfterWrites, kLongestWait - waited));
}

void SyncWatcher::requestExchange(std::chrono::milliseconds delay) {
    if (running_) {
        again_ = true;
        return;
    }
    if (!soon_.isActive() || std::chrono::milliseconds(soon_.remainingTime()) > delay) soon_.start(delay);
}

void SyncWatcher::runExchange() {
    soon_.stop();
    running_ = true;
    again_ = false;
    const AppConfig* config = &shell_.config();
    const bool wasOn = on_;
    auto exchanging = exchanging_;
    shell_.database().submit(this, [this, config, wasOn, exchanging]() -> DatabaseQueue::Then {
        exchanging->store(true);
        Outcome outcome;
        try {
            Connection connection = establish_connection(*config);
            const auto folder = sync::sync_folder(connection);
            outcome.on = folder.has_value();
            // Off before and off now: nothing to do or tell, and no write lock taken.
            if (outcome.on || wasOn) {
                if (outcome.on) {
                    const auto exchanged = in_write(connection, "Sync: exchanging change files",
                                                    [](Connection& c) { return sync::exchange(c); });
                    outcome.tablesChanged = exchanged.tables_changed;
                    outcome.folderProblem = exchanged.folder_problem;
                }
                // In the words the page reads it in: get_sync_status's own answer.
                const Reply status = dispatch(*config, "get_sync_status", "{}");
                if (!status.ok) throw std::runtime_error(status.body);
                outcome.status = status.body;
                if (folder) {
                    const auto parsed = nlohmann::json::parse(status.body);
                    outcome.folders = foldersToWatch(folder->string(), parsed.value("device", std::string()));
                }
            }
        } catch (const std::exception& error) {
            // Tried again at the next write, file or minute; the windows keep what they show.
            std::cerr << "Sync failed: " << error.what() << std::endl;
            outcome.failed = true;
            outcome.on = wasOn;
            outcome.status.clear();
        }
        return [this, outcome] { finished(outcome); };
    });
}

void SyncWatcher::finished(const Outcome& outcome) {
    running_ = false;
    // Said once when it starts, not at every exchange while it lasts.
    if (outcome.folderProblem && outcome.folderProblem != lastFolderProblem_)
        std::cerr << "Sync: the folder cannot be used: " << *outcome.folderProblem << std::endl;
    lastFolderProblem_ = outcome.folderProblem;
    if (outcome.tablesChanged) shell_.windows().broadcast(kDatabaseChangedEvent, QStringLiteral("null"));
    if (!outcome.status.empty() && outcome.status != lastStatus_) {
        lastStatus_ = outcome.status;
        shell_.windows().broadcast(kSyncStatusEvent, QString::fromStdString(outcome.status));
    }
    on_ = outcome.on;
    // A failed look keeps the folders watched as they were; the next write, file or minute
    // tries again.
    if (!outcome.failed && on_) {
        watchFolders(outcome.folders);
        if (!rescan_.isActive()) rescan_.start();
    } else if (!outcome.failed) {
        watchFolders({});
        rescan_.stop();
        afterWrites_.stop();
        firstWrite_.invalidate();
    }
    if (again_) requestExchange(kAfterFiles);
}

QStringList SyncWatcher::watchedFolders() const { return files_->directories(); }

void SyncWatcher::watchFolders(const QStringList& folders) {
    const QStringList watched = files_->directories();
    QStringList gone;
    for (const QString& folder : watched)
        if (!folders.contains(folder)) gone << folder;
    if (!gone.isEmpty()) files_->removePaths(gone);
    QStringList added;
    for (const QString& folder : folders)
        if (!watched.contains(folder)) added << folder;
    if (added.isEmpty()) return;
    files_->addPaths(added);
    // A file that landed in a new folder between its listing and now raised no event.
    requestExchange(kAfterFiles);
}

}  // namespace quenlark::shell
