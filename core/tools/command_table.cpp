// Writes the core's command table as JSON: every command's name on the wire, its arguments
// (key, wire type, whether it may be missing or null) in the order they are decoded, and its
// result; then the members of the records they carry, the report's and the sync status's included. The pages'
// command map and records are generated from this file and the contract test holds them to it,
// so neither side can drift from the other.
//
//   quenlark_command_table OUTPUT.json
#include <quenlark/commands.hpp>
#include <quenlark/records.hpp>
#include <quenlark/report_records.hpp>

#include <fstream>
#include <iostream>
#include <map>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <type_traits>

#include "../src/shared_queries.hpp"  // the report answers' JSON writers

#include <nlohmann/json.hpp>

namespace {

using Json = nlohmann::ordered_json;

template <typename T>
struct IsOptional : std::false_type {};
template <typename T>
struct IsOptional<std::optional<T>> : std::true_type {};

template <quenlark::FieldRecord R>
Json record_members() {
    Json members = Json::array();
    R::for_each_field([&]<typename T>(std::string_view name, T R::*) {
        members.push_back({{"name", name}, {"type", quenlark::WireType<T>::name()}});
    });
    return members;
}

// The report's and the sync status's answers are written by hand-made JSON writers rather than
// from field lists, so their members are read off what the writer writes for a sample holding
// one of everything: the table names what the wire carries. A list member's record is named in
// `lists` ("Record.member"; a list of plain values names its value's type); a record already in
// `records` (a stored one) is only referred to. A member that may be null is named in
// `nullable` (the sample holds a value there).
void add_written(Json& records, const std::string& name, const nlohmann::ordered_json& written,
                 const std::map<std::string, std::string>& lists, const std::set<std::string>& nullable) {
    Json members = Json::array();
    for (const auto& [key, value] : written.items()) {
        std::string member = name;
        member += '.';
        member += key;
        std::string type;
        if (value.is_boolean()) type = "boolean";
        else if (value.is_number()) type = "number";
        else if (value.is_string()) type = "string";
        else if (value.is_array() && value.size() == 1 && lists.count(member)) {
            const std::string& element = lists.at(member);
            type = element + "[]";
            const bool plain = element == "string" || element == "number" || element == "boolean";
            if (!plain && !records.contains(element)) add_written(records, element, value.front(), lists, nullable);
        } else {
            throw std::runtime_error("the member " + member + " of the sample has no wire type");
        }
        if (nullable.count(member)) type += " | null";
        members.push_back({{"name", key}, {"type", type}});
    }
    records[name] = members;
}

template <typename R>
void add_written(Json& records, const std::string& name, const R& sample, const std::map<std::string, std::string>& lists,
                 const std::set<std::string>& nullable = {}) {
    std::string out;
    using quenlark::append_json;
    append_json(out, sample);
    add_written(records, name, nlohmann::ordered_json::parse(out), lists, nullable);
}

void add_report_records(Json& records) {
    using namespace quenlark;
    const std::map<std::string, std::string> lists{{"ReportCards.days", "ReportDayTotal"},
                                                   {"ReportCards.cards", "ReportCardTotals"},
                                                   {"ReportCardTotals.subtasks", "ReportSubtaskTotals"},
                                                   {"ReportTimesheetRow.days", "ReportDayTotal"},
                                                   {"ReportEntriesPage.entries", "TimeEntry"}};
    const ReportDayTotal day{"2026-01-05", 60, 1};
    ReportCardTotals card;
    card.subtasks.push_back(ReportSubtaskTotals{});
    ReportCards cards;
    cards.days.push_back(day);
    cards.cards.push_back(card);
    add_written(records, "ReportCards", cards, lists);
    add_written(records, "ReportTimesheetRow", ReportTimesheetRow{0, {day}}, lists);
    add_written(records, "ReportEntriesPage", ReportEntriesPage{{TimeEntry{}}, false}, lists);
}

// The sync status, from a sample whose every optional member holds a value (marked nullable).
void add_sync_records(Json& records) {
    using namespace quenlark;
    sync::SyncStatus status;
    status.devices.push_back(sync::DeviceSeen{"", "", false, std::string(), 1});
    status.problems.push_back(sync::FileProblem{});
    status.row_problems.emplace_back();
    status.folder_problem = std::string();
    add_written(records, "SyncStatus", status,
                {{"SyncStatus.devices", "DeviceSeen"},
                 {"SyncStatus.problems", "FileProblem"},
                 {"SyncStatus.row_problems", "string"}},
                {"SyncStatus.folder_problem", "DeviceSeen.last_change_at", "DeviceSeen.last_seq"});
}

Json command_table() {
    Json commands = Json::array();
    quenlark::for_each_command([&]<typename C>(std::type_identity<C>) {
        Json args = Json::array();
        C::for_each_arg([&]<typename T>(std::string_view key, std::type_identity<T>) {
            args.push_back({{"key", key}, {"type", quenlark::WireType<T>::name()}, {"optional", IsOptional<T>::value}});
        });
        commands.push_back({{"name", C::name}, {"args", args}, {"result", quenlark::WireType<typename C::Result>::name()}});
    });
    Json records = Json::object();
    records["Sprint"] = record_members<quenlark::Sprint>();
    records["Task"] = record_members<quenlark::Task>();
    records["TimeEntry"] = record_members<quenlark::TimeEntry>();
    records["TaskPlace"] = record_members<quenlark::TaskPlace>();
    records["TaskBundle"] = record_members<quenlark::TaskBundle>();
    records["TimerChange"] = record_members<quenlark::TimerChange>();
    add_report_records(records);
    add_sync_records(records);
    return Json{{"commands", commands}, {"records", records}};
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: quenlark_command_table OUTPUT.json\n";
        return 2;
    }
    Json table;
    try {
        table = command_table();
    } catch (const std::exception& error) {
        std::cerr << "quenlark_command_table: " << error.what() << '\n';
        return 1;
    }
    std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
    out << table.dump(2) << '\n';
    out.close();
    if (!out) {
        std::cerr << "quenlark_command_table: could not write " << argv[1] << '\n';
        return 1;
    }
    return 0;
}
