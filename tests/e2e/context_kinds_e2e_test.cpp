// The program on each kind of GL context the device can take, as the drivers of machines
// without OpenGL 3.3 core offer them (Mesa's overrides make llvmpipe one of those): on X11, and
// natively on weston for the kinds a Wayland-only board has. Each shows the scene exactly as on
// OpenGL 3.3 core, names the kind it took when asked (ROSETTE_CONTEXT=report) and ends with
// Escape.
#include <string>
#include <vector>

#include "tests/e2e/e2e_fixture.h"

namespace e2e {
namespace {

struct KindCase {
    const char* name;
    Host host;
    int depth;
    std::vector<std::string> environment;
    const char* taken; // how the report names the kind
};

void PrintTo(const KindCase& c, std::ostream* out) {
    *out << c.name;
}

const std::vector<std::string> kNoCore = {"MESA_GL_VERSION_OVERRIDE=2.1"};
const std::vector<std::string> kEs2Only = {"MESA_GL_VERSION_OVERRIDE=2.1",
                                           "MESA_GLES_VERSION_OVERRIDE=2.0"};
const std::vector<std::string> kGl21Only = {"MESA_GL_VERSION_OVERRIDE=2.1",
                                            "MESA_GLES_VERSION_OVERRIDE=1.1"};

std::vector<std::string> Without(std::vector<std::string> environment, const char* extension) {
    environment.push_back(std::string("MESA_EXTENSION_OVERRIDE=-") + extension);
    return environment;
}

const KindCase kCases[] = {
    {"Gl33Core", Host::kX11, 24, {}, "OpenGL 3.3 core"},
    {"Gles3", Host::kX11, 24, kNoCore, "OpenGL ES 3.0"},
    {"Gles2", Host::kX11, 24, kEs2Only, "OpenGL ES 2.0"},
    {"Gl21", Host::kX11, 24, kGl21Only, "OpenGL 2.1"},
    {"Gles2Depth16", Host::kX11, 16, kEs2Only, "OpenGL ES 2.0"},
    // Without clip control: drawn upside down into a texture and copied over.
    {"Gl33CoreWithoutClipControl", Host::kX11, 24,
     Without({"MESA_GL_VERSION_OVERRIDE=3.3"}, "GL_ARB_clip_control"), "OpenGL 3.3 core"},
    {"Gles3WithoutClipControl", Host::kX11, 24, Without(kNoCore, "GL_EXT_clip_control"),
     "OpenGL ES 3.0"},
    {"Gles2WithoutClipControl", Host::kX11, 24, Without(kEs2Only, "GL_EXT_clip_control"),
     "OpenGL ES 2.0"},
    {"Gl21WithoutClipControl", Host::kX11, 24, Without(kGl21Only, "GL_ARB_clip_control"),
     "OpenGL 2.1"},
    {"Gl21WithoutClipControlDepth16", Host::kX11, 16, Without(kGl21Only, "GL_ARB_clip_control"),
     "OpenGL 2.1"},
    // A Wayland client's contexts come through EGL.
    {"Gles3OnWayland", Host::kWayland, 24, kNoCore, "OpenGL ES 3.0"},
    {"Gles2OnWayland", Host::kWayland, 24, kEs2Only, "OpenGL ES 2.0"},
    {"Gles2WithoutClipControlOnWayland", Host::kWayland, 24,
     Without(kEs2Only, "GL_EXT_clip_control"), "OpenGL ES 2.0"},
    {"Gl21OnWayland", Host::kWayland, 24, kGl21Only, "OpenGL 2.1"},
};

class ContextKinds : public RosetteE2E, public ::testing::WithParamInterface<KindCase> {};

TEST_P(ContextKinds, ShowsTheExactSceneAndNamesTheKindTaken) {
    const KindCase& c = GetParam();
    std::vector<std::string> environment = c.environment;
    environment.push_back("ROSETTE_CONTEXT=report");
    Start({.depth = c.depth, .host = c.host}, environment);
    ASSERT_NO_FATAL_FAILURE(ExpectTheScene(5000));
    const std::string log = session().ProgramLog();
    EXPECT_NE(log.find(std::string("rosette: ") + c.taken + " context: "), std::string::npos)
        << "the report does not name " << c.taken << ":\n"
        << log;
    ExpectEscapeEnds();
}

INSTANTIATE_TEST_SUITE_P(E2E, ContextKinds, ::testing::ValuesIn(kCases),
                         [](const auto& c) { return std::string(c.param.name); });

} // namespace
} // namespace e2e
