#pragma once
#include <string>
#include <string_view>

namespace quenlark {

// Where the core's diagnostic lines go. The application writes its progress lines (the database
// it opened, the ids a command filtered on) on standard output and its failures on standard
// error, for whoever watches its process. The terminal's standard output is its answer, so it
// sends them to standard error, or nowhere.
enum class DiagnosticsSink { standard_output, standard_error, none };

// One line to the sink in a single write, so lines from two threads never interleave mid-line:
// a progress line, and a failure line (standard error unless the sink is none).
void progress_line(DiagnosticsSink sink, std::string_view line);
void failure_line(DiagnosticsSink sink, std::string_view line);

// How a window is created; the main window's description is part of the configuration.
struct WindowDescription {
    std::string label;
    std::string page;
    std::string title;
    int width = 800;
    int height = 600;
    bool centered = false;
    bool overlayTitleBar = false;
};

// Built once at start and read-only afterwards, so it can be shared between threads.
struct AppConfig {
    std::string productName;
    std::string version;
    std::string description;
    std::string identifier;  // names the data directory and identifies us to the notification service
    WindowDescription mainWindow;
    std::string trayIcon;
    DiagnosticsSink diagnostics = DiagnosticsSink::standard_output;
};

const AppConfig& appConfig();

}  // namespace quenlark
