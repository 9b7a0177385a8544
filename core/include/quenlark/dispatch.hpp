#pragma once
#include <string>
#include <string_view>
#include <vector>

#include <quenlark/config.hpp>

namespace quenlark {

struct Reply {
    bool ok;           // true: body is the result as JSON text; false: body is the rejection text
    std::string body;
    // Empty when ok; else what kind of refusal it is, by its wire name (error_kind_name):
    // "bad_request" for a call that cannot be read (an unknown name, arguments that do not
    // decode), "busy" when another writer held the database, "database" for any other failure
    // of SQLite, and the kind a rule of the data refused with ("invalid", "conflict",
    // "not_found").
    std::string_view kind = {};
};

// Serves every page command except open_window, which needs windows and belongs to the shell.
Reply dispatch(const AppConfig& config, std::string_view command, std::string_view argsJson);

// The names of the commands dispatch serves, in name order.
std::vector<std::string_view> command_names();

// Decodes open_window's arguments by the same rules and with the same rejection texts as every
// other command: ok with the `url` text as body, or the rejection text.
Reply decode_open_window_args(std::string_view argsJson);

}  // namespace quenlark
