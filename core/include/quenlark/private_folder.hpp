#pragma once
// Folders the application makes for the user's data (the data folder, backups/, the update
// download folder) hold time records or packages about to be installed: only the user may read
// them or swap what is in them. A folder is reached without following a link at any component the
// application makes, must belong to the user, and is kept at mode 0700 whatever the umask.
#include <filesystem>
#include <string>

namespace quenlark::files {

// Whether the first of a folder's own components may be a link the user made (the data folder
// moved to another disk). Another user's link is never followed.
enum class UsersLink { Refused, Followed };

class Folder {
public:
    // Opens `path`, making each missing component (mode 0700). The last `own` components are the
    // application's: each must be a folder, not a link, and the user's own (narrowed to 0700).
    // The folders above them are the user's choice and may be links. Throws Fatal, naming the
    // folder, when a component cannot be made or is not the user's.
    static Folder open(const std::filesystem::path& path, int own = 1, UsersLink usersLink = UsersLink::Refused);

    // A folder of this one, made when missing, under the same rules as an own component above.
    Folder child(const std::string& name) const;

    Folder(Folder&& other) noexcept;
    Folder& operator=(Folder&& other) noexcept;
    Folder(const Folder&) = delete;
    Folder& operator=(const Folder&) = delete;
    ~Folder();

    int fd() const { return fd_; }
    const std::filesystem::path& path() const { return path_; }

private:
    Folder(std::filesystem::path path, int fd) : path_(std::move(path)), fd_(fd) {}
    std::filesystem::path path_;
    int fd_ = -1;
};

// Opens `name` in `folder` for reading and writing, made (0600) when missing, never through a
// link, and only when it is a regular file of the user's; throws Fatal otherwise. For lock files
// beside the database, which may lie in a folder others can write to.
int open_own_file(int folder, const std::string& name, const std::filesystem::path& shown);

// The user's own regular file at `path` (not a link) narrowed to 0600; anything else is left.
// Safe on a database file SQLite has open in this process: the file is never opened.
void narrow_to_owner(const std::filesystem::path& path);

}  // namespace quenlark::files
