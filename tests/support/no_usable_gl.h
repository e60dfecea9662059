// Mesa's overrides under which the device finds no kind of GL context it can draw on: desktop
// OpenGL below 2.1 and OpenGL ES below 2.0, as on a machine whose GPU has no usable driver.
// Capping one of them is not enough: the device then takes a context of the other.
#pragma once

#include <string>
#include <vector>

namespace testsupport {

inline const std::vector<std::string>& NoUsableGl() {
    static const std::vector<std::string> overrides = {"MESA_GL_VERSION_OVERRIDE=1.4",
                                                       "MESA_GLES_VERSION_OVERRIDE=1.1"};
    return overrides;
}

// `environment` with those overrides added.
inline std::vector<std::string> WithNoUsableGl(std::vector<std::string> environment = {}) {
    environment.insert(environment.begin(), NoUsableGl().begin(), NoUsableGl().end());
    return environment;
}

} // namespace testsupport
