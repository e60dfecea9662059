// The presenter on a private Xvfb with llvmpipe: frames go through the path that draws only
// what changed, and after every Present the screen is exactly what the plain path shows for a
// full redraw of the same frame, also in a window larger than the device; an expose between
// frames is repainted at once, with no Present after it. Present waits for the refresh unless
// vblank_mode=0.
#include <gtest/gtest.h>

#include <SDL_syswm.h>
#include <X11/Xlib.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/gl/gl_device.h"
#include "platform/gl/gl_runtime.h"
#include "tests/gl/gl_screen.h"

namespace gltest {
namespace {

using namespace d3d8;
using testsupport::Image;

constexpr int kWidth = 1024, kHeight = 768;

struct Shape {
    D3DPRIMITIVETYPE type;
    std::vector<TScreenVertex> vertices;
    UINT count;
    bool blend = false;
};

std::vector<TScreenVertex> Stars(float shiftLast) {
    std::vector<TScreenVertex> v;
    for (int i = 0; i < 300; ++i)
        v.push_back(Vertex(static_cast<float>((i * 397) % kWidth),
                           static_cast<float>((i * 211) % kHeight), 0xFFA0A0A0));
    v.back().x += shiftLast;
    return v;
}

// A square turned by `angle` about (cx, cy), as a two-triangle strip, clockwise on screen.
Shape Square(float cx, float cy, float angle) {
    std::vector<TScreenVertex> v;
    const float r = 150;
    for (const float a : {-0.75f, -0.25f, 0.75f, 0.25f})
        v.push_back(Vertex(cx + r * std::cos(angle + a * 3.14159265f),
                           cy + r * std::sin(angle + a * 3.14159265f), 0xFFFF0000));
    return {D3DPT_TRIANGLESTRIP, v, 2};
}

// Ten blended spikes around (cx, cy), smoothly shaded.
Shape Spikes(float cx, float cy, float angle, BYTE alpha) {
    std::vector<TScreenVertex> v;
    for (int i = 0; i < 10; ++i) {
        const float a = angle + static_cast<float>(i) * 0.6283185f;
        const D3DCOLOR green = (D3DCOLOR{alpha} << 24) | 0x0000FF00;
        v.push_back(Vertex(cx + 60 * std::cos(a - 0.2f), cy + 60 * std::sin(a - 0.2f), green));
        v.push_back(Vertex(cx + 200 * std::cos(a), cy + 200 * std::sin(a), green | 0xFF));
        v.push_back(Vertex(cx + 60 * std::cos(a + 0.2f), cy + 60 * std::sin(a + 0.2f), green));
    }
    return {D3DPT_TRIANGLELIST, v, 10, true};
}

enum class Expect { kFull, kPart, kNothing };

struct TestFrame {
    const char* what;
    D3DCOLOR clear;
    std::vector<Shape> shapes;
    Expect expect;
    // Before the frame, with no Present: the window spoiled and exposed.
    bool exposeFirst = false;
    std::uint64_t maxPixels = std::uint64_t{kWidth} * kHeight - 1; // copied, for kPart
    bool resizedFirst = false; // SDL tells of a new window size (the same size)
    // Before the frame, with no Present: the window moved and resized to this (w 0: not).
    SDL_Rect placeFirst{};
};

std::vector<TestFrame> Sequence() {
    const Shape stars = {D3DPT_POINTLIST, Stars(0), 300};
    const Shape starMoved = {D3DPT_POINTLIST, Stars(7), 300};
    const auto dotAt = [](float x, float y) {
        return Shape{D3DPT_TRIANGLELIST,
                     {Vertex(x, y, 0xFF0000FF), Vertex(x + 20, y, 0xFF0000FF),
                      Vertex(x, y + 20, 0xFF0000FF)},
                     1};
    };
    const Shape dot = dotAt(40, 40);
    Shape opaqueSpikes = Spikes(512, 384, 0.3f, 0x90);
    opaqueSpikes.blend = false;
    return {
        {"first frame", 0, {stars, Square(512, 384, 0), Spikes(512, 384, 0, 0x80)}, Expect::kFull},
        {"the square turns",
         0,
         {stars, Square(512, 384, 0.1f), Spikes(512, 384, 0, 0x80)},
         Expect::kPart},
        {"the same again",
         0,
         {stars, Square(512, 384, 0.1f), Spikes(512, 384, 0, 0x80)},
         Expect::kNothing},
        {"both turn",
         0,
         {stars, Square(512, 384, 0.2f), Spikes(512, 384, 0.3f, 0x90)},
         Expect::kPart},
        // The stars are one draw: its bounds in both frames are almost the whole screen.
        {"a star far away moves",
         0,
         {starMoved, Square(512, 384, 0.2f), Spikes(512, 384, 0.3f, 0x90)},
         Expect::kPart},
        {"a draw more",
         0,
         {starMoved, Square(512, 384, 0.2f), Spikes(512, 384, 0.3f, 0x90), dotAt(60, 50)},
         Expect::kFull},
        // Its places before and after, a pixel more on each side: (39, 39) to (82, 72).
        {"the small draw moves alone",
         0,
         {starMoved, Square(512, 384, 0.2f), Spikes(512, 384, 0.3f, 0x90), dot},
         Expect::kPart,
         false,
         43 * 33},
        {"another clear colour",
         0x00202040,
         {starMoved, Square(512, 384, 0.2f), Spikes(512, 384, 0.3f, 0x90), dot},
         Expect::kFull},
        {"blending off, same bytes",
         0x00202040,
         {starMoved, Square(512, 384, 0.2f), opaqueSpikes, dot},
         Expect::kFull},
        {"the square at the edge",
         0x00202040,
         {starMoved, Square(1000, 700, 0.2f), opaqueSpikes, dot},
         Expect::kPart},
        // Repainted at the expose, as while the program is stopped: nothing left to draw.
        {"exposed, the same frame",
         0x00202040,
         {starMoved, Square(1000, 700, 0.2f), opaqueSpikes, dot},
         Expect::kNothing,
         true},
        {"the square back",
         0x00202040,
         {starMoved, Square(512, 384, 0.4f), opaqueSpikes, dot},
         Expect::kPart},
        {"the same again",
         0x00202040,
         {starMoved, Square(512, 384, 0.4f), opaqueSpikes, dot},
         Expect::kNothing},
        // A clear inside the rectangles is drawn as a quad of its colour: the same bytes.
        {"odd channels",
         0x00FE017F,
         {starMoved, Square(512, 384, 0.4f), opaqueSpikes, dot},
         Expect::kFull},
        {"a change over them",
         0x00FE017F,
         {starMoved, Square(512, 384, 0.5f), opaqueSpikes, dot},
         Expect::kPart},
        // A swap first has the driver take the window's size; the frame is then drawn whole
        // into the new buffer and copied, so the frame after needs only its change.
        {"told of a new size",
         0x00FE017F,
         {starMoved, Square(512, 384, 0.6f), opaqueSpikes, dot},
         Expect::kFull,
         false,
         std::uint64_t{kWidth} * kHeight - 1,
         true},
        {"after the swap",
         0x00FE017F,
         {starMoved, Square(512, 384, 0.7f), opaqueSpikes, dot},
         Expect::kPart},
        {"and a change again",
         0x00FE017F,
         {starMoved, Square(512, 384, 0.8f), opaqueSpikes, dot},
         Expect::kPart},
    };
}

int Differing(const Image& a, const Image& b, std::string* first) {
    int differing = 0;
    for (int y = 0; y < a.height; ++y) {
        for (int x = 0; x < a.width; ++x) {
            if (a.at(x, y) == b.at(x, y)) continue;
            if (differing++ == 0) {
                char text[96];
                std::snprintf(text, sizeof text, "first at %d,%d: %06X, a full redraw %06X", x, y,
                              a.at(x, y), b.at(x, y));
                *first = text;
            }
        }
    }
    return differing;
}

class PresenterTest : public DeviceTest {
  protected:
    const d3d8gl::GlPresenter& Presenter() const {
        return dynamic_cast<d3d8gl::GlDevice&>(*device.Get()).presenter();
    }

