/*
 * Turns a device's changes into a checksummed binary file and back, and builds and parses the
 * names such files carry in the synced folder. Numbers are stored low byte first, and the Reader
 * must take the fields in the order the Writer put them, so a change on one side needs its match
 * on the other. Writing encodes everything in memory, then puts the file in place through an
 * AtomicFile. Reading loads the bytes under a size cap, checks the header, then checks each
 * record's length and checksum before its payload. A refused file comes back as a reason without
 * its changes, while a failed write throws Fatal.
 */
#include <quenlark/sync/change_file.hpp>

#include <array>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <system_error>

#include <quenlark/atomic_file.hpp>
#include <quenlark/error.hpp>
#include <quenlark/private_folder.hpp>

namespace quenlark::sync {

namespace {

// "QOPS", then CR LF, ^Z, LF: a transfer that rewrites line ends or stops at ^Z breaks the magic.
constexpr std::array<std::uint8_t, 8> kMagic = {'Q', 'O', 'P', 'S', 0x0D, 0x0A, 0x1A, 0x0A};
// Magic 8, format 2, schema 2, flags 4, device 16, seq 8, count 4 and checksum 4 make 48.
constexpr std::size_t kHeaderBytes = 48;
// kind, row, change id, stamp (millis, counter, device), column length, value length
constexpr std::size_t kFixedPayloadBytes = 1 + 16 + 16 + 8 + 4 + 16 + 2 + 4;
// A length and a checksum of 4 bytes each around a payload whose column and value are empty: 4 +
// 67 + 4 = 75.
constexpr std::size_t kMinRecordBytes = 4 + kFixedPayloadBytes + 4;

// Works out for each byte what eight single-bit steps do to the checksum, so crc32 can take a byte
// at a time. 128 shifts down to 1 in seven steps, and the eighth leaves 0xEDB88320.
constexpr std::array<std::uint32_t, 256> make_crc_table() {
    std::array<std::uint32_t, 256> table{};
    for (std::uint32_t n = 0; n < 256; ++n) {
        std::uint32_t c = n;
        for (int k = 0; k < 8; ++k) c = (c & 1U) != 0 ? 0xEDB88320U ^ (c >> 1U) : c >> 1U;
        table[n] = c;
    }
    return table;
}
constexpr auto kCrcTable = make_crc_table();

// Holds the vector by reference, so the vector must outlive it and may also be appended to
// directly in between.
class Writer {
public:
    explicit Writer(std::vector<std::uint8_t>& out) : out_(out) {}
    void u8(std::uint8_t v) { out_.push_back(v); }
    void u16(std::uint16_t v) { uint(v, 2); }
    void u32(std::uint32_t v) { uint(v, 4); }
    void u64(std::uint64_t v) { uint(v, 8); }
    void uuid(const Uuid& id) { out_.insert(out_.end(), id.bytes.begin(), id.bytes.end()); }
    void bytes(std::string_view text) { out_.insert(out_.end(), text.begin(), text.end()); }

private:
    void uint(std::uint64_t v, int width) {
        // Low byte first whatever the machine's own order: 0x0102 in two bytes goes out as 02 01.
        for (int i = 0; i < width; ++i) out_.push_back(static_cast<std::uint8_t>(v >> (8U * static_cast<unsigned>(i))));
    }
    std::vector<std::uint8_t>& out_;
};

// Reads from a span that has been checked to hold what is asked.
class Reader {
public:
    explicit Reader(std::span<const std::uint8_t> in) : in_(in) {}
    std::size_t left() const { return in_.size() - at_; }
    std::uint8_t u8() { return in_[at_++]; }
    std::uint16_t u16() { return static_cast<std::uint16_t>(uint(2)); }
    std::uint32_t u32() { return static_cast<std::uint32_t>(uint(4)); }
    std::uint64_t u64() { return uint(8); }
    Uuid uuid() {
        Uuid id;
        std::memcpy(id.bytes.data(), in_.data() + at_, id.bytes.size());
        at_ += id.bytes.size();
        return id;
    }
    std::string text(std::size_t n) {
        std::string s(reinterpret_cast<const char*>(in_.data() + at_), n);
        at_ += n;
        return s;
    }

private:
    std::uint64_t uint(int width) {
        std::uint64_t v = 0;
        // Each byte is widened to 64 bits before the shift, as a 32-bit int could not be shifted
        // by 32 or more.
        for (int i = 0; i < width; ++i) v |= std::uint64_t{in_[at_++]} << (8U * static_cast<unsigned>(i));
        return v;
    }
    std::span<const std::uint8_t> in_;
    std::size_t at_ = 0;
};

// The casts of the two lengths would drop high bits, so encode_change_file checks both sizes
// before it calls this. The lengths stand ahead of the texts so that decode_payload can check them
// before it copies either.
void encode_payload(std::vector<std::uint8_t>& out, const Change& change) {
    Writer w(out);
    w.u8(static_cast<std::uint8_t>(change.kind));
    w.uuid(change.row);
    w.uuid(change.id);
    w.u64(static_cast<std::uint64_t>(change.hlc.millis));
    w.u32(change.hlc.counter);
    w.uuid(change.hlc.device);
    w.u16(static_cast<std::uint16_t>(change.column.size()));
    w.u32(static_cast<std::uint32_t>(change.value.size()));
    w.bytes(change.column);
    w.bytes(change.value);
}

ChangeFileRead refuse(std::string problem) { return ChangeFileRead{std::nullopt, std::move(problem)}; }

std::string record_words(std::uint32_t index, std::uint32_t count) {
    return "record " + std::to_string(index + 1) + " of " + std::to_string(count);
}

// The change in one record's payload, or why it is none.
std::optional<Change> decode_payload(std::span<const std::uint8_t> payload, std::string& problem) {
    if (payload.size() < kFixedPayloadBytes) {
        problem = "it is too short for a change";
        return std::nullopt;
    }
    Reader r(payload);
    const auto kind = entity_kind_from_byte(r.u8());
    if (!kind) {
        problem = "it names no kind of row this version knows";
        return std::nullopt;
    }
    Change change;
    change.kind = *kind;
    change.row = r.uuid();
    change.id = r.uuid();
    change.hlc.millis = static_cast<std::int64_t>(r.u64());
    change.hlc.counter = r.u32();
    change.hlc.device = r.uuid();
    const std::size_t columnBytes = r.u16();
    const std::size_t valueBytes = r.u32();
    if (change.hlc.millis < 0) {
        problem = "its clock stamp is before 1970";
        return std::nullopt;
    }
    // The two lengths must use up the payload exactly: a column of 5 bytes and a value of 3 need a
    // payload of 67 + 8 = 75. This has to come before the text reads, which check no bounds.
    if (columnBytes > kMaxColumnNameBytes || valueBytes > kMaxValueBytes || r.left() != columnBytes + valueBytes) {
        problem = "its lengths do not add up";
        return std::nullopt;
    }
    change.column = r.text(columnBytes);
    const std::string value = r.text(valueBytes);
    // The change keeps the form canonical_value answers, not the bytes as they were read.
    auto canonical = canonical_value(change.kind, change.column, value, problem);
    if (!canonical) return std::nullopt;
    change.value = std::move(*canonical);
    return change;
}

}  // namespace

// Inverts the running value on the way in and out, so a result can be passed back as crc to go on
// with more bytes: crc32(b, crc32(a)) is the checksum of a followed by b. An empty span gives crc
// back unchanged.
std::uint32_t crc32(std::span<const std::uint8_t> bytes, std::uint32_t crc) {
    crc = ~crc;
    for (const std::uint8_t b : bytes) crc = kCrcTable[(crc ^ b) & 0xFFU] ^ (crc >> 8U);
    return ~crc;
}

std::vector<std::uint8_t> encode_change_file(const ChangeFileHeader& header, std::span<const Change> changes) {
    if (changes.size() > kMaxRecordsPerFile) throw Fatal("A change file holds at most 1,000,000 changes.");
    std::vector<std::uint8_t> out;
    out.reserve(kHeaderBytes + changes.size() * (kMinRecordBytes + 32));
    out.insert(out.end(), kMagic.begin(), kMagic.end());
    Writer w(out);
    w.u16(header.format_version);
    w.u16(header.schema_version);
    w.u32(0);
    w.uuid(header.device);
    w.u64(header.seq);
    w.u32(static_cast<std::uint32_t>(changes.size()));
    // Worked out before its own bytes are appended, so it covers the first 44 bytes, the same ones
    // decode_change_file checks.
    w.u32(crc32(out));
    for (const Change& change : changes) {
        if (change.column.size() > kMaxColumnNameBytes || change.value.size() > kMaxValueBytes) {
            throw Fatal("A change's column name or value is too long for a change file.");
        }
        const std::size_t start = out.size();
        // The payload's length is known only once it is written, so four zero bytes hold its place
        // until then. start is an offset because the vector may move as it grows.
        w.u32(0);
        encode_payload(out, change);
        const auto payloadBytes = static_cast<std::uint32_t>(out.size() - start - 4);
        for (std::size_t i = 0; i < 4; ++i) out[start + i] = static_cast<std::uint8_t>(payloadBytes >> (8U * i));
        // Covers the length as well as the payload, so it must come after the length is filled in.
        w.u32(crc32(std::span(out).subspan(start)));
    }
    // The limit on the count is not enough: 1,000,000 changes with empty texts already take
    // 75,000,000 bytes, more than the 67,108,864 of 64 MiB.
    if (out.size() > kMaxChangeFileBytes) throw Fatal("The changes are too many for one change file (64 MiB).");
    return out;
}

ChangeFileRead decode_change_file(std::span<const std::uint8_t> bytes) {
    if (bytes.size() > kMaxChangeFileBytes) return refuse("the file is larger than 64 MiB");
    if (bytes.size() < kHeaderBytes) {
        return refuse("the file is too short for its header (" + std::to_string(bytes.size()) +
                      " bytes): it is still arriving or was cut short");
    }
    if (!std::equal(kMagic.begin(), kMagic.end(), bytes.begin())) return refuse("this is not a Quenlark change file");
    Reader r(bytes.subspan(kMagic.size()));
    ChangeFile file;
    file.header.format_version = r.u16();
    file.header.schema_version = r.u16();
    const std::uint32_t flags = r.u32();
    file.header.device = r.uuid();
    file.header.seq = r.u64();
    const std::uint32_t count = r.u32();
    const std::uint32_t headerCrc = r.u32();
    // Checked before the versions and flags are judged, so a damaged version number is told as
    // damage and not as a newer format.
    if (headerCrc != crc32(bytes.first(kHeaderBytes - 4))) return refuse("the file's header is damaged (checksum)");
    if (file.header.format_version != kChangeFileFormatVersion) {
        return refuse("the file is of format " + std::to_string(file.header.format_version) +
                      ", which a newer Quenlark writes; update Quenlark on this machine to read it");
    }
    if (file.header.schema_version > kSyncSchemaVersion || file.header.schema_version == 0) {
        return refuse("the file's changes are of schema " + std::to_string(file.header.schema_version) +
                      ", which a newer Quenlark writes; update Quenlark on this machine to read it");
    }
    if (flags != 0) return refuse("the file's header has flags this version does not know");
    // The count is held to what the remaining bytes could carry before room is reserved for it:
    // 150 bytes after the header hold at most 150 / 75 = 2 records, so a claim of 3 is refused.
    if (count > kMaxRecordsPerFile || count > (bytes.size() - kHeaderBytes) / kMinRecordBytes) {
        return refuse("the file claims " + std::to_string(count) +
                      " changes, more than it can hold: it is still arriving or was cut short");
    }
    file.changes.reserve(count);
    std::size_t at = kHeaderBytes;
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::size_t left = bytes.size() - at;
        if (left < 4) return refuse(record_words(i, count) + " is cut short: the file is still arriving or was truncated");
        Reader lengthReader(bytes.subspan(at, 4));
        // Widened to size_t and bounded first, so that adding the 8 bytes around the payload
        // cannot wrap.
        const std::size_t payloadBytes = lengthReader.u32();
        if (payloadBytes > kMaxRecordBytes) return refuse(record_words(i, count) + " is damaged (a length over 128 KiB)");
        if (left < 4 + payloadBytes + 4) {
            return refuse(record_words(i, count) + " is cut short: the file is still arriving or was truncated");
        }
        const auto record = bytes.subspan(at, 4 + payloadBytes);
        Reader crcReader(bytes.subspan(at + 4 + payloadBytes, 4));
        if (crcReader.u32() != crc32(record)) return refuse(record_words(i, count) + " is damaged (checksum)");
        std::string problem;
        auto change = decode_payload(record.subspan(4), problem);
        // One bad change refuses the whole file, and the changes decoded before it are dropped
        // with it.
        if (!change) return refuse(record_words(i, count) + ": " + problem);
        file.changes.push_back(std::move(*change));
        at += 4 + payloadBytes + 4;
    }
    // Bytes past the last counted record lie under no checksum, so the file is refused rather than
    // cut to its count.
    if (at != bytes.size()) {
        return refuse(std::to_string(bytes.size() - at) + " bytes follow the last change: the file is damaged");
    }
    return ChangeFileRead{std::move(file), {}};
}

