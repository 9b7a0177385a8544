// The sync watcher follows sync as the database holds it: turned on by a command, it watches
// <folder>/Quenlark and, as they appear, the other devices' folders in it (never this device's
// own); turned off, nothing.

#include <filesystem>
#include <string>

#include <QStringList>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <quenlark/dispatch.hpp>

#include "DatabaseQueue.hpp"
#include "OutsideChanges.hpp"
#include "Shell.hpp"
#include "ShellTestSupport.hpp"
#include "SyncWatcher.hpp"

using namespace quenlark::shell;
using namespace shelltest;
namespace fs = std::filesystem;

namespace {

// As a page's command runs: a piece of the queue's own work.
void command(Shell& shell, const std::string& name, const nlohmann::json& args) {
    const quenlark::AppConfig* config = &shell.config();
    shell.database().submit(&shell, [config, name, args = args.dump()]() -> DatabaseQueue::Then {
        const auto reply = quenlark::dispatch(*config, name, args);
        EXPECT_TRUE(reply.ok) << name << ": " << reply.body;
        return {};
    });
}

QStringList sorted(QStringList list) {
    list.sort();
    return list;
}

TEST(SyncWatcher, FollowsSyncOnAndOffAndWatchesEachOtherDevicesFolder) {
    ShellFixture fixture;
    Shell& shell = fixture.shell();
    SyncWatcher watcher(shell);
    watchOutsideChanges(shell, watcher.hooks());
    watcher.start();

    const fs::path folder = fixture.dir().path() / "Sync";
    const QString root = QString::fromStdString((folder / "Quenlark").string());
    fs::create_directories(folder / "Quenlark");
    // Off: nothing is watched, however long it waits.
    shell.database().drain();
    EXPECT_TRUE(watcher.watchedFolders().isEmpty());

    command(shell, "turn_on_sync", {{"folder", folder.string()}});
    ASSERT_TRUE(waitFor([&] { return watcher.watchedFolders() == QStringList{root}; }))
        << watcher.watchedFolders().join(", ").toStdString();

    // Another device's folder appears: watched once its arrival woke an exchange.
    const fs::path laptop = folder / "Quenlark" / "0194a1b2-0000-7000-8000-000000000002";
    fs::create_directories(laptop);
    const QStringList both = sorted({root, QString::fromStdString(laptop.string())});
    ASSERT_TRUE(waitFor([&] { return sorted(watcher.watchedFolders()) == both; }))
        << watcher.watchedFolders().join(", ").toStdString();

    // Settled (the exchange the new folder asked for has run), so what follows is the off
    // command's own doing: its write asks for a look a second later, which finds sync off.
    waitFor([] { return false; }, std::chrono::milliseconds(500));
    ASSERT_EQ(sorted(watcher.watchedFolders()), both);
    command(shell, "turn_off_sync", nlohmann::json::object());
    ASSERT_TRUE(waitFor([&] { return watcher.watchedFolders().isEmpty(); }))
        << watcher.watchedFolders().join(", ").toStdString();
}

}  // namespace
