#include "Rendering.hpp"

#include <QDir>
#include <QFileInfo>
#include <QQuickWindow>
#include <QSGRendererInterface>

namespace quenlark::shell {

Rendering renderingFor(const RenderingEnvironment& environment) {
    for (const char* name : {"QT_QUICK_BACKEND", "QSG_RHI_BACKEND", "QMLSCENE_DEVICE"}) {
        if (!environment.variable(name).isEmpty()) return Rendering::AsQtChooses;  // Qt follows it
    }
    const QString softwareGl = environment.variable("LIBGL_ALWAYS_SOFTWARE");
    if (!softwareGl.isEmpty() && softwareGl != QLatin1String("0") &&
        softwareGl.compare(QLatin1String("false"), Qt::CaseInsensitive) != 0) {
        return Rendering::Software;
    }
    return environment.hasGraphicsDevice() ? Rendering::AsQtChooses : Rendering::Software;
}

namespace {

constexpr const char* kGlIntegration = "QT_XCB_GL_INTEGRATION";

bool systemHasGraphicsDevice() {
#if defined(Q_OS_LINUX)
    // Every kernel graphics driver Mesa draws with has a render node; NVIDIA's own driver may
    // run without its DRM module, so its device counts too.
    if (!QDir(QStringLiteral("/dev/dri")).entryList({QStringLiteral("renderD*")}, QDir::System).isEmpty()) {
        return true;
    }
    return QFileInfo::exists(QStringLiteral("/dev/nvidia0"));
#else
    // Windows and macOS always have a hardware path (or a driver of their own for it).
    return true;
#endif
}

// Whether chooseRendering() set QT_XCB_GL_INTEGRATION.
bool setGlIntegration = false;

}  // namespace

void chooseRendering() {
    const Rendering rendering = renderingFor({
        .variable = [](const char* name) { return qEnvironmentVariable(name); },
        .hasGraphicsDevice = systemHasGraphicsDevice,
    });
    if (rendering != Rendering::Software) return;
    // Through the API rather than QT_QUICK_BACKEND, which programs started from the app would
    // inherit. The web engine reads it too and composites in software.
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    if (!qEnvironmentVariableIsSet(kGlIntegration)) {
        qputenv(kGlIntegration, "none");
        setGlIntegration = true;
    }
}

void renderingChosen() {
    if (setGlIntegration) qunsetenv(kGlIntegration);
    setGlIntegration = false;
}

}  // namespace quenlark::shell
