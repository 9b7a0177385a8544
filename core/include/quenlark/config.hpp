#pragma once
#include <string>

namespace quenlark {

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
};

const AppConfig& appConfig();

}  // namespace quenlark
