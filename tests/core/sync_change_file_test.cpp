// Change files: the byte layout round trip, the names the sync engines give copies, what a reader
// refuses (each case with its reason), and seeded damage that must never apply a part of a file.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include <quenlark/error.hpp>
#include <quenlark/sync/change_file.hpp>

#include "support.hpp"

namespace {

using namespace quenlark::sync;

// The number lands in the first byte, so id_of(1) shows up as a 1 where an encoded header starts
// its device id. Equal numbers must give equal ids, because the tests compare whole headers and
// changes.
Uuid id_of(std::uint8_t n) {
    Uuid id;
    id.bytes[0] = n;
    id.bytes[15] = 0x42;
    return id;
}

// Six changes covering three entity kinds and text, null, uuid, boolean and integer values. The
// refusal cases depend on the number six in their counts and messages, and the escaped quotes and
// the check mark make the text value exercise JSON escaping and multi-byte UTF-8.
std::vector<Change> sample_changes() {
    const Uuid dev = id_of(1);
    return {
        Change{EntityKind::task, id_of(10), "text", json_text("Write the \"plan\" ✓"), Hlc{1'700'000'000'000, 0, dev}, id_of(20)},
        Change{EntityKind::task, id_of(10), "parent_task_id", json_null(), Hlc{1'700'000'000'000, 0, dev}, id_of(21)},
        Change{EntityKind::task, id_of(10), "sprint_id", json_uuid(id_of(11)), Hlc{1'700'000'000'000, 0, dev}, id_of(22)},
        Change{EntityKind::time_entry, id_of(12), "ended_at", json_text("2027-01-03 10:00:00"), Hlc{1'700'000'000'001, 7, dev},
               id_of(23)},
        Change{EntityKind::sprint, id_of(11), "is_current", json_bool(true), Hlc{1'700'000'000'002, 0, dev}, id_of(24)},
        Change{EntityKind::task, id_of(10), "time_estimate_in_minutes", json_int(90), Hlc{1'700'000'000'002, 0, dev}, id_of(25)},
    };
}

// The last field is the sequence number: 7 here is what gives the written file its name,
// 000000000007.qops.
ChangeFileHeader sample_header() { return ChangeFileHeader{kChangeFileFormatVersion, kSyncSchemaVersion, id_of(1), 7}; }

// Writes the lowest byte first, so 4000 (0x0FA0) becomes A0 0F 00 00. The four bytes from at must
// already exist, since nothing is resized.
void put_u32(std::vector<std::uint8_t>& bytes, std::size_t at, std::uint32_t v) {
    for (std::size_t i = 0; i < 4; ++i) bytes[at + i] = static_cast<std::uint8_t>(v >> (8U * i));
}

// Recomputes the header checksum after a test edited the header on purpose.
void reseal_header(std::vector<std::uint8_t>& bytes) { put_u32(bytes, 44, crc32(std::span(bytes).first(44))); }

TEST(SyncChangeFile, RoundTrip) {
    const auto changes = sample_changes();
    const auto bytes = encode_change_file(sample_header(), changes);
    const ChangeFileRead read = decode_change_file(bytes);
    ASSERT_TRUE(read.file) << read.problem;
    EXPECT_EQ(read.file->header, sample_header());
    EXPECT_EQ(read.file->changes, changes);
    // A file without changes is valid too: it decodes to an empty list and is not refused.
    EXPECT_EQ(decode_change_file(encode_change_file(sample_header(), {})).file->changes.size(), 0U);
}

TEST(SyncChangeFile, HeaderBytesAsDocumented) {
    const auto bytes = encode_change_file(sample_header(), {});
    // With no changes the file is the bare header: 44 bytes that the checksum covers, then the 4
    // bytes of the checksum itself. The offsets used by the damage cases below rest on this
    // layout.
    ASSERT_EQ(bytes.size(), 48U);
    const std::vector<std::uint8_t> magic = {'Q', 'O', 'P', 'S', 0x0D, 0x0A, 0x1A, 0x0A};
    EXPECT_EQ(std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + 8), magic);
    EXPECT_EQ(bytes[8], 1);   // format version, little-endian
    EXPECT_EQ(bytes[10], 1);  // schema version
    EXPECT_EQ(bytes[16], 1);  // device id, as stored
    EXPECT_EQ(bytes[32], 7);  // seq
    EXPECT_EQ(crc32(std::vector<std::uint8_t>{'1', '2', '3', '4', '5', '6', '7', '8', '9'}), 0xCBF43926U);  // the CRC-32 check value
}

