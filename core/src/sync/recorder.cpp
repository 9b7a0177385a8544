#include <quenlark/sync.hpp>

namespace quenlark::sync {

// Placeholder until recording lands.
std::optional<std::filesystem::path> sync_folder(Connection&) { return std::nullopt; }
void turn_on_sync(Connection&, const std::filesystem::path&, std::string_view, const MillisClock&) {}
void turn_off_sync(Connection&) {}
std::size_t record_local_changes(Connection&, const MillisClock&) { return 0; }

}  // namespace quenlark::sync
