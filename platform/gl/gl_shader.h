// Shaders written once for every GLSL dialect the device's context kinds speak (3.30 core,
// 3.00 es, 1.00 es, 1.20): a header of the kind's #version and macros in front of a shared
// source (every one is in gl_shader_sources.h). The sources use ATTRIBUTE, VARYING (qualified by
// `shading` where the dialect has qualifiers), FRAG_COLOR (the fragment's output), TEXTURE2D,
// COLOR(c) (the vertex colour in RGBA order) and the switches POINT_SIZE (gl_PointSize is due) and
// those in `defines`; the fragment shader's precision comes with the header.
#pragma once

#include "platform/gl/gl_api.h"
#include "platform/gl/gl_context_kind.h"

namespace d3d8gl {

// A linked program of the two sources for the current context of `kind`, its attributes
// bound to locations 0, 1, ... in the order of `attributes` (null-terminated); 0 (logged) when
// it does not compile or link, and on stderr too where `report`. `shading` is "flat", "smooth"
// or "".
GLuint BuildProgram(const ContextKindInfo& kind, const ContextCaps& caps, const char* shading,
                    const char* defines, const char* vertexSource, const char* fragmentSource,
                    const char* const* attributes, bool report);

} // namespace d3d8gl
