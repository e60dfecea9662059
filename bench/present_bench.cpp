// The presenter's cost when everything changes: the program's real scene (InitD3D, InitPoint,
// Render) with a new angle every frame, through the path that draws only what changed, against a
// clear-and-present of the whole screen through the same device (the clear colour alternates, so
// every such frame is drawn and copied whole). Frames as fast as they come (vblank_mode=0).
// Each size runs in a child of its own on a private Xvfb; the blocks of the two kinds alternate,
// and the runner prints CPU ms per frame of each (all threads of the process, the rasteriser's
// included), the X server's CPU ms per frame, the ratio against the targets, and the wall
// time per frame of each (a whole frame's is what an expose or a rebuild takes).
//
//   present_bench [--frames N] [--rounds N] [--sizes WxH,...]
//
// ROSETTE_CONTEXT (and Mesa's overrides) in its environment choose the kind of context;
// LP_NUM_THREADS, where set, the rasteriser's pool (else the program's own, as it chooses it).
#include <SDL.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "app/runtime_options.h"
#include "bench/bench_common.h"
#include "bench/stand_in_window.h"
#include "gfx/device_setup.h"
#include "gfx/render.h"
#include "platform/d3d8/com_ref.h"
#include "platform/gl/gl_context_kind.h"
#include "platform/gl/gl_device.h"
#include "platform/gl/gl_runtime.h"
#include "platform/os/sdl_os_services.h"
#include "scene/animation.h"
#include "scene/init_point.h"
#include "scene/scene_state.h"
#include "tests/support/x_server.h"

