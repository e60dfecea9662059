// Reads the program's picture off a screenshot: which pixels are background, stars, square,
// rosette or none of these; the square's and the rosette's orientation from where their
// pixels lie on rings about the centre; the rosette's opacity from its blend over the square.
// `slack` is the per-channel error allowed: 0 at 24 bits, 8 at 16 bits (5-bit channels).
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "tests/support/screen_capture.h"

namespace e2e {

inline constexpr double kPi = 3.14159265358979323846;

enum class Kind { kBlack, kStar, kRed, kRosette, kOther };

Kind Classify(std::uint32_t rgb, int slack);

struct Pixel {
    int x, y;
    bool operator==(const Pixel&) const = default;
};

// What moves: cheap enough to follow the animation frame by frame.
struct Motion {
    int alpha = 0;           // opacity read from the decagon's blend over red: green - blue
    double squareCorner = 0; // direction of the square's corners, in [0, pi/2)
    std::optional<double> rosetteTip; // direction of its spike tips in [0, pi/5), if it shows
};

Motion MeasureMotion(const testsupport::Image& image, int slack);

struct Picture {
    int width = 0, height = 0;
    int other = 0; // pixels the program never draws: screen it left uncovered
    Pixel firstOther{-1, -1};
    int strayOutside = 0; // beyond the shapes' reach (242 px): anything but black and stars
    std::vector<Pixel> stars;
    int rosettePixels = 0;
    int redPixels = 0;

    // Square: within 137-165 px of the centre, between the rosette's decagon and the square's
    // edges, every pixel is pure red; on the ring at 180 px the square covers 57 %.
    double innerRingRed = 0;  // fraction of the 137-165 px annulus that is pure red
    double squareRingRed = 0; // fraction of the ring at 180 px that is pure red
    double cornerRadius = 0;  // farthest pixel with the square's red in it

    // Rosette: the decagon (inside 124 px) is all rosette blended over red; its spikes reach
    // 240 px, and at 225 px their pixels give the tip directions.
    double decagonFilled = 0; // fraction of the disc inside 124 px that is rosette over red
    double tipRadius = 0;     // farthest rosette pixel

    Motion motion;
};

Picture Analyse(const testsupport::Image& image, int slack);

// The program's frame covers the screen: no colour it never draws, and pure red all round
// between the rosette's decagon and the square's edges.
inline bool Covered(const Picture& p) {
    return p.width > 0 && p.other == 0 && p.innerRingRed >= 1.0;
}

// Where the square's pure red lies, on average; false where there is none.
bool RedCentre(const testsupport::Image& image, double* x, double* y);

// The measurements in one line, for failure messages.
std::string Describe(const Picture& picture);

// Pixels of the decagon, all of it the rosette blended over the square, that are not exactly
// (255 - a, a, 0): at 8 bits a channel and more the blend of this scene has no rounding error.
int InexactBlends(const testsupport::Image& image);

// `angle` brought into [-period/2, period/2).
double Wrap(double angle, double period);

} // namespace e2e
