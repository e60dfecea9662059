/*
 * Builds the scene's starting data and the device state for drawing it. InitPoint seeds a local
 * StarRandom, fills the vertex arrays, then creates the vertex buffer and sets it and the vertex
 * format on the device. ScreenWidth and ScreenHeight must be set before the call: while they are
 * 0, every star lands at (0, 0).
 */
#include "scene/init_point.h"

#include <atomic>
#include <chrono>
#include <cstdint>

#include "scene/scene_state.h"

namespace rosette {

using namespace d3d8;

void StarRandom::Reseed() {
    // The clock alone repeats within its resolution; the call count keeps two calls in the
    // same instant apart.
    static std::atomic<std::uint32_t> calls{0};
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    const auto ns = static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::nanoseconds>(now).count());
    // seed_seq keeps only 32 bits of each value, so the nanosecond count goes in as two halves.
    std::seed_seq seed{static_cast<std::uint32_t>(ns), static_cast<std::uint32_t>(ns >> 32),
                       calls.fetch_add(1, std::memory_order_relaxed)};
    engine_.seed(seed);
}

int StarRandom::Random(int n) {
    // For n = 0 the distribution's upper bound would be -1, below its lower bound, which is
    // undefined behaviour.
    if (n <= 0) return 0;
    return std::uniform_int_distribution<int>(0, n - 1)(engine_);
}

HRESULT InitPoint(IDirect3DDevice8* device, ComRef<IDirect3DVertexBuffer8>& FVertexBuffer) {
    StarRandom random;
    random.Reseed();
    for (TScreenVertex& star : StarVertices) {
        // The draw order (grey, x, y) is part of the field's definition.
        const auto grey = static_cast<std::uint32_t>(random.Random(200) + 40);
        star.x = static_cast<float>(random.Random(ScreenWidth));
        star.y = static_cast<float>(random.Random(ScreenHeight));
        star.z = 0.0f;
        star.rhw = 1.0f;
        star.color = PackXRGB(grey, grey, grey);
    }
    // color is left out here because RosetteGeometry rewrites it from Alpha.
    for (TScreenVertex& v : RosetteVertices) {
        v.z = 0.0f;
        v.rhw = 1.0f;
    }
    for (TScreenVertex& v : SquareVertices) {
        v.z = 0.0f;
        v.rhw = 1.0f;
        v.color = PackXRGB(255, 0, 0);
    }

    // Dropped before the device check, so the caller is not left with the old buffer when the call
    // fails.
    FVertexBuffer.Reset();
    if (device == nullptr) return E_FAIL;

    // The size is that of the largest array, 501 stars of 20 bytes; the square and the rosette
    // need less.
    HRESULT hr = device->CreateVertexBuffer(kVertexBufferBytes, D3DUSAGE_WRITEONLY,
                                            kScreenVertexFvf, D3DPOOL_DEFAULT, FVertexBuffer.Out());
    if (FAILED(hr)) return hr;
    hr = device->SetStreamSource(0, FVertexBuffer.Get(), kVertexStride);
    if (FAILED(hr)) return hr;
    return device->SetVertexShader(kScreenVertexFvf);
}

} // namespace rosette
