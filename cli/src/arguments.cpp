/*
 * Sorts a subcommand's words into flags, values and operands in one pass from left to right. The
 * first wrong option throws UsageError, so a caller gets a complete result or none. Names are
 * stored without their dashes, which is how value looks them up.
 */
#include "arguments.hpp"

namespace quenlark::cli {

std::optional<std::string> ParsedArguments::value(const std::string& name) const {
    auto it = values.find(name);
    if (it == values.end()) return std::nullopt;
    return it->second;
}

ParsedArguments parse_arguments(const std::vector<std::string>& words, const OptionSpec& spec) {
    ParsedArguments parsed;
    bool optionsEnded = false;
    for (std::size_t i = 0; i < words.size(); ++i) {
        const std::string& word = words[i];
        // A lone "-" is too short to be an option and stays an operand, as does "-5"; "-h" is the
        // one option with a single dash.
        if (optionsEnded || word.size() < 2 || word[0] != '-' || (word[1] != '-' && word != "-h")) {
            parsed.operands.push_back(word);
            continue;
        }
        if (word == "--") {
            optionsEnded = true;
            continue;
        }
        if (word == "-h") {
            parsed.flags.insert("help");
            continue;
        }
        std::string name = word.substr(2);
        std::optional<std::string> inlineValue;
        if (auto eq = name.find('='); eq != std::string::npos) {
            inlineValue = name.substr(eq + 1);
            name = name.substr(0, eq);
        }
        if (spec.flags.count(name) || name == "help") {
            if (inlineValue) throw UsageError("--" + name + " takes no value");
            parsed.flags.insert(name);
        } else if (spec.valued.count(name)) {
            if (parsed.values.count(name)) throw UsageError("--" + name + " is given twice");
            if (inlineValue) {
                parsed.values[name] = *inlineValue;
            } else {
                if (i + 1 >= words.size()) throw UsageError("--" + name + " needs a value");
                // The next word is taken whatever it looks like, so "--note --x" stores "--x"; ++i
                // keeps the loop from reading it again.
                parsed.values[name] = words[++i];
            }
        } else {
            throw UsageError("unknown option --" + name);
        }
    }
    return parsed;
}

}  // namespace quenlark::cli
