// The wire's sync commands (Preferences ▸ Sync): each runs the sync area in one write unit and
// answers the status as it stands after it, so the window shows what is stored.
#include <quenlark/commands.hpp>
#include <quenlark/error.hpp>
#include <quenlark/machine_name.hpp>
#include <quenlark/sync.hpp>
#include <quenlark/unit_of_work.hpp>

#include <filesystem>
#include <string>
#include <system_error>

#include "../shared_queries.hpp"

namespace quenlark {

namespace sync {

namespace {

// The caller starts separator as '{' and the first key turns it into ',', so one call opens the
// object and the later ones part its members: {"device": and then ,"file": for example. The key is
// written without escaping, so it must be plain text that needs none.
void append_key(std::string& out, char& separator, std::string_view key) {
    out += separator;
    separator = ',';
    out += '"';
    out += key;
    out += "\":";
}

void append_number(std::string& out, std::uint64_t value) { out += std::to_string(value); }

}  // namespace

// The closing brace is written by hand, here and in the overloads below. It matches because the
// first append_key has written the opening one.
void append_json(std::string& out, const FileProblem& problem) {
    char separator = '{';
    append_key(out, separator, "device");
    append_json_string(out, problem.device);
    append_key(out, separator, "file");
    append_json_string(out, problem.file);
    append_key(out, separator, "problem");
    append_json_string(out, problem.problem);
    out += '}';
}

void append_json(std::string& out, const DeviceSeen& device) {
    char separator = '{';
    append_key(out, separator, "device");
    append_json_string(out, device.device);
    append_key(out, separator, "name");
    append_json_string(out, device.name);
    append_key(out, separator, "this_device");
    out += device.this_device ? "true" : "false";
    append_key(out, separator, "last_change_at");
    // The key is written even without a value, so a reader finds the same members for each device
    // and null where nothing is known. The same goes for last_seq.
    if (device.last_change_at) append_json_string(out, *device.last_change_at);
    else out += "null";
    append_key(out, separator, "last_seq");
    if (device.last_seq) append_number(out, *device.last_seq);
    else out += "null";
    out += '}';
}

// Folder is written as text whether sync is on or off, while folder_problem is null when there is
// none.
void append_json(std::string& out, const SyncStatus& status) {
    char separator = '{';
    append_key(out, separator, "on");
    out += status.on ? "true" : "false";
    append_key(out, separator, "folder");
    append_json_string(out, status.folder);
    append_key(out, separator, "device");
    append_json_string(out, status.device);
    append_key(out, separator, "device_name");
    append_json_string(out, status.device_name);
    append_key(out, separator, "devices");
    // The lists need the qualified name: the append_json overloads of this namespace hide the
    // outer ones from a plain call.
    quenlark::append_json(out, status.devices);
    append_key(out, separator, "problems");
    quenlark::append_json(out, status.problems);
    append_key(out, separator, "row_problems");
    quenlark::append_json(out, status.row_problems);
    append_key(out, separator, "folder_problem");
    if (status.folder_problem) append_json_string(out, *status.folder_problem);
    else out += "null";
    append_key(out, separator, "unexported_changes");
    append_number(out, status.unexported_changes);
    append_key(out, separator, "waiting_rows");
    append_number(out, status.waiting_rows);
    out += '}';
}

}  // namespace sync

namespace commands {

namespace {

constexpr std::string_view kNotOn = "Sync was not turned on";

// The folder as the user chose it, without a trailing separator; links are kept, since a
// synced folder is often the user's own link into the engine's tree.
std::filesystem::path chosen_folder(const std::string& folder) {
    // Throws each time it is called, so the lines after a refusal can rely on the check having
    // passed. An empty folder gives "Sync was not turned on: no folder was given".
    const auto refuse = [](const std::string& why) { throw Fatal(ErrorKind::invalid, std::string(kNotOn) + ": " + why); };
    if (folder.empty()) refuse("no folder was given");
    // Works on the text alone, without asking the disk: "/a/x/../Sync/" becomes "/a/Sync/", still
    // with its last separator.
    std::filesystem::path path = std::filesystem::path(folder).lexically_normal();
    if (!path.is_absolute()) refuse("the folder must be given by its whole path, not \"" + folder + "\"");
    // A path ending in a separator has no file name, and its parent is the same path without it:
    // "/a/Sync/" gives "/a/Sync". The root is left out because it has nothing to strip.
    if (!path.has_filename() && path.has_parent_path() && path != path.root_path()) path = path.parent_path();
    std::error_code error;
    // With an error code passed in, a path that cannot be looked up counts as no folder and gets
    // the refusal, not a filesystem exception.
    if (!std::filesystem::is_directory(path, error)) refuse("\"" + path.string() + "\" is not a folder that exists");
    return path;
}

}  // namespace

sync::SyncStatus get_sync_status(const AppConfig& config) {
    return in_write(config, "Could not read the sync status", [](Connection& connection) { return sync::sync_status(connection); });
}

sync::SyncStatus turn_on_sync(const AppConfig& config, const std::string& folder) {
    // Checked before the line is put out and the write unit starts, so a refused folder leaves the
    // stored state untouched.
    const std::filesystem::path path = chosen_folder(folder);
    const std::string name = this_machine_name();
    out_line(config, "turning sync on for " + path.string());
    return in_write(config, kNotOn, [&](Connection& connection) {
        sync::turn_on_sync(connection, path, name);
        // Read on the same connection after the change, so the answer already shows the new
        // folder.
        return sync::sync_status(connection);
    });
}

sync::SyncStatus turn_off_sync(const AppConfig& config) {
    out_line(config, "turning sync off");
    return in_write(config, "Sync was not turned off", [](Connection& connection) {
        sync::turn_off_sync(connection);
        return sync::sync_status(connection);
    });
}

}  // namespace commands

}  // namespace quenlark