    std::optional<Image> Show(const TestFrame& f) {
        return Frame(f.clear, [&] {
            for (const Shape& s : f.shapes) {
                device->SetRenderState(D3DRS_ALPHABLENDENABLE, s.blend ? TRUE : FALSE);
                device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
                device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
                ASSERT_EQ(Draw(s.type, s.vertices, s.count), D3D_OK);
            }
            device->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
        });
    }

    // Scribbles over the window from a connection of its own, as another client's leftovers
    // would look, and has the server tell the window's owner that it must be repainted.
    void SpoilAndExpose() {
        Display* dpy = XOpenDisplay(screen->display().c_str());
        ASSERT_NE(dpy, nullptr);
        const ::Window window = XWindow();
        const GC gc = XCreateGC(dpy, window, 0, nullptr);
        XSetForeground(dpy, gc, 0x00FFFF);
        XFillRectangle(dpy, window, gc, 0, 0, 4 * kWidth, 4 * kHeight);
        XFreeGC(dpy, gc);
        XClearArea(dpy, window, 0, 0, 0, 0, True);
        XSync(dpy, False);
        XCloseDisplay(dpy);
        PumpAsTheLoopDoes();
    }

    // As `xdotool windowmove windowsize` would, with no window manager to object; then SDL has
    // heard of the new size.
    void Place(const SDL_Rect& r) {
        Display* dpy = XOpenDisplay(screen->display().c_str());
        ASSERT_NE(dpy, nullptr);
        XMoveResizeWindow(dpy, XWindow(), r.x, r.y, static_cast<unsigned>(r.w),
                          static_cast<unsigned>(r.h));
        XSync(dpy, False);
        XCloseDisplay(dpy);
        int w = 0, h = 0;
        for (int i = 0; i < 200 && (w != r.w || h != r.h); ++i) {
            PumpAsTheLoopDoes();
            SDL_GetWindowSize(screen->window(), &w, &h);
        }
        ASSERT_EQ(w, r.w);
        ASSERT_EQ(h, r.h);
    }

