#pragma once
#include <filesystem>
#include <optional>
#include <string>

namespace quenlark {

// Loads the nearest ".env" (the working directory, else its closest ancestor that has one)
// into the process environment without overriding variables that are already set.
void load_dotenv();
void load_dotenv_from(const std::filesystem::path& start);

// The value of a variable as the environment holds it (any bytes), absent when unset.
std::optional<std::string> env_value(const char* name);

bool is_valid_utf8(std::string_view text);

}  // namespace quenlark
