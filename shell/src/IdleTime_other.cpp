#include "IdleTime.hpp"

namespace quenlark::shell {

// No source here yet: the main page then never sees the session idle and never asks.
std::unique_ptr<IdleTime> makePlatformIdleTime() { return nullptr; }

}  // namespace quenlark::shell
