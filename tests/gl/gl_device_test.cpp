// The GL device draws with Direct3D's pixel rules, blends, keeps every upload of a frame apart,
// and refuses misuse; frames are read back from the X server after Present.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include <epoxy/gl.h>

#include "platform/gl/gl_device.h"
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

// A clockwise green triangle with its right angle at (300, 100), and a counter-clockwise one
// at (500, 100) that Direct3D's default culling drops.
std::vector<TScreenVertex> CullingPair() {
    return {Vertex(300, 100, kGreen), Vertex(400, 100, kGreen), Vertex(300, 200, kGreen),
            Vertex(500, 100, kGreen), Vertex(500, 200, kGreen), Vertex(600, 100, kGreen)};
}

using GlDeviceTest = DeviceTest;

// The cases about Direct3D's pixel rules run on every kind of context the device can take.
class EachContext : public DeviceTest, public ::testing::WithParamInterface<ContextCase> {};

std::string ContextName(const ContextCase& c) {
    return c.name;
}

// What the GL buffer bound for vertices holds now.
std::vector<BYTE> ArrayBufferBytes() {
    GLint size = 0;
    glGetBufferParameteriv(GL_ARRAY_BUFFER, GL_BUFFER_SIZE, &size);
    std::vector<BYTE> bytes(static_cast<size_t>(size));
    glGetBufferSubData(GL_ARRAY_BUFFER, 0, size, bytes.data());
    return bytes;
}

