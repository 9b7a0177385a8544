// quenlark-cli: the same database and commands as the window, from a terminal.
#include <quenlark/config.hpp>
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

// The core writes diagnostic lines on standard output for whoever watches the window's process;
// here standard output is the answer, so the core's lines go to the null device and the answer
// to a duplicate of the real standard output.
std::FILE* take_standard_output() {
    std::fflush(stdout);
    int answer = ::dup(STDOUT_FILENO);
    int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (answer < 0 || null < 0) return stdout;
    ::fcntl(answer, F_SETFD, FD_CLOEXEC);
    ::dup2(null, STDOUT_FILENO);
    ::close(null);
    std::FILE* out = ::fdopen(answer, "w");
    return out ? out : stdout;
}

}  // namespace

int main(int argc, char* argv[]) {
    std::vector<std::string> words(argv + 1, argv + argc);
    // With standard output closed the answer could go nowhere, and the database could be opened
    // on its descriptor and take the answer's lines; nothing is done.
    if (::fcntl(STDOUT_FILENO, F_GETFD) == -1) return failure("standard output is closed; nothing was done");
    const bool terminal = ::isatty(STDOUT_FILENO) == 1;
    std::FILE* out = take_standard_output();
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
        if (words[0] == "--version") return show("quenlark-cli " + appConfig().version + "\n");
        for (const auto& sub : subcommands())
            if (words[0] == sub.name) chosen = &sub;
        if (!chosen) return failure("no subcommand called \"" + words[0] + "\" (see quenlark-cli --help)");

        ParsedArguments arguments = parse_arguments({words.begin() + 1, words.end()}, chosen->options);
        if (arguments.flag("help")) return show(subcommand_help(*chosen));
        // The schema is brought up to date as at the window's start, so the terminal works on a
        // new database too; migrations already applied are left alone.
        apply_migrations_at_startup(appConfig());
        Context context{appConfig(), out, stdin, terminal};
        return finish(chosen->run(context, arguments));
    } catch (const UsageError& error) {
        return failure(std::string(chosen->name) + ": " + error.what() + " (usage: quenlark-cli " + chosen->usage + ")");
    } catch (const std::exception& error) {
        return failure(error.what());
    }
}
