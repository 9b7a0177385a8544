#include <quenlark/unit_of_work.hpp>

#include <quenlark/error.hpp>

#include "shared_queries.hpp"

namespace quenlark {

WriteUnit::WriteUnit(const AppConfig& config, std::string_view context)
    : context_(context), connection_(establish_connection(config)) {
    try {
        transaction_.emplace(connection_);
    } catch (const DbError& e) {
        fail(context_, e);
    }
}

void WriteUnit::commit() {
    try {
        transaction_->commit();
    } catch (const DbError& e) {
        fail(context_, e);
    }
}

}  // namespace quenlark
