// The system's own work per frame, against a device that does nothing: the animation step, the
// square and rosette geometry, the three lock-copy-unlock-draw passes and the calls around them.
// Global operator new is replaced by a counting one, so every benchmark reports the heap
// allocations it made per iteration ("allocs").
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <new>

#include "bench/null_device.h"
#include "gfx/render.h"
#include "platform/d3d8/com_ref.h"
#include "scene/animation.h"
#include "scene/init_point.h"
#include "scene/scene_state.h"

namespace {

std::atomic<std::uint64_t> g_allocations{0};

void* CountedAlloc(std::size_t size, std::size_t alignment) {
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    if (size == 0) size = 1;
    void* p = alignment <= alignof(std::max_align_t)
                  ? std::malloc(size)
                  : std::aligned_alloc(alignment, (size + alignment - 1) / alignment * alignment);
    return p;
}

void* CountedAllocOrThrow(std::size_t size, std::size_t alignment) {
    void* p = CountedAlloc(size, alignment);
    if (p == nullptr) throw std::bad_alloc();
    return p;
}

} // namespace

void* operator new(std::size_t n) {
    return CountedAllocOrThrow(n, 0);
}
void* operator new[](std::size_t n) {
    return CountedAllocOrThrow(n, 0);
}
void* operator new(std::size_t n, std::align_val_t a) {
    return CountedAllocOrThrow(n, static_cast<std::size_t>(a));
}
void* operator new[](std::size_t n, std::align_val_t a) {
    return CountedAllocOrThrow(n, static_cast<std::size_t>(a));
}
void* operator new(std::size_t n, const std::nothrow_t&) noexcept {
    return CountedAlloc(n, 0);
}
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept {
    return CountedAlloc(n, 0);
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete[](void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    std::free(p);
}
void operator delete(void* p, std::align_val_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::align_val_t) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t, std::align_val_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept {
    std::free(p);
}

namespace {

using namespace rosette;

// The scene as the program has it after start-up on a 1920 x 1080 screen.
struct Scene {
    Scene() {
        ResetSceneState();
        ScreenWidth = 1920;
        ScreenHeight = 1080;
        CenterX = ScreenWidth / 2;
        CenterY = ScreenHeight / 2;
        hr = InitPoint(&device, buffer);
    }
    bench::NullDevice device;
    d3d8::ComRef<d3d8::IDirect3DVertexBuffer8> buffer;
    d3d8::HRESULT hr;
};

// Runs `body` once per iteration and reports the allocations it made per iteration.
template <class Body> void Measure(benchmark::State& state, Body body) {
    const std::uint64_t before = g_allocations.load(std::memory_order_relaxed);
    for (auto _ : state) {
        if (!body()) {
            state.SkipWithError("a device call failed");
            break;
        }
    }
    const std::uint64_t made = g_allocations.load(std::memory_order_relaxed) - before;
    state.counters["allocs"] =
        benchmark::Counter(static_cast<double>(made), benchmark::Counter::kAvgIterations);
}

void PerFrameCounters(benchmark::State& state, const bench::NullCallCounts& counts) {
    const auto avg = [](std::uint64_t n) {
        return benchmark::Counter(static_cast<double>(n), benchmark::Counter::kAvgIterations);
    };
    state.counters["locks"] = avg(counts.locks);
    state.counters["bytes"] = avg(counts.lockedBytes);
    state.counters["draws"] = avg(counts.draws);
    state.counters["presents"] = avg(counts.presents);
}

// Render through the scene's buffer, and with `step` one animation step after it: what the
// idle handler does per frame when the animation is due.
void Frames(benchmark::State& state, bool step) {
    Scene scene;
    if (d3d8::FAILED(scene.hr)) return state.SkipWithError("InitPoint failed");
    scene.device.counts = {};
    Measure(state, [&] {
        const d3d8::HRESULT hr = Render(&scene.device, scene.buffer.Get());
        if (step) {
            AdvanceAnimation();
            benchmark::DoNotOptimize(scene.buffer.Get());
        }
        benchmark::ClobberMemory();
        return d3d8::SUCCEEDED(hr);
    });
    PerFrameCounters(state, scene.device.counts);
}

void BM_Frame(benchmark::State& state) {
    Frames(state, true);
}
BENCHMARK(BM_Frame);

void BM_Render(benchmark::State& state) {
    Frames(state, false);
}
BENCHMARK(BM_Render);

void BM_AdvanceAnimation(benchmark::State& state) {
    Scene scene;
    Measure(state, [] {
        AdvanceAnimation();
        benchmark::DoNotOptimize(Angle);
        return true;
    });
}
BENCHMARK(BM_AdvanceAnimation);

// The geometry alone; the angle moves so that no call sees the same input twice in a row.
void BM_SquareGeometry(benchmark::State& state) {
    Scene scene;
    Measure(state, [] {
        AdvanceAnimation();
        SquareGeometry(static_cast<float>(CenterX), static_cast<float>(CenterY));
        benchmark::ClobberMemory();
        return true;
    });
}
BENCHMARK(BM_SquareGeometry);

void BM_RosetteGeometry(benchmark::State& state) {
    Scene scene;
    Measure(state, [] {
        AdvanceAnimation();
        RosetteGeometry();
        benchmark::ClobberMemory();
        return true;
    });
}
BENCHMARK(BM_RosetteGeometry);

} // namespace

int main(int argc, char** argv) {
    // A figure of zero allocations means something only if the counting operator new is the
    // one in use.
    const std::uint64_t before = g_allocations.load();
    int* probe = new int(1);
    benchmark::DoNotOptimize(probe);
    delete probe;
    if (g_allocations.load() == before) {
        std::fprintf(stderr, "frame_bench: the counting operator new is not in use\n");
        return 1;
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
