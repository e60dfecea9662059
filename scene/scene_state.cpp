/*
 * Defines the scene's shared variables and a reset that repeats their initial values, so a new
 * variable needs a line in both places.
 */
#include "scene/scene_state.h"

namespace rosette {

std::array<TScreenVertex, kStarCount> StarVertices{};
std::array<TScreenVertex, kSquareVertexCount> SquareVertices{};
std::array<TScreenVertex, kRosetteVertexCount> RosetteVertices{};

std::int32_t ScreenWidth = 0;
std::int32_t ScreenHeight = 0;
std::int32_t CenterX = 0;
std::int32_t CenterY = 0;

d3d8::D3DFORMAT ChosenFormat = d3d8::D3DFMT_UNKNOWN;
d3d8::D3DPRESENT_PARAMETERS PresentParams{};

float Angle = 0.0f;
std::uint8_t Alpha = 0;

void ResetSceneState() {
    // This clears rhw and color too, so InitPoint has to run again before drawing.
    StarVertices = {};
    SquareVertices = {};
    RosetteVertices = {};
    ScreenWidth = ScreenHeight = CenterX = CenterY = 0;
    ChosenFormat = d3d8::D3DFMT_UNKNOWN;
    PresentParams = {};
    Angle = 0.0f;
    Alpha = 0;
}

} // namespace rosette
