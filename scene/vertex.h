// The pre-transformed, coloured screen vertex (vertex format 0x44) and the colour packing.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/d3d8/d3d8.h"

namespace rosette {

struct TScreenVertex {
    float x;   // pixels from the left edge
    float y;   // pixels from the top edge, growing downwards
    float z;   // always 0
    float rhw; // always 1
    d3d8::D3DCOLOR color; // 0xAARRGGBB
};
static_assert(sizeof(TScreenVertex) == 20);
static_assert(offsetof(TScreenVertex, x) == 0);
static_assert(offsetof(TScreenVertex, y) == 4);
static_assert(offsetof(TScreenVertex, z) == 8);
static_assert(offsetof(TScreenVertex, rhw) == 12);
static_assert(offsetof(TScreenVertex, color) == 16);

constexpr d3d8::DWORD kScreenVertexFvf = d3d8::D3DFVF_XYZRHW | d3d8::D3DFVF_DIFFUSE;
static_assert(kScreenVertexFvf == 0x44);

// Components are expected in 0..255 and are not masked.
constexpr d3d8::D3DCOLOR PackARGB(std::uint32_t a, std::uint32_t r, std::uint32_t g,
                                  std::uint32_t b) {
    return (a << 24) | (r << 16) | (g << 8) | b;
}
constexpr d3d8::D3DCOLOR PackXRGB(std::uint32_t r, std::uint32_t g, std::uint32_t b) {
    return PackARGB(255, r, g, b);
}

} // namespace rosette
