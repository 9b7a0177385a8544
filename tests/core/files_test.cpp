// The one atomic writer and the private folders, on a real file system with a real umask.
#include <gtest/gtest.h>

#include <quenlark/atomic_file.hpp>
#include <quenlark/error.hpp>
#include <quenlark/private_folder.hpp>

#include <algorithm>
#include <fstream>
#include <sstream>

#include <sys/stat.h>

#include "support.hpp"

namespace {

using namespace quenlark;
namespace fs = std::filesystem;

std::string read(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// lstat reports a link in the last place itself, not what it points at. The 07777 mask drops the
// file type but keeps the set-id and sticky bits, so a stray one of those also fails a comparison
// with 0600u.
unsigned mode_of(const fs::path& path) {
    struct stat info {};
    EXPECT_EQ(::lstat(path.c_str(), &info), 0) << path;
    return info.st_mode & 07777;
}

// Sorted because directory_iterator gives no fixed order. Hidden names are listed too, so a
// temporary file left behind shows up whatever it is called.
std::vector<std::string> names(const fs::path& folder) {
    std::vector<std::string> out;
    for (const auto& item : fs::directory_iterator(folder)) out.push_back(item.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
}

struct LeftoverCase {
    const char* name;
    const char* target;  // empty: not a leftover
};

TEST(AtomicFile, KnowsItsOwnTemporaryFilesAndTheirJournals) {
    // The suffix has to end the name, so notes.partial.txt has no target, and a bare .partial has
    // none because nothing is left in front of it.
    const LeftoverCase cases[] = {
        {"data-2026-02-01.db.k3x9qa.partial", "data-2026-02-01.db"},
        {"data-2026-02-01.db.k3x9qa.partial-journal", "data-2026-02-01.db"},
        {"data-2026-02-01.db.partial", "data-2026-02-01.db"},  // the form earlier versions wrote
        {"data-2026-02-01.db.partial-journal", "data-2026-02-01.db"},
        {"data-2026-02-01.db", ""},
        {"notes.partial.txt", ""},
        {".partial", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(files::atomic_leftover_target(c.name), c.target) << c.name;
}

TEST(AtomicFile, ReplacesWholeAsTheOwnersAloneOrLeavesEverythingAsItWas) {
    qtest::TempDir dir;
    const fs::path target = dir.path() / "out.json";
    // With the umask cleared, a file created with 0666 would keep that mode, so the 0600 below has
    // to come from the writer and not from the environment.
    const mode_t previous = ::umask(0);
    files::write_file_atomically(target, "first");
    EXPECT_EQ(read(target), "first");
    EXPECT_EQ(mode_of(target), 0600u);
    ::chmod(target.c_str(), 0644);
    // The file was just opened up to 0644; its replacement must not take that mode over.
    files::write_file_atomically(target, "second");
    ::umask(previous);
    EXPECT_EQ(read(target), "second");
    EXPECT_EQ(mode_of(target), 0600u);

    {
        // Leaving the block destroys the writer without a commit, which has to remove the
        // temporary file and leave the target with its second content.
        files::AtomicFile abandoned(target);
        abandoned.write("never committed");
        EXPECT_TRUE(fs::exists(abandoned.temporary_path()));
    }
    EXPECT_EQ(read(target), "second");
    EXPECT_EQ(names(dir.path()), std::vector<std::string>{"out.json"});

    // The rename fails (a folder has the name): the temporary file goes, the folder stays.
    fs::create_directory(dir.path() / "taken");
    fs::create_directory(dir.path() / "taken" / "inside");
    EXPECT_THROW(files::write_file_atomically(dir.path() / "taken", "x"), Fatal);
    EXPECT_EQ(names(dir.path()), (std::vector<std::string>{"out.json", "taken"}));
}

TEST(PrivateFolder, MadePrivateNeverThroughALinkAtTheApplicationsOwnComponents) {
    qtest::TempDir dir;
    const mode_t previous = ::umask(022);
    // Under umask 022 a plain mkdir with 0777 would give 0755, so the 0700 checked below shows
    // that the mode is set on purpose.
    const auto folder = files::Folder::open(dir.path() / "share" / "app");
    ::umask(previous);
    EXPECT_EQ(mode_of(dir.path() / "share" / "app"), 0700u);
    EXPECT_EQ(folder.child("backups").path(), dir.path() / "share" / "app" / "backups");
    EXPECT_EQ(mode_of(dir.path() / "share" / "app" / "backups"), 0700u);

    // A link above the application's components is the user's choice and is followed.
    fs::create_directory(dir.path() / "elsewhere");
    fs::create_directory_symlink(dir.path() / "elsewhere", dir.path() / "linked");
    EXPECT_NO_THROW(files::Folder::open(dir.path() / "linked" / "app"));
    EXPECT_TRUE(fs::is_directory(dir.path() / "elsewhere" / "app"));

    // At one of them it is refused, and what it points at keeps its mode.
    ::chmod((dir.path() / "elsewhere").c_str(), 0755);
    // The second argument counts the trailing components that may not be links: linked is the last
    // one of the first path and the last but one of the second, and both refusals must name it.
    for (int own : {1, 2}) {
        const fs::path path = own == 1 ? dir.path() / "linked" : dir.path() / "linked" / "app";
        try {
            files::Folder::open(path, own);
            ADD_FAILURE() << "a link at an own component was followed: " << own;
        } catch (const Fatal& e) {
            EXPECT_NE(std::string(e.what()).find("linked is a link"), std::string::npos) << e.what();
        }
    }
    // The mode was set to 0755 by hand above, so a folder made private through the link would show
    // here as 0700.
    EXPECT_EQ(mode_of(dir.path() / "elsewhere"), 0755u);
}

}  // namespace
