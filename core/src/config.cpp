#include <quenlark/config.hpp>

namespace quenlark {

const AppConfig& appConfig() {
    static const AppConfig config{
        .productName = "Quenlark",
        .version = "0.7.0",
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
