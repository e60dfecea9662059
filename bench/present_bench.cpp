// The presenter's cost when everything changes: the program's real scene (InitD3D, InitPoint,
// Render) with a new angle every frame, through the path that draws only what changed, against a
// clear-and-present of the whole screen through the same device (the clear colour alternates, so
// every such frame is drawn and copied whole). Frames as fast as they come (vblank_mode=0).
// Each size runs in a child of its own on a private Xvfb; the blocks of the two kinds alternate,
// and the runner prints CPU ms per frame of each (all threads of the process, the rasteriser's
// included), the X server's CPU ms per frame, and the ratio against the targets.
//
//   present_bench [--frames N] [--rounds N] [--sizes WxH,...]
//
// D3D8GL_CONTEXT (and Mesa's overrides) in its environment choose the kind of context.
#include <SDL.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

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

// Reads the given clock as seconds in a double. CLOCK_MONOTONIC has no meaningful zero, so callers
// use only the difference between two readings or a deadline computed from one.
double Seconds(clockid_t clock) {
    timespec t{};
    clock_gettime(clock, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

// User plus system time since the process started. The value only grows, so a block's cost is the
// reading after it minus the reading before it.
double ProcessCpuMs() {
    rusage ru{};
    getrusage(RUSAGE_SELF, &ru);
    const auto ms = [](const timeval& t) { return t.tv_sec * 1e3 + t.tv_usec / 1e3; };
    return ms(ru.ru_utime) + ms(ru.ru_stime);
}

// Another process's user + system time, from /proc; 0 when it cannot be read.
double OtherCpuMs(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The second field of the stat line is the command name in parentheses, which may itself hold
    // spaces or a ')'. Searching for the last ')' skips it whatever it contains: "1234 (Xvfb) S 1
    // ..." leaves "S 1 ...", so the next word read is field 3.
    const auto paren = text.rfind(')');
    if (paren == std::string::npos) return 0;
    std::istringstream fields(text.substr(paren + 2));
    std::string field;
    double utime = 0, stime = 0;
    // Counts fields from 1 as proc(5) does, starting at 3 because the pid and the name are already
    // passed. A line that ends early leaves the missing times at 0.
    for (int i = 3; i <= 15 && fields >> field; ++i) {
        if (i == 14) utime = std::stod(field);
        if (i == 15) stime = std::stod(field);
    }
    // The kernel gives these times in clock ticks. At 100 ticks a second, 25 ticks become 250 ms
    // and nothing finer than 10 ms can be seen, which is why it is read around a whole block and
    // not around a frame.
    return (utime + stime) * 1000.0 / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// Takes its argument by value because it sorts it, so the caller's vector keeps its order. An even
// count averages the middle two: {3, 1, 2, 10} gives 2.5. An empty vector gives 0.
double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n == 0 ? 0 : n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// Averages per frame over one block, not totals.
struct Block {
    double cpuMs = 0, serverMs = 0, wallMs = 0;
};

// One size, in this process: the X server is the parent's, `server` its pid.
int RunChild(int frames, int rounds, pid_t server) {
    // As the program's entry point does: D3D8GL_CONTEXT picks the kind of context measured.
    std::string complaint;
    // Done before InitD3D below creates the device. A value that draws a complaint is reported and
    // the run goes on with whatever the parser returned.
    d3d8gl::SetContextChoice(d3d8gl::ParseContextChoice(std::getenv("D3D8GL_CONTEXT"), &complaint));
    if (!complaint.empty()) std::fprintf(stderr, "present_bench: %s\n", complaint.c_str());
    SDL_Window* window = bench::OpenStandInWindow("present_bench");
    if (window == nullptr) return EXIT_FAILURE;
    int status = EXIT_SUCCESS;
    {
        // This inner scope ends the services and the three references before the window is
        // destroyed and SDL is shut down below.
        os::SdlOsServices os;
        ComRef<IDirect3D8> d3d;
        ComRef<IDirect3DDevice8> device;
        ComRef<IDirect3DVertexBuffer8> buffer;
        rosette::ResetSceneState();
        HRESULT hr =
            rosette::InitD3D(d3d, device, SDL_GetWindowID(window), &d3d8gl::Direct3DCreate8, os);
        if (SUCCEEDED(hr)) hr = rosette::InitPoint(device.Get(), buffer);
        if (FAILED(hr)) {
            std::fprintf(stderr, "present_bench: set-up failed: 0x%08x\n",
                         static_cast<unsigned>(hr));
            status = EXIT_FAILURE;
        }
        // The frame counters belong to the concrete device, not to the Direct3D interface. After a
        // failed set-up the device may be null, and the cast then yields null too; the checks on
        // status keep it from being used.
        auto* gl = dynamic_cast<d3d8gl::GlDevice*>(device.Get());
        if (status == EXIT_SUCCESS && (gl == nullptr || !gl->Presenter().DrawsChangesOnly())) {
            std::fprintf(stderr, "present_bench: the device does not draw only what changed\n");
            status = EXIT_FAILURE;
        }
        if (status == EXIT_SUCCESS) {
            bench::ShowStandInWindow(window);
            // The window's first exposes and moves, each of which makes a whole frame.
            const double settle = Seconds(CLOCK_MONOTONIC) + 1.0;
            while (Seconds(CLOCK_MONOTONIC) < settle) {
                bench::DrainEvents();
                SDL_Delay(10);
            }
            D3DCOLOR clear = 0;
            const auto changing = [&] {
                rosette::AdvanceAnimation();
                return rosette::Render(device.Get(), buffer.Get());
            };
            const auto whole = [&] {
                // Flips between 0 and 0x00010101, one step in each of red, green and blue, which
                // is enough to make every clear differ from the last.
                clear ^= 0x00010101;
                HRESULT r = device->Clear(0, nullptr, D3DCLEAR_TARGET, clear, 0.0f, 0);
                if (SUCCEEDED(r)) r = device->BeginScene();
                if (SUCCEEDED(r)) r = device->EndScene();
                if (SUCCEEDED(r)) r = device->Present(nullptr, nullptr, 0, nullptr);
                return r;
            };
            // Runs one block of either kind and returns its averages. It shares hr with the code
            // around it, so a failed frame ends this block, the remaining rounds and finally the
            // child with a failure status. Whole frames are added to *fullFrames, which the caller
            // keeps across rounds.
            const auto block = [&](auto&& frame, std::uint64_t* fullFrames) {
                // The first frame after the other kind is drawn whole: not timed.
                bench::DrainEvents();
                hr = frame();
                // Read after the untimed frame, so that frame's whole draw is not held against the
                // changing kind.
                const std::uint64_t full0 = gl->Presenter().counts().full;
                const double cpu0 = ProcessCpuMs(), server0 = OtherCpuMs(server),
                             wall0 = Seconds(CLOCK_MONOTONIC);
                for (int i = 0; i < frames && SUCCEEDED(hr); ++i) {
                    bench::DrainEvents();
                    hr = frame();
                }
                *fullFrames += gl->Presenter().counts().full - full0;
                return Block{(ProcessCpuMs() - cpu0) / frames,
                             (OtherCpuMs(server) - server0) / frames,
                             (Seconds(CLOCK_MONOTONIC) - wall0) * 1e3 / frames};
            };
            std::uint64_t fullChanging = 0, fullWhole = 0;
            block(changing, &fullChanging); // warm-up: both kinds compiled and sized
            block(whole, &fullWhole);
            // The warm-up blocks counted their frames as well. Without this reset the totals would
            // exceed rounds times frames and the parent's check would fail.
            fullChanging = fullWhole = 0;
            for (int r = 0; r < rounds && SUCCEEDED(hr); ++r) {
                // The order swaps from round to round.
                const Block a = r % 2 == 0 ? block(changing, &fullChanging) : Block{};
                // The whole-screen block runs in every round, with the other kind before it in
                // even rounds and after it in odd ones. Drift during the run therefore does not
                // always favour the same kind.
                const Block b = block(whole, &fullWhole);
                const Block a2 = r % 2 == 1 ? block(changing, &fullChanging) : a;
                // The parent parses this line with sscanf, so the order must match there: CPU,
                // server and wall time, each with the changing kind first.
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
        // Also reached when set-up failed, with some of the references possibly still empty.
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

// Plays two parts. Started by a user, it launches a server and a copy of itself for each size and
// turns the copy's output into a table row; started with --child-of-server, it does the measuring.
int main(int argc, char** argv) {
    int frames = 200, rounds = 6;
    std::string sizes = "1280x720,1920x1080,3840x2160";
    pid_t server = -1;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
        // Every option takes a value, so a lone last argument gets the usage text whatever it is.
        if (value == nullptr) {
            std::fprintf(stderr,
                         "usage: present_bench [--frames N] [--rounds N] [--sizes WxH,...]\n");
            return 2;
        }
        // atoi gives 0 for text that is no number; the lower bound of 1 also keeps the per-frame
        // averages from dividing by zero.
        if (arg == "--frames")
            frames = std::max(1, std::atoi(value));
        else if (arg == "--rounds")
            rounds = std::max(1, std::atoi(value));
        else if (arg == "--sizes")
            sizes = value;
        else if (arg == "--child-of-server")
            server = std::atoi(value);
        else {
            std::fprintf(stderr, "present_bench: unknown argument %s\n", arg.c_str());
            return 2;
        }
        ++i;
    }
    // Must come before the table is printed and the sizes are walked, or each child would start
    // servers and children of its own.
    if (server > 0) return RunChild(frames, rounds, server);

    std::printf("CPU ms per frame, whole process (rasteriser threads included); X server apart.\n"
                "%d rounds of %d frames of each kind, vblank_mode=0, llvmpipe in Xvfb.\n\n",
                rounds, frames);
    std::printf("| size | everything changes | whole screen | ratio (target) | X server: changes / "
                "whole |\n"
                "|---|---|---|---|---|\n");
    bool failed = false;
    std::istringstream list(sizes);
    for (std::string size; std::getline(list, size, ',');) {
        int width = 0, height = 0;
        if (std::sscanf(size.c_str(), "%dx%d", &width, &height) != 2 || width <= 0 || height <= 0) {
            std::fprintf(stderr, "present_bench: bad size %s\n", size.c_str());
            return 2;
        }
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
        // mkstemp has created the file and filled in its name; only the name is passed on, so the
        // descriptor is not needed.
        close(fd);
        const pid_t child = testsupport::Spawn(
            {argv[0], "--frames", std::to_string(frames), "--rounds", std::to_string(rounds),
             "--child-of-server", std::to_string(x.serverPid())},
            {"DISPLAY=" + x.display(), "-WAYLAND_DISPLAY", "SDL_VIDEODRIVER=x11", "vblank_mode=0",
             "MESA_SHADER_CACHE_DISABLE=true"},
            out);
        int status = 0;
        // False both when the child could not be started and when the wait gave up; in the second
        // case the child is stopped before its output is read.
        const bool ended = child > 0 && testsupport::WaitForExit(child, 600000, &status);
        if (!ended && child > 0) testsupport::StopProcess(child, 1000);
        std::vector<double> a, b, ratio, sa, sb;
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
                // The ratio is taken within a round, so a slow spell that hits both blocks largely
                // cancels: 2.0 / 4.0 and 3.0 / 6.0 both give 0.5.
                ratio.push_back(ca / cb);
                sa.push_back(xa);
                sb.push_back(xb);
            } else if (std::sscanf(line.c_str(), "full_frames %llu %llu", &fullA, &fullB) == 2) {
                counted = true;
            } else {
                // Anything else the child wrote is kept and shown only if this size fails.
                log += "  " + size + ": " + line + "\n";
            }
        }
        std::remove(out);
        // The status is examined only for a child that ended. Requiring at least one round also
        // keeps the min_element and max_element calls below from dereferencing an empty range.
        if (!ended || !WIFEXITED(status) || WEXITSTATUS(status) != 0 || a.empty() || !counted) {
            std::printf("| %s | failed | | | |\n%s", size.c_str(), log.c_str());
            failed = true;
            continue;
        }
        // A missed target is only printed; the exit status depends on failed runs and on the frame
        // counts below.
        const double target = Target(width, height);
        const double m = Median(ratio);
        std::printf("| %s | %.3f | %.3f | %.3f, pairs %.3f to %.3f (%.2f: %s) | %.3f / %.3f |\n",
                    size.c_str(), Median(a), Median(b), m,
                    *std::min_element(ratio.begin(), ratio.end()),
                    *std::max_element(ratio.begin(), ratio.end()), target,
                    target == 0   ? "no target"
                    : m <= target ? "met"
                                  : "missed",
                    Median(sa), Median(sb));
        // Every changing frame must have gone through the damage path, every other whole.
        const unsigned long long expected = static_cast<unsigned long long>(rounds) * frames;
        // With the defaults, 6 rounds of 200 frames must give 0 and 1200.
        if (fullA != 0 || fullB != expected) {
            std::printf("  %s: %llu changing frames were drawn whole, %llu of %llu others\n",
                        size.c_str(), fullA, fullB, expected);
            failed = true;
        }
        // Shows each finished row at once even when stdout is a pipe or a file.
        std::fflush(stdout);
    }
    return failed ? 1 : 0;
}