    // Events reach SDL's event watches when they are pumped, as in the program's loop.
    void PumpAsTheLoopDoes() {
        for (int i = 0; i < 5; ++i) {
            screen->SyncX();
            SDL_PumpEvents();
            SDL_Delay(20);
        }
    }

    ::Window XWindow() const {
        SDL_SysWMinfo info;
        SDL_VERSION(&info.version);
        return SDL_GetWindowWMInfo(screen->window(), &info) ? info.info.x11.window : 0;
    }

    // Runs `frames` on the damage path with the counts each expects, then the same through the
    // plain path, each frame drawn twice there (its first swap after a resize shows the old
    // size), and compares the screens pixel by pixel: after every Present, and after every
    // event that comes between two frames, against a full redraw of the frame before it.
    void ExpectFullRedraws(const std::vector<TestFrame>& frames) {
        using Path = d3d8gl::GlPresenter::Path;
        const Path path = Presenter().path();
        ASSERT_EQ(path, screen->host() == Host::kX11 ? Path::kCopyChanges : Path::kSwapChanges)
            << "llvmpipe should take the path that records frames";
        ASSERT_FALSE(frames.empty());
        ASSERT_FALSE(frames.front().exposeFirst || frames.front().placeFirst.w != 0);
        // The window's first size events may reach the device after it was made: their frame
        // is drawn whole, before the sequence (whose first clear colour differs).
        TestFrame settle = frames.front();
        settle.clear = 0x00808080;
        ASSERT_TRUE(Show(settle));
        ASSERT_TRUE(Show(settle));
        std::vector<Image> shown;
        std::vector<std::optional<Image>> between(frames.size());
        for (std::size_t i = 0; i < frames.size(); ++i) {
            const TestFrame& f = frames[i];
            SCOPED_TRACE(f.what);
            if (f.placeFirst.w != 0) {
                ASSERT_NO_FATAL_FAILURE(Place(f.placeFirst));
            }
            if (f.exposeFirst) {
                ASSERT_NO_FATAL_FAILURE(SpoilAndExpose());
            }
            if (f.placeFirst.w != 0 || f.exposeFirst) {
                between[i] = testsupport::CaptureScreen(screen->display());
                ASSERT_TRUE(between[i]);
            }
            if (f.resizedFirst) {
                SDL_Event event{};
                event.type = SDL_WINDOWEVENT;
                event.window.windowID = SDL_GetWindowID(screen->window());
                event.window.event = SDL_WINDOWEVENT_SIZE_CHANGED;
                SDL_GetWindowSize(screen->window(), &event.window.data1, &event.window.data2);
                ASSERT_EQ(SDL_PushEvent(&event), 1);
            }
            int w = 0, h = 0;
            SDL_GL_GetDrawableSize(screen->window(), &w, &h);
            const d3d8gl::GlPresenter::Counts before = Presenter().counts();
            const auto image = Show(f);
            ASSERT_TRUE(image);
            shown.push_back(*image);
            const d3d8gl::GlPresenter::Counts after = Presenter().counts();
            const std::uint64_t pixels = after.pixels - before.pixels;
            EXPECT_EQ(after.presents - before.presents, 1u);
            // A swap leaves the next buffer unknown: a change there is drawn whole.
            const Expect expect =
                f.expect == Expect::kPart && path == Path::kSwapChanges ? Expect::kFull : f.expect;
            switch (expect) {
            case Expect::kFull:
                EXPECT_EQ(after.full - before.full, 1u);
                EXPECT_EQ(pixels, static_cast<std::uint64_t>(w) * static_cast<std::uint64_t>(h));
                break;
            case Expect::kPart:
                EXPECT_EQ(after.full, before.full);
                EXPECT_GT(pixels, 0u);
                EXPECT_LE(pixels, f.maxPixels);
                break;
            case Expect::kNothing:
                EXPECT_EQ(after.full, before.full);
                EXPECT_EQ(pixels, 0u);
                EXPECT_EQ(after.changed, before.changed);
                break;
            }
        }

        // The same frames through the plain path, which draws every command and swaps.
        device.Reset();
        d3d8gl::DeviceOptions plain = screen->deviceOptions();
        plain.plainSwap = true;
        d3d.Attach(d3d8gl::CreateDirect3D(D3D_SDK_VERSION, plain));
        ASSERT_NO_FATAL_FAILURE(CreateDeviceAndBuffer());
        ASSERT_EQ(device->SetVertexShader(0x44), D3D_OK);
        ASSERT_TRUE(screen->WaitForFullScreen());
        ASSERT_FALSE(Presenter().DrawsChangesOnly());
        const auto redraw = [&](const TestFrame& f) {
            EXPECT_TRUE(Show(f));
            return Show(f);
        };
        for (std::size_t i = 0; i < frames.size(); ++i) {
            SCOPED_TRACE(frames[i].what);
            std::string first;
            if (frames[i].placeFirst.w != 0) {
                ASSERT_NO_FATAL_FAILURE(Place(frames[i].placeFirst));
            }
            if (between[i]) {
                const auto full = redraw(frames[i - 1]);
                ASSERT_TRUE(full);
                EXPECT_EQ(Differing(*between[i], *full, &first), 0)
                    << "before the frame, " << first;
            }
            const auto full = redraw(frames[i]);
            ASSERT_TRUE(full);
            EXPECT_EQ(Differing(shown[i], *full, &first), 0) << first;
        }
        // The frames differ from each other where they should, so the comparison can fail.
        std::string first;
        EXPECT_GT(Differing(shown[0], shown[1], &first), 100);
    }
};

// On every kind of context, and where the frame is drawn upside down and copied over.
class PresenterOnEachContext : public PresenterTest,
                               public ::testing::WithParamInterface<ContextCase> {};

TEST_P(PresenterOnEachContext, ScreenAfterEveryPresentIsAFullRedrawOfThatFrame) {
    ASSERT_STARTED_ON(GetParam(), ScreenOptions(kWidth, kHeight));
    const std::vector<TestFrame> frames = Sequence();
    ASSERT_NO_FATAL_FAILURE(ExpectFullRedraws(frames));
}

// Natively on Wayland the compositor keeps the last buffer: a frame like the one shown is not
// swapped at all, a changed one is drawn whole and swapped, and every picture is the plain
// path's.
TEST_F(PresenterTest, OnWaylandOnlyChangedFramesAreSwappedAndEachIsAFullRedraw) {
#if defined(__SANITIZE_ADDRESS__)
    // Leak checking would fail it on SDL 2.26's Wayland video, which leaves blocks behind at
    // SDL_Quit that no suppression can name (the library has no symbols); the presenter's
    // code is the same as on X11, which the sanitizer pass covers.
    GTEST_SKIP() << "SDL's Wayland video leaves blocks at SDL_Quit under LeakSanitizer";
#endif
    ASSERT_NO_FATAL_FAILURE(Start(ScreenOptions(kWidth, kHeight), {}, Host::kWeston));
    std::vector<TestFrame> frames;
    for (const TestFrame& f : Sequence())
        if (!f.exposeFirst) frames.push_back(f); // X11's: the compositor keeps the pixels
    ASSERT_NO_FATAL_FAILURE(ExpectFullRedraws(frames));
}

// The window outgrows the device (a resize before the device is made again at the new size):
// the whole window is the plain path's picture, the part beyond the device included, at the
// resize itself, after exposes and after changes.
TEST_P(PresenterOnEachContext, WindowLargerThanTheDeviceIsAFullRedrawEverywhere) {
    ASSERT_STARTED_ON(GetParam(), ScreenOptions(kWidth, kHeight));
    const Shape stars = {D3DPT_POINTLIST, Stars(0), 300};
    const auto scene = [&](float angle) {
        return std::vector<Shape>{stars, Square(512, 384, angle), Spikes(512, 384, angle, 0x80)};
    };
    // Off the screen's left edge, so that the part right of the device is on it.
    const SDL_Rect wider{-300, 0, kWidth + 300, kHeight + 132};
    const SDL_Rect taller{0, 0, kWidth, kHeight + 232};
    const std::uint64_t all = std::uint64_t{kWidth + 300} * (kHeight + 232);
    std::vector<TestFrame> frames = {
        {"at the screen's size", 0, scene(0), Expect::kFull},
        {"grown past the device: moved, so drawn whole", 0, scene(0), Expect::kFull},
        {"the square turns", 0, scene(0.1f), Expect::kPart},
        {"spoiled and exposed", 0, scene(0.1f), Expect::kNothing, true},
        {"taller than the screen: moved back, so whole", 0, scene(0.2f), Expect::kFull},
        {"another clear colour", 0x00304050, scene(0.2f), Expect::kFull},
        {"a change again", 0x00304050, scene(0.3f), Expect::kPart},
        {"the same again", 0x00304050, scene(0.3f), Expect::kNothing},
    };
    frames[1].placeFirst = wider;
    frames[4].placeFirst = taller;
    for (TestFrame& f : frames)
        f.maxPixels = all - 1;
    ASSERT_NO_FATAL_FAILURE(ExpectFullRedraws(frames));
}

INSTANTIATE_TEST_SUITE_P(Contexts, PresenterOnEachContext, ::testing::ValuesIn(ContextCases()),
                         [](const auto& p) { return std::string(p.param.name); });

TEST_F(PresenterTest, PresentReturnsOncePerRefreshUnlessVblankModeIsZero) {
    ASSERT_NO_FATAL_FAILURE(Start(ScreenOptions(kWidth, kHeight)));
    EXPECT_FALSE(Presenter().pacesItself()) << "vblank_mode=0 is set";
    const auto present = [&] {
        ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 0.0f, 0), D3D_OK);
        ASSERT_EQ(device->Present(nullptr, nullptr, 0, nullptr), D3D_OK);
    };

    // Xvfb refuses a swap interval and reports no refresh rate: 60 Hz, counted by the device.
    device.Reset();
    unsetenv("vblank_mode");
    ASSERT_NO_FATAL_FAILURE(CreateDeviceAndBuffer());
    setenv("vblank_mode", "0", 1);
    ASSERT_TRUE(Presenter().pacesItself());
    const auto start = std::chrono::steady_clock::now();
    present();
    const int frames = 12;
    for (int i = 0; i < frames; ++i)
        present();
    const double ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    // Not before the twelfth refresh after the first Present; a loaded machine may take longer.
    EXPECT_GE(ms, frames * 1000.0 / 60 - 1) << "presents came faster than the refresh";
}

} // namespace
} // namespace gltest
