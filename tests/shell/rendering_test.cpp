// When the windows are drawn in software rather than as Qt chooses.

#include <map>
#include <string>

#include <gtest/gtest.h>

#include "Rendering.hpp"

using quenlark::shell::Rendering;
using quenlark::shell::RenderingEnvironment;
using quenlark::shell::renderingFor;

namespace {

// Checks which drawing mode renderingFor picks from environment variables and the presence of a
// graphics device. Each case is turned into a RenderingEnvironment of two callbacks, so neither
// the real environment nor the machine's hardware affects the result.
struct Case {
    const char* name;
    std::map<std::string, QString> variables;
    bool graphicsDevice;
    Rendering expected;
};

TEST(RenderingTest, SoftwareOnlyWithoutAGraphicsDeviceOrWhenOpenGlIsSoftwareAnyway) {
    // A Qt variable set by the user wins, even one naming software, since Qt reads it itself. Next
    // comes LIBGL_ALWAYS_SOFTWARE, where "0" and "false" count as off, and then the device.
    const Case cases[] = {
        {"a graphics device", {}, true, Rendering::AsQtChooses},
        {"no graphics device", {}, false, Rendering::Software},
        {"the user chose Qt's way", {{"QT_QUICK_BACKEND", "rhi"}}, false, Rendering::AsQtChooses},
        {"the user chose software", {{"QT_QUICK_BACKEND", "software"}}, true, Rendering::AsQtChooses},
        {"the user chose a graphics API", {{"QSG_RHI_BACKEND", "opengl"}}, false, Rendering::AsQtChooses},
        {"the user chose a device the old way", {{"QMLSCENE_DEVICE", "softwarecontext"}}, true,
         Rendering::AsQtChooses},
        {"OpenGL asked for in software", {{"LIBGL_ALWAYS_SOFTWARE", "1"}}, true, Rendering::Software},
        {"OpenGL in software turned off", {{"LIBGL_ALWAYS_SOFTWARE", "0"}}, true, Rendering::AsQtChooses},
        {"OpenGL in software said false", {{"LIBGL_ALWAYS_SOFTWARE", "false"}}, true, Rendering::AsQtChooses},
        {"a Qt choice wins over Mesa's variable", {{"QT_QUICK_BACKEND", "rhi"}, {"LIBGL_ALWAYS_SOFTWARE", "1"}}, true,
         Rendering::AsQtChooses},
    };
    for (const auto& c : cases) {
        // The callbacks hold a reference to the current case, so the environment must not outlive
        // this pass of the loop.
        const RenderingEnvironment environment{
            .variable = [&c](const char* name) {
                const auto found = c.variables.find(name);
                // A variable missing from the case reads as a null string.
                return found == c.variables.end() ? QString() : found->second;
            },
            .hasGraphicsDevice = [&c] { return c.graphicsDevice; },
        };
        EXPECT_EQ(renderingFor(environment), c.expected) << c.name;
    }
}

}  // namespace
