// A vertex buffer of the GL device: the bytes live in a CPU copy behind Lock, and every Unlock
// places them at a fresh range of the context's upload ring (see upload_ring.h), so a buffer
// filled and drawn several times in one frame never overwrites what an earlier draw reads.
// Keeps the shared GL context alive, never the device.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/d3d8/d3d8.h"
#include "platform/gl/gl_context.h"
#include "platform/gl/ref_counted.h"

namespace d3d8gl {

class GlVertexBuffer final : public RefCounted<d3d8::IDirect3DVertexBuffer8> {
  public:
    // Null when the memory cannot be had.
    static GlVertexBuffer* Create(std::shared_ptr<GlContext> context, d3d8::UINT length);

    d3d8::HRESULT Lock(d3d8::UINT offsetToLock, d3d8::UINT sizeToLock, d3d8::BYTE** data,
                       d3d8::DWORD flags) override;
    d3d8::HRESULT Unlock() override;

    d3d8::UINT length() const { return length_; }
    const GlContext* context() const { return context_.get(); }
    // The CPU copy, which Lock hands out.
    const d3d8::BYTE* bytes() const { return data_.get(); }

    // For a draw that reads bytes [0, end): makes them current in the ring and gives the first
    // vertex of the copy there. False if they cannot be uploaded.
    bool PrepareDraw(std::uint32_t end, std::uint32_t* baseVertex);
    // Whether vertices [first, first + count) all have one colour, judged by the bytes drawn;
    // false while locked, when the copy here may be ahead of them.
    bool OneColor(std::uint32_t first, std::uint32_t count) const;

  private:
    GlVertexBuffer(std::shared_ptr<GlContext> context, d3d8::UINT length,
                   std::unique_ptr<d3d8::BYTE[]> data);
    ~GlVertexBuffer() override = default;

    // Bytes [0, end) to a new place in the ring.
    bool Upload(std::uint32_t end);

    std::shared_ptr<GlContext> context_;
    d3d8::UINT length_;
    std::unique_ptr<d3d8::BYTE[]> data_;
    bool locked_ = false;
    std::uint32_t lockEnd_ = 0;
    // Where the latest copy is: its ring generation (0: none), first byte, and how much of the
    // buffer's prefix it holds.
    std::uint64_t copyGeneration_ = 0;
    std::uint32_t copyOffset_ = 0;
    std::uint32_t copyEnd_ = 0;
};

} // namespace d3d8gl
