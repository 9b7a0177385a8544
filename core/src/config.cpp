/*
 * Writes diagnostic lines to the stream a sink selects, and holds the application's fixed
 * settings, the default sink among them.
 */
#include <quenlark/config.hpp>

#include <cstdio>

// The version is written once, as the CMake project's version, and handed to every part.
#ifndef QUENLARK_VERSION
#error "QUENLARK_VERSION is set by the build"
#endif

namespace quenlark {

namespace {

// Text and newline go out in one write, which keeps them together, and the flush shows the line at
// once even when the stream is buffered.
void write_line(std::FILE* stream, std::string_view line) {
    std::string buffer;
    buffer.reserve(line.size() + 1);
    buffer.append(line).push_back('\n');
    std::fwrite(buffer.data(), 1, buffer.size(), stream);
    std::fflush(stream);
}

}  // namespace

void progress_line(DiagnosticsSink sink, std::string_view line) {
    if (sink == DiagnosticsSink::none) return;
    write_line(sink == DiagnosticsSink::standard_output ? stdout : stderr, line);
}

// Failures go to stderr even when progress goes to standard output.
void failure_line(DiagnosticsSink sink, std::string_view line) {
    if (sink != DiagnosticsSink::none) write_line(stderr, line);
}

const AppConfig& appConfig() {
    // Built on the first call and shared by reference from then on.
    static const AppConfig config{
        .productName = "Quenlark",
        .version = QUENLARK_VERSION,
        .description = "A scrum development app",
        .identifier = "com.quenlark.desktop",
        .mainWindow = {.label = "main",
                       .page = "index.html",
                       .title = "",
                       .width = 500,
                       .height = 700,
                       .centered = false,
                       .overlayTitleBar = true},
        .trayIcon = "icons/tray-macTemplate@x2.png",
        .diagnostics = DiagnosticsSink::standard_output,
    };
    return config;
}

}  // namespace quenlark
