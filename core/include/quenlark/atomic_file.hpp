#pragma once
// The one way the application replaces a file: the new content goes to a temporary file beside
// the target (owner only, mode 0600), is flushed to the disk, renamed over the target, and the
// folder is flushed so that the rename itself survives a crash. A reader sees the old file or
// the new one, never a file cut short; on any failure the temporary file is removed.
#include <filesystem>
#include <string>
#include <string_view>

namespace quenlark::files {

class Folder;

class AtomicFile {
public:
    // A temporary file beside `target`, in the folder as named (links above it followed).
    explicit AtomicFile(const std::filesystem::path& target);
    // A temporary file in `folder`, as opened (never through a link), to become `name`.
    AtomicFile(const Folder& folder, const std::string& name);
    ~AtomicFile();  // removes the temporary file unless committed
    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;

    // The temporary file, for a writer that needs a name (SQLite's VACUUM INTO): it is empty,
    // already made, and held locked so that a clean-up of leftovers leaves it alone.
    const std::filesystem::path& temporary_path() const { return temporary_; }
    void write(std::string_view bytes);
    // Flushes, renames over the target and flushes the folder. Throws Fatal on failure, having
    // removed the temporary file; the target is then as it was.
    void commit();

private:
    void make_temporary(const std::filesystem::path& shownFolder);
    [[noreturn]] void fail(const std::string& what, int error);
    std::filesystem::path target_;
    std::filesystem::path temporary_;
    std::string temporaryName_;
    std::string name_;
    int folder_ = -1;
    bool ownsFolder_ = false;
    int fd_ = -1;
};

void write_file_atomically(const std::filesystem::path& target, std::string_view bytes);

// Is `name` one of AtomicFile's temporary files ("<name>.<6 characters>.partial", or the
// "<name>.partial" of earlier versions), or a journal SQLite left beside one? Answers the
// target's name, empty otherwise.
std::string atomic_leftover_target(std::string_view name);

// Removes the temporary files of writers that were killed, in `folder`, for targets `wanted`
// accepts. A temporary file still being written (held locked by its writer) is left alone.
void remove_atomic_leftovers(const Folder& folder, bool (*wanted)(std::string_view target));

}  // namespace quenlark::files