TEST_P(EachContext, PointAtIntegerCoordinatesLightsExactlyThatPixel) {
    ASSERT_STARTED_ON(GetParam());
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

TEST_P(EachContext, StripDrawsBothTrianglesAndCounterClockwiseTrianglesAreCulled) {
    ASSERT_STARTED_ON(GetParam());
    // The strip's first triangle holds the top-left corner, the second the bottom-right one.
    const std::vector<TScreenVertex> strip = {Vertex(100, 100, kRed), Vertex(200, 100, kRed),
                                              Vertex(100, 200, kRed), Vertex(200, 200, kRed)};
    const std::vector<TScreenVertex> list = CullingPair();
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
class TopLeftRuleTest : public DeviceTest,
                        public ::testing::WithParamInterface<std::tuple<ContextCase, int>> {};

TEST_P(TopLeftRuleTest, EdgesOnPixelCentresFollowTheTopLeftRule) {
    ASSERT_STARTED_ON(std::get<0>(GetParam()), ScreenOptions(std::get<1>(GetParam()), 768));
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

INSTANTIATE_TEST_SUITE_P(Widths, TopLeftRuleTest,
                         ::testing::Combine(::testing::ValuesIn(ContextCases()),
                                            ::testing::Values(1024, 1366)),
                         [](const auto& p) {
                             return ContextName(std::get<0>(p.param)) + "Width" +
                                    std::to_string(std::get<1>(p.param));
                         });

// Each case blends a square of S = (FF, 40, 00) with alpha 0x40 over D = (00, 80, FF); no alpha
// buffer, so the destination alpha reads as one.
TEST_P(EachContext, BlendFactorsGiveDirect3DsColours) {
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
    ASSERT_STARTED_ON(GetParam());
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

// A draw whose vertices all have one colour is shaded flat, one with several colours smoothly;
// both must give the same pixels for the same one-colour triangles, opaque and blended, with
// edges across many of llvmpipe's 64-pixel tiles and some tiles covered whole. Each buffer
// starts with a triangle of the same colour that is not drawn: only the drawn vertices count.
TEST_P(EachContext, OneColourTrianglesLookTheSameShadedFlatOrSmooth) {
    ASSERT_STARTED_ON(GetParam());
    const auto shapes = [](D3DCOLOR c) {
        return std::vector<TScreenVertex>{
            Vertex(0, 0, c),        Vertex(9, 0, c),         Vertex(0, 9, c),
            Vertex(300, 90, c),     Vertex(530, 250, c),     Vertex(140, 320, c),
            Vertex(530, 250, c),    Vertex(370, 480, c),     Vertex(140, 320, c),
            Vertex(600.5f, 700, c), Vertex(610, 100.25f, c), Vertex(1000, 705, c),
            Vertex(700, 150, c),    Vertex(960, 150, c),     Vertex(700, 470, c)};
    };
    // Red, green and blue corners: a draw that holds it is shaded smoothly.
    const std::vector<TScreenVertex> corner = {
        Vertex(20, 20, 0xFFFF0000), Vertex(80, 20, 0xFF00FF00), Vertex(20, 80, 0xFF0000FF)};
    struct Case {
        D3DCOLOR color;
        bool blend;
    };
    const Case cases[] = {{0xFF8040C0, false}, {0xFF017FFE, false}, {0x40FF8001, true},
                          {0x80017F80, true},  {0xBFFE40C0, true},  {0x01FFFFFF, true},
                          {0xFE102030, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << std::hex << "colour " << c.color << ", blend " << c.blend);
        GLint programs[2] = {};
        const auto frame = [&](bool withCorner) {
            std::vector<TScreenVertex> v = shapes(c.color);
            if (withCorner) v.insert(v.end(), corner.begin(), corner.end());
            auto image = Frame(0x00336699, [&] {
                device->SetRenderState(D3DRS_ALPHABLENDENABLE, c.blend ? TRUE : FALSE);
                device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
                device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
                ASSERT_EQ(Draw(D3DPT_TRIANGLELIST, v, static_cast<UINT>(v.size() / 3 - 1), 3),
                          D3D_OK);
                device->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
            });
            // A recorded frame is drawn at Present; the program of its one draw stays bound.
            glGetIntegerv(GL_CURRENT_PROGRAM, &programs[withCorner]);
            return image;
        };
        const auto flat = frame(false);
        const auto smooth = frame(true);
        ASSERT_TRUE(flat && smooth);
        EXPECT_NE(programs[0], programs[1]) << "both draws were shaded the same way";
        int differing = 0;
        for (int y = 0; y < 768; ++y)
            for (int x = 0; x < 1024; ++x)
                if (x >= 90 || y >= 90) differing += flat->at(x, y) != smooth->at(x, y);
        EXPECT_EQ(differing, 0);
        EXPECT_NE(flat->at(300, 250), 0x336699u) << "the turned square is missing";
        EXPECT_NE(flat->at(800, 300), 0x336699u) << "the square on whole tiles is missing";
        EXPECT_EQ(flat->at(2, 2), 0x336699u) << "the triangle before the first vertex was drawn";
        EXPECT_GT(testsupport::Red(smooth->at(22, 22)), 200);
        EXPECT_GT(testsupport::Green(smooth->at(75, 22)), 200);
        EXPECT_GT(testsupport::Blue(smooth->at(22, 75)), 200);
    }
}

INSTANTIATE_TEST_SUITE_P(Contexts, EachContext, ::testing::ValuesIn(ContextCases()),
                         [](const auto& p) { return ContextName(p.param); });

// Three lock/fill/draw passes through one buffer in one frame, as the program makes them,
// over many frames so that the upload ring starts over several times: every draw shows its
// own data. A last draw reads further than the last lock and sees the buffer's older bytes.
TEST_F(GlDeviceTest, PassesThroughOneBufferEachDrawTheirOwnData) {
    ASSERT_NO_FATAL_FAILURE(Start());
    int framesInFirstPass = 0;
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

        // llvmpipe reads vertices when the draw is issued, so pixels alone would not show a
        // write into a range an earlier draw uses; the GL buffer shows where the uploads went.
        // Each upload takes a whole buffer's room; until the ring first starts over, every
        // upload of the run is still in the storage the GL buffer has now.
        GLint ringBytes = 0;
        glGetBufferParameteriv(GL_ARRAY_BUFFER, GL_BUFFER_SIZE, &ringBytes);
        if ((frame + 1) * 3 * 10020 <= ringBytes) {
            ++framesInFirstPass;
            const std::vector<BYTE> ring = ArrayBufferBytes();
            const auto holds = [&](const auto& v) {
                const auto* bytes = reinterpret_cast<const BYTE*>(v.data());
                return std::search(ring.begin(), ring.end(), bytes,
                                   bytes + v.size() * sizeof(TScreenVertex)) != ring.end();
            };
            EXPECT_TRUE(holds(stars)) << "the stars' upload was overwritten";
            EXPECT_TRUE(holds(square)) << "the square's upload was overwritten";
            EXPECT_TRUE(holds(triangles));
        }
        ASSERT_EQ(device->Present(nullptr, nullptr, 0, nullptr), D3D_OK);

        // Where only the changes are drawn, the back buffer holds the whole frame after Present.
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
    }
    EXPECT_GT(framesInFirstPass, 1) << "the ring holds less than two frames";
}

// Misuse of a working device fails with D3DERR_INVALIDCALL and leaves it working.
TEST_F(GlDeviceTest, MisuseFailsWithInvalidCallAndChangesNothing) {
    ASSERT_NO_FATAL_FAILURE(Start());
    BYTE* data = nullptr;
    IDirect3DVertexBuffer8* none = nullptr;
    const std::pair<const char*, std::function<HRESULT()>> cases[] = {
        {"EndScene without BeginScene", [&] { return device->EndScene(); }},
        {"draw outside a scene", [&] { return device->DrawPrimitive(D3DPT_POINTLIST, 0, 1); }},
        {"nested BeginScene",
         [&] {
             device->BeginScene();
             const HRESULT hr = device->BeginScene();
             device->EndScene();
             return hr;
         }},
        {"Present inside a scene",
         [&] {
             device->BeginScene();
             const HRESULT hr = device->Present(nullptr, nullptr, 0, nullptr);
             device->EndScene();
             return hr;
         }},
        {"line list", [&] { return device->DrawPrimitive(D3DPT_LINELIST, 0, 1); }},
        {"triangle fan", [&] { return device->DrawPrimitive(D3DPT_TRIANGLEFAN, 0, 1); }},
        {"502 points", [&] { return device->DrawPrimitive(D3DPT_POINTLIST, 0, 502); }},
        {"168 triangles", [&] { return device->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 168); }},
        {"strip past the end", [&] { return device->DrawPrimitive(D3DPT_TRIANGLESTRIP, 499, 1); }},
        {"start past the end", [&] { return device->DrawPrimitive(D3DPT_POINTLIST, ~0u, 1); }},
        {"culling state", [&] { return device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE); }},
        {"blend switch 2", [&] { return device->SetRenderState(D3DRS_ALPHABLENDENABLE, 2); }},
        {"source blend 0", [&] { return device->SetRenderState(D3DRS_SRCBLEND, 0); }},
        {"source blend 14", [&] { return device->SetRenderState(D3DRS_SRCBLEND, 14); }},
        {"dest blend BOTHSRCALPHA",
         [&] { return device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_BOTHSRCALPHA); }},
        {"stream 1", [&] { return device->SetStreamSource(1, buffer.Get(), 20); }},
        {"stride 24", [&] { return device->SetStreamSource(0, buffer.Get(), 24); }},
        {"vertex shader 0x42", [&] { return device->SetVertexShader(0x42); }},
        {"clear of the z buffer",
         [&] { return device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0, 1, 0); }},
        {"clear of 1 missing rect",
         [&] { return device->Clear(1, nullptr, D3DCLEAR_TARGET, 0, 0, 0); }},
        {"lock to a null pointer", [&] { return buffer->Lock(0, 0, nullptr, 0); }},
        {"lock past the end", [&] { return buffer->Lock(10021, 0, &data, 0); }},
        {"lock running over the end", [&] { return buffer->Lock(10000, 21, &data, 0); }},
        {"unlock without lock", [&] { return buffer->Unlock(); }},
        {"nested lock",
         [&] {
             buffer->Lock(0, 20, &data, 0);
             const HRESULT hr = buffer->Lock(0, 20, &data, 0);
             buffer->Unlock();
             return hr;
         }},
        {"buffer of 0 bytes",
         [&] { return device->CreateVertexBuffer(0, 0, 0x44, D3DPOOL_DEFAULT, &none); }},
        {"buffer of FVF 0x142",
         [&] { return device->CreateVertexBuffer(20, 0, 0x142, D3DPOOL_DEFAULT, &none); }},
        {"buffer to a null pointer",
         [&] { return device->CreateVertexBuffer(20, 0, 0x44, D3DPOOL_DEFAULT, nullptr); }},
        {"draw without a stream source",
         [&] {
             device->SetStreamSource(0, nullptr, 0);
             device->BeginScene();
             const HRESULT hr = device->DrawPrimitive(D3DPT_POINTLIST, 0, 1);
             device->EndScene();
             device->SetStreamSource(0, buffer.Get(), 20);
             return hr;
         }},
    };
    for (const auto& [what, call] : cases)
        EXPECT_EQ(call(), D3DERR_INVALIDCALL) << what;
    EXPECT_EQ(none, nullptr);

    const std::vector<TScreenVertex> point = {Vertex(10, 20, kWhite)};
    const auto image = Frame(0, [&] { ASSERT_EQ(Draw(D3DPT_POINTLIST, point, 1), D3D_OK); });
    ASSERT_TRUE(image);
    EXPECT_EQ(image->at(10, 20), 0xFFFFFFu);
    EXPECT_EQ(image->at(11, 20), 0u);
}

