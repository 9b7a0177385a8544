/*
 * Makes the call an empty one, so callers need no platform check.
 */
#include "TitleBar.hpp"

namespace quenlark::shell {

void applyOverlayTitleBar(QWidget&) {}

}  // namespace quenlark::shell
