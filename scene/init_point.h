// Scene set-up: a fresh star field, the fixed vertex fields, and the one vertex buffer that
// every shape is drawn through, bound to stream 0.
#pragma once

#include <random>

#include "platform/d3d8/com_ref.h"
#include "platform/d3d8/d3d8.h"

namespace rosette {

inline constexpr d3d8::UINT kVertexStride = 20;
inline constexpr d3d8::UINT kVertexBufferBytes = 10020;

// Fills the three arrays first (so they are complete whatever the device does), then replaces
// FVertexBuffer with a new buffer on `device`. E_FAIL without a device; else the first failure.
d3d8::HRESULT InitPoint(d3d8::IDirect3DDevice8* device,
                        d3d8::ComRef<d3d8::IDirect3DVertexBuffer8>& FVertexBuffer);

// The star field's generator: reseeded from the clock on every call of Reseed, and
// uniform integers in [0, n) with Random(0) == 0.
class StarRandom {
  public:
    void Reseed();
    int Random(int n);

  private:
    std::mt19937 engine_;
};

} // namespace rosette
