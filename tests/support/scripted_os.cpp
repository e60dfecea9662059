// Scripted OS services, logging through the shared Recorder.
#include "tests/support/scripted_os.h"

namespace testsupport {

int ScriptedOs::GetSystemMetrics(int index) {
    // The code Note returns is dropped here and in the other calls, so a requested failure does
    // not change their results.
    log_.Note(Op::GetSystemMetrics, {double(index)});
    if (index == os::SM_CXSCREEN) return width_;
    if (index == os::SM_CYSCREEN) return height_;
    return 0;
}

std::uint32_t ScriptedOs::GetTickCount() {
    log_.Note(Op::GetTickCount, {});
    // Taken before the step, so a read returns the current time and only the next one sees the
    // advance; the unsigned sum wraps at 32 bits.
    const std::uint32_t now = ticks_;
    ticks_ += step_;
    return now;
}

int ScriptedOs::ShowCursor(bool show) {
    log_.Note(Op::ShowCursor, {show ? 1.0 : 0.0});
    ++showCursorCalls_;
    cursor_ += show ? 1 : -1;
    return cursor_;
}

int ScriptedOs::MessageBox(d3d8::HWND owner, const char* text, const char* caption, unsigned type) {
    // A null pointer becomes an empty string, since std::string cannot be built from null.
    const std::string t = text != nullptr ? text : "";
    const std::string c = caption != nullptr ? caption : "";
    log_.Note(Op::MessageBox, {double(owner), double(type)},
              "MessageBox(" + std::to_string(owner) + ",\"" + t + "\",\"" + c + "\"," +
                  std::to_string(type) + ")");
    boxes_.push_back({owner, t, c, type});
    return os::IDOK;
}

} // namespace testsupport
