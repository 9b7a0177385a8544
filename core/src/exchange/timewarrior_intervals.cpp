/*
 * Turns the text of an export into checked intervals with UTC readings, and turns a set of tags
 * into the name of a task. parse_timewarrior_export goes through the array in file order and
 * throws at the first item that does not fit, so a caller gets the whole list or nothing. Start
 * and end both pass through stored_of. Tags leave the parser sorted and without repeats, and
 * task_text_of_tags relies on that order to give equal sets the same name.
 */
#include "timewarrior_intervals.hpp"

#include <quenlark/error.hpp>

#include <algorithm>

#include <nlohmann/json.hpp>

#include <quenlark/london_clock.hpp>

namespace quenlark::exchange {

namespace {

constexpr const char* kNoTags = "(no tags)";

// "20261102T090000Z" -> "2026-11-02 09:00:00"
std::optional<std::string> stored_of(const nlohmann::json& value) {
    if (!value.is_string()) return std::nullopt;
    const std::string text = value.get<std::string>();
    // The length and the two fixed letters come first, so that the substr offsets below are in
    // range; whether the rest makes a real time is left to parse_stored_reading.
    if (text.size() != 16 || text[8] != 'T' || text[15] != 'Z') return std::nullopt;
    std::string stored = text.substr(0, 4) + "-" + text.substr(4, 2) + "-" + text.substr(6, 2) + " " +
                         text.substr(9, 2) + ":" + text.substr(11, 2) + ":" + text.substr(13, 2);
    if (!parse_stored_reading(stored)) return std::nullopt;
    return stored;
}

}  // namespace

std::vector<TimewarriorInterval> parse_timewarrior_export(std::string_view text) {
    // With exceptions off, broken JSON comes back as a discarded value, so it shares one error
    // with valid JSON that is not an array.
    auto document = nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
    if (document.is_discarded() || !document.is_array())
        throw Fatal(ErrorKind::invalid, "The file is not what `timew export` writes (a JSON list of intervals)");
    std::vector<TimewarriorInterval> intervals;
    for (std::size_t i = 0; i < document.size(); ++i) {
        const auto& item = document[i];
        const std::string where = "Interval " + std::to_string(i + 1) + " of the file";
        if (!item.is_object()) throw Fatal(ErrorKind::invalid, where + " is not an interval");
        // The item is const, and nlohmann's const operator[] is undefined for a missing key, hence
        // contains first.
        auto start = item.contains("start") ? stored_of(item["start"]) : std::nullopt;
        if (!start) throw Fatal(ErrorKind::invalid, where + " has no start time that reads as yyyyMMddTHHmmssZ");
        // Checked after the start so that the message can name it. An "end" that is present but
        // null passes here and fails below as unreadable.
        if (!item.contains("end"))
            throw Fatal(ErrorKind::invalid, where + ", started " + *start +
                        " UTC, is still open: stop it in Timewarrior (timew stop) and export again; nothing was imported");
        auto end = stored_of(item["end"]);
        if (!end) throw Fatal(ErrorKind::invalid, where + " has no end time that reads as yyyyMMddTHHmmssZ");
        TimewarriorInterval interval{*start, *end, {}, std::nullopt};
        if (item.contains("tags")) {
            if (!item["tags"].is_array()) throw Fatal(ErrorKind::invalid, where + " has tags that are not a list");
            for (const auto& tag : item["tags"]) {
                if (!tag.is_string()) throw Fatal(ErrorKind::invalid, where + " has a tag that is not text");
                interval.tags.push_back(tag.get<std::string>());
            }
        }
        // std::unique drops only neighbouring repeats, so the sort must come first: b, a, b
        // becomes a, b.
        std::sort(interval.tags.begin(), interval.tags.end());
        interval.tags.erase(std::unique(interval.tags.begin(), interval.tags.end()), interval.tags.end());
        if (item.contains("annotation")) {
            if (!item["annotation"].is_string()) throw Fatal(ErrorKind::invalid, where + " has an annotation that is not text");
            interval.annotation = item["annotation"].get<std::string>();
        }
        intervals.push_back(std::move(interval));
    }
    return intervals;
}

std::string task_text_of_tags(const std::vector<std::string>& tags) {
    if (tags.empty()) return kNoTags;
    std::string text;
    for (const auto& tag : tags) {
        // Each tag adds at least one character, an empty one becoming two quotes, so an empty text
        // here means the first tag.
        if (!text.empty()) text += ", ";
        // A tag that could be read as two (a comma), as a quoted one (a quote), as nothing or as
        // the name of no tags is written in double quotes, its quotes doubled: two tag sets
        // never share a name.
        if (tag.empty() || tag == kNoTags || tag.find_first_of(",\"") != std::string::npos) {
            text += '"';
            for (char c : tag) {
                // A tag a"b comes out as "a""b".
                if (c == '"') text += '"';
                text += c;
            }
            text += '"';
        } else {
            text += tag;
        }
    }
    return text;
}

}  // namespace quenlark::exchange
