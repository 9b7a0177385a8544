#include "DatabaseQueue.hpp"

#include <exception>
#include <iostream>
#include <set>

namespace quenlark::shell {

namespace {

std::mutex& registryMutex() {
    static std::mutex mutex;
    return mutex;
}

std::set<DatabaseQueue*>& registry() {
    static std::set<DatabaseQueue*> queues;
    return queues;
}

}  // namespace

DatabaseQueue::DatabaseQueue(QObject* parent) : QObject(parent) {
    thread_ = std::thread([this] { runLoop(); });
    std::lock_guard lock(registryMutex());
    registry().insert(this);
}

DatabaseQueue::~DatabaseQueue() {
    {
        std::lock_guard lock(registryMutex());
        registry().erase(this);
    }
    finish();
}

void DatabaseQueue::submit(QObject* receiver, Work work) {
    QPointer<QObject> guard(receiver);
    auto piece = [this, guard, work = std::move(work)]() -> Then {
        Then then = work();
        if (!then) return {};
        // Delivered through this object's event queue on the main thread, so continuations
        // arrive in the order the work ran. A receiver closed meanwhile gets nothing.
        return [guard, then = std::move(then)] {
            if (guard) then();
        };
    };
    std::lock_guard lock(mutex_);
    if (stopping_) {
        std::cerr << "The database queue has stopped; the call is dropped" << std::endl;
        return;
    }
    queue_.push_back(std::move(piece));
    wake_.notify_one();
}

void DatabaseQueue::startWith(Work setup, std::function<void(const std::string&)> failed) {
    submit(this, [this, setup = std::move(setup), failed = std::move(failed)]() -> Then {
        try {
            return setup();
        } catch (const std::exception& error) {
            // A database the setup could not open or migrate is never used: a command run on a
            // half-migrated schema fails, or worse, writes what the schema no longer means.
            {
                std::lock_guard lock(mutex_);
                stopping_ = true;
                queue_.clear();
            }
            return [failed, text = std::string(error.what())] { failed(text); };
        }
    });
}

void DatabaseQueue::drain() {
    std::unique_lock lock(mutex_);
    idle_.wait(lock, [this] { return queue_.empty() && !running_; });
}

void DatabaseQueue::finish() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        wake_.notify_one();
    }
    if (thread_.joinable()) {
        if (thread_.get_id() == std::this_thread::get_id()) return;  // never join oneself
        thread_.join();
    }
}

void DatabaseQueue::finishAllBeforeExit() {
    std::lock_guard lock(registryMutex());
    for (auto* queue : registry()) queue->finish();
}

void DatabaseQueue::watch(std::chrono::milliseconds interval, Work poll, std::function<void()> settle) {
    std::lock_guard lock(mutex_);
    watchInterval_ = interval;
    poll_ = std::move(poll);
    settle_ = std::move(settle);
    wake_.notify_one();
}

namespace {
// A watch that fails is written to standard error and tried again on the next tick.
template <typename F>
auto guarded(F&& f) -> decltype(f()) {
    try {
        return f();
    } catch (const std::exception& error) {
        std::cerr << "Watching the database failed: " << error.what() << std::endl;
    }
    return {};
}
}  // namespace

void DatabaseQueue::runLoop() {
    for (;;) {
        Work piece;
        Work poll;
        std::function<void()> settle;
        {
            std::unique_lock lock(mutex_);
            auto ready = [this] { return stopping_ || !queue_.empty(); };
            if (poll_ && watchInterval_.count() > 0) {
                if (!wake_.wait_for(lock, watchInterval_, ready)) {
                    Work idlePoll = poll_;
                    running_ = true;
                    lock.unlock();
                    if (Then then = guarded([&] { return idlePoll(); }))
                        QMetaObject::invokeMethod(this, std::move(then), Qt::QueuedConnection);
                    lock.lock();
                    running_ = false;
                    if (queue_.empty()) idle_.notify_all();
                    continue;
                }
            } else {
                wake_.wait(lock, ready);
            }
            // Stopping still runs what was queued before: a write a page already sent lands.
            if (queue_.empty()) {
                idle_.notify_all();
                return;
            }
            piece = std::move(queue_.front());
            queue_.pop_front();
            running_ = true;
            poll = poll_;
            settle = settle_;
        }
        // Changes made outside before this piece are told now: the piece's own would hide them.
        if (poll) {
            if (Then news = guarded([&] { return poll(); }))
                QMetaObject::invokeMethod(this, std::move(news), Qt::QueuedConnection);
        }
        Then then;
        try {
            then = piece();
        } catch (const std::exception& error) {
            std::cerr << error.what() << std::endl;
        } catch (...) {
            std::cerr << "A database call failed without a message" << std::endl;
        }
        if (then) QMetaObject::invokeMethod(this, std::move(then), Qt::QueuedConnection);
        if (settle) guarded([&] {
            settle();
            return true;
        });
        {
            std::lock_guard lock(mutex_);
            running_ = false;
            if (queue_.empty()) idle_.notify_all();
        }
    }
}

}  // namespace quenlark::shell
