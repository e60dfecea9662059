/*
 * Moves the animation on and turns its state into screen positions. AdvanceAnimation changes Alpha
 * and Angle; SquareGeometry and RosetteGeometry read them and overwrite the shared vertex arrays,
 * so a step reaches the vertices only when they run again. Neither writes z or rhw, and the
 * square's color is left alone too: InitPoint must have set those.
 */
#include "scene/animation.h"

#include <cmath>
#include <cstdint>

#include "scene/scene_state.h"

namespace rosette {

float WrapAngle(float angle) {
    // One subtraction is enough because a step adds only 0.05 to an angle that was already
    // wrapped.
    if (static_cast<double>(angle) > kTwoPi) return static_cast<float>(angle - kTwoPi);
    return angle;
}

void AdvanceAnimation() {
    Alpha = static_cast<std::uint8_t>(Alpha + AlphaStep);
    // The sum is taken in double and rounded once, so Angle's rounding accumulates as a
    // 32-bit float would: from 0 the first wrap comes on step 126.
    Angle = WrapAngle(static_cast<float>(Angle + kAngleStep));
}

namespace {

void Place(TScreenVertex& v, double x, double y) {
    v.x = static_cast<float>(x);
    v.y = static_cast<float>(y);
}

} // namespace

void SquareGeometry(float X, float Y) {
    // At the wrap this half angle drops from about pi to 0; a half turn maps the square onto
    // itself, so no jump shows.
    const double theta = static_cast<double>(Angle) / 2.0;
    // Corners 1 and 2 are opposite each other, so triangles 0-1-2 and 1-2-3 share that diagonal
    // and together fill the square.
    const double angles[kSquareVertexCount] = {theta - kPi / 2.0, theta, theta + kPi,
                                               theta + kPi / 2.0};
    for (int i = 0; i < kSquareVertexCount; ++i) {
        Place(SquareVertices[i], X + kSquareRadius * std::cos(angles[i]),
              Y + kSquareRadius * std::sin(angles[i]));
    }
}

void RosetteGeometry() {
    const d3d8::D3DCOLOR color = PackARGB(Alpha, 0, 255, 0);
    for (TScreenVertex& v : RosetteVertices) v.color = color;

    const double cx = CenterX;
    const double cy = CenterY;
    const double angle = Angle;
    for (int i = 0; i < kRosetteSectors; ++i) {
        // With Angle at 0, sector 1 runs from 36 to 72 degrees and its spike points to 54.
        const double a = (2 * i) * kPi / 10.0 - angle;
        const double b = (2 * i + 2) * kPi / 10.0 - angle;
        const double tip = a + kPi / 10.0;

        Place(RosetteVertices[3 * i], cx, cy);
        Place(RosetteVertices[3 * i + 1], cx + kRosetteInnerRadius * std::cos(a),
              cy + kRosetteInnerRadius * std::sin(a));
        Place(RosetteVertices[3 * i + 2], cx + kRosetteInnerRadius * std::cos(b),
              cy + kRosetteInnerRadius * std::sin(b));

        // The inner triangles take entries 0 to 29, so the spikes start at 30 and sector 9 ends at
        // 59.
        Place(RosetteVertices[30 + 3 * i], cx + kRosetteSpikeBase * std::cos(a),
              cy + kRosetteSpikeBase * std::sin(a));
        Place(RosetteVertices[31 + 3 * i], cx + kRosetteSpikeTip * std::cos(tip),
              cy + kRosetteSpikeTip * std::sin(tip));
        Place(RosetteVertices[32 + 3 * i], cx + kRosetteSpikeBase * std::cos(b),
              cy + kRosetteSpikeBase * std::sin(b));
    }
}

} // namespace rosette
