#pragma once
// The subcommands: their names, help texts, accepted options, and what each does.
#include <cstdio>
#include <string>
#include <vector>

#include <quenlark/config.hpp>
#include <quenlark/db.hpp>

#include "arguments.hpp"

namespace quenlark::cli {

struct Context {
    const AppConfig& config;
    // The one connection of the run, opened and migrated before the subcommand runs: opening
    // a database again (its schema read, its log opened and closed) is most of a short call.
    Connection& connection;
    std::FILE* out;  // the terminal's standard output: the answer only (the core writes no diagnostics here)
    std::FILE* in;
    bool terminal = false;  // standard output is a terminal: what is printed is made safe for it
};

struct Subcommand {
    const char* name;
    const char* summary;  // one line, for the overview
    const char* usage;    // "start <task id | text>"
    const char* help;     // what follows the usage in --help
    OptionSpec options;
    int (*run)(Context&, const ParsedArguments&);
    // It writes the database: with sync on, an exchange with the synced folder follows it.
    bool writes = false;
};

// After a write, with sync on: this device's changes out and the other devices' in. The write
// is stored whatever happens here; a folder that cannot be used is said on standard error.
void exchange_after_write(Context& context);

const std::vector<Subcommand>& subcommands();
std::string overview_help();
std::string subcommand_help(const Subcommand& subcommand);

}  // namespace quenlark::cli