// Damages one good file in a different way per case and looks for the matching reason, so a file
// refused by the wrong check fails the test as well.
TEST(SyncChangeFile, RefusalsTable) {
    const auto good = encode_change_file(sample_header(), sample_changes());
    struct Case {
        std::string what;
        std::function<void(std::vector<std::uint8_t>&)> damage;
        std::string reason;
    };
    // Edits to the version, flags or count fields reseal the header; otherwise its checksum would
    // refuse the file before the check under test was reached. The flipped bit at byte 33 is left
    // unsealed for that very purpose. The count sits at byte 40 and the good file holds six
    // changes: claiming 7 sends the reader after a missing record, while claiming 5 leaves the
    // sixth as trailing bytes. Records start at byte 48 with a 4-byte length, so 48 + 4 + 20 falls
    // inside the first payload.
    const std::vector<Case> cases = {
        {"empty", [](auto& b) { b.clear(); }, "too short for its header"},
        {"half a header", [](auto& b) { b.resize(30); }, "too short for its header"},
        {"other magic", [](auto& b) { b[0] = 'X'; }, "not a Quenlark change file"},
        {"line ends rewritten", [](auto& b) { b[4] = '\n'; }, "not a Quenlark change file"},
        {"header bit flipped", [](auto& b) { b[33] ^= 1; }, "header is damaged"},
        {"newer format", [](auto& b) { b[8] = 2; reseal_header(b); }, "format 2"},
        {"newer schema", [](auto& b) { b[10] = 9; reseal_header(b); }, "schema 9"},
        {"unknown flags", [](auto& b) { b[12] = 1; reseal_header(b); }, "flags"},
        {"count beyond the file", [](auto& b) { put_u32(b, 40, 4000); reseal_header(b); }, "claims 4000 changes"},
        {"count too high by one", [](auto& b) { put_u32(b, 40, 7); reseal_header(b); }, "record 7 of 7 is cut short"},
        {"count too low", [](auto& b) { put_u32(b, 40, 5); reseal_header(b); }, "bytes follow the last change"},
        {"cut inside a record", [](auto& b) { b.resize(b.size() - 10); }, "record 6 of 6 is cut short"},
        {"cut at a record's end", [](auto& b) { b.resize(b.size() - 4); }, "record 6 of 6 is cut short"},
        {"payload bit flipped", [](auto& b) { b[48 + 4 + 20] ^= 0x10; }, "record 1 of 6 is damaged (checksum)"},
        {"length over the bound", [](auto& b) { put_u32(b, 48, 1U << 30); }, "record 1 of 6 is damaged (a length over"},
        {"trailing bytes", [](auto& b) { b.push_back(0); }, "1 bytes follow the last change"},
    };
    for (const auto& c : cases) {
        // A fresh copy per case keeps one case's damage out of the next.
        auto bytes = good;
        c.damage(bytes);
        const ChangeFileRead read = decode_change_file(bytes);
        EXPECT_FALSE(read.file) << c.what;
        EXPECT_NE(read.problem.find(c.reason), std::string::npos) << c.what << ": " << read.problem;
    }
}

// These files have correct lengths and checksums, so what gets refused is the meaning of a change:
// its column, its type or its range.
TEST(SyncChangeFile, ChangesThisVersionCannotStoreAreRefused) {
    const Uuid dev = id_of(1);
    struct Case {
        Change change;
        std::string reason;
    };
    // The value field is raw JSON text: "1" is the number 1, not true, and "tru" does not parse.
    // Limits are tested one step beyond: 2147483648 is one more than a signed 32-bit integer
    // holds, and 501 characters is one more than the 500 in the message.
    const std::vector<Case> cases = {
        {Change{EntityKind::task, id_of(2), "colour", json_text("red"), Hlc{1, 0, dev}, id_of(3)}, "has no column \"colour\""},
        {Change{EntityKind::task, id_of(2), "is_blocked", "1", Hlc{1, 0, dev}, id_of(3)}, "not true or false"},
        {Change{EntityKind::task, id_of(2), "time_estimate_in_minutes", "2147483648", Hlc{1, 0, dev}, id_of(3)}, "32-bit"},
        {Change{EntityKind::task, id_of(2), "time_estimate_in_minutes", "2.5", Hlc{1, 0, dev}, id_of(3)}, "32-bit"},
        {Change{EntityKind::task, id_of(2), "sprint_id", json_text("17"), Hlc{1, 0, dev}, id_of(3)}, "a row's uuid"},
        {Change{EntityKind::task, id_of(2), "rank", json_text("a0V0"), Hlc{1, 0, dev}, id_of(3)}, "a rank"},
        {Change{EntityKind::task, id_of(2), "text", json_text(std::string(501, 'x')), Hlc{1, 0, dev}, id_of(3)}, "500"},
        {Change{EntityKind::time_entry, id_of(2), "ended_at", json_text("2027-01-03T10:00:00Z"), Hlc{1, 0, dev}, id_of(3)},
         "yyyy-MM-dd"},
        {Change{EntityKind::time_entry, id_of(2), "note", "{\"a\":1}", Hlc{1, 0, dev}, id_of(3)}, "a string or null"},
        {Change{EntityKind::sprint, id_of(2), "active_task_id", json_null(), Hlc{1, 0, dev}, id_of(3)},
         "a sprint has no column \"active_task_id\""},
        {Change{EntityKind::sprint, id_of(2), "is_current", "tru", Hlc{1, 0, dev}, id_of(3)}, "not JSON"},
    };
    for (const auto& c : cases) {
        // A valid change comes first, so the message must name record 2, and one bad record must
        // sink the whole file even though the record before it was fine.
        const std::vector<Change> changes = {sample_changes()[0], c.change};
        const ChangeFileRead read = decode_change_file(encode_change_file(sample_header(), changes));
        EXPECT_FALSE(read.file) << c.change.column;
        EXPECT_NE(read.problem.find("record 2 of 2"), std::string::npos) << read.problem;
        EXPECT_NE(read.problem.find(c.reason), std::string::npos) << read.problem;
    }
    // A value in another JSON spelling is read into the one written form.
    Change spaced{EntityKind::task, id_of(2), "text", "  \"caf\\u00e9\" ", Hlc{1, 0, dev}, id_of(3)};
    const ChangeFileRead read = decode_change_file(encode_change_file(sample_header(), std::vector{spaced}));
    ASSERT_TRUE(read.file) << read.problem;
    EXPECT_EQ(read.file->changes[0].value, "\"café\"");
}

