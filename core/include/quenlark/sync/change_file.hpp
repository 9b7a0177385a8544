#pragma once
// The change files that travel through the user's synced folder, one device's changes in order:
//   <folder>/Quenlark/<device-id>/<seq>.qops
// Each device writes only its own folder and never changes a file once written. A file is written
// under a temporary name in the same folder, flushed to disk, then renamed, so the folder never
// holds half a file of ours; what the sync engine delivers half-way is caught by the lengths and
// checksums and applies nothing. The byte layout is in docs/sync.md.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <quenlark/sync/change.hpp>

namespace quenlark::sync {

inline constexpr std::uint16_t kChangeFileFormatVersion = 1;
inline constexpr std::string_view kChangeFileExtension = ".qops";
inline constexpr std::string_view kSyncFolderName = "Quenlark";

// Bounds a reader holds every file to, whatever its header claims, so a hostile or damaged file
// cannot make it allocate without limit.
inline constexpr std::size_t kMaxChangeFileBytes = std::size_t{64} * 1024 * 1024;
inline constexpr std::size_t kMaxRecordBytes = std::size_t{128} * 1024;
inline constexpr std::uint32_t kMaxRecordsPerFile = 1'000'000;

struct ChangeFileHeader {
    std::uint16_t format_version = kChangeFileFormatVersion;
    std::uint16_t schema_version = kSyncSchemaVersion;
    Uuid device;
    std::uint64_t seq = 0;

    bool operator==(const ChangeFileHeader&) const = default;
};

struct ChangeFile {
    ChangeFileHeader header;
    std::vector<Change> changes;
};

// A file read whole, or why nothing of it can be applied (in words for the user: "record 3 of
// 10 is cut short: the file is still arriving or was truncated").
struct ChangeFileRead {
    std::optional<ChangeFile> file;
    std::string problem;
};

// The IEEE 802.3 CRC-32 (the one of zip and PNG).
std::uint32_t crc32(std::span<const std::uint8_t> bytes, std::uint32_t crc = 0);

std::vector<std::uint8_t> encode_change_file(const ChangeFileHeader& header, std::span<const Change> changes);
ChangeFileRead decode_change_file(std::span<const std::uint8_t> bytes);
// Reads at most kMaxChangeFileBytes + 1 bytes: a larger file is refused without being read.
ChangeFileRead read_change_file(const std::filesystem::path& path);

// "<seq>.qops" with the sequence number zero-padded to 12 digits, so names sort as numbers.
std::string change_file_name(std::uint64_t seq);
// <folder>/Quenlark/<device-id>
std::filesystem::path device_folder(const std::filesystem::path& syncedFolder, const Uuid& device);

// What a name in a device folder is: a change file (its own name, or a copy the sync engine made
// of it when two versions met: Syncthing's "<seq>.sync-conflict-<date>-<time>-<id>.qops",
// Nextcloud's "<seq> (conflicted copy <date> <time>).qops", Dropbox's "<seq> (<who>'s
// conflicted copy <date>).qops"), or nothing for anything else (our temporary files, the
// engines' own, stray files). A copy is read like any other file: every change carries its own
// id, so reading one twice changes nothing.
struct ChangeFileName {
    std::uint64_t seq = 0;
    bool conflict_copy = false;
};
std::optional<ChangeFileName> parse_change_file_name(std::string_view name);

// Writes the file into its device folder (created when missing) under a temporary name, flushes
// it and renames it to change_file_name(seq), then flushes the folder. Refused (Fatal) when a
// file of that sequence number exists already: a change file is never rewritten. Answers its
// path.
std::filesystem::path write_change_file(const std::filesystem::path& syncedFolder, const ChangeFileHeader& header,
                                        std::span<const Change> changes);

}  // namespace quenlark::sync
