// Preferences ▸ Sync's commands on the wire: the status's JSON form, and a folder that cannot be
// synced through refused before anything is turned on.
#include "support.hpp"

#include <quenlark/machine_name.hpp>

namespace qtest {
namespace {

class SyncCommands : public DbTest {};

TEST_F(SyncCommands, StatusWhileOffHasEveryMember) {
    auto r = call("get_sync_status");
    ASSERT_TRUE(r.ok) << r.body;
    // The body is compared as one text, so a member that is added, renamed or moved fails this
    // test too. Off means empty strings and lists here, and null for folder_problem.
    EXPECT_EQ(r.body,
              R"({"on":false,"folder":"","device":"","device_name":"","devices":[],"problems":[],"row_problems":[],)"
              R"("folder_problem":null,"unexported_changes":0,"waiting_rows":0})");
}

struct FolderCase {
    const char* name;
    std::string folder;  // "@" stands for the test's own folder
    const char* reason;  // what the refusal ends with
};

// googletest finds this by argument lookup and shows the case's name in a failure, not the raw
// bytes of the struct.
void PrintTo(const FolderCase& c, std::ostream* os) { *os << c.name; }

class RefusedFolder : public DbTest, public testing::WithParamInterface<FolderCase> {};

TEST_P(RefusedFolder, IsRefusedAndSyncStaysOff) {
    const auto& c = GetParam();
    // Needed by the a_file case. A missing path is refused with the same words, so without this
    // file that case would pass without trying a plain file.
    write_file(dir() / "a-file", "not a folder");
    std::string folder = c.folder;
    // Replaced here because dir() belongs to the running test, while the cases are built before
    // any test runs: "@/gone" becomes the test's folder followed by /gone. A folder without @ goes
    // through as it stands.
    if (const auto at = folder.find('@'); at != std::string::npos) folder.replace(at, 1, dir().string());
    auto r = call("turn_on_sync", Json{{"folder", folder}});
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.kind, "invalid");
    std::string reason = c.reason;
    if (const auto at = reason.find('@'); at != std::string::npos) reason.replace(at, 1, dir().string());
    EXPECT_EQ(r.body, "Sync was not turned on: " + reason);
    EXPECT_EQ(call("get_sync_status").json()["on"], false);
}

// The last argument turns each case's name into part of the test's name, so a name may hold only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Folders, RefusedFolder,
    testing::Values(FolderCase{"empty", "", "no folder was given"},
                    FolderCase{"relative", "Sync/Quenlark", "the folder must be given by its whole path, not \"Sync/Quenlark\""},
                    FolderCase{"missing", "@/gone", "\"@/gone\" is not a folder that exists"},
                    FolderCase{"missing_with_slash", "@/gone/", "\"@/gone\" is not a folder that exists"},
                    FolderCase{"a_file", "@/a-file", "\"@/a-file\" is not a folder that exists"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SyncCommands, TurnsOnForTheFolderNamedAfterTheMachineAndOffAgain) {
    fs::create_directories(dir() / "Sync");
    // A trailing separator names the same folder.
    auto on = call("turn_on_sync", Json{{"folder", (dir() / "Sync").string() + "/"}});
    ASSERT_TRUE(on.ok) << on.body;
    EXPECT_EQ(scalar("SELECT folder FROM sync_device"), (dir() / "Sync").string());
    EXPECT_EQ(scalar("SELECT name FROM sync_device"), quenlark::this_machine_name());
    // Kept to compare after the second turning on: turning off must clear the folder but leave the
    // device id.
    const auto device = scalar("SELECT hex(device) FROM sync_device");

    auto off = call("turn_off_sync");
    ASSERT_TRUE(off.ok) << off.body;
    EXPECT_EQ(off.json()["on"], false);
    EXPECT_EQ(scalar("SELECT folder FROM sync_device"), std::nullopt);

    // On again: the same device.
    ASSERT_TRUE(call("turn_on_sync", Json{{"folder", (dir() / "Sync").string()}}).ok);
    EXPECT_EQ(scalar("SELECT hex(device) FROM sync_device"), device);
}

TEST(MachineName, IsNeverEmpty) { EXPECT_FALSE(quenlark::this_machine_name().empty()); }

}  // namespace
}  // namespace qtest
