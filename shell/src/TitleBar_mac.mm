#include "TitleBar.hpp"

#import <AppKit/AppKit.h>

#include <QWidget>

namespace quenlark::shell {

void applyOverlayTitleBar(QWidget& window) {
    // The native window exists only once Qt has created its platform window.
    window.winId();
    NSView* view = reinterpret_cast<NSView*>(window.winId());
    NSWindow* nsWindow = view.window;
    if (nsWindow == nil) return;
    nsWindow.styleMask |= NSWindowStyleMaskFullSizeContentView;
    nsWindow.titlebarAppearsTransparent = YES;
    nsWindow.titleVisibility = NSWindowTitleHidden;
}

}  // namespace quenlark::shell
