#pragma once
// The rules of a time entry's times, the same for every writer: the window's edits, the
// terminal, the timer and both importers. A time is a plain UTC reading as SQLite's
// CURRENT_TIMESTAMP writes it ("yyyy-MM-dd HH:mm:ss") of a real calendar time, so that the
// database's text comparisons and every duration read it the same way; an entry ends at or
// after its start.
#include <cstdint>
#include <optional>
#include <string_view>

namespace quenlark::entries {

// Seconds since the epoch of a stored time, or nothing when the text is not exactly a plain UTC
// reading of a real calendar time (no "T", no zone, no fraction, no blanks around it).
std::optional<std::int64_t> read_stored_time(std::string_view text);

// The same reading, refused with ErrorKind::invalid ("The time was not saved: ...") when the
// text is no stored time.
std::int64_t require_stored_time(std::string_view text);

// Both times of an entry, refused with ErrorKind::invalid when either is no stored time or the
// end lies before the start. Answers the entry's length in seconds.
std::int64_t require_entry_times(std::string_view start, std::string_view end);

}  // namespace quenlark::entries
