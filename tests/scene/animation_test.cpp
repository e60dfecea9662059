// The animation step's float behaviour and the square and rosette geometry.
#include <bit>
#include <cmath>
#include <cstdint>

#include <gtest/gtest.h>

#include "scene/animation.h"
#include "scene/scene_state.h"

namespace rosette {
namespace {

// Pins the coordinates, turning directions, colours and wrap point that the scene's per-frame
// maths must produce. The Geometry tests set the global Angle or Alpha, call the geometry
// functions and read the vertex arrays back; the Animation tests call WrapAngle or
// AdvanceAnimation directly. The scene state is global and outlives a test, so the tests that step
// it reset it before and after.
constexpr double kTolerance = 1e-3;

struct Point {
    double x, y;
};

// RosetteGeometry takes its centre from CenterX and CenterY while SquareGeometry gets it as
// arguments, so SetUp and the tests must agree on 512, 384.
class Geometry : public ::testing::Test {
  protected:
    void SetUp() override {
        ResetSceneState();
        CenterX = 512;
        CenterY = 384;
    }
    void TearDown() override { ResetSceneState(); }

    static void ExpectAt(const TScreenVertex& v, Point want) {
        EXPECT_NEAR(v.x, want.x, kTolerance);
        EXPECT_NEAR(v.y, want.y, kTolerance);
    }
};

TEST_F(Geometry, SquareAtAngleZero) {
    SquareGeometry(512.0f, 384.0f);
    const Point want[] = {{512, 144}, {752, 384}, {272, 384}, {512, 624}};
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        ExpectAt(SquareVertices[i], want[i]);
    }
}

TEST_F(Geometry, SquareLeavesDepthAndColourAlone) {
    SquareVertices[2] = {0, 0, 0.0f, 1.0f, 0xFFFF0000u};
    SquareGeometry(512.0f, 384.0f);
    EXPECT_EQ(SquareVertices[2].z, 0.0f);
    EXPECT_EQ(SquareVertices[2].rhw, 1.0f);
    EXPECT_EQ(SquareVertices[2].color, 0xFFFF0000u);
}

TEST_F(Geometry, RosetteAtAngleZero) {
    RosetteGeometry();
    // Triangle 0 has one corner at the centre and two 400/3 away, 36 degrees apart: 512 + 133.333
    // * cos 36 = 619.869. Triangles 10 and 19 (vertices 30 and 57 on) have two corners at radius
    // 200 and a tip at 240: 512 + 240 * cos 18 = 740.254.
    const struct {
        int index;
        Point want;
    } cases[] = {
        {0, {512, 384}},           {1, {645.333, 384}},       {2, {619.869, 462.371}},
        {30, {712, 384}},          {31, {740.254, 458.164}},  {32, {673.803, 501.557}},
        {57, {673.803, 266.443}},  {58, {740.254, 309.836}},  {59, {712, 384}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.index);
        ExpectAt(RosetteVertices[c.index], c.want);
    }
}

TEST_F(Geometry, AtPiSquareUsesHalfTheAngleAndRosetteTheNegatedAngle) {
    Angle = static_cast<float>(kPi);
    SquareGeometry(512.0f, 384.0f);
    RosetteGeometry();
    ExpectAt(SquareVertices[1], {512, 624});   // straight below the centre
    ExpectAt(RosetteVertices[1], {378.667, 384}); // straight left of it
}

TEST_F(Geometry, AtHalfPiSquareTurnsClockwiseAndRosetteAnticlockwise) {
    Angle = static_cast<float>(kPi / 2.0);
    SquareGeometry(512.0f, 384.0f);
    RosetteGeometry();
    // Square vertex 1 starts at +x and turns a quarter of pi towards +y (down).
    ExpectAt(SquareVertices[1], {512 + 240 * std::cos(kPi / 4), 384 + 240 * std::sin(kPi / 4)});
    // Rosette vertex 1 starts at +x and turns half a pi towards -y (up).
    ExpectAt(RosetteVertices[1], {512, 384 - 400.0 / 3.0});
}

TEST_F(Geometry, RosetteCarriesAlphaInEveryVertex) {
    // One step from 255 has to wrap to 0, since Alpha fills just the top byte of the colour.
    Alpha = 255;
    AdvanceAnimation();
    EXPECT_EQ(Alpha, 0);
    RosetteGeometry();
    for (const TScreenVertex& v : RosetteVertices) EXPECT_EQ(v.color, 0x0000FF00u);
    Alpha = 0x80;
    RosetteGeometry();
    for (const TScreenVertex& v : RosetteVertices) EXPECT_EQ(v.color, 0x8000FF00u);
}

// Positive means clockwise on a screen whose y axis points down.
double Winding(const TScreenVertex& a, const TScreenVertex& b, const TScreenVertex& c) {
    // Cross product of ab and ac. For the square at angle 0 it is 240 * 240 - 240 * -240 = 115200.
    return double(b.x - a.x) * (c.y - a.y) - double(b.y - a.y) * (c.x - a.x);
}

TEST_F(Geometry, EveryTriangleRunsClockwiseOnScreen) {
    for (const float angle : {0.0f, 0.7f, 2.0f, 3.14159f, 4.5f, 6.2f}) {
        SCOPED_TRACE(angle);
        Angle = angle;
        SquareGeometry(512.0f, 384.0f);
        RosetteGeometry();
        EXPECT_GT(Winding(SquareVertices[0], SquareVertices[1], SquareVertices[2]), 0.0);
        // The strip's second triangle is (1, 2, 3) with its order flipped by the strip rule.
        EXPECT_GT(Winding(SquareVertices[2], SquareVertices[1], SquareVertices[3]), 0.0);
        for (int t = 0; t < 20; ++t) {
            SCOPED_TRACE(t);
            EXPECT_GT(Winding(RosetteVertices[3 * t], RosetteVertices[3 * t + 1],
                              RosetteVertices[3 * t + 2]),
                      0.0);
        }
    }
}

TEST(Animation, WrapComparesAgainstDoublePrecisionTwoPi) {
    // The float nearest to two pi lies 1.748e-7 above the double value, so it wraps to that
    // remainder; against a float two pi the difference would be 0. The next float down must come
    // back unchanged.
    const float above = std::bit_cast<float>(std::uint32_t{0x40C90FDB});
    const float below = std::bit_cast<float>(std::uint32_t{0x40C90FDA});
    EXPECT_NEAR(WrapAngle(above), 1.748e-7, 1e-9);
    EXPECT_EQ(std::bit_cast<std::uint32_t>(WrapAngle(below)), 0x40C90FDAu);
}

TEST(Animation, FirstWrapFromZeroComesOnStep126) {
    ResetSceneState();
    int wrappedOn = 0;
    float previous = Angle;
    // 125 steps reach about 6.25 and the 126th 6.30, which is past 6.28319 and leaves 0.0168. A
    // drop in Angle marks the wrap; the bound of 200 ends the loop if none comes.
    for (int step = 1; step <= 200 && wrappedOn == 0; ++step) {
        AdvanceAnimation();
        EXPECT_GE(Angle, 0.0f);
        EXPECT_LE(static_cast<double>(Angle), kTwoPi);
        if (Angle < previous) wrappedOn = step;
        previous = Angle;
    }
    EXPECT_EQ(wrappedOn, 126);
    EXPECT_NEAR(Angle, 0.01682, 1e-5);
    EXPECT_EQ(Alpha, 126);
    ResetSceneState();
}

TEST(Animation, StepAddsFiveHundredthsRoundedToFloat) {
    ResetSceneState();
    AdvanceAnimation();
    EXPECT_EQ(Angle, static_cast<float>(0.0f + 0.05));
    EXPECT_EQ(Alpha, 1);
    AdvanceAnimation();
    // The second sum starts from the 0.05 already rounded to float, as the stored Angle does.
    EXPECT_EQ(Angle, static_cast<float>(static_cast<float>(0.05) + 0.05));
    ResetSceneState();
}

} // namespace
} // namespace rosette
