#pragma once
// Quenlark's own export format: its name and version, and reading a file of it into rows.
#include <string_view>

#include "import_rows.hpp"

namespace quenlark::exchange {

inline constexpr const char* kFormatName = "quenlark-export";
inline constexpr int kFormatVersion = 1;

// The file's rows as they are, ids included; throws Fatal with a one-line reason when the file is
// not JSON, of another format or version, or holds a record that does not decode.
ImportRows read_quenlark_export(std::string_view text);

}  // namespace quenlark::exchange