namespace {

using namespace d3d8;

double Ms(std::int64_t ns) {
    return static_cast<double>(ns) / 1e6;
}

// Averages per frame over one block, not totals.
struct Block {
    double cpuMs = 0, serverMs = 0, wallMs = 0;
};

// One size, in this process: the X server is the parent's, `server` its pid.
int RunChild(int frames, int rounds, pid_t server) {
    // As the program's entry point does: its switch picks the kind of context measured.
    const rosette::RuntimeOptions options =
        rosette::ReadRuntimeOptions([](const char* name) { return std::getenv(name); });
    for (const std::string& complaint : options.complaints)
        std::fprintf(stderr, "present_bench: %s\n", complaint.c_str());
    const d3d8gl::DeviceOptions deviceOptions = options.device;
    SDL_Window* window = bench::OpenStandInWindow("present_bench");
    if (window == nullptr) return EXIT_FAILURE;
    int status = EXIT_SUCCESS;
    {
        os::SdlOsServices os;
        ComRef<IDirect3D8> d3d;
        ComRef<IDirect3DDevice8> device;
        ComRef<IDirect3DVertexBuffer8> buffer;
        rosette::ResetSceneState();
        HRESULT hr = rosette::InitD3D(
            d3d, device, SDL_GetWindowID(window),
            [&](d3d8::UINT sdk) { return d3d8gl::CreateDirect3D(sdk, deviceOptions); }, os);
        if (SUCCEEDED(hr)) hr = rosette::InitPoint(device.Get(), buffer);
        if (FAILED(hr)) {
            std::fprintf(stderr, "present_bench: set-up failed: 0x%08x\n",
                         static_cast<unsigned>(hr));
            status = EXIT_FAILURE;
        }
        auto* gl = dynamic_cast<d3d8gl::GlDevice*>(device.Get());
        if (status == EXIT_SUCCESS && (gl == nullptr || !gl->presenter().DrawsChangesOnly())) {
            std::fprintf(stderr, "present_bench: the device does not draw only what changed\n");
            status = EXIT_FAILURE;
        }
        if (status == EXIT_SUCCESS) {
            bench::ShowStandInWindow(window);
            // The window's first exposes and moves, each of which makes a whole frame.
            const std::int64_t settle = bench::ClockNs() + 1000000000;
            while (bench::ClockNs() < settle) {
                bench::DrainEvents();
                SDL_Delay(10);
            }
            D3DCOLOR clear = 0;
            const auto changing = [&] {
                rosette::AdvanceAnimation();
                return rosette::Render(device.Get(), buffer.Get());
            };
            const auto whole = [&] {
                clear ^= 0x00010101;
                HRESULT r = device->Clear(0, nullptr, D3DCLEAR_TARGET, clear, 0.0f, 0);
                if (SUCCEEDED(r)) r = device->BeginScene();
                if (SUCCEEDED(r)) r = device->EndScene();
                if (SUCCEEDED(r)) r = device->Present(nullptr, nullptr, 0, nullptr);
                return r;
            };
            const auto block = [&](auto&& frame, std::uint64_t* fullFrames) {
                // The first frame after the other kind is drawn whole: not timed.
                bench::DrainEvents();
                hr = frame();
                const std::uint64_t full0 = gl->presenter().counts().full;
                const std::int64_t cpu0 = bench::CpuNs(), server0 = bench::ProcessCpuNs(server),
                                   wall0 = bench::ClockNs();
                for (int i = 0; i < frames && SUCCEEDED(hr); ++i) {
                    bench::DrainEvents();
                    hr = frame();
                }
                *fullFrames += gl->presenter().counts().full - full0;
                return Block{Ms(bench::CpuNs() - cpu0) / frames,
                             Ms(bench::ProcessCpuNs(server) - server0) / frames,
                             Ms(bench::ClockNs() - wall0) / frames};
            };
            std::uint64_t fullChanging = 0, fullWhole = 0;
            block(changing, &fullChanging); // warm-up: both kinds compiled and sized
            block(whole, &fullWhole);
            fullChanging = fullWhole = 0;
            for (int r = 0; r < rounds && SUCCEEDED(hr); ++r) {
                // The order swaps from round to round.
                const Block a = r % 2 == 0 ? block(changing, &fullChanging) : Block{};
                const Block b = block(whole, &fullWhole);
                const Block a2 = r % 2 == 1 ? block(changing, &fullChanging) : a;
                std::printf("round %d %.4f %.4f %.4f %.4f %.3f %.3f\n", r, a2.cpuMs, b.cpuMs,
                            a2.serverMs, b.serverMs, a2.wallMs, b.wallMs);
            }
            std::printf("full_frames %llu %llu\n", static_cast<unsigned long long>(fullChanging),
                        static_cast<unsigned long long>(fullWhole));
            if (FAILED(hr)) {
                std::fprintf(stderr, "present_bench: a frame failed: 0x%08x\n",
                             static_cast<unsigned>(hr));
                status = EXIT_FAILURE;
            }
        }
        rosette::Cleanup(d3d, device, buffer);
    }
    SDL_DestroyWindow(window);
    SDL_Quit();
    return status;
}

// Highest accepted ratio of changing to whole-screen CPU time for a size; 0 means the size has no
// target.
double Target(int width, int height) {
    if (width == 1280 && height == 720) return 1.0;
    if (width == 1920 && height == 1080) return 0.5;
    if (width == 3840 && height == 2160) return 0.2;
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    int frames = 200, rounds = 6;
    std::vector<bench::Size> sizes = bench::kDefaultSizes;
    pid_t server = -1;
    const std::vector<bench::Option> table = {
        bench::Number("--frames", "frames of each kind per block (default 200)", 1,
                      [&](long n) { frames = static_cast<int>(n); }),
        bench::Number("--rounds", "blocks of each kind (default 6)", 1,
                      [&](long n) { rounds = static_cast<int>(n); }),
        bench::Text("--sizes", "WxH,...", "screen sizes (default 1280x720,1920x1080,3840x2160)",
                    [&](const std::string& v) {
                        const auto parsed = bench::ParseSizes(v);
                        if (parsed) sizes = *parsed;
                        return parsed.has_value();
                    }),
        // The runner's own call of a child for one size.
        bench::Number("--child-of-server", "", 1, [&](long n) { server = static_cast<pid_t>(n); }),
    };
    if (!bench::ParseOptions(argc, argv, "present_bench", table)) return 2;
    if (server > 0) return RunChild(frames, rounds, server);

    std::printf("CPU ms per frame, whole process (rasteriser threads included); X server apart.\n"
                "%d rounds of %d frames of each kind, vblank_mode=0, llvmpipe in Xvfb.\n\n",
                rounds, frames);
    std::printf("| size | everything changes | whole screen | ratio (target) | X server: changes / "
                "whole | wall ms per frame: changes / whole |\n"
                "|---|---|---|---|---|---|\n");
    bool failed = false;
    for (const bench::Size& screen : sizes) {
        const int width = screen.width, height = screen.height;
        const std::string size = screen.Name();
        testsupport::XServerOptions options;
        options.width = width;
        options.height = height;
        testsupport::XServer x(options);
        if (!x.ok()) {
            std::fprintf(stderr, "present_bench: %s\n", x.error().c_str());
            return 1;
        }
        char out[] = "/tmp/present-bench-XXXXXX";
        const int fd = mkstemp(out);
        if (fd < 0) return 1;
        close(fd);
        const pid_t child = testsupport::Spawn(
            {argv[0], "--frames", std::to_string(frames), "--rounds", std::to_string(rounds),
             "--child-of-server", std::to_string(x.serverPid())},
            {"DISPLAY=" + x.display(), "-WAYLAND_DISPLAY", "SDL_VIDEODRIVER=x11", "vblank_mode=0",
             "MESA_SHADER_CACHE_DISABLE=true"},
            out);
        int status = 0;
        const bool ended = child > 0 && testsupport::WaitForExit(child, 600000, &status);
        if (!ended && child > 0) testsupport::StopProcess(child, 1000);
        std::vector<double> a, b, ratio, sa, sb, wallA, wallB;
        unsigned long long fullA = 0, fullB = 0;
        bool counted = false;
        std::string log;
        std::ifstream in(out);
        for (std::string line; std::getline(in, line);) {
            int r = 0;
            double ca, cb, xa, xb, wa, wb;
            if (std::sscanf(line.c_str(), "round %d %lf %lf %lf %lf %lf %lf", &r, &ca, &cb, &xa,
                            &xb, &wa, &wb) == 7) {
                a.push_back(ca);
                b.push_back(cb);
                ratio.push_back(ca / cb);
                sa.push_back(xa);
                sb.push_back(xb);
                wallA.push_back(wa);
                wallB.push_back(wb);
            } else if (std::sscanf(line.c_str(), "full_frames %llu %llu", &fullA, &fullB) == 2) {
                counted = true;
            } else {
                log += "  " + size + ": " + line + "\n";
            }
        }
        std::remove(out);
        if (!ended || !WIFEXITED(status) || WEXITSTATUS(status) != 0 || a.empty() || !counted) {
            std::printf("| %s | failed | | | | |\n%s", size.c_str(), log.c_str());
            failed = true;
            continue;
        }
        const double target = Target(width, height);
        const bench::Spread r = *bench::SpreadOf(ratio); // as many as the rounds, at least one
        std::printf(
            "| %s | %.3f | %.3f | %.3f, pairs %.3f to %.3f (%.2f: %s) | %.3f / %.3f | %.2f "
            "/ %.2f |\n",
            size.c_str(), *bench::Median(a), *bench::Median(b), r.median, r.min, r.max, target,
            target == 0          ? "no target"
            : r.median <= target ? "met"
                                 : "missed",
            *bench::Median(sa), *bench::Median(sb), *bench::Median(wallA), *bench::Median(wallB));
        // Every changing frame must have gone through the damage path, every other whole.
        const unsigned long long expected = static_cast<unsigned long long>(rounds) * frames;
        if (fullA != 0 || fullB != expected) {
            std::printf("  %s: %llu changing frames were drawn whole, %llu of %llu others\n",
                        size.c_str(), fullA, fullB, expected);
            failed = true;
        }
        std::fflush(stdout);
    }
    return failed ? 1 : 0;
}
