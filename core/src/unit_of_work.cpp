#include <quenlark/unit_of_work.hpp>

#include <quenlark/error.hpp>

#include "shared_queries.hpp"

namespace quenlark {

WriteUnit::WriteUnit(const AppConfig& config, std::string_view context)
    : context_(context), connection_(establish_connection(config)), transaction_(begin_write(connection_, context_)) {}

void WriteUnit::commit() { commit_write(transaction_, context_); }

}  // namespace quenlark
