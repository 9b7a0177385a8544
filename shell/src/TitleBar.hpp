#pragma once

class QWidget;

namespace quenlark::shell {

// Lets the page run underneath a transparent title bar with the window buttons drawn over its
// top-left corner, where the platform has such a style (macOS). Elsewhere the window keeps its
// normal frame.
void applyOverlayTitleBar(QWidget& window);

}  // namespace quenlark::shell
