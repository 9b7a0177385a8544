// The key-value stores behind ".settings.dat": loading, compact saving, and file names.
#include "support.hpp"

#include <quenlark/settings_store.hpp>

#include <algorithm>

#include <sys/stat.h>
#include <unistd.h>

namespace qtest {
namespace {

using quenlark::SettingsStores;

// Runs SettingsStores against a directory inside a temporary folder and compares the exact bytes
// and file names it leaves there. A test may first seed the file, then reads with get or changes a
// value with set, both of which work on the copy in memory, and ends with save or saveAllAtExit,
// which write to disk. The two differ on failure: save throws, while saveAllAtExit reports on
// stderr. Parameterised suites repeat the same steps for unreadable contents, for JSON values
// around the depth limit and for refused file names.
constexpr const char* kFile = ".settings.dat";
// The three literals join into one line without spaces. Keep it compact and in this member order,
// because one test compares it byte for byte with the file the store writes.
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
    // Lists everything in the folder, so an equality check also catches leftover temporary or
    // set-aside files. Directory iteration has no fixed order, hence the sort. It throws if the
    // folder does not exist.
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
    // A missing file reads as an empty store, not as an error. This read also marks the store as
    // used, which is why the exit save below writes a file at all.
    EXPECT_TRUE(stores.get(kFile, "settings").is_null());
    EXPECT_FALSE(fs::exists(file())) << "reading writes nothing";
    stores.saveAllAtExit();
    EXPECT_EQ(read_file(file()), "{}");
}

struct UnusableCase {
    const char* name;
    const char* content;
};

// GoogleTest finds this overload by argument type. PrintToString quotes and escapes the content,
// so control characters stay readable in the test output.
void PrintTo(const UnusableCase& c, std::ostream* os) { *os << testing::PrintToString(std::string(c.content)); }

class UnusableFile : public Stores, public testing::WithParamInterface<UnusableCase> {};

// Whatever lies there may be someone's data: it is never written over.
TEST_P(UnusableFile, IsTreatedAsEmptyAndLeftAsItIsAtExit) {
    seed(GetParam().content);
    SettingsStores stores(storeDir());
    EXPECT_TRUE(stores.get(kFile, "settings").is_null());
    // The warning goes to stderr. A capture has to be ended by GetCapturedStderr before another
    // one can start.
    testing::internal::CaptureStderr();
    stores.saveAllAtExit();
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(read_file(file()), GetParam().content);
    // With no new settings to store there is no reason to move the file, so no set-aside copy
    // appears either.
    EXPECT_EQ(filesInStoreDir(), std::vector<std::string>{kFile});
    EXPECT_NE(err.find("was left as it is"), std::string::npos) << err;
}

TEST_P(UnusableFile, IsSetAsideBeforeTheFirstSaveOfNewSettings) {
    seed(GetParam().content);
    SettingsStores stores(storeDir());
    // The set is what separates this from the test above: now there is something to write, so the
    // old content has to make way and is kept under another name.
    stores.set(kFile, "settings", SettingsStores::Json{{"accent", "red"}});
    testing::internal::CaptureStderr();
    stores.save(kFile);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(read_file(file()), R"({"settings":{"accent":"red"}})");
    EXPECT_EQ(read_file(storeDir() / ".settings.dat.unreadable"), GetParam().content);

    // From then on the file is the store's own, saved as usual.
    stores.saveAllAtExit();
    EXPECT_EQ(read_file(file()), R"({"settings":{"accent":"red"}})");
    // The single set-aside file shows that the exit save did not move the store's own new file
    // aside as well.
    EXPECT_EQ(filesInStoreDir(), (std::vector<std::string>{kFile, ".settings.dat.unreadable"}));
}

// Builds arrays inside each other, one per level: nested(3) gives "[[[]]]". The innermost array is
// empty and counts as a level.
std::string nested(int levels) { return std::string(levels, '[') + std::string(levels, ']'); }

// Some of these are not JSON at all, others are valid JSON whose top level is an array or a
// string. Only an object can be a store, so both kinds count as unreadable.
INSTANTIATE_TEST_SUITE_P(Contents, UnusableFile,
                         testing::Values(UnusableCase{"CutShort", R"({"settings":{"accent":"re)"},
                                         UnusableCase{"Empty", ""},
                                         UnusableCase{"NotJson", "accent=red"},
                                         UnusableCase{"AnArray", R"([{"settings":1}])"},
                                         UnusableCase{"AString", R"("settings")"},
                                         UnusableCase{"SQLiteHeader", "SQLite format 3\0\x10\0\x01"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Stores, AFileNestedTooDeepIsUnreadableNotACrash) {
    // At 200000 levels, code that called itself once per level could run out of stack. The depth
    // therefore has to be noticed while reading, before such a value is built.
    const std::string deep = "{\"settings\":" + nested(200000) + "}";
    seed(deep);
    SettingsStores stores(storeDir());
    EXPECT_TRUE(stores.get(kFile, "settings").is_null());
    testing::internal::CaptureStderr();
    stores.saveAllAtExit();
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(read_file(file()), deep);
    EXPECT_NE(err.find("nested deeper than 100 levels"), std::string::npos) << err;
}

TEST_F(Stores, AFileAtTheDepthLimitLoads) {
    // The limit counts the levels of the stored value, not of the file. The object around
    // "settings" makes this file one level deeper than kMaxDepth, and it still loads.
    const std::string value = nested(SettingsStores::kMaxDepth);
    seed("{\"settings\":" + value + "}");
    SettingsStores stores(storeDir());
    EXPECT_EQ(stores.get(kFile, "settings").dump(), value);
}

TEST_F(Stores, AnotherSetAsideFileIsNeverReplaced) {
    fs::create_directories(storeDir());
    write_file(storeDir() / ".settings.dat.unreadable", "first");
    seed("second");
    SettingsStores stores(storeDir());
    stores.set(kFile, "k", 1);
    testing::internal::CaptureStderr();
    stores.save(kFile);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(read_file(storeDir() / ".settings.dat.unreadable"), "first");
    // The plain name is taken, so the unreadable file goes to the same name with "-2" added. Both
    // older contents survive next to the new store file.
    EXPECT_EQ(read_file(storeDir() / ".settings.dat.unreadable-2"), "second");
    EXPECT_EQ(read_file(file()), R"({"k":1})");
}

struct ValueCase {
    const char* name;
    std::string text;
    bool accepted;
};

// Prints the name alone, because the text of a deep case runs to 400000 characters.
void PrintTo(const ValueCase& c, std::ostream* os) { *os << c.name; }

class Values : public testing::TestWithParam<ValueCase> {};

TEST_P(Values, ArePlainJsonNestedAtMostTheLimit) {
    const auto& [name, text, accepted] = GetParam();
    if (accepted) {
        // Comparing the dump with the input checks more than acceptance: the value must come back
        // compact and with its members in the order given.
        EXPECT_EQ(SettingsStores::parseValue(text).dump(), text) << name;
    } else {
        EXPECT_THROW(SettingsStores::parseValue(text), std::invalid_argument) << name;
    }
}

// The cases sit on both sides of the limit: 100 levels pass, 101 are refused. ObjectsAtTheLimit
// has 99 arrays around one object, again 100, so an object counts as a level just like an array.
INSTANTIATE_TEST_SUITE_P(
    Table, Values,
    testing::Values(ValueCase{"Object", R"({"accent":"red","n":[1,2]})", true},
                    ValueCase{"Scalar", "true", true},
                    ValueCase{"AtTheLimit", nested(100), true},
                    ValueCase{"ObjectsAtTheLimit", std::string(99, '[') + "{}" + std::string(99, ']'), true},
                    ValueCase{"OneTooDeep", nested(101), false},
                    ValueCase{"FarTooDeep", nested(200000), false},
                    ValueCase{"NotJson", "{oops", false},
                    ValueCase{"Empty", "", false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(StoreValues, TooDeepTextSaysWhy) {
    try {
        SettingsStores::parseValue(nested(200000));
        // Reached only if nothing was thrown. Without it the test would pass when the text is
        // accepted.
        FAIL();
    } catch (const std::invalid_argument& error) {
        EXPECT_STREQ(error.what(), "value refused: nested deeper than 100 levels");
    }
}

TEST_F(Stores, SetRefusesValuesBuiltTooDeep) {
    SettingsStores::Json deep = SettingsStores::Json::array();
    // Starts at one level and wraps once for each i from 1 to kMaxDepth - 1, which ends at exactly
    // kMaxDepth levels. The limit must hold for values built in code too, since these never pass
    // through parseValue.
    for (int i = 1; i < SettingsStores::kMaxDepth; ++i) deep = SettingsStores::Json::array({deep});
    SettingsStores stores(storeDir());
    EXPECT_NO_THROW(stores.set(kFile, "ok", deep));
    EXPECT_THROW(stores.set(kFile, "deep", SettingsStores::Json::array({deep})), std::invalid_argument);
    // A refused set leaves nothing behind under its key.
    EXPECT_TRUE(stores.get(kFile, "deep").is_null());
}

TEST_F(Stores, StoredMembersKeepTheirOrderThroughLoadAndSave) {
    // The names are deliberately not alphabetical, so a store that sorted its members would fail
    // here.
    const std::string text = R"({"settings":{"zeta":1,"alpha":{"y":true,"b":null},"mid":[3,1,2]}})";
    seed(text);
    SettingsStores stores(storeDir());
    EXPECT_EQ(stores.get(kFile, "settings").dump(), R"({"zeta":1,"alpha":{"y":true,"b":null},"mid":[3,1,2]})");
    EXPECT_TRUE(stores.get(kFile, "absent").is_null());
    stores.saveAllAtExit();
    // The file is unchanged although "absent" was asked for, so reading an unknown key does not
    // add it.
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
    // The second set has neither accent nor compactMode. Merging the two objects would leave them
    // in the file.
    stores.set(kFile, "settings", SettingsStores::Json{{"theme", "auto"}});
    stores.save(kFile);
    EXPECT_EQ(read_file(file()), R"({"settings":{"theme":"auto"}})");
}

TEST_F(Stores, SavingCreatesTheDirectoryAndLeavesNoTemporaryFile) {
    SettingsStores stores(storeDir());
    stores.set(kFile, "settings", SettingsStores::Json{{"accent", "green"}});
    stores.save(kFile);
    // The second save meets an existing file, the first one did not. Both ways must end with one
    // file in the folder.
    stores.set(kFile, "settings", SettingsStores::Json{{"accent", "pink"}});
    stores.save(kFile);
    EXPECT_EQ(filesInStoreDir(), std::vector<std::string>{kFile});
    EXPECT_EQ(read_file(file()), R"({"settings":{"accent":"pink"}})");
}

// The settings sit beside the time records: the user's alone whatever the umask, and an
// earlier version's open file or folder is narrowed at the next save.
TEST_F(Stores, TheFileIsTheOwnersAloneWhateverTheMask) {
    // 022 is a common mask, and 0 removes no permission bits, so there the narrow modes must come
    // from the store itself. A failure prints the mask in decimal: 022 shows as 18.
    for (mode_t mask : {mode_t{022}, mode_t{0}}) {
        fs::remove_all(storeDir());
        const mode_t previous = ::umask(mask);
        SettingsStores stores(storeDir());
        // An explicit save writes the file even though nothing was read or set before.
        stores.save(kFile);
        struct stat st {};
        ASSERT_EQ(::stat(file().c_str(), &st), 0);
        // st_mode also holds the file type, so 0777 keeps just the permission bits for the
        // comparison.
        EXPECT_EQ(st.st_mode & 0777, 0600u) << mask;
        ASSERT_EQ(::stat(storeDir().c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0700u) << mask;

        ::chmod(file().c_str(), 0644);
        ::chmod(storeDir().c_str(), 0755);
        stores.set(kFile, "settings", SettingsStores::Json{{"accent", "green"}});
        stores.save(kFile);
        ::umask(previous);
        ASSERT_EQ(::stat(file().c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0600u) << mask;
        ASSERT_EQ(::stat(storeDir().c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0700u) << mask;
    }
}

// A link planted where the settings folder should be is not followed: nothing is written
// where it points.
TEST_F(Stores, AFolderThatIsAnotherUsersLinkIsRefusedAndTheUsersOwnLinkFollowed) {
    const auto elsewhere = storeDir().parent_path() / "elsewhere";
    // This also creates the parent folder, in which the link is placed next.
    fs::create_directories(elsewhere);
    fs::create_directory_symlink(elsewhere, storeDir());
    SettingsStores stores(storeDir());
    stores.set(kFile, "settings", SettingsStores::Json{{"accent", "red"}});
    // The tests run as root: a link handed to nobody is another user's.
    ASSERT_EQ(::lchown(storeDir().c_str(), 65534, 65534), 0);
    EXPECT_THROW(stores.save(kFile), std::runtime_error);
    // lchown changed the owner of the link, not of the folder it points to, so the refusal rests
    // on who owns the link.
    EXPECT_TRUE(fs::is_empty(elsewhere));
    ASSERT_EQ(::lchown(storeDir().c_str(), ::geteuid(), ::getegid()), 0);
    // The refused save kept the value in memory, so the same object can save it once the link is
    // the user's own again.
    stores.save(kFile);
    EXPECT_TRUE(fs::exists(elsewhere / kFile));
}

TEST_F(Stores, ExitSavesOnlyStoresThatWereUsed) {
    SettingsStores stores(storeDir());
    stores.saveAllAtExit();
    // Constructing the object and saving at exit touch nothing on disk, not even the folder.
    EXPECT_FALSE(fs::exists(storeDir()));

    // A read that finds nothing still counts as use, so the exit save now creates folder and file.
    stores.get(kFile, "x");
    stores.saveAllAtExit();
    EXPECT_EQ(filesInStoreDir(), std::vector<std::string>{kFile});
}

TEST_F(Stores, AFailedSaveThrowsAndKeepsTheValueForTheNextSave) {
    fs::create_directories(storeDir().parent_path());
    // A regular file in the folder's place makes creating the directory fail, even for root.
    write_file(storeDir(), "a file where the directory should be");
    SettingsStores stores(storeDir());
    stores.set(kFile, "settings", SettingsStores::Json{{"accent", "red"}});
    EXPECT_THROW(stores.save(kFile), std::runtime_error);

    testing::internal::CaptureStderr();
    // The exit save must not throw. It reports the failure on stderr with the file's name instead.
    EXPECT_NO_THROW(stores.saveAllAtExit());
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find(kFile), std::string::npos) << err;

    fs::remove(storeDir());
    stores.save(kFile);
    EXPECT_EQ(read_file(file()), R"({"settings":{"accent":"red"}})");
}

class FileNames : public Stores, public testing::WithParamInterface<std::string> {};

// Only the settings file is a store: a name of anything else in the data directory (the
// database above all) or outside it is refused, and nothing is read, created or written.
TEST_P(FileNames, OtherThanTheSettingsFileAreRefused) {
    const std::string& name = GetParam();
    EXPECT_FALSE(SettingsStores::isAllowedFile(name));
    fs::create_directories(storeDir());
    write_file(storeDir() / "data.db", "SQLite format 3");
    SettingsStores stores(storeDir());
    EXPECT_THROW(stores.get(name, "k"), std::invalid_argument);
    EXPECT_THROW(stores.set(name, "k", 1), std::invalid_argument);
    EXPECT_THROW(stores.save(name), std::invalid_argument);
    // Refused names never became stores, so the exit save has nothing to write.
    stores.saveAllAtExit();
    EXPECT_EQ(filesInStoreDir(), std::vector<std::string>{"data.db"});
    EXPECT_EQ(read_file(storeDir() / "data.db"), "SQLite format 3");
    // This is where "../x" would end up, seen from share/app.
    EXPECT_FALSE(fs::exists(temp_.path() / "share" / "x"));
}

// The list has near misses of the allowed name as well as paths. The explicit length 15 covers the
// 13 characters of the name, the zero byte and the x. Without it the string would end at the zero
// byte and be the allowed name itself.
INSTANTIATE_TEST_SUITE_P(Invalid, FileNames,
                         testing::Values("data.db", "data.db-wal", "other.dat", ".settings.dat.tmp",
                                         ".Settings.dat", "./.settings.dat", "../x", "..", ".", "",
                                         "a/b", "/etc/passwd", "..\\x", "x y",
                                         std::string(".settings.dat\0x", 15), std::string(256, 'a')));

TEST(StoreFileNames, RefusalSaysWhichFilesAreStores) {
    quenlark::SettingsStores stores("/nonexistent");
    try {
        stores.get("data.db", "x");
        FAIL();
    } catch (const std::invalid_argument& error) {
        EXPECT_STREQ(error.what(), "store file `data.db` refused: only .settings.dat is a store");
    }
    EXPECT_TRUE(SettingsStores::isAllowedFile(".settings.dat"));
}

}  // namespace
}  // namespace qtest
