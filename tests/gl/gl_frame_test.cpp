// The system's own frame on the real device: set-up through InitD3D and InitPoint, one Render,
// and the picture the X server shows: black background, grey stars, the red square, and the
// green rosette blended over the square and over black.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <utility>

#include "gfx/device_setup.h"
#include "gfx/render.h"
#include "platform/gl/gl_runtime.h"
#include "scene/animation.h"
#include "scene/init_point.h"
#include "scene/scene_state.h"
#include "tests/gl/gl_screen.h"

namespace gltest {
namespace {

using namespace d3d8;

// The screen size of the test's Xvfb; nothing else is asked during set-up and one frame.
class FixedScreenServices final : public os::IOsServices {
  public:
    int GetSystemMetrics(int index) override {
        return index == os::SM_CXSCREEN ? 1024 : index == os::SM_CYSCREEN ? 768 : 0;
    }
    std::uint32_t GetTickCount() override { return 0; }
    int ShowCursor(bool) override { return 0; }
    int MessageBox(HWND, const char*, const char*, unsigned) override { return os::IDOK; }
};

TEST(GlFrame, RenderShowsStarsSquareAndBlendedRosette) {
    GlScreen screen;
    ASSERT_EQ(screen.error(), "");
    rosette::ResetSceneState();
    FixedScreenServices os;
    ComRef<IDirect3D8> FD3D;
    ComRef<IDirect3DDevice8> FDevice;
    ComRef<IDirect3DVertexBuffer8> FVertexBuffer;
    ASSERT_EQ(rosette::InitD3D(FD3D, FDevice, screen.WindowId(), &d3d8gl::Direct3DCreate8, os),
              D3D_OK);
    EXPECT_EQ(rosette::ChosenFormat, D3DFMT_X8R8G8B8);
    ASSERT_EQ(rosette::InitPoint(FDevice.Get(), FVertexBuffer), D3D_OK);
    SDL_ShowWindow(screen.window());
    ASSERT_TRUE(screen.WaitForFullScreen());

    // At angle 0 the square is a diamond with its corners 240 pixels above, below, left and
    // right of the centre; the rosette's decagon reaches 133 pixels, its spikes 190 to 240,
    // with the spike tips at 18 degrees + k * 36 degrees.
    rosette::Angle = 0.0f;
    rosette::Alpha = 128;
    ASSERT_EQ(rosette::Render(FDevice.Get(), FVertexBuffer.Get()), D3D_OK);
    screen.SyncX();
    const auto image = testsupport::CaptureScreen(screen.display());
    ASSERT_TRUE(image);

    std::map<std::pair<int, int>, std::uint32_t> stars; // the last star drawn on a pixel wins
    for (const rosette::TScreenVertex& star : rosette::StarVertices)
        stars[{static_cast<int>(star.x), static_cast<int>(star.y)}] = star.color & 0xFFFFFF;
    const int cx = 512, cy = 384;
    // Beyond 242 pixels from the centre nothing covers the stars or the background.
    int starsSeen = 0;
    for (int y = 0; y < 768; ++y) {
        for (int x = 0; x < 1024; ++x) {
            if (std::hypot(x - cx, y - cy) <= 242) continue;
            const auto star = stars.find({x, y});
            const std::uint32_t expected = star == stars.end() ? 0 : star->second;
            starsSeen += star != stars.end();
            ASSERT_EQ(image->at(x, y), expected) << "pixel " << x << "," << y;
        }
    }
    EXPECT_GT(starsSeen, 300);

    // Samples away from any star, whose colour would show through the blend.
    const auto sample = [&](int x, int y) {
        while (stars.count({x, y}) != 0)
            ++x;
        return image->at(x, y);
    };
    EXPECT_EQ(sample(cx + 165, cy), 0xFF0000u) << "the square between decagon and spikes";
    EXPECT_TRUE(NearColor(0x7F8000, sample(cx, cy + 50))) << "the rosette over the square";
    const double tip = rosette::kPi / 10;
    EXPECT_TRUE(NearColor(0x008000, sample(cx + static_cast<int>(225 * std::cos(tip)),
                                           cy + static_cast<int>(225 * std::sin(tip)))))
        << "a spike over black";

    rosette::Cleanup(FD3D, FDevice, FVertexBuffer);
}

} // namespace
} // namespace gltest