// Seeded damage of every kind, at random places: a damaged file is refused whole, with a reason,
// or (a flip that happens to leave every length and checksum right is as unlikely as CRC-32
// allows) read back exactly.
TEST(SyncChangeFile, SeededTruncationAndCorruptionNeverApplyPart) {
    std::vector<Change> changes;
    // Five rounds of the six samples make 30 records, which gives the damage many record
    // boundaries to hit.
    for (int round = 0; round < 5; ++round) {
        for (const auto& c : sample_changes()) changes.push_back(c);
    }
    const auto good = encode_change_file(sample_header(), changes);
    int refused = 0;
    for (std::uint32_t seed = 1; seed <= 2000; ++seed) {
        // Each seed starts its own generator, so the seed printed with a failure is enough to
        // repeat that case without running the ones before it.
        std::mt19937 random(seed);
        auto bytes = good;
        const int kind = static_cast<int>(random() % 4);
        // Both bounds of the distribution are inclusive, hence n - 1 for an index into n bytes; n
        // must not be 0.
        const auto pick = [&](std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(random); };
        if (kind == 0) {
            // The new size is at most one less than the old, so at least one byte is lost, and it
            // may be 0.
            bytes.resize(pick(bytes.size()));  // half-synced
        } else if (kind == 1) {
            // XOR with a single set bit is certain to change the byte, unlike writing a random
            // value over it.
            bytes[pick(bytes.size())] ^= static_cast<std::uint8_t>(1U << (random() % 8));
        } else if (kind == 2) {
            const std::size_t at = pick(bytes.size());
            // Overwrites up to 16 bytes, fewer when the start is close to the end. The random
            // bytes may equal the old ones, so an unchanged file is possible here.
            for (std::size_t i = at; i < std::min(bytes.size(), at + 16); ++i) bytes[i] = static_cast<std::uint8_t>(random());
        } else {
            // Inserts in front of an existing byte, so whatever follows moves up by one and the
            // lengths after that point are read from the wrong place.
            bytes.insert(bytes.begin() + static_cast<std::ptrdiff_t>(pick(bytes.size())), static_cast<std::uint8_t>(random()));
        }
        const ChangeFileRead read = decode_change_file(bytes);
        if (read.file) {
            // An accepted file must hold the full original list; a shorter or altered one would
            // mean that part of a damaged file got through.
            EXPECT_EQ(read.file->changes, changes) << "seed " << seed;
        } else {
            EXPECT_FALSE(read.problem.empty()) << "seed " << seed;
            ++refused;
        }
    }
    // At least 1901 of the 2000 seeds must be refused. This keeps the test from passing with
    // damage that mostly changes nothing.
    EXPECT_GT(refused, 1900);
}