ChangeFileRead read_change_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return refuse("the file could not be opened");
    std::vector<std::uint8_t> bytes;
    std::vector<char> buffer(std::size_t{64} * 1024);
    while (in) {
        in.read(buffer.data(), buffer.size());
        const auto got = static_cast<std::size_t>(in.gcount());
        // The read that meets the end comes back short and stops the loop, but gcount still tells
        // what it got, so those bytes are kept before the stream is tested again.
        bytes.insert(bytes.end(), buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(got));
        if (bytes.size() > kMaxChangeFileBytes) return refuse("the file is larger than 64 MiB");
    }
    // Reaching the end sets failbit too, so badbit alone is what tells a read error here.
    if (in.bad()) return refuse("the file could not be read");
    return decode_change_file(bytes);
}

std::string change_file_name(std::uint64_t seq) {
    std::string digits = std::to_string(seq);
    // Padding makes names sort by number up to 12 digits: 42 gives 000000000042. Longer numbers
    // stand as they are.
    if (digits.size() < 12) digits.insert(0, 12 - digits.size(), '0');
    return digits + std::string(kChangeFileExtension);
}

std::filesystem::path device_folder(const std::filesystem::path& syncedFolder, const Uuid& device) {
    return syncedFolder / std::string(kSyncFolderName) / format_uuid(device);
}

