// The scene's module-level state: the three vertex arrays, the screen values, the display
// format and presentation parameters, and the animation state. One instance each, for the run.
#pragma once

#include <array>
#include <cstdint>

#include "platform/d3d8/d3d8.h"
#include "scene/vertex.h"

namespace rosette {

constexpr int kStarCount = 501;
constexpr int kSquareVertexCount = 4;
constexpr int kRosetteVertexCount = 60;

extern std::array<TScreenVertex, kStarCount> StarVertices;
extern std::array<TScreenVertex, kSquareVertexCount> SquareVertices;
extern std::array<TScreenVertex, kRosetteVertexCount> RosetteVertices;

static_assert(sizeof(StarVertices) == 10020);
static_assert(sizeof(SquareVertices) == 80);
static_assert(sizeof(RosetteVertices) == 1200);

extern std::int32_t ScreenWidth;
extern std::int32_t ScreenHeight;
extern std::int32_t CenterX;
extern std::int32_t CenterY;

extern d3d8::D3DFORMAT ChosenFormat;
extern d3d8::D3DPRESENT_PARAMETERS PresentParams;

// The probe order: the 16-bit formats first.
inline constexpr std::array<d3d8::D3DFORMAT, 5> FormatCandidates = {
    d3d8::D3DFMT_R5G6B5, d3d8::D3DFMT_X1R5G5B5, d3d8::D3DFMT_A1R5G5B5, d3d8::D3DFMT_X8R8G8B8,
    d3d8::D3DFMT_A8R8G8B8};

extern float Angle;
extern std::uint8_t Alpha;
inline constexpr std::uint8_t AlphaStep = 1;

// Puts every value above back to its state at program start.
void ResetSceneState();

} // namespace rosette
