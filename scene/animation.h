// The animation step and the per-frame geometry of the square and the rosette.
// Angles grow clockwise on screen (y points down).
#pragma once

namespace rosette {

inline constexpr double kPi = 3.14159265358979323846;
inline constexpr double kTwoPi = 2.0 * kPi;
inline constexpr double kAngleStep = 0.05;
inline constexpr double kSquareRadius = 240.0;
inline constexpr double kRosetteInnerRadius = 2.0 * 200.0 / 3.0;
inline constexpr double kRosetteSpikeBase = 200.0;
inline constexpr double kRosetteSpikeTip = 200.0 * 1.2;
inline constexpr int kRosetteSectors = 10;
// The smallest screen that holds the square and the rosette, which reach 240 px from the
// centre, with 30 px to spare on each side.
inline constexpr int kSmallestScreen = 540;

// One step: Alpha up by AlphaStep (mod 256), Angle up by 0.05 with its wrap at 2*pi.
void AdvanceAnimation();

// The wrap of a freshly incremented angle: compared with and reduced by 2*pi in double
// precision, so a float just above 2*pi (0x40C90FDB) wraps and one just below does not.
float WrapAngle(float angle);

// Writes x and y of SquareVertices for the centre (X, Y), turned by Angle / 2.
void SquareGeometry(float X, float Y);

// Writes color, x and y of RosetteVertices about (CenterX, CenterY), turned by -Angle.
void RosetteGeometry();

} // namespace rosette
