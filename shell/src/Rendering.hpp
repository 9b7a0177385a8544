#pragma once

#include <functional>

#include <QString>

namespace quenlark::shell {

// How the windows are drawn: as Qt chooses (OpenGL, through the graphics card where there is
// one), or by Qt and the web engine in software.
enum class Rendering { AsQtChooses, Software };

// What the choice looks at. Both questions are asked of the running system by
// chooseRendering(); tests give their own answers.
struct RenderingEnvironment {
    // An environment variable's value, empty when it is not set. Qt's own (QT_QUICK_BACKEND,
    // QSG_RHI_BACKEND, QMLSCENE_DEVICE) are the user's choice of how to draw; Mesa's
    // LIBGL_ALWAYS_SOFTWARE asks for OpenGL in software.
    std::function<QString(const char*)> variable;
    // A graphics device the system's OpenGL can draw with (a DRM render node, NVIDIA's device).
    std::function<bool()> hasGraphicsDevice;
};

// Without a graphics device Mesa's OpenGL draws on the processor (llvmpipe), and every frame
// of the window goes through it on top of the web engine's own drawing: the processor draws
// faster without it. A choice the user made through Qt's variables stands.
Rendering renderingFor(const RenderingEnvironment& environment);

// Applies renderingFor() to this system. Must run before the QApplication is made; drawing
// in software, Qt's X11 plugin is also told to set up no OpenGL (QT_XCB_GL_INTEGRATION=none,
// unless the user set it): loading Mesa to find no graphics device costs the start 40-50 ms.
void chooseRendering();
// Once the QApplication is made: takes back the variable chooseRendering() set, so programs
// started from the app (a browser, a file manager) do not inherit it.
void renderingChosen();

}  // namespace quenlark::shell
