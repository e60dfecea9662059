// The presenter's arithmetic: where two recorded frames can differ, and when Present returns.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/gl/frame_record.h"
#include "platform/gl/present_pacer.h"

namespace d3d8gl {
namespace {

// Builds short frames from vertex lists and checks the pixel rectangles worked out from them.
// Record turns draws into a FrameRecord, and CompareFrames sets two of those against each other
// for a verdict and a list of damage rectangles. DrawBounds gives the rectangle of a single draw,
// and ScaleOut carries a rectangle over to a window of another size. Right and bottom edges are
// exclusive throughout. PresentPacer is tested on its own with times passed in, so no test here
// reads a clock.
constexpr int kWidth = 1024, kHeight = 768;
constexpr std::uint32_t kPoints = 0, kTriangles = 4;

struct V {
    float x, y, z = 0, rhw = 1;
    std::uint32_t color = 0xFFFFFFFF;
};
// Bytes hands the vertices over as raw memory, so a V must be exactly one stride long: five fields
// of four bytes, 20 in all.
static_assert(sizeof(V) == FrameRecord::kStride);

// The pointer borrows the vector's storage and is good only while the vector lives and is not
// resized.
const std::byte* Bytes(const std::vector<V>& v) {
    return reinterpret_cast<const std::byte*>(v.data());
}

struct Draw {
    std::uint32_t mode;
    std::vector<V> vertices;
    bool blending = false;
};

// The Clear comes before the draws, so each record made here counts as self-contained. The order
// of the draws is kept, since frames are compared draw by draw.
FrameRecord Record(std::uint32_t clear, const std::vector<Draw>& draws) {
    FrameRecord r;
    r.Clear(clear);
    for (const Draw& d : draws) {
        FrameRecord::Op op;
        op.mode = d.mode;
        op.blending = d.blending;
        op.vertices = static_cast<std::uint32_t>(d.vertices.size());
        r.Draw(op, Bytes(d.vertices));
    }
    return r;
}

std::vector<V> Triangle(float x, float y, float size) {
    return {{x, y}, {x + size, y}, {x, y + size}};
}

TEST(DrawBounds, RoundsOutwardClipsAndTakesTheWholeScreenForUnboundedVertices) {
    struct Case {
        const char* what;
        std::vector<V> vertices;
        PixelRect expected;
    };
    const float nan = std::nanf("");
    // The finite rows follow one rule: the smallest coordinate rounded down less 1, the largest
    // rounded up plus 2, then clipped. For the fractions, x from 10.25 to 30.5 gives 10 - 1 = 9
    // and 31 + 2 = 33. A vertex that is not finite, or whose rhw is not above 0, gives no usable
    // bound. The 1e30 row must be clipped before it becomes an int, which cannot hold it.
    const Case cases[] = {
        {"integer corners", Triangle(100, 200, 50), {99, 199, 152, 252}},
        {"fractions", {{10.25f, 20.75f}, {30.5f, 20.75f}, {10.25f, 40.1f}}, {9, 19, 33, 43}},
        {"one point", {{7, 9}}, {6, 8, 9, 11}},
        {"over the edges", Triangle(-50, 700, 2000), {0, 699, kWidth, kHeight}},
        {"wholly off screen", Triangle(-500, -500, 100), {}},
        {"not a number", {{nan, 5}, {6, 7}, {8, 9}}, {0, 0, kWidth, kHeight}},
        {"infinite", {{INFINITY, 5}, {6, 7}, {8, 9}}, {0, 0, kWidth, kHeight}},
        {"rhw 0", {{5, 5, 0, 0}, {6, 7}, {8, 9}}, {0, 0, kWidth, kHeight}},
        {"rhw below 0", {{5, 5, 0, -1}, {6, 7}, {8, 9}}, {0, 0, kWidth, kHeight}},
        {"far but finite", {{-1e30f, 5}, {1e30f, 7}, {8, 9}}, {0, 4, kWidth, 11}},
    };
    for (const Case& c : cases) {
        const PixelRect r = DrawBounds(
            Bytes(c.vertices), static_cast<std::uint32_t>(c.vertices.size()), kWidth, kHeight);
        EXPECT_EQ(r, c.expected) << c.what << ": got " << r.left << "," << r.top << " - " << r.right
                                 << "," << r.bottom;
    }
}

// A picture drawn scaled into a smaller window: the damage goes where the picture's pixels
// land, rounded out, never beyond the window.
TEST(ScaleOut, CoversWhereThePictureLandsInTheWindow) {
    struct Size {
        int width, height;
    };
    // Each edge is scaled, rounded outward and moved one pixel further, then clipped. In the 540
    // to 200 row, 3 lands at 1.11 and 5 at 1.85, so 1 - 1 = 0 and 2 + 1 = 3. A rectangle without
    // width stays empty instead of growing by that extra pixel.
    const struct {
        const char* name;
        PixelRect in;
        Size from, to;
        PixelRect out;
    } cases[] = {
        {"the whole of it", {0, 0, 960, 540}, {960, 540}, {393, 220}, {0, 0, 393, 220}},
        {"half size, a pixel more", {100, 40, 200, 60}, {800, 600}, {400, 300}, {49, 19, 101, 31}},
        {"edges between pixels", {3, 3, 5, 5}, {540, 540}, {200, 200}, {0, 0, 3, 3}},
        {"a corner", {950, 530, 960, 540}, {960, 540}, {480, 270}, {474, 264, 480, 270}},
        {"nothing", {10, 10, 10, 20}, {960, 540}, {480, 270}, {}},
        {"the same size", {10, 10, 20, 20}, {100, 100}, {100, 100}, {9, 9, 21, 21}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ScaleOut(c.in, c.from.width, c.from.height, c.to.width, c.to.height), c.out);
    }
}

TEST(CompareFrames, TellsNoneInsideOrAnywhere) {
    const std::vector<V> stars = {{10, 10}, {500, 300}, {1000, 700}};
    const FrameRecord shown = Record(0, {{kPoints, stars}, {kTriangles, Triangle(100, 100, 50)}});
    std::vector<PixelRect> damage;

    EXPECT_EQ(CompareFrames(shown,
                            Record(0, {{kPoints, stars}, {kTriangles, Triangle(100, 100, 50)}}),
                            kWidth, kHeight, &damage),
              FrameChange::kNone);
    EXPECT_TRUE(damage.empty());

    // The triangle moves: its old and its new place, which overlap, as one rectangle.
    EXPECT_EQ(CompareFrames(shown,
                            Record(0, {{kPoints, stars}, {kTriangles, Triangle(120, 110, 50)}}),
                            kWidth, kHeight, &damage),
              FrameChange::kInside);
    // An assertion that ends the test, because the next line would index an empty vector if this
    // failed.
    ASSERT_EQ(damage.size(), 1u);
    // The old place is 99,99 - 152,152 and the new one 119,109 - 172,162; this is their union.
    EXPECT_EQ(damage[0], (PixelRect{99, 99, 172, 162}));

    // Far from where it was: two rectangles.
    EXPECT_EQ(CompareFrames(shown,
                            Record(0, {{kPoints, stars}, {kTriangles, Triangle(800, 600, 50)}}),
                            kWidth, kHeight, &damage),
              FrameChange::kInside);
    // The same vector still held one rectangle from the comparison before, so a count of 2 also
    // shows that results are replaced, not appended.
    ASSERT_EQ(damage.size(), 2u);
    EXPECT_EQ(damage[0], (PixelRect{99, 99, 152, 152}));
    EXPECT_EQ(damage[1], (PixelRect{799, 599, 852, 652}));

    // A change that shows nowhere on screen.
    const FrameRecord offA = Record(0, {{kTriangles, Triangle(-300, -300, 50)}});
    // The vertices differ, but both triangles clip to an empty rectangle, so there is nothing to
    // redraw.
    const FrameRecord offB = Record(0, {{kTriangles, Triangle(-200, -300, 50)}});
    EXPECT_EQ(CompareFrames(offA, offB, kWidth, kHeight, &damage), FrameChange::kNone);

    struct Case {
        const char* what;
        FrameRecord next;
    };
    // These differences are not confined to the vertices of matching draws, so no rectangle is
    // asked for. Only the verdict is checked; the contents of damage are left open.
    const Case anywhere[] = {
        {"clear colour", Record(1, {{kPoints, stars}, {kTriangles, Triangle(100, 100, 50)}})},
        {"a draw fewer", Record(0, {{kPoints, stars}})},
        {"a draw more",
         Record(0, {{kPoints, stars}, {kTriangles, Triangle(100, 100, 50)}, {kPoints, stars}})},
        {"primitive type", Record(0, {{kTriangles, stars}, {kTriangles, Triangle(100, 100, 50)}})},
        {"blend state", Record(0, {{kPoints, stars}, {kTriangles, Triangle(100, 100, 50), true}})},
        {"vertex count",
         Record(0, {{kPoints, {{10, 10}, {500, 300}}}, {kTriangles, Triangle(100, 100, 50)}})},
    };
    for (const Case& c : anywhere)
        EXPECT_EQ(CompareFrames(shown, c.next, kWidth, kHeight, &damage), FrameChange::kAnywhere)
            << c.what;
}

TEST(CompareFrames, MergesTouchingRectanglesAndCapsTheirNumber) {
    // Five triangles in a row, each moving a little: ten places, far apart but for the pairs.
    std::vector<Draw> before, after;
    // Each pair overlaps and merges, the first into 19 to 37 across, which leaves five separate
    // rectangles. That must exceed kMaxDamageRects to force the single union, from 19 to 825 + 10
    // + 2 = 837. Raising the limit to five or more calls for a longer row.
    for (int i = 0; i < 5; ++i) {
        const float x = 20.0f + 200.0f * i;
        before.push_back({kTriangles, Triangle(x, 100, 10)});
        after.push_back({kTriangles, Triangle(x + 5, 100, 10)});
    }
    std::vector<PixelRect> damage;
    ASSERT_EQ(CompareFrames(Record(0, before), Record(0, after), kWidth, kHeight, &damage),
              FrameChange::kInside);
    ASSERT_EQ(damage.size(), 1u) << "more than " << kMaxDamageRects << " rectangles";
    EXPECT_EQ(damage[0], (PixelRect{19, 99, 837, 112}));

    // Two changed draws whose rectangles only touch are one rectangle.
    const FrameRecord a =
        Record(0, {{kTriangles, Triangle(100, 100, 10)}, {kTriangles, Triangle(300, 100, 10)}});
    // The first draw covers 99 to 112 across in both places. The second moves from 299 to 112,
    // where its left edge meets that right edge without sharing a pixel.
    const FrameRecord b =
        Record(0, {{kTriangles, Triangle(100, 103, 10)}, {kTriangles, Triangle(113, 100, 10)}});
    ASSERT_EQ(CompareFrames(a, b, kWidth, kHeight, &damage), FrameChange::kInside);
    ASSERT_EQ(damage.size(), 2u);
    // The order counts here: the untouched old place comes first and the merged rectangle last.
    EXPECT_EQ(damage[0], (PixelRect{299, 99, 312, 112}));
    EXPECT_EQ(damage[1], (PixelRect{99, 99, 125, 115}));
}

TEST(FrameRecord, OnlyAFrameThatStartsWithAClearIsSelfContained) {
    FrameRecord r;
    EXPECT_FALSE(r.SelfContained());
    FrameRecord::Op op;
    op.vertices = 1;
    const std::vector<V> point = {{1, 1}};
    r.Draw(op, Bytes(point));
    EXPECT_FALSE(r.SelfContained());
    r.Reset();
    r.Clear(0);
    r.Draw(op, Bytes(point));
    EXPECT_TRUE(r.SelfContained());
    // One vertex, not two: Reset also dropped the bytes of the draw made before it.
    EXPECT_EQ(r.byteCount(), FrameRecord::kStride);
}

TEST(PresentPacer, ReturnsOnAGridOfRefreshesAndSkipsWhatALateFrameMissed) {
    constexpr std::int64_t P = 16'666'667; // 60 Hz
    PresentPacer pacer(P);
    // Deliberately not a multiple of P: a grid counted from time zero would have a refresh 100
    // later, so the first step shows that the grid starts at the first Present.
    const std::int64_t t0 = 5'000'000'000;
    struct Step {
        const char* what;
        std::int64_t now, wake;
    };
    const Step steps[] = {
        {"the first Present does not wait", t0, t0},
        {"a quick frame waits for the next refresh", t0 + 1'000'000, t0 + P},
        {"and the one after", t0 + P + 2'000'000, t0 + 2 * P},
        {"right on a refresh", t0 + 3 * P, t0 + 3 * P},
        {"late by a little: the refresh after", t0 + 4 * P + 1, t0 + 5 * P},
        {"late by several", t0 + 8 * P + 100, t0 + 9 * P},
        {"back on time", t0 + 9 * P + 5, t0 + 10 * P},
    };
    // All steps share one pacer, so their order matters: the first call fixes the grid for the
    // rest. Each expected wake is the first grid point at or after now.
    for (const Step& s : steps)
        EXPECT_EQ(pacer.Wake(s.now), s.wake) << s.what;
}

} // namespace
} // namespace d3d8gl
