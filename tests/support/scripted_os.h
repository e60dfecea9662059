// Scripted operating-system services for tests: a settable screen size, a settable clock, a
// pointer counter and recorded message boxes. Every call is logged in a Recorder's log, so a
// test sees its order against the device calls ("ShowCursor(0)" before "Direct3DCreate8(120)").
//
//   testsupport::Recorder rec;
//   testsupport::ScriptedOs os(rec);
//   os.SetScreenSize(1366, 768);
//   os.SetTicks(0xFFFFFFF0u); os.Advance(0x20);    // GetTickCount() == 0x10: it wraps
//
// Logged as GetSystemMetrics(index), GetTickCount(), ShowCursor(0|1) and
// MessageBox(owner,"text","caption",type). MessageBox returns IDOK.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/os/os_services.h"
#include "tests/support/recording_device.h"

namespace testsupport {

struct MessageBoxCall {
    d3d8::HWND owner;
    std::string text;
    std::string caption;
    unsigned type;
};

class ScriptedOs final : public os::IOsServices {
  public:
    explicit ScriptedOs(Recorder& log) : log_(log) {}

    // The size GetSystemMetrics gives for SM_CXSCREEN / SM_CYSCREEN (default 1024 x 768).
    void SetScreenSize(int width, int height) {
        width_ = width;
        height_ = height;
    }
    // The clock: GetTickCount returns the current value, then adds the step (default 0), so a
    // loop that polls the clock sees time pass. All arithmetic wraps at 2^32.
    void SetTicks(std::uint32_t ticks) { ticks_ = ticks; }
    void Advance(std::uint32_t ms) { ticks_ += ms; }
    void SetStepPerRead(std::uint32_t ms) { step_ = ms; }
    std::uint32_t ticks() const { return ticks_; }

    // The display counter as ShowCursor keeps it (starts at 0; visible while >= 0).
    int cursorCounter() const { return cursor_; }
    int showCursorCalls() const { return showCursorCalls_; }
    const std::vector<MessageBoxCall>& messageBoxes() const { return boxes_; }

    int GetSystemMetrics(int index) override;
    std::uint32_t GetTickCount() override;
    int ShowCursor(bool show) override;
    int MessageBox(d3d8::HWND owner, const char* text, const char* caption, unsigned type) override;

  private:
    Recorder& log_;
    int width_ = 1024;
    int height_ = 768;
    std::uint32_t ticks_ = 0;
    std::uint32_t step_ = 0;
    int cursor_ = 0;
    int showCursorCalls_ = 0;
    std::vector<MessageBoxCall> boxes_;
};

} // namespace testsupport
