// The OpenGL entry points the device calls, through libepoxy: it resolves each function for the
// current context on first use and knows the context's version and extensions. Include this in
// place of any other GL header.
#pragma once

#include <epoxy/gl.h>

namespace d3d8gl::gl {

// Whether the current context can be used through the loader at all; false (with a line in
// SDL's log) when it cannot.
bool Load();

// What the current context is: a desktop (not ES) version as major * 10 + minor, and whether it
// names an extension.
bool IsDesktop();
int Version();
bool HasExtension(const char* name);

} // namespace d3d8gl::gl