std::optional<ChangeFileName> parse_change_file_name(std::string_view name) {
    if (name.size() <= kChangeFileExtension.size() || !name.ends_with(kChangeFileExtension)) return std::nullopt;
    const std::string_view stem = name.substr(0, name.size() - kChangeFileExtension.size());
    std::size_t digits = 0;
    while (digits < stem.size() && stem[digits] >= '0' && stem[digits] <= '9') ++digits;
    // Nineteen digits, leading zeros included, fit in an unsigned 64-bit number, so the sum below
    // cannot overflow; twenty might.
    if (digits == 0 || digits > 19) return std::nullopt;
    ChangeFileName parsed;
    for (std::size_t i = 0; i < digits; ++i) parsed.seq = parsed.seq * 10 + static_cast<std::uint64_t>(stem[i] - '0');
    const std::string_view rest = stem.substr(digits);
    if (rest.empty()) return parsed;
    // Syncthing: ".sync-conflict-YYYYMMDD-HHMMSS-DEVICE"; Nextcloud and Dropbox: " (... conflicted copy ...)".
    const bool syncthing = rest.starts_with(".sync-conflict-");
    const bool conflictedCopy =
        rest.starts_with(" (") && rest.ends_with(")") && rest.find("conflicted copy") != std::string_view::npos;
    // A conflict copy keeps the seq of the name it came from: the stem "000000000007 (conflicted
    // copy)" gives 7 with conflict_copy set. Any other tail after the digits means this is no
    // change file.
    if (!syncthing && !conflictedCopy) return std::nullopt;
    parsed.conflict_copy = true;
    return parsed;
}

