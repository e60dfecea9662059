// Decoding and playing event sequences. The checks see the program from three places: probes
// made before and after the form's TApplicationEvents (every application event, first and
// last), the form's activation and key handlers wrapped, and the message boxes. The next step
// is applied at the end of every idle pass, so steps follow the program's own pace.
#include "tests/reliability/event_sequence.h"

#include <array>
#include <numbers>
#include <optional>

#include "platform/d3d8/error_text.h"
#include "scene/scene_state.h"

namespace reliability {

using namespace d3d8;
using testsupport::Call;
using testsupport::Kind;
using testsupport::Op;
using E = vcl::WindowEventType;

namespace {

// A failure step picks from this table by a byte modulo its size, so adding, removing or moving an
// entry changes what an existing input decodes to. The same holds for kCodes.
constexpr std::array<Op, 14> kDeviceOps = {Op::Direct3DCreate8,
                                           Op::CheckDeviceType,
                                           Op::CreateDevice,
                                           Op::CreateVertexBuffer,
                                           Op::SetStreamSource,
                                           Op::SetVertexShader,
                                           Op::Clear,
                                           Op::BeginScene,
                                           Op::Lock,
                                           Op::Unlock,
                                           Op::DrawPrimitive,
                                           Op::EndScene,
                                           Op::Present,
                                           Op::SetRenderState};
constexpr std::array<HRESULT, 6> kCodes = {
    E_FAIL,        D3DERR_DEVICELOST,         D3DERR_INVALIDCALL, D3DERR_OUTOFVIDEOMEMORY,
    E_OUTOFMEMORY, D3DERR_DRIVERINTERNALERROR};
// The device and buffer calls of one whole frame, in order.
constexpr std::array<Op, 17> kFrame = {
    Op::Clear,          Op::BeginScene, Op::Lock,          Op::Unlock,         Op::DrawPrimitive,
    Op::Lock,           Op::Unlock,     Op::DrawPrimitive, Op::SetRenderState, Op::SetRenderState,
    Op::SetRenderState, Op::Lock,       Op::Unlock,        Op::DrawPrimitive,  Op::SetRenderState,
    Op::EndScene,       Op::Present};
// The animation steps only when more than this has passed: a difference of 30 leaves it still, 31
// moves it.
constexpr std::uint32_t kStepMs = 30;
// Compared with the recorder's fault as a whole string, so it must match the recorder's wording
// exactly.
constexpr char kUnboundDraw[] = "DrawPrimitive with no stream source";

// Keeps a pointer to the caller's bytes without copying them, so they must outlive the reader.
class Reader {
  public:
    Reader(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    bool Empty() const { return at_ >= size_; }
    // Past the end every byte reads 0.
    std::uint8_t Byte() { return at_ < size_ ? data_[at_++] : 0; }
    // The first byte is the highest. Bytes 01 02 03 04 give 0x01020304; when only 01 is left, the
    // missing ones read as 0 and the result is 0x01000000.
    std::uint32_t U32() {
        std::uint32_t v = 0;
        for (int k = 0; k < 4; ++k)
            v = v << 8 | Byte();
        return v;
    }

  private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t at_ = 0;
};

// Takes three bytes in this order: call, count, code. Bytes 6, 5, 1 give Clear, 1 + 5 % 4 = 2 and
// D3DERR_DEVICELOST: the second Clear from the moment of arming fails with that code.
Step DecodeFailure(Reader& r) {
    Step s;
    s.kind = StepKind::kInjectFailure;
    s.op = kDeviceOps[r.Byte() % kDeviceOps.size()];
    s.nth = 1 + r.Byte() % 4;
    s.code = kCodes[r.Byte() % kCodes.size()];
    return s;
}

const char* KindName(StepKind kind) {
    switch (kind) {
    case StepKind::kIdle:
        return "idle";
    case StepKind::kFocusGained:
        return "focus gained";
    case StepKind::kFocusLost:
        return "focus lost";
    case StepKind::kMinimized:
        return "minimized";
    case StepKind::kRestored:
        return "restored";
    case StepKind::kShown:
        return "shown";
    case StepKind::kHidden:
        return "hidden";
    case StepKind::kKey:
        return "key";
    case StepKind::kDisplayChanged:
        return "display changed";
    case StepKind::kClockJump:
        return "clock jump";
    case StepKind::kClockStep:
        return "clock step";
    case StepKind::kInjectFailure:
        return "fail";
    }
    return "?";
}

std::string Hex(std::uint32_t v) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", v);
    return text;
}

std::string DescribeStep(const Step& s) {
    std::string line = KindName(s.kind);
    switch (s.kind) {
    case StepKind::kIdle:
    case StepKind::kClockJump:
    case StepKind::kClockStep:
        line += " " + std::to_string(s.value);
        break;
    case StepKind::kKey:
        line += " " + std::to_string(s.value) + " shift " + std::to_string(s.shift);
        break;
    case StepKind::kInjectFailure:
        line += std::string(" ") + testsupport::OpName(s.op) + " call +" + std::to_string(s.nth) +
                " with " + Hex(static_cast<std::uint32_t>(s.code));
        break;
    default:
        break;
    }
    return line;
}

// The sum is made in double and rounded to float, because AfterIdle compares the result for exact
// equality. Past a full turn it wraps: 6.25 becomes 6.30, which is above 6.2832, and ends near
// 0.0168.
float NextAngle(float angle) {
    constexpr double kTwoPi = 2 * std::numbers::pi;
    float next = static_cast<float>(angle + 0.05);
    if (next > kTwoPi) next = static_cast<float>(next - kTwoPi);
    return next;
}

// Leaves reference counting out, since a failed frame also releases its objects in the same pass
// and those calls would otherwise count as part of the frame.
bool IsDeviceCall(const Call& call) {
    return (call.kind == Kind::kDevice || call.kind == Kind::kBuffer) && call.op != Op::AddRef &&
           call.op != Op::Release;
}

} // namespace

// Accepts any bytes, even none. The flag fields overlap: the focus choice is the whole byte modulo
// 3, and bit 6 belongs both to the step per reading and to the start failure. Flags 0xC0 give
// focus choice 0, format choice 0, 4 ms per reading and a failure at start.
Sequence Decode(const std::uint8_t* data, std::size_t size) {
    Reader r(data, size);
    Sequence seq;
    const std::uint8_t flags = r.Byte();
    seq.boxFocus = static_cast<testsupport::BoxFocus>(flags % 3);
    seq.formats = static_cast<Formats>((flags >> 2) & 3);
    seq.stepPerRead = (flags >> 4) & 7;
    seq.failAtStart = (flags & 0xC0) == 0xC0; // one start in four
    // Half the starts lie within four seconds of the counter's wrap.
    const std::uint32_t ticks = r.U32();
    // With the top bit set, only the low 12 bits count, as a distance back from the largest value:
    // 0x80000010 starts at 0xFFFFFFEF, and the furthest start is 0xFFFFF000.
    seq.startTicks = (ticks & 0x80000000u) ? 0xFFFFFFFFu - (ticks & 0xFFF) : ticks;
    if (seq.failAtStart) seq.startFailure = DecodeFailure(r);
    // The last step may lack its argument bytes and then takes zeros: a lone final byte 0 is an
    // idle step of one pass.
    while (!r.Empty() && seq.steps.size() < kMaxSteps) {
        const std::uint8_t b = r.Byte();
        Step s;
        // Each kind owns a range of the byte, and the width of the range is its weight: 64 values
        // in 256 are idle, 52 (164 to 215) jump the clock and 24 (232 to 255) arm a failure.
        if (b < 64) {
            s.kind = StepKind::kIdle;
            s.value = 1 + r.Byte() % 4;
        } else if (b < 80) {
            s.kind = StepKind::kFocusLost;
        } else if (b < 104) {
            s.kind = StepKind::kFocusGained;
        } else if (b < 116) {
            s.kind = StepKind::kMinimized;
        } else if (b < 132) {
            s.kind = StepKind::kRestored;
        } else if (b < 138) {
            s.kind = StepKind::kShown;
        } else if (b < 144) {
            s.kind = StepKind::kHidden;
        } else if (b < 164) {
            s.kind = StepKind::kKey;
            const std::uint8_t key = r.Byte();
            // Escape is moved to the next key code, because it ends the loop: only ApplyNextStep
            // may send it, once the steps have run out.
            s.value = key == vcl::VK_ESCAPE ? key + 1 : key;
            s.shift = r.Byte() & 7;
        } else if (b < 216) {
            s.kind = StepKind::kClockJump;
            // 100 jumps 100 % 64 = 36 ms and 200 jumps (200 - 160) * 16 = 640 ms; from 224 up,
            // four more bytes are read as the whole jump.
            const std::uint8_t j = r.Byte();
            // Mostly around the 30 ms step, sometimes seconds, now and then anything.
            s.value = j < 160 ? j % 64u : j < 224 ? (j - 160u) * 16u : r.U32();
        } else if (b < 224) {
            s.kind = StepKind::kDisplayChanged;
        } else if (b < 232) {
            s.kind = StepKind::kClockStep;
            s.value = r.Byte() % 8;
        } else {
            s = DecodeFailure(r);
        }
        seq.steps.push_back(s);
    }
    return seq;
}

// The two name tables are indexed by the enumerators' values and must keep their order. Steps are
// numbered from 1, as in the text of a violation, so the two can be matched.
std::string Describe(const Sequence& seq) {
    static const char* const kBox[] = {"keeps", "takes", "takes back"};
    static const char* const kFormats[] = {"X8R8G8B8 only", "all", "A8R8G8B8 only", "none"};
    std::string text = "start at " + Hex(seq.startTicks) + ", " + std::to_string(seq.stepPerRead) +
                       " ms per reading, boxes " + kBox[static_cast<int>(seq.boxFocus)] +
                       " the focus, formats " + kFormats[static_cast<int>(seq.formats)] + "\n";
    if (seq.failAtStart) text += "at start: " + DescribeStep(seq.startFailure) + "\n";
    for (std::size_t i = 0; i < seq.steps.size(); ++i)
        text += std::to_string(i + 1) + ": " + DescribeStep(seq.steps[i]) + "\n";
    return text;
}

namespace {

// Plays one sequence on a program of its own. Play installs the probes; those that run first store
// a snapshot, those that run last compare the state with it, and the idle probe then feeds in the
// next step. The sequence and the outcome are held by reference and must outlive the player.
class Player {
  public:
    Player(const Sequence& seq, Outcome& out) : seq_(seq), out_(out) {}
    void Play();

