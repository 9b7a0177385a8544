#pragma once
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include <QObject>
#include <QPointer>

namespace quenlark::shell {

// The one thread on which the application touches its database. Work runs one piece at a time
// in the order it was queued, whichever window queued it, so the window's thread never waits
// for SQLite and two writes never fight over the lock inside this process.
class DatabaseQueue : public QObject {
    Q_OBJECT
public:
    // What a piece of work hands back to the main thread once it is done (may be empty).
    using Then = std::function<void()>;
    using Work = std::function<Then()>;

    explicit DatabaseQueue(QObject* parent = nullptr);
    // Finishes everything queued, then stops the thread.
    ~DatabaseQueue() override;

    // Runs `work` on the database thread after everything queued before it. Its continuation
    // runs on the main thread, in the same order as the work, unless `receiver` is gone by
    // then. Must be called from the main thread.
    void submit(QObject* receiver, Work work);

    // Queues `setup` (opening and migrating the database) as the first piece of work, so the
    // window's thread never waits for it and every later piece finds the schema in place. When
    // it throws, nothing queued after it runs: the queue stops, later work is refused, and
    // `failed` gets the error's text on the main thread. Call before queuing anything else.
    void startWith(Work setup, std::function<void(const std::string&)> failed);

    // Waits until everything queued so far has run. Continuations still on their way to the
    // main thread are delivered by its event loop, as usual.
    void drain();

    // Finishes everything queued and stops the thread; later work is refused (with a line on
    // standard error). Safe to call more than once.
    void finish();

    // Looks for changes made outside the queue: `poll` runs on the database thread before each
    // piece of work and whenever the queue has been idle for `interval`, and `settle` after each
    // piece (so the queue's own writes are not taken for outside ones). What `poll` hands back
    // runs on the main thread like a continuation. Call once: before work is queued, or from a
    // piece of work (the next piece is then polled first).
    void watch(std::chrono::milliseconds interval, Work poll, std::function<void()> settle);

    // Finishes the queue of every live DatabaseQueue: the process is about to end without
    // unwinding (the tray's Quit), and writes the pages already sent must still land.
    static void finishAllBeforeExit();

private:
    void runLoop();

    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable idle_;
    std::deque<Work> queue_;
    bool running_ = false;  // a piece of work is running now
    bool stopping_ = false;
    std::chrono::milliseconds watchInterval_{0};
    Work poll_;
    std::function<void()> settle_;
    std::thread thread_;
};

}  // namespace quenlark::shell