// The program's restore path: a new device on the same window once the old one is gone. It
// draws nothing before it is given a vertex shader.
TEST_F(GlDeviceTest, NewDeviceOnTheSameWindowNeedsItsVertexShader) {
    ASSERT_NO_FATAL_FAILURE(Start());
    ASSERT_NO_FATAL_FAILURE(CreateDeviceAndBuffer());
    const std::vector<TScreenVertex> point = {Vertex(10, 20, kWhite)};
    ASSERT_EQ(device->BeginScene(), D3D_OK);
    EXPECT_EQ(Draw(D3DPT_POINTLIST, point, 1), D3DERR_INVALIDCALL);
    ASSERT_EQ(device->EndScene(), D3D_OK);

    ASSERT_EQ(device->SetVertexShader(0x44), D3D_OK);
    ASSERT_TRUE(screen->WaitForFullScreen());
    const auto image = Frame(0, [&] { ASSERT_EQ(Draw(D3DPT_POINTLIST, point, 1), D3D_OK); });
    ASSERT_TRUE(image);
    EXPECT_EQ(image->at(10, 20), 0xFFFFFFu);
}

// A restore's new device may take over the context of the one before; it still starts with
// Direct3D's defaults (no blending, ONE and ZERO), whatever the old device left set.
TEST_F(GlDeviceTest, NewDeviceOnTheSameWindowStartsWithDefaultBlending) {
    ASSERT_NO_FATAL_FAILURE(Start());
    ASSERT_EQ(device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE), D3D_OK);
    ASSERT_EQ(device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_ZERO), D3D_OK);
    ASSERT_EQ(device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_ONE), D3D_OK);
    ASSERT_NO_FATAL_FAILURE(CreateDeviceAndBuffer());
    ASSERT_EQ(device->SetVertexShader(0x44), D3D_OK);
    ASSERT_TRUE(screen->WaitForFullScreen());
    const auto image = Frame(0, [&] {
        ASSERT_EQ(Draw(D3DPT_TRIANGLELIST, Rectangle(100, 100, 200, 200, kRed), 2), D3D_OK);
    });
    ASSERT_TRUE(image);
    EXPECT_EQ(image->at(150, 150), 0xFF0000u);
    EXPECT_EQ(image->at(50, 50), 0u);
}

