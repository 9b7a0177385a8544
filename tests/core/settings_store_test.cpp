// The key-value stores behind ".settings.dat": loading, compact saving, and file names.
#include "support.hpp"

#include <quenlark/settings_store.hpp>

#include <algorithm>

#include <sys/stat.h>

namespace qtest {
namespace {

using quenlark::SettingsStores;

constexpr const char* kFile = ".settings.dat";
constexpr const char* kDefaults =
    R"({"settings":{"showAnimations":true,"compactMode":false,"theme":"auto","accent":"blue",)"
    R"("endOfDayReminder":true,"endOfDayReminderTime":"16:25","lunchReminder":true,)"
    R"("lunchReminderTime":"12:10","inactivityReminder":true}})";

class Stores : public testing::Test {
protected:
    // Two levels that do not exist yet: saving creates them.
    fs::path storeDir() const { return temp_.path() / "share" / "app"; }
    fs::path file() const { return storeDir() / kFile; }
    void seed(const std::string& text) {
        fs::create_directories(storeDir());
        write_file(file(), text);
    }
    std::vector<std::string> filesInStoreDir() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(storeDir())) names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    TempDir temp_;
};

TEST_F(Stores, MissingFileStartsEmptyAndExitWritesAnEmptyObject) {
    SettingsStores stores(storeDir());
    EXPECT_TRUE(stores.get(kFile, "settings").is_null());
    EXPECT_FALSE(fs::exists(file())) << "reading writes nothing";
    stores.saveAllAtExit();
    EXPECT_EQ(read_file(file()), "{}");
}

struct UnusableCase {
    const char* name;
    const char* content;
};

void PrintTo(const UnusableCase& c, std::ostream* os) { *os << testing::PrintToString(std::string(c.content)); }

class UnusableFile : public Stores, public testing::WithParamInterface<UnusableCase> {};

TEST_P(UnusableFile, IsTreatedAsEmptyAndReplacedAtExit) {
    seed(GetParam().content);
    SettingsStores stores(storeDir());
    EXPECT_TRUE(stores.get(kFile, "settings").is_null());
    stores.saveAllAtExit();
    EXPECT_EQ(read_file(file()), "{}");
}

INSTANTIATE_TEST_SUITE_P(Contents, UnusableFile,
                         testing::Values(UnusableCase{"CutShort", R"({"settings":{"accent":"re)"},
                                         UnusableCase{"Empty", ""},
                                         UnusableCase{"NotJson", "accent=red"},
                                         UnusableCase{"AnArray", R"([{"settings":1}])"},
                                         UnusableCase{"AString", R"("settings")"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Stores, StoredMembersKeepTheirOrderThroughLoadAndSave) {
    const std::string text = R"({"settings":{"zeta":1,"alpha":{"y":true,"b":null},"mid":[3,1,2]}})";
    seed(text);
    SettingsStores stores(storeDir());
    EXPECT_EQ(stores.get(kFile, "settings").dump(), R"({"zeta":1,"alpha":{"y":true,"b":null},"mid":[3,1,2]})");
    EXPECT_TRUE(stores.get(kFile, "absent").is_null());
    stores.saveAllAtExit();
    EXPECT_EQ(read_file(file()), text);
}

TEST_F(Stores, SetStaysInMemoryUntilSaved) {
    seed("{}");
    SettingsStores stores(storeDir());
    stores.set(kFile, "settings", SettingsStores::Json::parse(std::string(kDefaults))["settings"]);
    EXPECT_EQ(read_file(file()), "{}");
    EXPECT_EQ(stores.get(kFile, "settings")["accent"], "blue");

    stores.save(kFile);
    EXPECT_EQ(read_file(file()), kDefaults);
}

TEST_F(Stores, SetReplacesTheWholeValue) {
    SettingsStores stores(storeDir());
    stores.set(kFile, "settings", SettingsStores::Json{{"accent", "red"}, {"compactMode", true}});
    stores.set(kFile, "settings", SettingsStores::Json{{"theme", "auto"}});
    stores.save(kFile);
    EXPECT_EQ(read_file(file()), R"({"settings":{"theme":"auto"}})");
}

TEST_F(Stores, SavingCreatesTheDirectoryAndLeavesNoTemporaryFile) {
    SettingsStores stores(storeDir());
    stores.set(kFile, "settings", SettingsStores::Json{{"accent", "green"}});
    stores.save(kFile);
    stores.set(kFile, "settings", SettingsStores::Json{{"accent", "pink"}});
    stores.save(kFile);
    EXPECT_EQ(filesInStoreDir(), std::vector<std::string>{kFile});
    EXPECT_EQ(read_file(file()), R"({"settings":{"accent":"pink"}})");
}

TEST_F(Stores, NewFilesGetReadAndWriteForAllLessTheMask) {
    mode_t previous = ::umask(022);
    SettingsStores stores(storeDir());
    stores.save(kFile);
    ::umask(previous);
    struct stat st {};
    ASSERT_EQ(::stat(file().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0644u);
}

TEST_F(Stores, ExitSavesOnlyStoresThatWereUsed) {
    SettingsStores stores(storeDir());
    stores.saveAllAtExit();
    EXPECT_FALSE(fs::exists(storeDir()));

    stores.get("other.dat", "x");
    stores.saveAllAtExit();
    EXPECT_EQ(filesInStoreDir(), std::vector<std::string>{"other.dat"});
}

TEST_F(Stores, EachFileIsItsOwnStore) {
    SettingsStores stores(storeDir());
    stores.set("a.dat", "k", 1);
    stores.set("b.dat", "k", 2);
    EXPECT_EQ(stores.get("a.dat", "k"), 1);
    EXPECT_EQ(stores.get("b.dat", "k"), 2);
}

TEST_F(Stores, AFailedSaveThrowsAndKeepsTheValueForTheNextSave) {
    fs::create_directories(storeDir().parent_path());
    write_file(storeDir(), "a file where the directory should be");
    SettingsStores stores(storeDir());
    stores.set(kFile, "settings", SettingsStores::Json{{"accent", "red"}});
    EXPECT_THROW(stores.save(kFile), std::runtime_error);

    testing::internal::CaptureStderr();
    EXPECT_NO_THROW(stores.saveAllAtExit());
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find(kFile), std::string::npos) << err;

    fs::remove(storeDir());
    stores.save(kFile);
    EXPECT_EQ(read_file(file()), R"({"settings":{"accent":"red"}})");
}

class FileNames : public Stores, public testing::WithParamInterface<std::string> {};

TEST_P(FileNames, OutsideTheDirectoryAreRefused) {
    const std::string& name = GetParam();
    EXPECT_FALSE(SettingsStores::isValidFileName(name));
    SettingsStores stores(storeDir());
    EXPECT_THROW(stores.get(name, "k"), std::invalid_argument);
    EXPECT_THROW(stores.set(name, "k", 1), std::invalid_argument);
    EXPECT_THROW(stores.save(name), std::invalid_argument);
    stores.saveAllAtExit();
    EXPECT_FALSE(fs::exists(storeDir()));
    EXPECT_FALSE(fs::exists(temp_.path() / "share" / "x"));
}

INSTANTIATE_TEST_SUITE_P(Invalid, FileNames,
                         testing::Values("../x", "..", ".", "", "a/b", "/etc/passwd", "..\\x", "x y",
                                         std::string("x\0y", 3), std::string(256, 'a')));

TEST(StoreFileNames, PlainNamesAreAccepted) {
    for (const std::string& name : {std::string(".settings.dat"), std::string("store-1_a.json"),
                                    std::string("..hidden"), std::string(255, 'a')})
        EXPECT_TRUE(SettingsStores::isValidFileName(name)) << name;
}

}  // namespace
}  // namespace qtest
