#pragma once
#include <filesystem>
#include <optional>

#include <quenlark/config.hpp>

namespace quenlark {

class Connection;

// The per-user application data directory joined with the identifier, or nothing when the
// platform has none (no HOME, no APPDATA). Does not create it.
std::optional<std::filesystem::path> app_data_dir(const AppConfig& config);

// Opens a connection (honouring .env and DATABASE_URL) and applies pending migrations.
// Throws Fatal when the database cannot be opened or a migration fails (naming the migration
// and the database's own text); the caller stops the application.
void apply_migrations_at_startup(const AppConfig& config);
// The same on a connection the caller opened and keeps (a terminal's one connection).
void apply_migrations_at_startup(Connection& connection);

}  // namespace quenlark
