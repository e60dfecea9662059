// Where each vertex upload goes in the one GL buffer of a context: always a range that no
// draw issued so far reads, so the write never has to wait for the rasteriser. Uploads follow
// each other through the buffer; one that no longer fits starts fresh storage (the GL buffer is
// orphaned, the old storage lives on until its draws are done) and bumps the generation, which
// tells every earlier placement that it is gone. Arithmetic only; the GL calls are the
// context's.
#pragma once

#include <cstdint>

#include "platform/gl/screen_vertex.h"

namespace d3d8gl {

class UploadRing {
  public:
    // Offsets are kept multiples of the vertex stride so that a placement is also a first vertex.
    static constexpr std::uint32_t kAlignment = kScreenVertexStride;

    struct Slot {
        std::uint32_t offset;
        bool orphan; // fresh storage must be set up before writing at offset
    };

    explicit UploadRing(std::uint32_t capacity) { Resize(capacity); }

    // `bytes` must be at most capacity().
    Slot Reserve(std::uint32_t bytes) {
        const std::uint32_t size = RoundUp(bytes);
        bool orphan = false;
        if (size > capacity_ - head_) {
            head_ = 0;
            ++generation_;
            orphan = true;
        }
        const Slot slot{head_, orphan};
        head_ += size;
        return slot;
    }

    // New, empty storage of `capacity` bytes (rounded down to the alignment).
    void Resize(std::uint32_t capacity) {
        capacity_ = capacity - capacity % kAlignment;
        head_ = 0;
        ++generation_;
    }

    std::uint32_t capacity() const { return capacity_; }
    // Starts at 1; 0 never names live storage.
    std::uint64_t generation() const { return generation_; }

    static constexpr std::uint32_t RoundUp(std::uint32_t bytes) {
        return (bytes + kAlignment - 1) / kAlignment * kAlignment;
    }

  private:
    std::uint32_t capacity_ = 0;
    std::uint32_t head_ = 0;
    std::uint64_t generation_ = 0;
};

} // namespace d3d8gl
