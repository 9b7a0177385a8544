#pragma once
// A `timew export` file as the rows of one new sprint (never with the file's own ids: it has none).
#include <string_view>

#include "import_rows.hpp"

namespace quenlark::exchange {

ImportRows read_timewarrior_export(std::string_view text);

}  // namespace quenlark::exchange
