// Event sequences for the whole program: a byte string decodes into a start (clock, message-box
// behaviour, accepted display formats, a failing set-up call) and steps (focus, minimise and
// restore events, idle passes, keys, changes of the display's size, clock jumps, injected device
// failures). Play runs the
// program over them, ends it with Escape, and checks after every handler that the main window
// keeps its activity table: FActive as the table says, a failure report leaves nothing held
// and rendering stopped, Angle and Alpha move only in idle passes that render and advance, each
// frame's calls and report match the calls that failed, references balance. The random-sequence
// test and the fuzz target share it; no gtest here.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/d3d8/d3d8.h"
#include "tests/support/recording_device.h"
#include "tests/support/scripted_program.h"

namespace reliability {

enum class StepKind {
    kIdle,        // `value` idle passes with nothing happening
    kFocusGained, // the main window takes the focus
    kFocusLost,   // another application takes it
    kMinimized,   // the window manager iconifies the window
    kRestored,    // and brings it back
    kShown,
    kHidden,
    kKey,            // a key other than Escape: `value` the key, `shift` its modifiers
    kDisplayChanged, // the display takes another size
    kClockJump,      // the tick counter jumps ahead by `value` ms (wrapping)
    kClockStep,      // each tick reading from now on advances the clock by `value` ms
    kInjectFailure,  // the `nth` call of `op` from now returns `code`
};

struct Step {
    StepKind kind = StepKind::kIdle;
    std::uint32_t value = 0;
    std::uint8_t shift = 0;
    testsupport::Op op = testsupport::Op::Clear;
    int nth = 1;
    d3d8::HRESULT code = 0;
};

enum class Formats { kX8R8G8B8Only, kAll, kA8R8G8B8Only, kNone };

struct Sequence {
    std::uint32_t startTicks = 0;
    std::uint32_t stepPerRead = 0;
    testsupport::BoxFocus boxFocus = testsupport::BoxFocus::kTakes;
    Formats formats = Formats::kX8R8G8B8Only;
    bool failAtStart = false; // `startFailure` is armed before the window is created
    Step startFailure;
    std::vector<Step> steps;
};

// Any bytes decode; an empty string is a start with no steps. At most kMaxSteps steps.
constexpr std::size_t kMaxSteps = 256;
Sequence Decode(const std::uint8_t* data, std::size_t size);

// One line per step, to reproduce a failing sequence by reading it.
std::string Describe(const Sequence& sequence);

struct Outcome {
    std::vector<std::string> violations; // empty when every rule held
    int frames = 0;                      // frames presented
    int reports = 0;                     // message boxes shown
    int restores = 0;
    int displayRestores = 0; // restores a change of the display's size raised
    int advances = 0;        // animation steps
    int failuresFired = 0;   // injected failures that were hit
};

Outcome Play(const Sequence& sequence);

} // namespace reliability
