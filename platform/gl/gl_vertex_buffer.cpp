#include "platform/gl/gl_vertex_buffer.h"

#include <cstring>
#include <new>

#include "platform/gl/screen_vertex.h"

namespace d3d8gl {

using namespace d3d8;

GlVertexBuffer* GlVertexBuffer::Create(std::shared_ptr<GlContext> context, UINT length) {
    std::unique_ptr<BYTE[]> data(new (std::nothrow) BYTE[length]());
    if (data == nullptr) return nullptr;
    return new (std::nothrow) GlVertexBuffer(std::move(context), length, std::move(data));
}

GlVertexBuffer::GlVertexBuffer(std::shared_ptr<GlContext> context, UINT length,
                               std::unique_ptr<BYTE[]> data)
    : context_(std::move(context)), length_(length), data_(std::move(data)) {}

HRESULT GlVertexBuffer::Lock(UINT offsetToLock, UINT sizeToLock, BYTE** data, DWORD) {
    if (data == nullptr || locked_ || offsetToLock > length_) return D3DERR_INVALIDCALL;
    const UINT size = sizeToLock == 0 ? length_ - offsetToLock : sizeToLock;
    if (size > length_ - offsetToLock) return D3DERR_INVALIDCALL;
    locked_ = true;
    lockEnd_ = offsetToLock + size;
    *data = data_.get() + offsetToLock;
    return D3D_OK;
}

HRESULT GlVertexBuffer::Unlock() {
    if (!locked_) return D3DERR_INVALIDCALL;
    locked_ = false;
    if (lockEnd_ == 0) return D3D_OK;
    // Without its window the context cannot take the bytes now; the CPU copy keeps them and
    // the next draw uploads them.
    if (!context_->MakeCurrent()) {
        copyGeneration_ = 0;
        return D3D_OK;
    }
    return Upload(lockEnd_) ? D3D_OK : D3DERR_DRIVERINTERNALERROR;
}

bool GlVertexBuffer::Upload(std::uint32_t end) {
    // The whole buffer's room is taken, so that a later draw reading further can top the copy
    // up in place.
    const UploadRing::Slot slot = context_->ring().Reserve(length_);
    copyGeneration_ = context_->ring().generation();
    copyOffset_ = slot.offset;
    copyEnd_ = end;
    if (context_->ring().Write(copyOffset_, data_.get(), end)) return true;
    copyGeneration_ = 0;
    return false;
}

bool GlVertexBuffer::PrepareDraw(std::uint32_t end, std::uint32_t* baseVertex) {
    if (copyGeneration_ != context_->ring().generation()) {
        if (!Upload(end)) return false;
    } else if (end > copyEnd_) {
        // Never read by a draw yet, so it can be written without waiting.
        if (!context_->ring().Write(copyOffset_ + copyEnd_, data_.get() + copyEnd_, end - copyEnd_))
            return false;
        copyEnd_ = end;
    }
    *baseVertex = copyOffset_ / kScreenVertexStride;
    return true;
}

bool GlVertexBuffer::OneColor(std::uint32_t first, std::uint32_t count) const {
    if (locked_ || count == 0) return false;
    const auto colorOf = [this](std::uint32_t vertex) {
        D3DCOLOR color = 0;
        std::memcpy(&color,
                    data_.get() + std::size_t{vertex} * kScreenVertexStride +
                        kScreenVertexColorOffset,
                    sizeof color);
        return color;
    };
    const D3DCOLOR color = colorOf(first);
    for (std::uint32_t i = 1; i < count; ++i)
        if (colorOf(first + i) != color) return false;
    return true;
}

} // namespace d3d8gl
