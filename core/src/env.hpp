#pragma once
#include <filesystem>
#include <optional>
#include <string>

namespace quenlark {

// Loads the nearest ".env" (the working directory, else its closest ancestor that has one)
// into the process environment without overriding variables that are already set.
void load_dotenv();
void load_dotenv_from(const std::filesystem::path& start);

// The value of a variable, absent when unset or not valid UTF-8.
std::optional<std::string> utf8_env(const char* name);

bool is_valid_utf8(std::string_view text);

}  // namespace quenlark
