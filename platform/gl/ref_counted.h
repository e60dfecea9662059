// The counting that every runtime object shares: born with one reference, deleted by the last
// Release.
#pragma once

#include "platform/d3d8/d3d8.h"

namespace d3d8gl {

template <class Interface> class RefCounted : public Interface {
  public:
    d3d8::ULONG AddRef() override { return ++refs_; }
    d3d8::ULONG Release() override {
        const d3d8::ULONG left = --refs_;
        if (left == 0) delete this;
        return left;
    }

  protected:
    RefCounted() = default;
    virtual ~RefCounted() = default;
    RefCounted(const RefCounted&) = delete;
    RefCounted& operator=(const RefCounted&) = delete;

  private:
    d3d8::ULONG refs_ = 1;
};

} // namespace d3d8gl
