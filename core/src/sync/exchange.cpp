#include <quenlark/sync.hpp>

namespace quenlark::sync {

// Placeholder until the exchange lands: sync reads as off and an exchange does nothing.
ExchangeOutcome exchange(Connection&, const MillisClock&) { return {}; }

SyncStatus sync_status(Connection&) { return {}; }

}  // namespace quenlark::sync
