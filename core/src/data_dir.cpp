/*
 * Builds the path of the user's data directory from environment variables, one branch per
 * platform, and returns nothing when the needed variable is missing; creating the directory is
 * left to establish_connection.
 */
#include <quenlark/storage.hpp>

#include <cstdlib>

namespace quenlark {

namespace {
// An empty variable counts as unset, since an empty base would turn the result into a path
// relative to the working directory.
const char* nonEmptyEnv(const char* name) {
    const char* value = std::getenv(name);
    return value && *value ? value : nullptr;
}
}  // namespace

std::optional<std::filesystem::path> app_data_dir(const AppConfig& config) {
    std::filesystem::path base;
#if defined(_WIN32)
    const char* appData = nonEmptyEnv("APPDATA");
    if (!appData) return std::nullopt;
    base = appData;
#elif defined(__APPLE__)
    const char* home = nonEmptyEnv("HOME");
    if (!home) return std::nullopt;
    base = std::filesystem::path(home) / "Library" / "Application Support";
#else
    // XDG asks that a relative XDG_DATA_HOME be ignored.
    const char* xdg = nonEmptyEnv("XDG_DATA_HOME");
    if (xdg && std::filesystem::path(xdg).is_absolute()) {
        base = xdg;
    } else {
        const char* home = nonEmptyEnv("HOME");
        if (!home) return std::nullopt;
        base = std::filesystem::path(home) / ".local" / "share";
    }
#endif
    return base / config.identifier;
}

}  // namespace quenlark