TEST(SyncChangeFile, NamesTable) {
    struct Case {
        std::string name;
        std::optional<std::uint64_t> seq;
        bool copy;
    };
    // An empty seq marks a name that must not be taken for a change file. Padding is optional when
    // reading, as 42.qops shows, and copies named by sync engines keep the number of their
    // original. Temporary names fail even though they contain a full change file name. The twenty
    // nines exceed the largest 64-bit value, 18446744073709551615, and must be rejected, not
    // wrapped round to some other number.
    const std::vector<Case> cases = {
        {"000000000007.qops", 7, false},
        {"42.qops", 42, false},
        {"000000000007.sync-conflict-20270103-101112-ABCDEFG.qops", 7, true},
        {"000000000007 (conflicted copy 2027-01-03 101112).qops", 7, true},
        {"000000000007 (Jo's conflicted copy 2027-01-03).qops", 7, true},
        {".000000000007.qops.tmp", std::nullopt, false},
        {"000000000007.qops.tmp", std::nullopt, false},
        {".syncthing.000000000007.qops.tmp", std::nullopt, false},
        {"000000000007.qops.ab3xyz.partial", std::nullopt, false},
        {"~000000000007.qops", std::nullopt, false},
        {"notes.qops", std::nullopt, false},
        {"000000000007-copy.qops", std::nullopt, false},
        {".qops", std::nullopt, false},
        {"99999999999999999999.qops", std::nullopt, false},
    };
    for (const auto& c : cases) {
        const auto parsed = parse_change_file_name(c.name);
        EXPECT_EQ(parsed.has_value(), c.seq.has_value()) << c.name;
        // Both sides are checked before they are dereferenced; a mismatch between them has already
        // been reported above.
        if (parsed && c.seq) {
            EXPECT_EQ(parsed->seq, *c.seq) << c.name;
            EXPECT_EQ(parsed->conflict_copy, c.copy) << c.name;
        }
    }
    // Names are written with twelve digits, so sorting them as text gives numeric order up to that
    // width.
    EXPECT_EQ(change_file_name(7), "000000000007.qops");
}

TEST(SyncChangeFile, WrittenByRenameNeverRewritten) {
    qtest::TempDir dir;
    const auto path = write_change_file(dir.path(), sample_header(), sample_changes());
    EXPECT_EQ(path, device_folder(dir.path(), id_of(1)) / "000000000007.qops");
    // The device folder lies inside a folder named Quenlark, which in turn is created under the
    // directory passed in.
    EXPECT_EQ(path.parent_path().parent_path().filename(), "Quenlark");
    const ChangeFileRead read = read_change_file(path);
    ASSERT_TRUE(read.file) << read.problem;
    EXPECT_EQ(read.file->changes, sample_changes());
    // Nothing else is left in the folder: no temporary file.
    std::size_t entries = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(path.parent_path())) ++entries;
    EXPECT_EQ(entries, 1U);
    // Same device and sequence number, so the same path: the second write must throw, even with
    // different changes, and leave the first file as it was.
    EXPECT_THROW(write_change_file(dir.path(), sample_header(), {}), quenlark::Fatal);
    EXPECT_EQ(read_change_file(path).file->changes, sample_changes()) << "the first file stands";
    // A missing file comes back as a result without a file, not as an exception.
    EXPECT_FALSE(read_change_file(dir.path() / "missing.qops").file);
}

TEST(SyncChangeFile, CrashBeforeTheRenameLeavesNothingReadable) {
    qtest::TempDir dir;
    const auto folder = device_folder(dir.path(), id_of(1));
    std::filesystem::create_directories(folder);
    // A write that crashed before its rename: half a file under the temporary name.
    const auto half = encode_change_file(sample_header(), sample_changes());
    const auto leftover = folder / "000000000007.qops.ab3xyz.partial";
    {
        // The inner block closes the stream, so the half file is on disk before the checks and the
        // second write look at the folder.
        std::ofstream out(leftover, std::ios::binary);
        out.write(reinterpret_cast<const char*>(half.data()), static_cast<std::streamsize>(half.size() / 2));
    }
    // The name alone has to rule the leftover out, before its contents are ever opened.
    EXPECT_FALSE(parse_change_file_name(leftover.filename().string())) << "never taken for a change file";
    // The write is made again from the log, whole, and the leftover is cleared away.
    const auto path = write_change_file(dir.path(), sample_header(), sample_changes());
    EXPECT_EQ(read_change_file(path).file->changes, sample_changes());
    // The leftover carries the same sequence number as the file just written, and that write is
    // what removes it.
    EXPECT_FALSE(std::filesystem::exists(leftover));
}

TEST(SyncChangeFile, OversizedFileIsRefusedUnread) {
    qtest::TempDir dir;
    const auto path = dir.path() / "000000000001.qops";
    {
        std::ofstream out(path, std::ios::binary);
        // Seeking past the end and writing one byte gives a file of kMaxChangeFileBytes + 11 bytes
        // without producing the data in between; the gap reads as zeros.
        out.seekp(static_cast<std::streamoff>(kMaxChangeFileBytes) + 10);
        out.put('x');
    }
    const ChangeFileRead read = read_change_file(path);
    EXPECT_FALSE(read.file);
    // Zeros would fail the magic check too, so matching the message is what shows that the size
    // stopped the read.
    EXPECT_NE(read.problem.find("larger than 64 MiB"), std::string::npos) << read.problem;
}

}  // namespace
