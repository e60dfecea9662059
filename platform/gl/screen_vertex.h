// The one vertex the device draws, as the program's buffers hold it: Direct3D's pre-transformed,
// coloured vertex (D3DFVF_XYZRHW | D3DFVF_DIFFUSE). Every stride, offset and attribute of the GL
// side is read from here.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/d3d8/d3d8.h"

namespace d3d8gl {

struct ScreenVertex {
    float x, y, z, rhw;  // pixels from the top-left; rhw = 1 / w
    std::uint32_t color; // a D3DCOLOR: in memory B, G, R, A
};

inline constexpr d3d8::DWORD kScreenVertexFvf = d3d8::D3DFVF_XYZRHW | d3d8::D3DFVF_DIFFUSE;
inline constexpr std::uint32_t kScreenVertexStride = sizeof(ScreenVertex);
inline constexpr std::uint32_t kScreenVertexColorOffset = offsetof(ScreenVertex, color);
// The position is four floats from the vertex's first byte.
static_assert(offsetof(ScreenVertex, x) == 0 && kScreenVertexColorOffset == 4 * sizeof(float));
static_assert(kScreenVertexStride == 20, "the format's vertices are packed");

} // namespace d3d8gl
