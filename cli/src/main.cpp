// quenlark-cli: the same database and commands as the window, from a terminal.
#include <quenlark/config.hpp>
#include <quenlark/connection.hpp>
#include <quenlark/error.hpp>
#include <quenlark/storage.hpp>

#include <cstdio>
#include <cstring>
#include <exception>
#include <string>

#include <fcntl.h>
#include <unistd.h>

#include "formatting.hpp"
#include "subcommands.hpp"
#include "terminal_output.hpp"

using namespace quenlark;
using namespace quenlark::cli;

namespace {

int failure(const std::string& message) {
    const std::string line = "quenlark-cli: " + one_line(message);
    std::fprintf(stderr, "%s\n", (::isatty(STDERR_FILENO) ? terminal_safe(line) : line).c_str());
    return 1;
}

// Standard output is the answer: the core's diagnostic lines, which the window's process writes
// for whoever watches it, are not wanted here.
AppConfig terminal_config() {
    AppConfig config = appConfig();
    config.diagnostics = DiagnosticsSink::none;
    return config;
}

}  // namespace

int main(int argc, char* argv[]) {
    std::vector<std::string> words(argv + 1, argv + argc);
    // With standard output closed the answer could go nowhere, and the database could be opened
    // on its descriptor and take the answer's lines; nothing is done.
    if (::fcntl(STDOUT_FILENO, F_GETFD) == -1) return failure("standard output is closed; nothing was done");
    const bool terminal = ::isatty(STDOUT_FILENO) == 1;
    std::FILE* out = stdout;
    const AppConfig config = terminal_config();
    auto finish = [&](int status) {
        flush_checked(out);
        return status;
    };
    auto show = [&](const std::string& text) {
        write_checked(out, terminal, text);
        return finish(0);
    };
    if (words.empty()) return failure("no subcommand given (see quenlark-cli --help)");
    const Subcommand* chosen = nullptr;
    try {
        if (words[0] == "--help" || words[0] == "-h" || words[0] == "help") {
            if (words.size() >= 2 && words[0] == "help") {
                for (const auto& sub : subcommands())
                    if (words[1] == sub.name) return show(subcommand_help(sub));
                return failure("no subcommand called \"" + words[1] + "\" (see quenlark-cli --help)");
            }
            return show(overview_help());
        }
        if (words[0] == "--version") return show("quenlark-cli " + config.version + "\n");
        for (const auto& sub : subcommands())
            if (words[0] == sub.name) chosen = &sub;
        if (!chosen) return failure("no subcommand called \"" + words[0] + "\" (see quenlark-cli --help)");

        ParsedArguments arguments = parse_arguments({words.begin() + 1, words.end()}, chosen->options);
        if (arguments.flag("help")) return show(subcommand_help(*chosen));
        // The schema is brought up to date as at the window's start, so the terminal works on a
        // new database too; migrations already applied are left alone.
        Connection connection = establish_connection(config);
        apply_migrations_at_startup(connection);
        Context context{config, connection, out, stdin, terminal};
        const int status = chosen->run(context, arguments);
        if (status == 0 && chosen->writes && !arguments.flag("dry-run")) exchange_after_write(context);
        return finish(status);
    } catch (const UsageError& error) {
        return failure(std::string(chosen->name) + ": " + error.what() + " (usage: quenlark-cli " + chosen->usage + ")");
    } catch (const std::exception& error) {
        return failure(error.what());
    }
}
