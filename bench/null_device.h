// A device that does nothing but hand out a real lock buffer, so that a benchmark of the frame
// code measures the system's own work: geometry, copies and the calls through the interface.
// It counts the calls of a frame so a benchmark can show that every frame went all the way.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/d3d8/d3d8.h"

namespace bench {

struct NullCallCounts {
    std::uint64_t locks = 0;
    std::uint64_t lockedBytes = 0;
    std::uint64_t draws = 0;
    std::uint64_t presents = 0;
};

class NullVertexBuffer final : public d3d8::IDirect3DVertexBuffer8 {
  public:
    NullVertexBuffer(d3d8::UINT length, NullCallCounts& counts)
        : length_(length), data_(std::make_unique<d3d8::BYTE[]>(length)), counts_(counts) {}

    d3d8::ULONG AddRef() override { return ++refs_; }
    d3d8::ULONG Release() override {
        const d3d8::ULONG left = --refs_;
        if (left == 0) delete this;
        return left;
    }

    d3d8::HRESULT Lock(d3d8::UINT offset, d3d8::UINT size, d3d8::BYTE** data,
                       d3d8::DWORD) override {
        if (size == 0) size = length_ - offset;
        if (data == nullptr || offset > length_ || size > length_ - offset)
            return d3d8::D3DERR_INVALIDCALL;
        *data = data_.get() + offset;
        ++counts_.locks;
        counts_.lockedBytes += size;
        return d3d8::D3D_OK;
    }
    d3d8::HRESULT Unlock() override { return d3d8::D3D_OK; }

    const d3d8::BYTE* data() const { return data_.get(); }

  private:
    ~NullVertexBuffer() = default;
    d3d8::ULONG refs_ = 1;
    d3d8::UINT length_;
    std::unique_ptr<d3d8::BYTE[]> data_;
    NullCallCounts& counts_;
};

class NullDevice final : public d3d8::IDirect3DDevice8 {
  public:
    NullDevice() = default;
    NullDevice(const NullDevice&) = delete;
    NullDevice& operator=(const NullDevice&) = delete;

    // Lives on the benchmark's stack: references are counted but never destroy it.
    d3d8::ULONG AddRef() override { return ++refs_; }
    d3d8::ULONG Release() override { return --refs_; }

    d3d8::HRESULT CreateVertexBuffer(d3d8::UINT length, d3d8::DWORD, d3d8::DWORD, d3d8::D3DPOOL,
                                     d3d8::IDirect3DVertexBuffer8** vertexBuffer) override {
        if (vertexBuffer == nullptr) return d3d8::D3DERR_INVALIDCALL;
        *vertexBuffer = new NullVertexBuffer(length, counts);
        return d3d8::D3D_OK;
    }
    d3d8::HRESULT SetStreamSource(d3d8::UINT, d3d8::IDirect3DVertexBuffer8*, d3d8::UINT) override {
        return d3d8::D3D_OK;
    }
    d3d8::HRESULT SetVertexShader(d3d8::DWORD) override { return d3d8::D3D_OK; }
    d3d8::HRESULT Clear(d3d8::DWORD, const d3d8::D3DRECT*, d3d8::DWORD, d3d8::D3DCOLOR, float,
                        d3d8::DWORD) override {
        return d3d8::D3D_OK;
    }
    d3d8::HRESULT BeginScene() override { return d3d8::D3D_OK; }
    d3d8::HRESULT EndScene() override { return d3d8::D3D_OK; }
    d3d8::HRESULT SetRenderState(d3d8::D3DRENDERSTATETYPE, d3d8::DWORD) override {
        return d3d8::D3D_OK;
    }
    d3d8::HRESULT DrawPrimitive(d3d8::D3DPRIMITIVETYPE, d3d8::UINT, d3d8::UINT) override {
        ++counts.draws;
        return d3d8::D3D_OK;
    }
    d3d8::HRESULT Present(const d3d8::RECT*, const d3d8::RECT*, d3d8::HWND,
                          const d3d8::RGNDATA*) override {
        ++counts.presents;
        return d3d8::D3D_OK;
    }

    NullCallCounts counts;

  private:
    d3d8::ULONG refs_ = 1;
};

} // namespace bench
