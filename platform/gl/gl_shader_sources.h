// Every shader the device compiles, written once for all of the context kinds' GLSL dialects:
// gl_shader.h puts the kind's header (its #version and the macros ATTRIBUTE, VARYING,
// FRAG_COLOR, TEXTURE2D, COLOR and POINT_SIZE) in front of each.
#pragma once

namespace d3d8gl {

// The device's program, flat or smooth, over the screen vertex (screen_vertex.h).
//
// Direct3D's screen space: pixel centres at integer coordinates, y down. With the clip origin
// at the upper left, x_clip = (2x + 1) / W - 1 and y_clip = (2y + 1) / H - 1 put a vertex at
// (x, y) on the centre of pixel (x, y), and edges through pixel centres follow Direct3D's
// top-left rule. Without it, y is flipped here instead (FLIP_Y), which moves such edges by
// one row. There is no depth buffer: z only decides near and far clipping, which
// pre-transformed vertices do not get, so every vertex is put at z = 0 (inside for any w the
// side planes keep). The colour's bytes are B, G, R, A in memory: read as BGRA where the
// context can, swizzled here where it cannot.
inline constexpr const char* kScreenVertexShader = R"(
ATTRIBUTE vec4 position; // x, y, z, rhw
ATTRIBUTE vec4 color;
uniform vec2 viewport;
VARYING vec4 vertexColor;
void main() {
    vec2 ndc = (2.0 * position.xy + 1.0) / viewport - 1.0;
#if FLIP_Y
    ndc.y = -ndc.y;
#endif
    float w = 1.0 / position.w;
    gl_Position = vec4(ndc * w, 0.0, w);
    vertexColor = COLOR(color);
#if POINT_SIZE
    gl_PointSize = 1.0;
#endif
}
)";

// The clamp changes no colour (bytes read as 0..1). It keeps llvmpipe from building a scanline
// version of every shader variant besides the block one, which lengthens the compiling before
// the first frame and makes no frame faster (docs/performance.md, What the device does for
// speed).
inline constexpr const char* kScreenFragmentShader = R"(
VARYING vec4 vertexColor;
void main() { FRAG_COLOR = clamp(vertexColor, 0.0, 1.0); }
)";

// The flip target's copy into the window's back buffer (flip_target.h). Each rectangle is a
// quad of the rectangle's pixels, edges on pixel edges, so every pixel's centre samples the
// centre of its texel: nearest filtering copies it unchanged.
inline constexpr const char* kFlipCopyVertexShader = R"(
ATTRIBUTE vec2 corner; // (0, 0) to (1, 1)
uniform vec4 rect;     // left, top, right, bottom, in the target's rows, over its size
VARYING vec2 texel;
void main() {
    texel = mix(rect.xy, rect.zw, corner);
    gl_Position = vec4(2.0 * texel.x - 1.0, 1.0 - 2.0 * texel.y, 0.0, 1.0);
#if POINT_SIZE
    gl_PointSize = 1.0;
#endif
}
)";

inline constexpr const char* kFlipCopyFragmentShader = R"(
uniform sampler2D image;
VARYING vec2 texel;
void main() { FRAG_COLOR = TEXTURE2D(image, texel); }
)";

} // namespace d3d8gl
