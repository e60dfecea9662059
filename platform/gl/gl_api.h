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

// Drops the errors that earlier calls left, so that the next glGetError is the caller's own.
// Bounded: a lost context may report one for ever.
void ClearErrors();

// The red, green, blue and alpha bits of `attachment` of the framebuffer bound to `target`,
// -1 where the driver does not say: asked of the attachment in the core profile, which has no
// GL_RED_BITS, and as GL_RED_BITS and so on elsewhere, where they are the bound framebuffer's
// (OpenGL ES 2.0 cannot ask the default framebuffer's attachments).
struct FramebufferBits {
    GLint red, green, blue, alpha;
};
FramebufferBits ColorBitsOf(bool core, GLenum target, GLenum attachment);

} // namespace d3d8gl::gl
