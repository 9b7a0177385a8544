#pragma once
#include <string>
#include <string_view>

#include <quenlark/config.hpp>

namespace quenlark {

struct Reply {
    bool ok;           // true: body is the result as JSON text; false: body is the rejection text
    std::string body;
};

// Serves every page command except open_window, which needs windows and belongs to the shell.
Reply dispatch(const AppConfig& config, std::string_view command, std::string_view argsJson);

}  // namespace quenlark
