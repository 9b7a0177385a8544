// The database thread: one piece of work at a time in the order queued, continuations back on
// the main thread in the same order, and nothing queued lost when it stops.

#include <algorithm>
#include <atomic>
#include <string>
#include <filesystem>
#include <fstream>
#include <chrono>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include <QCoreApplication>
#include <QThread>

#include <gtest/gtest.h>
#include <unistd.h>

#include "DatabaseQueue.hpp"
#include "Tray.hpp"
#include "ShellTestSupport.hpp"

using namespace quenlark::shell;
using namespace shelltest;

namespace {

TEST(DatabaseQueue, RunsWorkInOrderOffTheMainThreadAndAnswersOnIt) {
    DatabaseQueue queue;
    QObject receiver;
    std::vector<int> ran;  // written by the database thread only
    std::vector<int> answered;
    std::atomic<bool> offMain{true};
    std::atomic<bool> onMain{true};
    QThread* mainThread = QThread::currentThread();
    for (int i = 0; i < 200; ++i) {
        queue.submit(&receiver, [&, i]() -> DatabaseQueue::Then {
            if (QThread::currentThread() == mainThread) offMain = false;
            // An uneven amount of work: order must not depend on it.
            if (i % 7 == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
            ran.push_back(i);
            return [&, i] {
                if (QThread::currentThread() != mainThread) onMain = false;
                answered.push_back(i);
            };
        });
    }
    ASSERT_TRUE(waitFor([&] { return answered.size() == 200; }));
    std::vector<int> expected(200);
    for (int i = 0; i < 200; ++i) expected[i] = i;
    EXPECT_EQ(ran, expected);
    EXPECT_EQ(answered, expected);
    EXPECT_TRUE(offMain);
    EXPECT_TRUE(onMain);
}

TEST(DatabaseQueue, AReceiverGoneMeanwhileGetsNoAnswerButTheWorkStillRuns) {
    DatabaseQueue queue;
    auto receiver = std::make_unique<QObject>();
    std::atomic<bool> ran{false};
    bool answered = false;
    std::mutex gate;
    gate.lock();
    queue.submit(receiver.get(), [&]() -> DatabaseQueue::Then {
        std::lock_guard wait(gate);
        ran = true;
        return [&] { answered = true; };
    });
    receiver.reset();  // the window closed while its call waited
    gate.unlock();
    queue.drain();
    EXPECT_TRUE(ran);
    QCoreApplication::processEvents();
    waitFor([] { return false; }, std::chrono::milliseconds(50));
    EXPECT_FALSE(answered);
}

TEST(DatabaseQueue, FinishingRunsEverythingAlreadyQueuedAndRefusesLaterWork) {
    std::atomic<int> ran{0};
    QObject receiver;
    {
        DatabaseQueue queue;
        for (int i = 0; i < 50; ++i) {
            queue.submit(&receiver, [&]() -> DatabaseQueue::Then {
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
                ++ran;
                return {};
            });
        }
        queue.finish();
        EXPECT_EQ(ran.load(), 50);

        testing::internal::CaptureStderr();
        queue.submit(&receiver, [&]() -> DatabaseQueue::Then {
            ++ran;
            return {};
        });
        EXPECT_NE(testing::internal::GetCapturedStderr().find("dropped"), std::string::npos);
        queue.finish();  // a second time is harmless
    }
    EXPECT_EQ(ran.load(), 50);
}

TEST(DatabaseQueue, AFailingPieceOfWorkDoesNotStopTheQueue) {
    DatabaseQueue queue;
    QObject receiver;
    bool answered = false;
    testing::internal::CaptureStderr();
    queue.submit(&receiver, []() -> DatabaseQueue::Then { throw std::runtime_error("boom"); });
    queue.submit(&receiver, [&]() -> DatabaseQueue::Then { return [&] { answered = true; }; });
    EXPECT_TRUE(waitFor([&] { return answered; }));
    EXPECT_NE(testing::internal::GetCapturedStderr().find("boom"), std::string::npos);
}

// The database is opened and migrated as the first piece: the window's thread never waits for
// it, nothing queued runs before it, and nothing runs at all after it fails.
TEST(DatabaseQueue, TheSetupRunsFirstAndAFailedSetupStopsEverythingAfterIt) {
    struct Case {
        const char* name;
        bool setupFails;
    };
    for (const Case& c : {Case{"setup succeeds", false}, Case{"setup fails", true}}) {
        SCOPED_TRACE(c.name);
        DatabaseQueue queue;
        QObject receiver;
        std::vector<std::string> ran;  // written by the database thread only
        std::vector<std::string> answered;
        std::mutex gate;
        gate.lock();  // the setup waits until the work behind it is queued
        queue.startWith(
            [&]() -> DatabaseQueue::Then {
                std::lock_guard wait(gate);
                ran.push_back("setup");
                if (c.setupFails) throw std::runtime_error("Error applying migrations: disk I/O error");
                return [&] { answered.push_back("setup"); };
            },
            [&](const std::string& error) { answered.push_back("failed: " + error); });
        for (const char* name : {"first read", "a write"}) {
            queue.submit(&receiver, [&, name]() -> DatabaseQueue::Then {
                ran.push_back(name);
                return [&, name] { answered.push_back(name); };
            });
        }
        gate.unlock();
        ASSERT_TRUE(waitFor([&] { return answered.size() == (c.setupFails ? 1u : 3u); }));
        queue.drain();
        QCoreApplication::processEvents();
        if (c.setupFails) {
            EXPECT_EQ(ran, (std::vector<std::string>{"setup"}));
            EXPECT_EQ(answered, (std::vector<std::string>{"failed: Error applying migrations: disk I/O error"}));
            testing::internal::CaptureStderr();
            queue.submit(&receiver, [&]() -> DatabaseQueue::Then {
                ran.push_back("after the failure");
                return {};
            });
            EXPECT_NE(testing::internal::GetCapturedStderr().find("dropped"), std::string::npos);
            queue.finish();
            EXPECT_EQ(ran.size(), 1u);
        } else {
            EXPECT_EQ(ran, (std::vector<std::string>{"setup", "first read", "a write"}));
            EXPECT_EQ(answered, (std::vector<std::string>{"setup", "first read", "a write"}));
        }
    }
}

// The tray's Quit ends the process at once, but not before what the pages already sent lands.
TEST(DatabaseQueueDeathTest, TheTraysQuitStillRunsWhatWasQueued) {
    // The statement runs in a child process started afresh; both sides name the marker by the
    // parent's process id.
    auto marker = [](pid_t parent) {
        return std::filesystem::temp_directory_path() / ("quenlark-quit-test-" + std::to_string(parent));
    };
    std::filesystem::remove(marker(::getpid()));
    EXPECT_EXIT(
        {
            auto* queue = new DatabaseQueue;  // never destroyed: the process ends inside Quit
            queue->submit(queue, [path = marker(::getppid())]() -> DatabaseQueue::Then {
                std::this_thread::sleep_for(std::chrono::milliseconds(300));
                std::ofstream(path) << "written";
                return {};
            });
            Tray::handleMenuItem(QStringLiteral("quit"));
        },
        testing::ExitedWithCode(0), "");
    EXPECT_TRUE(std::filesystem::exists(marker(::getpid())));
    std::filesystem::remove(marker(::getpid()));
}

TEST(DatabaseQueue, AWatchIsPolledWhenIdleAndAroundWorkAndSettledAfterIt) {
    DatabaseQueue queue;
    QObject receiver;
    std::mutex mutex;
    std::vector<std::string> calls;  // what the database thread did, in order
    std::atomic<int> outside{0};     // commits "made by another process"
    int seen = 0;                    // database thread only
    std::atomic<int> told{0};
    auto note = [&](std::string what) {
        std::lock_guard lock(mutex);
        calls.push_back(std::move(what));
    };
    queue.watch(
        std::chrono::milliseconds(50),
        [&]() -> DatabaseQueue::Then {
            note("poll");
            if (outside == seen) return {};
            seen = outside;
            return [&] { ++told; };
        },
        [&] { note("settle"); });

    outside = 1;
    ASSERT_TRUE(waitFor([&] { return told == 1; })) << "an idle queue notices within its interval";

    {
        std::lock_guard lock(mutex);
        calls.clear();
    }
    outside = 2;  // lands just before a piece of work: told, not hidden by the work's settle
    queue.submit(&receiver, [&]() -> DatabaseQueue::Then {
        note("work");
        return {};
    });
    ASSERT_TRUE(waitFor([&] { return told == 2; }));
    queue.drain();
    std::lock_guard lock(mutex);
    auto work = std::find(calls.begin(), calls.end(), "work");
    ASSERT_NE(work, calls.end());
    ASSERT_NE(work, calls.begin());
    EXPECT_EQ(*(work - 1), "poll");
    ASSERT_NE(work + 1, calls.end());
    EXPECT_EQ(*(work + 1), "settle");
}

}  // namespace
