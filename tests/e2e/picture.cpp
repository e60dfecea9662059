/*
 * Turns a captured image into numbers that tests can compare. Classify sorts a colour into a kind;
 * Analyse applies it to each pixel and gathers counts, radii and fill fractions. RingPattern
 * samples a circle instead and reads a direction from where one kind lies on it. MeasureMotion
 * combines two such rings with the mean blend of the central disc, so it can run alone on a frame
 * or as the last part of Analyse. InexactBlends and RedCentre take no slack and compare exact
 * values. No state is kept between calls.
 */
#include "tests/e2e/picture.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdio>
#include <cstdlib>

namespace e2e {

using testsupport::Blue;
using testsupport::Green;
using testsupport::Red;

namespace {

// The rosette over the square: (255 - a, a, 0), up to the blend's rounding.
bool RosetteOverRed(int r, int g, int b, int slack) {
    // With slack 0 the sum may be off by 2, so (155, 101, 0) passes; with slack 8 it may be off by
    // 18.
    return b <= slack && std::abs(r + g - 255) <= 2 * slack + 2;
}

// Pixel index of the continuous point (x, y), pixel x covering [x, x + 1).
std::uint32_t Sample(const testsupport::Image& image, double x, double y) {
    // Floor, not a plain cast: -0.5 must become -1 and be rejected, where a cast would give column
    // 0.
    const int px = static_cast<int>(std::floor(x));
    const int py = static_cast<int>(std::floor(y));
    // Outside the image reads as black, so a ring that leaves a small image loses coverage instead
    // of failing.
    if (px < 0 || py < 0 || px >= image.width || py >= image.height) return 0;
    return image.at(px, py);
}

// Direction, in [0, 2 pi / symmetry), of the `symmetry`-fold pattern that the samples of
// `kind` form on the ring of `radius`, and the fraction of the ring they cover.
std::pair<double, double> RingPattern(const testsupport::Image& image, double radius, int symmetry,
                                      Kind kind, int slack) {
    constexpr int kSamples = 4096;
    const double cx = image.width / 2, cy = image.height / 2;
    std::complex<double> sum;
    int hits = 0;
    for (int k = 0; k < kSamples; ++k) {
        const double phi = 2 * kPi * k / kSamples;
        const std::uint32_t p =
            Sample(image, cx + radius * std::cos(phi), cy + radius * std::sin(phi));
        if (Classify(p, slack) != kind) continue;
        ++hits;
        // Multiplying the angle by the symmetry makes all repeats of the pattern add up: for
        // symmetry 4, hits at 10, 100, 190 and 280 degrees all point to 40, and 40 / 4 gives back
        // 10.
        sum += std::polar(1.0, symmetry * phi);
    }
    const double period = 2 * kPi / symmetry;
    double direction = std::arg(sum) / symmetry;
    // std::arg may be negative; -0.1 at symmetry 4 becomes about 1.47. Without hits the direction
    // is a meaningless 0, so callers must judge by the fraction.
    if (direction < 0) direction += period;
    return {direction, static_cast<double>(hits) / kSamples};
}

} // namespace

Kind Classify(std::uint32_t rgb, int slack) {
    const int r = Red(rgb), g = Green(rgb), b = Blue(rgb);
    if (r <= slack && g <= slack && b <= slack) return Kind::kBlack;
    if (r >= 255 - slack && g <= slack && b <= slack) return Kind::kRed;
    const int low = std::min({r, g, b}), high = std::max({r, g, b});
    // Only the lower bound gives way to slack: a grey of 240 stays kOther at any slack.
    if (high - low <= slack && low >= 40 - slack && high <= 239) return Kind::kStar;
    // Over black or grey the blend keeps red equal to blue, as in (0, 100, 0); over the square it
    // gives (155, 100, 0).
    if (g - b > slack && (std::abs(r - b) <= slack || RosetteOverRed(r, g, b, slack)))
        return Kind::kRosette;
    return Kind::kOther;
}

int InexactBlends(const testsupport::Image& image) {
    int inexact = 0;
    const double cx = image.width / 2, cy = image.height / 2;
    for (int y = 0; y < image.height; ++y) {
        for (int x = 0; x < image.width; ++x) {
            // Stops short of the decagon's 124 px, so its edge pixels are not counted as inexact.
            if (std::hypot(x + 0.5 - cx, y + 0.5 - cy) > 110) continue;
            const std::uint32_t p = image.at(x, y);
            inexact += Red(p) + Green(p) != 255 || Blue(p) != 0;
        }
    }
    return inexact;
}

double Wrap(double angle, double period) {
    // The range is half open: with period 2, 1.5 becomes -0.5 and 1 becomes -1.
    return angle - period * std::floor(angle / period + 0.5);
}

Picture Analyse(const testsupport::Image& image, int slack) {
    Picture out;
    out.width = image.width;
    out.height = image.height;
    const double cx = image.width / 2, cy = image.height / 2;
    int inner = 0, innerRed = 0, decagon = 0, decagonRosette = 0;
    for (int y = 0; y < image.height; ++y) {
        for (int x = 0; x < image.width; ++x) {
            const std::uint32_t p = image.at(x, y);
            const int r = Red(p), g = Green(p), b = Blue(p);
            const Kind kind = Classify(p, slack);
            const double d = std::hypot(x + 0.5 - cx, y + 0.5 - cy);
            switch (kind) {
            case Kind::kOther:
                if (out.other++ == 0) out.firstOther = {x, y};
                break;
            case Kind::kStar:
                out.stars.push_back({x, y});
                break;
            case Kind::kRed:
                ++out.redPixels;
                break;
            case Kind::kRosette:
                ++out.rosettePixels;
                out.tipRadius = std::max(out.tipRadius, d);
                break;
            case Kind::kBlack:
                break;
            }
            if (d > 242 && kind != Kind::kBlack && kind != Kind::kStar) ++out.strayOutside;
            // Takes in the square's blended edge pixels too, which are not kRed; the limit on blue
            // keeps grey stars out.
            if (b <= slack && r > 2 * slack + 8) out.cornerRadius = std::max(out.cornerRadius, d);
            if (d >= 137 && d <= 165) {
                ++inner;
                innerRed += kind == Kind::kRed;
            }
            if (d <= 124) {
                ++decagon;
                // Tests the blend, not the kind: at opacity 0 the pixel is (255, 0, 0), which is
                // kRed but still counts as filled.
                decagonRosette += RosetteOverRed(r, g, b, slack);
            }
        }
    }
    // Equal counts divide to exactly 1.0, which Covered relies on; an image too small for the
    // annulus gives 0.
    out.innerRingRed = inner > 0 ? static_cast<double>(innerRed) / inner : 0;
    out.decagonFilled = decagon > 0 ? static_cast<double>(decagonRosette) / decagon : 0;
    out.motion = MeasureMotion(image, slack);
    out.squareRingRed = RingPattern(image, 180, 4, Kind::kRed, slack).second;
    return out;
}

Motion MeasureMotion(const testsupport::Image& image, int slack) {
    Motion out;
    const int cx = image.width / 2, cy = image.height / 2;
    long green = 0, count = 0;
    for (int y = std::max(0, cy - 124); y < std::min(image.height, cy + 124); ++y) {
        for (int x = std::max(0, cx - 124); x < std::min(image.width, cx + 124); ++x) {
            if (std::hypot(x + 0.5 - cx, y + 0.5 - cy) > 124) continue;
            const std::uint32_t p = image.at(x, y);
            // Over red, green is the opacity and blue is 0; subtracting blue makes any grey pixel
            // add nothing.
            green += Green(p) - Blue(p);
            ++count;
        }
    }
    out.alpha = count > 0 ? static_cast<int>(std::lround(static_cast<double>(green) / count)) : 0;
    out.squareCorner = RingPattern(image, 180, 4, Kind::kRed, slack).first;
    const auto [tip, spikes] = RingPattern(image, 225, 10, Kind::kRosette, slack);
    // A faint rosette yields few kRosette samples; below 15 % of the ring the tip stays empty
    // rather than reporting noise.
    if (spikes >= 0.15) out.rosetteTip = tip;
    return out;
}

bool RedCentre(const testsupport::Image& image, double* x, double* y) {
    long count = 0;
    double sx = 0, sy = 0;
    for (int j = 0; j < image.height; ++j)
        for (int i = 0; i < image.width; ++i)
            if ((image.at(i, j) & 0xFFFFFF) == 0xFF0000) {
                ++count;
                sx += i + 0.5;
                sy += j + 0.5;
            }
    // Leaves *x and *y untouched when no pixel is pure red.
    if (count == 0) return false;
    *x = sx / count;
    *y = sy / count;
    return true;
}

std::string Describe(const Picture& p) {
    char text[320];
    // The temporary string behind c_str() lives until this whole call ends, so it must not be
    // moved into an earlier pointer variable.
    std::snprintf(
        text, sizeof text,
        "%dx%d: other %d, stray %d, stars %zu, red %d, rosette %d; square: inner ring %.4f, "
        "ring %.4f, corner radius %.1f, corners at %.4f; rosette: alpha %d, decagon "
        "%.4f, tip radius %.1f, tips at %s",
        p.width, p.height, p.other, p.strayOutside, p.stars.size(), p.redPixels, p.rosettePixels,
        p.innerRingRed, p.squareRingRed, p.cornerRadius, p.motion.squareCorner, p.motion.alpha,
        p.decagonFilled, p.tipRadius,
        p.motion.rosetteTip ? std::to_string(*p.motion.rosetteTip).c_str() : "-");
    return text;
}

} // namespace e2e
