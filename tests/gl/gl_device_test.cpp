// The GL device draws with Direct3D's pixel rules, blends, keeps every upload of a frame apart,
// and refuses misuse; frames are read back from the X server after Present.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "tests/gl/gl_screen.h"

namespace gltest {
namespace {

using namespace d3d8;
using testsupport::Image;

constexpr D3DCOLOR kRed = 0xFFFF0000;
constexpr D3DCOLOR kGreen = 0xFF00FF00;
constexpr D3DCOLOR kWhite = 0xFFFFFFFF;

// Two triangles covering the rectangle [left, right) x [top, bottom) in Direct3D's rules,
// both clockwise on screen.
std::vector<TScreenVertex> Rectangle(float left, float top, float right, float bottom,
                                     D3DCOLOR color) {
    return {Vertex(left, top, color),  Vertex(right, top, color),    Vertex(left, bottom, color),
            Vertex(right, top, color), Vertex(right, bottom, color), Vertex(left, bottom, color)};
}

using GlDeviceTest = DeviceTest;

TEST_F(GlDeviceTest, ClearSetsEveryPixel) {
    Start();
    const auto image = Frame(0x00336699, [] {});
    ASSERT_TRUE(image);
    EXPECT_EQ(std::count(image->pixels.begin(), image->pixels.end(), 0x336699u), 1024 * 768);
}

TEST_F(GlDeviceTest, PointAtIntegerCoordinatesLightsExactlyThatPixel) {
    Start();
    const std::vector<TScreenVertex> points = {Vertex(0, 0, kWhite), Vertex(10, 20, kWhite),
                                               Vertex(1023, 767, kWhite)};
    const auto image = Frame(0, [&] { ASSERT_EQ(Draw(D3DPT_POINTLIST, points, 3), D3D_OK); });
    ASSERT_TRUE(image);
    int lit = 0;
    for (std::uint32_t p : image->pixels)
        lit += p != 0;
    EXPECT_EQ(lit, 3);
    for (const TScreenVertex& v : points)
        EXPECT_EQ(image->at(static_cast<int>(v.x), static_cast<int>(v.y)), 0xFFFFFFu)
            << v.x << "," << v.y;
}

TEST_F(GlDeviceTest, StripDrawsBothTrianglesAndCounterClockwiseTrianglesAreCulled) {
    Start();
    // The strip's first triangle holds the top-left corner, the second the bottom-right one.
    const std::vector<TScreenVertex> strip = {Vertex(100, 100, kRed), Vertex(200, 100, kRed),
                                              Vertex(100, 200, kRed), Vertex(200, 200, kRed)};
    const std::vector<TScreenVertex> list = {
        Vertex(300, 100, kGreen), Vertex(400, 100, kGreen), Vertex(300, 200, kGreen), // clockwise
        Vertex(500, 100, kGreen), Vertex(500, 200, kGreen), Vertex(600, 100, kGreen)};
    const auto image = Frame(0, [&] {
        ASSERT_EQ(Draw(D3DPT_TRIANGLESTRIP, strip, 2), D3D_OK);
        ASSERT_EQ(Draw(D3DPT_TRIANGLELIST, list, 2), D3D_OK);
    });
    ASSERT_TRUE(image);
    EXPECT_EQ(image->at(110, 110), 0xFF0000u);
    EXPECT_EQ(image->at(190, 190), 0xFF0000u);
    EXPECT_EQ(image->at(99, 150), 0u);
    EXPECT_EQ(image->at(201, 150), 0u);
    EXPECT_EQ(image->at(310, 110), 0x00FF00u);
    EXPECT_EQ(image->at(510, 110), 0u) << "a counter-clockwise triangle was drawn";
}

// Edges through pixel centres: Direct3D's top-left rule takes the left and top edges' pixels
// and leaves the right and bottom ones, and the shared diagonal's pixels are drawn once (a
// second, blended, coat would show). At a width that is not a power of two as well.
class TopLeftRuleTest : public DeviceTest, public ::testing::WithParamInterface<int> {};

TEST_P(TopLeftRuleTest, EdgesOnPixelCentresFollowTheTopLeftRule) {
    Start({.width = GetParam(), .height = 768});
    const auto image = Frame(0, [&] {
        device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
        device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
        device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
        ASSERT_EQ(Draw(D3DPT_TRIANGLELIST, Rectangle(10, 30, 20, 40, 0x80FFFFFF), 2), D3D_OK);
    });
    ASSERT_TRUE(image);
    for (int y = 25; y < 45; ++y) {
        for (int x = 5; x < 25; ++x) {
            const bool inside = x >= 10 && x < 20 && y >= 30 && y < 40;
            ASSERT_TRUE(NearColor(inside ? 0x808080 : 0, image->at(x, y), 1))
                << "pixel " << x << "," << y;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Widths, TopLeftRuleTest, ::testing::Values(1024, 1366));

// Each case blends a square of S = (FF, 40, 00) with alpha 0x40 over D = (00, 80, FF); no alpha
// buffer, so the destination alpha reads as one.
TEST_F(GlDeviceTest, BlendFactorsGiveDirect3DsColours) {
    struct Case {
        DWORD src, dest;
        std::uint32_t expected;
    };
    const Case cases[] = {
        {D3DBLEND_ZERO, D3DBLEND_ONE, 0x0080FF},
        {D3DBLEND_ONE, D3DBLEND_ZERO, 0xFF4000},
        {D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA, 0x4070BF},
        {D3DBLEND_BOTHSRCALPHA, D3DBLEND_ZERO, 0x4070BF},
        {D3DBLEND_BOTHINVSRCALPHA, D3DBLEND_ZERO, 0xBF5040},
        {D3DBLEND_SRCCOLOR, D3DBLEND_ZERO, 0xFF1000},
        {D3DBLEND_DESTCOLOR, D3DBLEND_ZERO, 0x002000},
        {D3DBLEND_INVDESTCOLOR, D3DBLEND_ONE, 0xFFA0FF},
        {D3DBLEND_DESTALPHA, D3DBLEND_ZERO, 0xFF4000},
        {D3DBLEND_INVDESTALPHA, D3DBLEND_ONE, 0x0080FF},
        {D3DBLEND_SRCALPHASAT, D3DBLEND_ONE, 0x0080FF},
        {D3DBLEND_ONE, D3DBLEND_INVSRCCOLOR, 0xFFA0FF},
        {D3DBLEND_ZERO, D3DBLEND_SRCCOLOR, 0x002000},
        {D3DBLEND_ZERO, D3DBLEND_DESTCOLOR, 0x0040FF},
        {D3DBLEND_ONE, D3DBLEND_SRCALPHASAT, 0xFF4000},
        {D3DBLEND_ONE, D3DBLEND_DESTALPHA, 0xFFC0FF},
        {D3DBLEND_SRCALPHA, D3DBLEND_INVDESTALPHA, 0x401000},
    };
    Start();
    const auto image = Frame(0x000080FF, [&] {
        ASSERT_EQ(device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE), D3D_OK);
        float x = 20;
        for (const Case& c : cases) {
            ASSERT_EQ(device->SetRenderState(D3DRS_SRCBLEND, c.src), D3D_OK);
            ASSERT_EQ(device->SetRenderState(D3DRS_DESTBLEND, c.dest), D3D_OK);
            ASSERT_EQ(Draw(D3DPT_TRIANGLELIST, Rectangle(x, 300, x + 20, 320, 0x40FF4000), 2),
                      D3D_OK);
            x += 40;
        }
        ASSERT_EQ(device->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE), D3D_OK);
    });
    ASSERT_TRUE(image);
    int x = 30;
    for (const Case& c : cases) {
        EXPECT_TRUE(NearColor(c.expected, image->at(x, 310)))
            << "src " << c.src << " dest " << c.dest;
        x += 40;
    }
}

// Three lock/fill/draw passes through one buffer in one frame, as the program makes them,
// over many frames so that the upload ring starts over several times: every draw shows its
// own data. A last draw reads further than the last lock and sees the buffer's older bytes.
TEST_F(GlDeviceTest, PassesThroughOneBufferEachDrawTheirOwnData) {
    Start();
    for (int frame = 0; frame < 400; ++frame) {
        SCOPED_TRACE("frame " + std::to_string(frame));
        const float row = static_cast<float>(5 + frame % 7);
        const float shift = static_cast<float>(frame % 50);
        std::vector<TScreenVertex> stars;
        for (int i = 0; i < 501; ++i)
            stars.push_back(Vertex(2.0f * i, row, kWhite));
        const std::vector<TScreenVertex> square = {
            Vertex(100 + shift, 100, kRed), Vertex(200 + shift, 100, kRed),
            Vertex(100 + shift, 200, kRed), Vertex(200 + shift, 200, kRed)};
        std::vector<TScreenVertex> triangles;
        for (int i = 0; i < 20; ++i) {
            const float left = 300.0f + 20 * i + shift;
            triangles.insert(triangles.end(),
                             {Vertex(left, 300, kGreen), Vertex(left + 10, 300, kGreen),
                              Vertex(left, 310, kGreen)});
        }

        ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 0.0f, 0), D3D_OK);
        ASSERT_EQ(device->BeginScene(), D3D_OK);
        BYTE* data = nullptr;
        ASSERT_EQ(buffer->Lock(0, 0, &data, 0), D3D_OK); // size 0: the whole buffer
        std::memcpy(data, stars.data(), 10020);
        ASSERT_EQ(buffer->Unlock(), D3D_OK);
        ASSERT_EQ(device->DrawPrimitive(D3DPT_POINTLIST, 0, 60), D3D_OK);
        ASSERT_EQ(Draw(D3DPT_TRIANGLESTRIP, square, 2), D3D_OK);
        ASSERT_EQ(Draw(D3DPT_TRIANGLELIST, triangles, 20), D3D_OK);
        ASSERT_EQ(device->DrawPrimitive(D3DPT_POINTLIST, 60, 441), D3D_OK);
        ASSERT_EQ(device->EndScene(), D3D_OK);

        const int y = static_cast<int>(row);
        const int s = static_cast<int>(shift);
        EXPECT_EQ(BackBufferPixel(0, y), 0xFFFFFFu);    // first pass
        EXPECT_EQ(BackBufferPixel(118, y), 0xFFFFFFu);  // first pass, its last point
        EXPECT_EQ(BackBufferPixel(120, y), 0xFFFFFFu);  // last draw, its first point
        EXPECT_EQ(BackBufferPixel(1000, y), 0xFFFFFFu); // last draw, its last point
        EXPECT_EQ(BackBufferPixel(1, y), 0u);
        EXPECT_EQ(BackBufferPixel(150 + s, 150), 0xFF0000u);
        EXPECT_EQ(BackBufferPixel(99 + s, 150), 0u);
        EXPECT_EQ(BackBufferPixel(302 + s, 302), 0x00FF00u);
        EXPECT_EQ(BackBufferPixel(682 + s, 302), 0x00FF00u);
        EXPECT_EQ(BackBufferPixel(312 + s, 302), 0u);
        ASSERT_FALSE(HasFailure());
        ASSERT_EQ(device->Present(nullptr, nullptr, 0, nullptr), D3D_OK);
    }
}

} // namespace
} // namespace gltest
