#include <quenlark/config.hpp>

// The version is written once, as the CMake project's version, and handed to every part.
#ifndef QUENLARK_VERSION
#error "QUENLARK_VERSION is set by the build"
#endif

namespace quenlark {

const AppConfig& appConfig() {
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
    };
    return config;
}

}  // namespace quenlark