  private:
    // State copied at one moment. The calls, boxes and faults are lengths of lists that grow, so
    // each is also the index of the first entry added after the snapshot. nextTick is the value
    // the program's next clock reading is expected to return.
    struct Snapshot {
        std::int32_t active;
        std::uint32_t lastTick, currentTick, nextTick;
        float angle;
        std::uint8_t alpha;
        bool d3d, device, buffer;
        std::size_t calls, boxes, faults;
        int devices, buffers, d3ds; // created so far
    };
    Snapshot Take() const;
    void Violation(const std::string& what);
    void Arm(const Step& failure);
    // True when the step queued an event (Escape included).
    bool ApplyNextStep();
    void CheckBalance(const char* where);
    void CheckStill(const Snapshot& pre, const char* where);
    void CheckNewFaults(const Snapshot& pre);
    void AfterStart();
    void AfterIdle(const Snapshot& pre, bool done);
    void AfterRestore(const Snapshot& pre);
    std::optional<HRESULT> ResultOf(Op op, std::size_t from) const;

    const Sequence& seq_;
    Outcome& out_;
    testsupport::Program p_;
    std::size_t next_ = 0;       // the next step
    std::uint32_t idleLeft_ = 0; // passes left of an Idle step
    // Mirrors the scripted clock's setting, so that AfterIdle can predict a second reading within
    // a pass; the two must be changed together.
    std::uint32_t stepPerRead_ = 0;
    bool minimised_ = false; // as the application's events said
    int displayChanges_ = 0; // queued since the last restore
    int activations_ = 0;
    // Queued stops a second Escape from being sent; seen is set once the key handler has run,
    // after which no idle pass may follow.
    bool escapeQueued_ = false;
    bool escapeSeen_ = false;
    // Each call armed to fail, with its number counted from the start of the run, kept to tell at
    // the end which failures were reached.
    std::vector<std::pair<Op, int>> armed_;
    Snapshot preIdle_{}, preDeactivate_{}, preMinimize_{}, preRestore_{};
};

Player::Snapshot Player::Take() const {
    const TfrmD3D& f = *p_.form;
    // The values are matched to the fields by position, so this order must follow the declaration
    // of Snapshot.
    return {f.FActive.Bits(),
            f.FLastTick,
            f.FCurrentTick,
            p_.scripted.ticks(),
            rosette::Angle,
            rosette::Alpha,
            static_cast<bool>(f.FD3D),
            static_cast<bool>(f.FDevice),
            static_cast<bool>(f.FVertexBuffer),
            p_.rec.log().size(),
            p_.scripted.messageBoxes().size(),
            p_.rec.faults().size(),
            p_.rec.Created(Kind::kDevice),
            p_.rec.Created(Kind::kBuffer),
            p_.rec.Created(Kind::kD3D)};
}

void Player::Violation(const std::string& what) {
    // The first 20 are kept, so a fault repeated in every pass cannot flood the report. next_ has
    // already moved past the step last applied, hence the - 1 below; after the last step, that one
    // goes on being named.
    if (out_.violations.size() >= 20) return;
    const std::string where = next_ == 0 ? "at start"
                                         : "step " + std::to_string(next_) + " (" +
                                               DescribeStep(seq_.steps[next_ - 1]) + ")";
    out_.violations.push_back(where + ": " + what);
}

void Player::Arm(const Step& failure) {
    // Turns a count from now into a count from the start of the run: with 5 Clear calls made and
    // nth 2, the 7th Clear fails.
    const int n = p_.rec.Count(failure.op) + failure.nth;
    p_.rec.Fail(failure.op, n, failure.code);
    armed_.emplace_back(failure.op, n);
}

// Gives the first matching call at or after `from`. No value means the call was not made, which
// the callers treat as E_FAIL.
std::optional<HRESULT> Player::ResultOf(Op op, std::size_t from) const {
    const auto& log = p_.rec.log();
    for (std::size_t i = from; i < log.size(); ++i)
        if (log[i].op == op) return log[i].result;
    return std::nullopt;
}

void Player::CheckBalance(const char* where) {
    const TfrmD3D& f = *p_.form;
    const testsupport::Recorder& rec = p_.rec;
    // Each kind may have one live object if the form's reference is set and none if it is empty,
    // so this catches both an object leaked and one released while still held.
    if (rec.Live(Kind::kD3D) != (f.FD3D ? 1 : 0) ||
        rec.Live(Kind::kDevice) != (f.FDevice ? 1 : 0) ||
        rec.Live(Kind::kBuffer) != (f.FVertexBuffer ? 1 : 0))
        Violation(std::string(where) + ": live objects (" + std::to_string(rec.Live(Kind::kD3D)) +
                  "," + std::to_string(rec.Live(Kind::kDevice)) + "," +
                  std::to_string(rec.Live(Kind::kBuffer)) + ") differ from the references held");
}

// Nothing of the animation, the device or the references moved.
void Player::CheckStill(const Snapshot& pre, const char* where) {
    const Snapshot now = Take();
    if (now.angle != pre.angle || now.alpha != pre.alpha)
        Violation(std::string(where) + " moved the animation");
    if (now.d3d != pre.d3d || now.device != pre.device || now.buffer != pre.buffer)
        Violation(std::string(where) + " changed the references held");
    // Calls to the operating system are allowed here. One offending call is enough, so the search
    // stops at the first.
    const auto& log = p_.rec.log();
    for (std::size_t i = pre.calls; i < log.size(); ++i)
        if (log[i].kind != Kind::kOs) {
            Violation(std::string(where) + " called " + log[i].text);
            break;
        }
}

// The one complaint the recorder may make: a draw on a device whose stream binding failed
// (the restore ignores that failure, so the frame is refused).
void Player::CheckNewFaults(const Snapshot& pre) {
    const auto& faults = p_.rec.faults();
    const auto& log = p_.rec.log();
    for (std::size_t k = pre.faults; k < faults.size(); ++k) {
        bool explained = false;
        if (faults[k] == kUnboundDraw) {
            for (std::size_t i = pre.calls; i < log.size() && !explained; ++i) {
                if (log[i].op != Op::DrawPrimitive || SUCCEEDED(log[i].result)) continue;
                // Searches the whole log, not just this pass, because the binding failed earlier,
                // when the device was set up. Matching the object ties the refused draw to that
                // same device.
                for (const Call& call : log)
                    if (call.op == Op::SetStreamSource && call.object == log[i].object &&
                        FAILED(call.result))
                        explained = true;
            }
        }
        if (!explained) Violation("the recorder reports: " + faults[k]);
    }
}

void Player::AfterStart() {
    // What each set-up step must have returned, from the calls as they came out.
    // A Direct3DCreate8 that fails gives no object, whatever code it was told to fail with.
    HRESULT initD3D = FAILED(ResultOf(Op::Direct3DCreate8, 0).value_or(E_FAIL))
                          ? E_FAIL
                          : ResultOf(Op::CreateDevice, 0).value_or(E_FAIL);
    // When InitD3D fails there is no device for InitPoint to work on, so a second report with
    // E_FAIL is expected after the first: two boxes, not one.
    HRESULT initPoint = FAILED(initD3D) ? E_FAIL : D3D_OK;
    // Follows the set-up calls in order and stops at the first failure. A call that was not made
    // counts as failed.
    for (const Op op : {Op::CreateVertexBuffer, Op::SetStreamSource, Op::SetVertexShader}) {
        if (FAILED(initPoint)) break;
        initPoint = ResultOf(op, 0).value_or(E_FAIL);
    }
    std::vector<std::pair<std::string, std::string>> expected, shown;
    if (FAILED(initD3D)) expected.emplace_back("InitD3D", ErrorDescription(initD3D));
    if (FAILED(initPoint)) expected.emplace_back("InitPoint", ErrorDescription(initPoint));
    for (const auto& box : p_.scripted.messageBoxes())
        shown.emplace_back(box.caption, box.text);
    if (shown != expected) {
        std::string text = "start-up showed";
        for (const auto& [caption, description] : shown)
            text += " [" + caption + ": " + description + "]";
        text += ", expected";
        for (const auto& [caption, description] : expected)
            text += " [" + caption + ": " + description + "]";
        Violation(text);
    }
    if (p_.form->FActive.Bits() != 0) Violation("FActive set before the activation");
    // Either report must have dropped everything, even what had been made before the failure;
    // without one, the Direct3D object, the device and the buffer are all held.
    if (FAILED(initD3D) || FAILED(initPoint)) {
        if (p_.HeldReferences() != 0) Violation("a start-up report left references held");
    } else if (p_.HeldReferences() != 3) {
        Violation("start-up succeeded without all three references");
    }
    CheckBalance("start-up");
}

// Works out from the logged results what the pass should have done, then checks the calls, the
// boxes and the state against it. There are three outcomes: rendering was off, the frame failed,
// or the frame succeeded.
void Player::AfterIdle(const Snapshot& pre, bool done) {
    const Snapshot now = Take();
    const auto& log = p_.rec.log();
    if (escapeSeen_) Violation("an idle pass after Escape");
    if (pre.active == 0) {
        // With rendering off, Done must stay true so that the loop waits for an event.
        if (!done) Violation("Done false in a pass that did not render: the loop spins");
        if (now.boxes != pre.boxes) Violation("a box in a pass that did not render");
        CheckStill(pre, "an idle pass without rendering");
        return;
    }

    std::vector<const Call*> frame;
    for (std::size_t i = pre.calls; i < log.size(); ++i)
        if (IsDeviceCall(log[i])) frame.push_back(&log[i]);
    // The frame's result as the calls made it.
    HRESULT expected = D3D_OK;
    std::size_t failedAt = frame.size();
    if (!pre.device) {
        expected = E_FAIL;
    } else {
        // A failing SetRenderState is passed over, because the frame is expected to carry on after
        // it; the first other failure decides the result.
        for (std::size_t k = 0; k < frame.size(); ++k)
            if (frame[k]->op != Op::SetRenderState && FAILED(frame[k]->result)) {
                expected = frame[k]->result;
                failedAt = k;
                break;
            }
        // A missing buffer matters only if Clear and BeginScene succeeded; otherwise their own
        // failure is the frame's result.
        if (failedAt == frame.size() && !pre.buffer) expected = E_FAIL;
    }
    // The calls are the frame's, in order, up to the first failure and not one after it.
    std::size_t length = kFrame.size();
    // failedAt is an index, so the failing call itself adds one: if the first Unlock fails, at
    // index 3, exactly four calls are expected, Clear to Unlock.
    if (!pre.device)
        length = 0;
    else if (failedAt < frame.size())
        length = failedAt + 1;
    else if (!pre.buffer)
        length = 2; // cleared and begun; the stars find no buffer
    bool shape = frame.size() == length;
    for (std::size_t k = 0; shape && k < frame.size(); ++k)
        shape = frame[k]->op == kFrame[k];
    if (!shape)
        Violation("the frame made " + std::to_string(frame.size()) + " calls, not " +
                  std::to_string(length) + " of the frame in order");
    CheckNewFaults(pre);

    if (FAILED(expected)) {
        if (!done) Violation("Done false after a failed frame");
        const auto& boxes = p_.scripted.messageBoxes();
        // Exactly one box may be added, and the last one must carry the description of the code
        // that stopped the frame.
        if (now.boxes != pre.boxes + 1 || boxes.back().caption != "Render" ||
            boxes.back().text != ErrorDescription(expected))
            Violation("a failed frame (" + Hex(static_cast<std::uint32_t>(expected)) +
                      ") without its one \"Render\" report");
        if (now.active != 0 || p_.HeldReferences() != 0)
            Violation("a render report left FActive or references set");
        if (now.angle != pre.angle || now.alpha != pre.alpha)
            Violation("a failed frame moved the animation");
        return;
    }
    ++out_.frames;
    if (done) Violation("Done true after a frame");
    if (now.boxes != pre.boxes) Violation("a box after a frame that succeeded");
    // Set means -1, all bits on, so a plain 1 would be reported too.
    if (now.active != -1) Violation("FActive changed by a frame");
    if (now.currentTick != pre.nextTick) Violation("FCurrentTick is not this pass's reading");
    // The unsigned difference stays right across the counter's wrap: from 0xFFFFFFF0 to 0x00000010
    // is 32, which is more than 30, so a step is due.
    const bool advance = now.currentTick - pre.lastTick > kStepMs;
    if (advance) {
        ++out_.advances;
        // The cast makes the expected alpha wrap as the byte does, from 255 to 0.
        if (now.alpha != static_cast<std::uint8_t>(pre.alpha + 1) ||
            now.angle != NextAngle(pre.angle))
            Violation("the animation did not take exactly one step");
        // After a step the clock is read a second time, one reading later than FCurrentTick: at 5
        // ms per reading, 1000 is followed by 1005.
        if (now.lastTick != now.currentTick + stepPerRead_)
            Violation("FLastTick is not a fresh reading after the step");
    } else if (now.angle != pre.angle || now.alpha != pre.alpha || now.lastTick != pre.lastTick) {
        Violation("the animation moved within " + std::to_string(kStepMs) + " ms");
    }
}

void Player::AfterRestore(const Snapshot& pre) {
    ++out_.restores;
    const Snapshot now = Take();
    if (now.active != -1) Violation("FActive not set by the restore");
    if (now.angle != pre.angle || now.alpha != pre.alpha)
        Violation("the restore moved the animation");
    if (now.boxes != pre.boxes) Violation("a box on the restore");
    CheckBalance("the restore");
    // The old buffer goes before anything is rebuilt.
    const auto& log = p_.rec.log();
    bool building = false;
    // Walks up to the release of the old buffer; a Direct3DCreate8 or any call on the Direct3D
    // object met before it means that building began too early. With no old buffer there is
    // nothing to order.
    for (std::size_t i = pre.calls; i < log.size() && pre.buffer; ++i) {
        if (log[i].op == Op::Release && log[i].kind == Kind::kBuffer) break;
        if (log[i].op == Op::Direct3DCreate8 || log[i].kind == Kind::kD3D) building = true;
    }
    if (building) Violation("the restore rebuilt before it dropped the old vertex buffer");
    bool rebuilt = ResultOf(Op::CreateDevice, pre.calls).value_or(E_FAIL) == D3D_OK;
    for (const Op op : {Op::CreateVertexBuffer, Op::SetStreamSource, Op::SetVertexShader})
        rebuilt = rebuilt && ResultOf(op, pre.calls).value_or(E_FAIL) == D3D_OK;
    // A rebuild that failed may leave some references empty, so the counts below do not apply to
    // it. The checks above still do, including the one that no box is shown.
    if (!rebuilt) return;
    if (p_.HeldReferences() != 3) Violation("a rebuild that succeeded holds not all references");
    if (now.devices != pre.devices + 1 || now.buffers != pre.buffers + 1)
        Violation("the restore did not make one new device and one new buffer");
    // An existing Direct3D object is reused: if one was held, the number ever made stays the same,
    // and if none was, it rises by one.
    if (now.d3ds != pre.d3ds + (pre.d3d ? 0 : 1))
        Violation("the restore did not keep (or make) exactly one Direct3D object");
}

bool Player::ApplyNextStep() {
    // An idle step of 3 sets this to 2 and returns; the next two calls use it up, so the step
    // covers three calls in all.
    if (idleLeft_ > 0) {
        --idleLeft_;
        return false;
    }
    if (next_ >= seq_.steps.size()) {
        // Ends the run. Later calls return true as well without queueing again, which stops the
        // wait loop in the idle probe.
        if (!escapeQueued_) p_.ws.Queue(testsupport::KeyOn1(vcl::VK_ESCAPE));
        escapeQueued_ = true;
        return true;
    }
    const Step& s = seq_.steps[next_++];
    switch (s.kind) {
    case StepKind::kIdle:
        idleLeft_ = s.value - 1;
        break;
    case StepKind::kFocusGained:
        p_.ws.Queue(testsupport::On1(E::kFocusGained));
        return true;
    case StepKind::kFocusLost:
        p_.ws.Queue(testsupport::On1(E::kFocusLost));
        return true;
    case StepKind::kMinimized:
        p_.ws.Queue(testsupport::On1(E::kMinimized));
        return true;
    case StepKind::kRestored:
        p_.ws.Queue(testsupport::On1(E::kRestored));
        return true;
    case StepKind::kShown:
        p_.ws.Queue(testsupport::On1(E::kShown));
        return true;
    case StepKind::kHidden:
        p_.ws.Queue(testsupport::On1(E::kHidden));
        return true;
    case StepKind::kKey:
        p_.ws.Queue(testsupport::KeyOn1(static_cast<vcl::Word>(s.value), s.shift));
        return true;
    case StepKind::kDisplayChanged:
        p_.ws.Queue(testsupport::On1(E::kDisplayChanged));
        // Lets the next restore come without a minimise before it; the restore probe sets it back
        // to 0.
        ++displayChanges_;
        return true;
    case StepKind::kClockJump:
        p_.scripted.Advance(s.value);
        break;
    case StepKind::kClockStep:
        stepPerRead_ = s.value;
        p_.scripted.SetStepPerRead(s.value);
        break;
    case StepKind::kInjectFailure:
        Arm(s);
        break;
    }
    return false;
}

// The clock, the formats, the start failure and the box check are set before Create, since
// start-up already makes device calls and may show boxes. The form's handlers can be wrapped only
// once the form exists.
void Player::Play() {
    p_.boxFocus = seq_.boxFocus;
    p_.scripted.SetTicks(seq_.startTicks);
    stepPerRead_ = seq_.stepPerRead;
    p_.scripted.SetStepPerRead(seq_.stepPerRead);
    switch (seq_.formats) {
    case Formats::kX8R8G8B8Only:
        break;
    case Formats::kAll:
        p_.rec.AcceptFormats(
            {D3DFMT_R5G6B5, D3DFMT_X1R5G5B5, D3DFMT_A1R5G5B5, D3DFMT_X8R8G8B8, D3DFMT_A8R8G8B8});
        break;
    case Formats::kA8R8G8B8Only:
        p_.rec.AcceptFormats({D3DFMT_A8R8G8B8});
        break;
    case Formats::kNone:
        p_.rec.AcceptFormats({});
        break;
    }
    if (seq_.failAtStart) Arm(seq_.startFailure);

    p_.onBox = [this](const testsupport::MessageBoxCall& box) {
        ++out_.reports;
        if (box.caption != "InitD3D" && box.caption != "InitPoint" && box.caption != "Render")
            Violation("a box titled \"" + box.caption + "\"");
        // Checked while the box is up, not after it closes: rendering must be off and the objects
        // gone before the report is shown.
        if (p_.form->FActive.Bits() != 0 || p_.HeldReferences() != 0 || p_.LiveObjects() != 0)
            Violation("a box shown with rendering on or objects held");
    };
    p_.Create();
    AfterStart();

    // Copied first, because the wrapper below takes its place and would otherwise call itself.
    const auto activate = p_.form->OnActivate;
    p_.form->OnActivate = [this, activate](vcl::TObject* sender) {
        const Snapshot pre = Take();
        activate(sender);
        if (++activations_ > 1) Violation("a second activation");
        const Snapshot now = Take();
        if (now.active != -1) Violation("FActive not set by the activation");
        if (now.lastTick != pre.nextTick) Violation("FLastTick is not the activation's reading");
        if (now.angle != pre.angle || now.alpha != pre.alpha)
            Violation("the activation moved the animation");
    };
    const auto keyDown = p_.form->OnKeyDown;
    p_.form->OnKeyDown = [this, keyDown](vcl::TObject* sender, vcl::Word& key,
                                         vcl::TShiftState shift) {
        const Snapshot pre = Take();
        // The handler gets the key by reference and could alter it, so the original is kept for
        // the checks.
        const vcl::Word pressed = key;
        keyDown(sender, key, shift);
        if (key != pressed) Violation("the key handler changed the key");
        // Escape is meant to end the loop and hide the window, so the check that nothing moved is
        // for the other keys.
        if (pressed == vcl::VK_ESCAPE) {
            escapeSeen_ = true;
            if (!p_.app.Terminated()) Violation("Escape did not end the loop");
            if (p_.ws.Window(p_.form->Handle()).visible) Violation("Escape left the window shown");
            return;
        }
        if (p_.app.Terminated()) Violation("a key other than Escape ended the loop");
        if (Take().active != pre.active) Violation("a key changed FActive");
        CheckStill(pre, "a key");
    };

    p_.before.OnIdle = [this](vcl::TObject*, bool&) { preIdle_ = Take(); };
    // With Done false one step is applied per pass; with Done true steps are applied until one
    // queues an event, or the steps run out and Escape is sent.
    p_.after->OnIdle = [this](vcl::TObject*, bool& done) {
        AfterIdle(preIdle_, done);
        // Done true: the loop waits, and only an event wakes it. The steps up to the next
        // event pass in that wait.
        while (!ApplyNextStep() && done) {
        }
    };
    p_.before.OnDeactivate = [this](vcl::TObject*) { preDeactivate_ = Take(); };
    p_.after->OnDeactivate = [this](vcl::TObject*) {
        if (p_.form->FActive.Bits() != 0) Violation("FActive still set after the deactivation");
        if (!p_.app.Minimized()) Violation("the deactivation did not minimise the application");
        CheckStill(preDeactivate_, "the deactivation");
    };
    p_.before.OnMinimize = [this](vcl::TObject*) {
        preMinimize_ = Take();
        if (minimised_) Violation("minimised twice without a restore");
        minimised_ = true;
    };
    p_.after->OnMinimize = [this](vcl::TObject*) {
        if (p_.form->FActive.Bits() != 0) Violation("FActive still set after minimising");
        CheckStill(preMinimize_, "minimising");
    };
    p_.before.OnRestore = [this](vcl::TObject*) {
        preRestore_ = Take();
        // Only a change of the display's size restores a program that is not minimised, and
        // only one that is drawing: after a report it stays stopped until brought back.
        if (!minimised_ && displayChanges_ == 0) Violation("restored without being minimised");
        if (!minimised_ && preRestore_.active == 0)
            Violation("a change of the display's size restored a stopped program");
        // Counted before the flag is cleared, or every restore would look like one caused by the
        // display.
        if (!minimised_) ++out_.displayRestores;
        minimised_ = false;
        displayChanges_ = 0;
    };
    p_.after->OnRestore = [this](vcl::TObject*) { AfterRestore(preRestore_); };

    // Empty batches only keep the scripted system from ending the run: every event comes from
    // the steps. Each idle pass takes one at most; a wait goes on to the first event.
    std::size_t passes = 16;
    // Two batches for each step, the passes of an idle step on top, and 16 to spare: an idle step
    // of 4 and a key give 16 + 6 + 2 = 24.
    for (const Step& s : seq_.steps)
        passes += 2 + (s.kind == StepKind::kIdle ? s.value : 0);
    p_.Run(std::vector<std::vector<vcl::WindowEvent>>(passes));

    if (!p_.EndedByEscape()) Violation("the loop did not end through Escape");
    // Taken before the window is destroyed, so that only faults raised by the destruction are
    // reported below.
    const std::size_t faults = p_.rec.faults().size();
    p_.after.reset();
    p_.app.DestroyForms();
    if (!p_.rec.AllReleased()) Violation("objects still alive after the window was destroyed");
    if (p_.rec.faults().size() != faults)
        Violation("destroying the window: " + p_.rec.faults().back());
    // A failure fired if its call number was reached: one armed for the 7th Clear does not count
    // when only 6 were made.
    for (const auto& [op, n] : armed_)
        if (p_.rec.Count(op) >= n) ++out_.failuresFired;
}

} // namespace

Outcome Play(const Sequence& sequence) {
    Outcome out;
    Player(sequence, out).Play();
    return out;
}

} // namespace reliability
