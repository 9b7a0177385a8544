#pragma once
// A subcommand's words: its options ("--name value", "--name=value", flags) and its operands, in
// order. Options are checked against what the subcommand accepts, so a typo is an error rather
// than an operand.
#include <map>
#include <stdexcept>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace quenlark::cli {

struct OptionSpec {
    std::set<std::string> valued;  // take a value: "--from DAY"
    std::set<std::string> flags;   // take none: "--help"
};

struct ParsedArguments {
    std::map<std::string, std::string> values;
    std::set<std::string> flags;
    std::vector<std::string> operands;

    std::optional<std::string> value(const std::string& name) const;
    bool flag(const std::string& name) const { return flags.count(name) > 0; }
};

// Throws UsageError. "--" ends the options: what follows is operands even if it starts with "-".
ParsedArguments parse_arguments(const std::vector<std::string>& words, const OptionSpec& spec);

class UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

}  // namespace quenlark::cli