// Without glClipControl the frame is drawn upside down into a texture and copied over: points
// still land on their pixels and Direct3D's culling still holds (the cases on each context
// check the edges through pixel centres too).
TEST_F(GlDeviceTest, WithoutClipControlPointsAndCullingStillHold) {
    if (MesaEnvironmentFixed()) GTEST_SKIP() << kMesaEnvironmentFixed;
    ASSERT_NO_FATAL_FAILURE(
        Start(ScreenOptions(),
              {"MESA_GL_VERSION_OVERRIDE=3.3", "MESA_EXTENSION_OVERRIDE=-GL_ARB_clip_control"}));
    TakeContextBack();
    ASSERT_FALSE(epoxy_has_gl_extension("GL_ARB_clip_control"));
    EXPECT_TRUE(dynamic_cast<d3d8gl::GlDevice&>(*device.Get()).context().DrawsUpsideDown());
    const std::vector<TScreenVertex> points = {Vertex(0, 0, kWhite), Vertex(10, 20, kWhite),
                                               Vertex(1023, 767, kWhite)};
    const std::vector<TScreenVertex> list = CullingPair();
    const auto image = Frame(0, [&] {
        ASSERT_EQ(Draw(D3DPT_TRIANGLELIST, list, 2), D3D_OK);
        ASSERT_EQ(Draw(D3DPT_POINTLIST, points, 3), D3D_OK);
    });
    ASSERT_TRUE(image);
    for (const TScreenVertex& v : points) {
        const int x = static_cast<int>(v.x), y = static_cast<int>(v.y);
        EXPECT_EQ(image->at(x, y), 0xFFFFFFu) << x << "," << y;
        EXPECT_EQ(image->at(x == 0 ? 1 : x - 1, y), 0u) << x << "," << y;
    }
    EXPECT_EQ(image->at(310, 110), 0x00FF00u);
    EXPECT_EQ(image->at(510, 110), 0u) << "a counter-clockwise triangle was drawn";
}

