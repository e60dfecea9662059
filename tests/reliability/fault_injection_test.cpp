// Every device operation the program calls, made to fail at start-up, on a restore (with the
// Direct3D object kept, and after a failure report released it) and in a later frame. The whole
// program runs the same script each time: shown and focused, three frames, switched away and
// back, three frames, Escape. Each case names the reports it must show (caption and code, in
// order) and whether frames are presented again at the end. Every case must also end through
// Escape with every reference released exactly once, hold nothing while a box is up, and
// attempt no frame between a "Render" report and the next restore.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "platform/d3d8/error_text.h"
#include "scene/scene_state.h"
#include "tests/support/scripted_program.h"

namespace reliability {
namespace {

using namespace d3d8;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;
using testsupport::KeyOn1;
using testsupport::On1;
using testsupport::Op;
using testsupport::Program;
using E = vcl::WindowEventType;

// Not a code the system makes itself, so a report of it can only be the failing call's (its
// text differs from those of the other codes here).
constexpr HRESULT kCode = D3DERR_DRIVERINTERNALERROR;
constexpr HRESULT kIC = D3DERR_INVALIDCALL;
constexpr int kFailingFramePass = 3; // the idle pass whose frame fails in the Frame phase

struct Report {
    std::string caption;
    HRESULT code;
};

// What a box shows: its title and its text.
using Shown = std::pair<std::string, std::string>;

std::vector<Shown> Boxes(const std::vector<Report>& reports) {
    std::vector<Shown> boxes;
    for (const Report& r : reports)
        boxes.emplace_back(r.caption, ErrorDescription(r.code));
    return boxes;
}

struct Case {
    Op op;
    int nth;           // the n-th call of op from the moment of arming
    bool from = false; // and every later one
    std::vector<Report> reports = {};
    bool recovers = true;   // frames are presented again before Escape
    bool acceptAll = false; // CheckDeviceType accepts all five formats (else X8R8G8B8 only)
    // ChosenFormat after start-up for start-up cases, at the end for the others.
    D3DFORMAT format = D3DFMT_X8R8G8B8;
    const char* fault = nullptr; // the recorder's complaint the failure leads to, if any
};

enum class Phase { kStartUp, kRestore, kRestoreAfterReport, kFrame };

// Runs one case; every check that holds for all cases is made here.
void Check(Phase phase, const Case& c) {
    SCOPED_TRACE(std::string(testsupport::OpName(c.op)) + (c.from ? " from call " : " call ") +
                 std::to_string(c.nth));
    Program p;
    p.scripted.SetTicks(1000);
    if (c.acceptAll)
        p.rec.AcceptFormats(
            {D3DFMT_R5G6B5, D3DFMT_X1R5G5B5, D3DFMT_A1R5G5B5, D3DFMT_X8R8G8B8, D3DFMT_A8R8G8B8});
    auto arm = [&] {
        const int n = p.rec.Count(c.op) + c.nth;
        if (c.from)
            p.rec.FailFrom(c.op, n, kCode);
        else
            p.rec.Fail(c.op, n, kCode);
    };

    // Positions in the recorder's log of each "Render" box and each restore.
    std::vector<std::size_t> renderBoxes, restores;
    int heldAtBoxes = 0;
    p.onBox = [&](const testsupport::MessageBoxCall& box) {
        heldAtBoxes += p.HeldReferences() + p.LiveObjects() + (p.form->FActive ? 1 : 0);
        if (box.caption == "Render") renderBoxes.push_back(p.rec.log().size());
    };
    int pass = 0;
    p.before.OnIdle = [&](vcl::TObject*, bool&) {
        if (++pass == kFailingFramePass && phase == Phase::kFrame) arm();
    };
    p.before.OnRestore = [&](vcl::TObject*) {
        restores.push_back(p.rec.log().size());
        if (phase == Phase::kRestore || phase == Phase::kRestoreAfterReport) arm();
    };
    if (phase == Phase::kStartUp) arm();
    if (phase == Phase::kRestoreAfterReport) p.rec.Fail(Op::Present, 2, D3DERR_DEVICELOST);

    p.Create();
    if (phase == Phase::kStartUp) {
        EXPECT_EQ(rosette::ChosenFormat, c.format);
    }
    p.Run({{On1(E::kShown), On1(E::kFocusGained)},
           {},
           {},
           {On1(E::kFocusLost)}, // another application takes the focus: minimised
           {},
           {On1(E::kFocusGained)}, // back: restored
           {},
           {},
           {},
           {KeyOn1(vcl::VK_ESCAPE)},
           {KeyOn1('X')}});

    std::vector<Shown> shown;
    for (const auto& box : p.scripted.messageBoxes()) {
        shown.emplace_back(box.caption, box.text);
        EXPECT_EQ(box.owner, p.form->Handle());
        EXPECT_EQ(box.type, os::MB_OK);
    }
    EXPECT_THAT(shown, ElementsAreArray(Boxes(c.reports)));
    EXPECT_EQ(heldAtBoxes, 0) << "a box is shown with nothing held and rendering stopped";
    EXPECT_TRUE(p.EndedByEscape()) << "Escape ends the program";
    ASSERT_EQ(restores.size(), 1u) << "one switch away and back";

    const auto& log = p.rec.log();
    for (const std::size_t box : renderBoxes) {
        const auto next =
            std::find_if(restores.begin(), restores.end(), [&](std::size_t r) { return r >= box; });
        const std::size_t end = next == restores.end() ? log.size() : *next;
        for (std::size_t i = box; i < end; ++i)
            EXPECT_NE(log[i].op, Op::Clear) << "a frame after a report, at call " << i;
    }
    const auto presents = std::count_if(log.begin() + static_cast<std::ptrdiff_t>(restores[0]),
                                        log.end(), [](const testsupport::Call& call) {
                                            return call.op == Op::Present && SUCCEEDED(call.result);
                                        });
    EXPECT_EQ(presents >= 2, c.recovers) << presents << " frames presented after the restore";
    if (phase != Phase::kStartUp) {
        EXPECT_EQ(rosette::ChosenFormat, c.format);
    }

    p.app.DestroyForms();
    EXPECT_TRUE(p.rec.AllReleased()) << "every reference is released";
    if (c.fault == nullptr)
        EXPECT_THAT(p.rec.faults(), IsEmpty()) << "and none twice, nor any call on a dead object";
    else
        EXPECT_THAT(p.rec.faults(), ElementsAreArray({std::string(c.fault)}));
}

// Each call of one frame made to fail: the report is "Render" with the call's own code. The
// blending switches are not failures: nothing is reported and the frames go on.
std::vector<Case> FrameCases(bool recovers) {
    std::vector<Case> cases;
    auto add = [&](Op op, int nth) {
        cases.push_back({op, nth, false, {{"Render", kCode}}, recovers});
    };
    add(Op::Clear, 1);
    add(Op::BeginScene, 1);
    for (int n = 1; n <= 3; ++n) { // stars, square, rosette
        add(Op::Lock, n);
        add(Op::Unlock, n);
        add(Op::DrawPrimitive, n);
    }
    add(Op::EndScene, 1);
    add(Op::Present, 1);
    for (int n = 1; n <= 4; ++n)
        cases.push_back({Op::SetRenderState, n});
    return cases;
}

TEST(FaultInjection, AtStartUp) {
    std::vector<Case> cases = {
        // No Direct3D object: both set-up steps fail, then the first frame; the restore
        // creates the Direct3D object and everything else anew.
        {Op::Direct3DCreate8,
         1,
         false,
         {{"InitD3D", E_FAIL}, {"InitPoint", E_FAIL}, {"Render", E_FAIL}},
         true,
         false,
         D3DFMT_UNKNOWN},
        // A probe that fails is only a format not taken.
        {Op::CheckDeviceType, 1, false, {}, true, true, D3DFMT_X1R5G5B5},
        // No format at all: the device is asked for D3DFMT_UNKNOWN, which fails, on the
        // restore too.
        {Op::CheckDeviceType,
         1,
         true,
         {{"InitD3D", kIC}, {"InitPoint", E_FAIL}, {"Render", E_FAIL}, {"Render", E_FAIL}},
         false,
         false,
         D3DFMT_UNKNOWN},
        {Op::CreateDevice,
         1,
         false,
         {{"InitD3D", kCode}, {"InitPoint", E_FAIL}, {"Render", E_FAIL}}},
        {Op::CreateVertexBuffer, 1, false, {{"InitPoint", kCode}, {"Render", E_FAIL}}},
        {Op::SetStreamSource, 1, false, {{"InitPoint", kCode}, {"Render", E_FAIL}}},
        {Op::SetVertexShader, 1, false, {{"InitPoint", kCode}, {"Render", E_FAIL}}},
    };
    for (const Case& c : FrameCases(true))
        cases.push_back(c);
    for (const Case& c : cases)
        Check(Phase::kStartUp, c);
}

TEST(FaultInjection, OnARestore) {
    std::vector<Case> cases = {
        // The Direct3D object is kept, so it is not asked for.
        {Op::Direct3DCreate8, 1},
        // No format accepted: the earlier pick stays and serves.
        {Op::CheckDeviceType, 1, true},
        // The restore ignores its set-up results; the next frame reports.
        {Op::CreateDevice, 1, false, {{"Render", E_FAIL}}, false},
        {Op::CreateVertexBuffer, 1, false, {{"Render", E_FAIL}}, false},
        // The buffer stays unbound, so the first draw is refused.
        {Op::SetStreamSource,
         1,
         false,
         {{"Render", kIC}},
         false,
         false,
         D3DFMT_X8R8G8B8,
         "DrawPrimitive with no stream source"},
        {Op::SetVertexShader, 1},
    };
    for (const Case& c : FrameCases(false))
        cases.push_back(c);
    for (const Case& c : cases)
        Check(Phase::kRestore, c);
}

TEST(FaultInjection, OnARestoreAfterAReport) {
    const Report lost{"Render", D3DERR_DEVICELOST};
    const std::vector<Case> cases = {
        // The report released the Direct3D object; without a new one nothing can be built.
        {Op::Direct3DCreate8, 1, false, {lost, {"Render", E_FAIL}}, false},
        // A new Direct3D object that takes no format: the earlier pick stays and serves.
        {Op::CheckDeviceType, 1, true, {lost}},
        {Op::CreateDevice, 1, false, {lost, {"Render", E_FAIL}}, false},
        {Op::CreateVertexBuffer, 1, false, {lost, {"Render", E_FAIL}}, false},
        {Op::SetStreamSource,
         1,
         false,
         {lost, {"Render", kIC}},
         false,
         false,
         D3DFMT_X8R8G8B8,
         "DrawPrimitive with no stream source"},
        {Op::SetVertexShader, 1, false, {lost}},
    };
    for (const Case& c : cases)
        Check(Phase::kRestoreAfterReport, c);
}

TEST(FaultInjection, InALaterFrame) {
    for (const Case& c : FrameCases(true))
        Check(Phase::kFrame, c);
}

} // namespace
} // namespace reliability
