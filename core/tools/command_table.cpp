// Writes the core's command table as JSON: every command's name on the wire, its arguments
// (key, wire type, whether it may be missing or null) in the order they are decoded, and its
// result; then the members of the records they carry. The pages' contract test holds the pages'
// command map against this file, so neither side can drift from the other.
//
//   quenlark_command_table OUTPUT.json
#include <quenlark/commands.hpp>
#include <quenlark/records.hpp>

#include <fstream>
#include <iostream>
#include <optional>
#include <type_traits>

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
    return Json{{"commands", commands}, {"records", records}};
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: quenlark_command_table OUTPUT.json\n";
        return 2;
    }
    std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
    out << command_table().dump(2) << '\n';
    out.close();
    if (!out) {
        std::cerr << "quenlark_command_table: could not write " << argv[1] << '\n';
        return 1;
    }
    return 0;
}