// The probe settles on the desktop's depth, and the device draws in it with the colour
// buffer's bits of that format.
struct DepthCase {
    int depth;
    D3DFORMAT format;
    GLint red, green, blue;
};

class DesktopDepthTest : public DeviceTest,
                         public ::testing::WithParamInterface<std::tuple<ContextCase, DepthCase>> {
};

TEST_P(DesktopDepthTest, ProbeChoosesTheDesktopFormatAndDrawsInIt) {
    const DepthCase c = std::get<1>(GetParam());
    ASSERT_STARTED_ON(std::get<0>(GetParam()), ScreenOptions(1024, 768, c.depth));
    EXPECT_EQ(format, c.format);
    TakeContextBack();
    // The core profile knows only the attachment's sizes, OpenGL ES 2.0 only GL_RED_BITS.
    GLint bits[3] = {};
    const bool core = std::get<0>(GetParam()).kind == d3d8gl::ContextKind::kGl33Core;
    const GLenum names[3] = {GL_FRAMEBUFFER_ATTACHMENT_RED_SIZE,
                             GL_FRAMEBUFFER_ATTACHMENT_GREEN_SIZE,
                             GL_FRAMEBUFFER_ATTACHMENT_BLUE_SIZE};
    const GLenum legacy[3] = {GL_RED_BITS, GL_GREEN_BITS, GL_BLUE_BITS};
    // The window's own buffer, not the texture a context without clip control draws into.
    GLint drawing = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &drawing);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    for (int i = 0; i < 3; ++i) {
        if (core)
            glGetFramebufferAttachmentParameteriv(GL_DRAW_FRAMEBUFFER, GL_BACK_LEFT, names[i],
                                                  &bits[i]);
        else
            glGetIntegerv(legacy[i], &bits[i]);
    }
    glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(drawing));
    EXPECT_EQ(bits[0], c.red);
    EXPECT_EQ(bits[1], c.green);
    EXPECT_EQ(bits[2], c.blue);

    const std::vector<TScreenVertex> triangle = {Vertex(300, 100, kRed), Vertex(400, 100, kRed),
                                                 Vertex(300, 200, kRed)};
    const std::vector<TScreenVertex> point = {Vertex(10, 20, kWhite)};
    const auto image = Frame(0xFF0000FF, [&] {
        ASSERT_EQ(Draw(D3DPT_TRIANGLELIST, triangle, 1), D3D_OK);
        ASSERT_EQ(Draw(D3DPT_POINTLIST, point, 1), D3D_OK);
    });
    ASSERT_TRUE(image);
    EXPECT_EQ(image->at(0, 0), 0x0000FFu);
    EXPECT_EQ(image->at(310, 110), 0xFF0000u);
    EXPECT_EQ(image->at(10, 20), 0xFFFFFFu);
    EXPECT_EQ(image->at(11, 20), 0x0000FFu);
    EXPECT_EQ(image->at(10, 21), 0x0000FFu);
}

INSTANTIATE_TEST_SUITE_P(
    Depths, DesktopDepthTest,
    ::testing::Combine(::testing::ValuesIn(ContextCases()),
                       ::testing::Values(DepthCase{24, D3DFMT_X8R8G8B8, 8, 8, 8},
                                         DepthCase{16, D3DFMT_R5G6B5, 5, 6, 5})),
    [](const auto& p) {
        return ContextName(std::get<0>(p.param)) + "Depth" +
               std::to_string(std::get<1>(p.param).depth);
    });

} // namespace
} // namespace gltest