namespace {

// The device's folder holds its change files and, after a crash, the temporary files of writes
// that never reached their rename.
bool a_change_file(std::string_view target) { return parse_change_file_name(target).has_value(); }

}  // namespace

std::filesystem::path write_change_file(const std::filesystem::path& syncedFolder, const ChangeFileHeader& header,
                                        std::span<const Change> changes) {
    // Encoded before the folder is opened, so changes over a limit throw without touching the
    // disk.
    const std::vector<std::uint8_t> bytes = encode_change_file(header, changes);
    const std::filesystem::path folder = device_folder(syncedFolder, header.device);
    const std::string name = change_file_name(header.seq);
    std::filesystem::path target = folder / name;
    try {
        // The synced folder is the user's choice, as the sync engine keeps it: made when
        // missing, never narrowed or refused for a link.
        const files::Folder device = files::Folder::open(folder, 0);
        // With an error_code, a failed look-up does not throw a filesystem_error, which the
        // handler for Fatal would not catch.
        std::error_code error;
        if (std::filesystem::exists(target, error)) {
            throw Fatal("it exists already, and change files are never rewritten");
        }
        files::remove_atomic_leftovers(device, a_change_file);
        files::AtomicFile out(device, name);
        out.write(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
        out.commit();
    } catch (const Fatal& e) {
        throw Fatal("Error writing change file " + target.string() + ": " + e.what());
    }
    return target;
}

}  // namespace quenlark::sync
