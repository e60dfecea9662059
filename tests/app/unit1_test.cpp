// TfrmD3D driven by scripted window events and a scripted clock, against the recording
// runtime: start-up and its failures, keys, the activity state, pacing, render failures and
// the rebuild on restore.
#include "app/unit1.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/d3d8/error_text.h"
#include "scene/scene_state.h"
#include "tests/support/scripted_program.h"

namespace {

using namespace d3d8;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using testsupport::KeyOn1;
using testsupport::Kind;
using testsupport::On1;
using testsupport::Op;
using E = vcl::WindowEventType;

struct Pass {
    bool done;
    bool active;
    int presents; // Present calls so far, failed ones included
    int waits;    // the loop's waits for an event so far
};

// The shared program, checked as each test ends: everything released, nothing misused.
struct Program : testsupport::Program {
    ~Program() {
        Destroy();
        EXPECT_TRUE(rec.AllReleased());
        EXPECT_THAT(rec.faults(), IsEmpty());
    }

    // Runs the loop over the batches; one snapshot per idle pass, taken after the form's own
    // idle handler (Done as it left it). Ends with the script, or sooner when the program closes.
    std::vector<Pass> Run(std::vector<std::vector<vcl::WindowEvent>> batches) {
        std::vector<Pass> passes;
        after->OnIdle = [&](vcl::TObject*, bool& done) {
            passes.push_back(
                {done, static_cast<bool>(form->FActive), rec.Count(Op::Present), ws.Waits()});
        };
        testsupport::Program::Run(std::move(batches));
        after->OnIdle = nullptr;
        return passes;
    }
};

std::vector<bool> DoneOf(const std::vector<Pass>& passes) {
    std::vector<bool> v;
    for (const Pass& p : passes)
        v.push_back(p.done);
    return v;
}
std::vector<int> PresentsOf(const std::vector<Pass>& passes) {
    std::vector<int> v;
    for (const Pass& p : passes)
        v.push_back(p.presents);
    return v;
}

TEST(MainWindow, StartsWithThePointerHiddenThenDeviceAndScene) {
    Program p;
    p.Create();
    TfrmD3D& f = *p.form;
    EXPECT_EQ(p.ws.log().front(), "create frmD3D 300x300 borderless centred bg=f0f0f0");
    EXPECT_LT(p.Index("ShowCursor(0)"), p.Index("Direct3DCreate8(120)"));
    EXPECT_EQ(p.scripted.showCursorCalls(), 1);
    EXPECT_EQ(p.scripted.cursorCounter(), -1);
    EXPECT_TRUE(f.FD3D && f.FDevice && f.FVertexBuffer);
    EXPECT_EQ(p.rec.Device(1).focusWindow, f.Handle());
    EXPECT_EQ(f.FActive.Bits(), 0);
    EXPECT_EQ(f.FCurrentTick, 0u);
    EXPECT_EQ(f.FLastTick, 0u);
    EXPECT_THAT(p.scripted.messageBoxes(), IsEmpty());
    EXPECT_FALSE(p.ws.Window(f.Handle()).visible) << "the loop shows the window";
}

TEST(MainWindow, StartUpFailureReportsEachStepAndEscapeStillEnds) {
    const HRESULT kBoth[] = {E_FAIL, D3DERR_NOTAVAILABLE};
    for (const HRESULT createDeviceFails : kBoth) {
        SCOPED_TRACE(createDeviceFails == E_FAIL ? "no Direct3D object" : "no device");
        Program p;
        if (createDeviceFails == E_FAIL)
            p.rec.Fail(Op::Direct3DCreate8, 1, E_FAIL);
        else
            p.rec.Fail(Op::CreateDevice, 1, createDeviceFails);
        int heldAtBoxes = 0;
        p.rec.OnCall([&](const testsupport::Call& call) {
            p.ws.Note(call.text);
            if (call.op == Op::MessageBox)
                heldAtBoxes +=
                    p.rec.Live(Kind::kD3D) + p.rec.Live(Kind::kDevice) + p.rec.Live(Kind::kBuffer);
        });
        p.Create();
        EXPECT_THAT(p.Captions(), ElementsAre("InitD3D", "InitPoint"));

        const auto passes = p.Run({{On1(E::kShown), On1(E::kFocusGained)},
                                   {KeyOn1('A')},
                                   {KeyOn1(vcl::VK_RETURN)},
                                   {KeyOn1(vcl::VK_ESCAPE)},
                                   {KeyOn1('B')}});
        EXPECT_THAT(p.Captions(), ElementsAre("InitD3D", "InitPoint", "Render"));
        for (const auto& box : p.scripted.messageBoxes()) {
            EXPECT_EQ(box.owner, p.form->Handle());
            EXPECT_EQ(box.type, os::MB_OK);
        }
        EXPECT_EQ(p.scripted.messageBoxes()[0].text,
                  ErrorDescription(createDeviceFails == E_FAIL ? E_FAIL : createDeviceFails));
        EXPECT_EQ(p.scripted.messageBoxes()[1].text, ErrorDescription(E_FAIL));
        EXPECT_EQ(p.scripted.messageBoxes()[2].text, ErrorDescription(E_FAIL));
        EXPECT_EQ(heldAtBoxes, 0) << "every reference is released before a box shows";
        // Render fails on the first pass; nothing draws after it, and each pass waits for
        // the next key, which changes nothing before Escape.
        EXPECT_THAT(DoneOf(passes), ElementsAre(true, true, true, true));
        EXPECT_EQ(p.rec.Count(Op::Clear), 0);
        EXPECT_EQ(p.Index("iconify"), -1) << "the box's focus change is no deactivation";
        EXPECT_GE(p.Index("hide 1"), 0);
        EXPECT_EQ(p.Index("script ended"), -1) << "Escape ended the loop";
        p.app.DestroyForms();
        EXPECT_TRUE(p.rec.AllReleased());
    }
}

TEST(MainWindow, OnlyEscapeCloses) {
    const vcl::Word kOthers[] = {'A',          '0', vcl::VK_RETURN, vcl::VK_SPACE, vcl::VK_F1,
                                 vcl::VK_LEFT, 0};
    Program p;
    p.Create();
    p.form->Show();
    p.app.Dispatch(On1(E::kFocusGained));
    const auto logged = p.ws.log().size();
    for (const vcl::Word key : kOthers) {
        SCOPED_TRACE(key);
        p.app.Dispatch(KeyOn1(key, vcl::ssShift));
        EXPECT_FALSE(p.app.Terminated());
        EXPECT_EQ(p.form->FActive.Bits(), -1);
    }
    EXPECT_EQ(p.ws.log().size(), logged) << "no call of any kind";
    p.app.Dispatch(KeyOn1(vcl::VK_ESCAPE));
    EXPECT_TRUE(p.app.Terminated());
    EXPECT_FALSE(p.ws.Window(p.form->Handle()).visible);
    EXPECT_TRUE(p.form->FD3D) << "closing releases nothing; destroying the form does";
}

TEST(MainWindow, ActivityStateTable) {
    Program p;
    p.scripted.SetTicks(5000);
    p.Create();
    p.form->Show();
    const struct {
        E event;
        bool active;
        const char* effect; // a call expected with it, or null
    } rows[] = {
        {E::kFocusGained, true, nullptr}, // the activation
        {E::kMinimized, false, nullptr},       {E::kRestored, true, "maximize 1"},
        {E::kFocusLost, false, "iconify 1"},   // deactivation minimises
        {E::kFocusGained, true, "maximize 1"}, // back from the self-made minimise
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(static_cast<int>(row.event));
        p.ws.ClearLog();
        p.app.Dispatch(On1(row.event));
        EXPECT_EQ(static_cast<bool>(p.form->FActive), row.active);
        EXPECT_EQ(p.form->FActive.Bits(), row.active ? -1 : 0);
        if (row.effect != nullptr) {
            EXPECT_GE(p.Index(row.effect), 0);
        }
    }
    EXPECT_EQ(p.form->FLastTick, 5000u);
    EXPECT_EQ(p.rec.Count(Op::GetTickCount), 1) << "activation happens once";
    EXPECT_THAT(p.scripted.messageBoxes(), IsEmpty());
}

TEST(MainWindow, PacesTheAnimationByUnsignedTickDifference) {
    const struct {
        std::uint32_t activatedAt, now;
        bool advances;
    } cases[] = {
        {1000, 1030, false},         {1000, 1031, true},
        {0xFFFFFFF0u, 0x0Eu, false}, // 30 across the wrap
        {0xFFFFFFF0u, 0x0Fu, true},  // 31 across the wrap
        {0xFFFFFFFFu, 0x1Eu, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.activatedAt) + " -> " + std::to_string(c.now));
        Program p;
        p.Create();
        p.scripted.SetTicks(c.activatedAt);
        p.app.Dispatch(On1(E::kFocusGained));
        p.scripted.SetTicks(c.now);
        p.scripted.SetStepPerRead(7); // a second reading differs from the first
        const auto passes = p.Run({{}});
        ASSERT_EQ(passes.size(), 1u);
        EXPECT_FALSE(passes[0].done);
        EXPECT_EQ(passes[0].presents, 1);
        EXPECT_EQ(p.form->FCurrentTick, c.now);
        EXPECT_EQ(p.form->FLastTick, c.advances ? c.now + 7 : c.activatedAt)
            << "the step takes a fresh reading";
        EXPECT_EQ(rosette::Angle != 0.0f, c.advances);
        EXPECT_EQ(rosette::Alpha != 0, c.advances);
    }
}

TEST(MainWindow, RenderFailureStopsUntilARestoreRebuildsEverything) {
    Program p;
    p.Create();
    p.app.Dispatch(On1(E::kFocusGained));
    rosette::Angle = 1.25f;
    rosette::Alpha = 77;
    p.rec.Fail(Op::Present, 2, D3DERR_DEVICELOST);

    const auto passes = p.Run({{},
                               {},
                               {},
                               {},
                               {On1(E::kFocusLost)},   // switched away: minimised
                               {On1(E::kFocusGained)}, // back: restored
                               {},
                               {}});
    // The failed pass, the box's focus change and the switch each wait; nothing wakes the loop
    // in between.
    EXPECT_THAT(DoneOf(passes), ElementsAre(false, true, true, true, false, false, false));
    EXPECT_THAT(PresentsOf(passes), ElementsAre(1, 2, 2, 2, 3, 4, 5));
    ASSERT_EQ(p.scripted.messageBoxes().size(), 1u) << "the restore needs no box";
    EXPECT_EQ(p.scripted.messageBoxes()[0].caption, "Render");
    EXPECT_EQ(p.scripted.messageBoxes()[0].text, ErrorDescription(D3DERR_DEVICELOST));
    EXPECT_EQ(p.rec.Created(Kind::kD3D), 2) << "the report released the Direct3D object";
    EXPECT_EQ(p.Index("iconify 1"), p.Index("iconify")) << "minimised by the switch only";
    EXPECT_LT(p.Index("iconify 1"), p.Index("maximize 1"));
    EXPECT_LT(p.Index("maximize 1"), p.Index("Direct3DCreate8", 2));
    EXPECT_EQ(rosette::Angle, 1.25f);
    EXPECT_EQ(rosette::Alpha, 77);
}

TEST(MainWindow, SwitchingAwayAndBackRebuildsDeviceAndStarsAndKeepsTheAnimation) {
    Program p;
    p.scripted.SetScreenSize(1366, 768);
    p.Create();
    p.app.Dispatch(On1(E::kFocusGained));
    rosette::Angle = 2.5f;
    rosette::Alpha = 200;
    const auto starsBefore = rosette::StarVertices;

    // As with a window manager: focus lost, hidden, minimised; then restored, shown, focus.
    const auto passes = p.Run({{},
                               {On1(E::kFocusLost), On1(E::kHidden), On1(E::kMinimized)},
                               {},
                               {On1(E::kRestored), On1(E::kShown), On1(E::kFocusGained)},
                               {}});
    EXPECT_THAT(DoneOf(passes), ElementsAre(false, true, false, false));
    EXPECT_THAT(PresentsOf(passes), ElementsAre(1, 1, 2, 3));
    EXPECT_THAT(p.scripted.messageBoxes(), IsEmpty());
    EXPECT_EQ(p.rec.Created(Kind::kD3D), 1) << "the Direct3D object is kept";
    EXPECT_EQ(p.rec.Created(Kind::kDevice), 2);
    EXPECT_EQ(p.rec.Live(Kind::kDevice), 1);
    EXPECT_EQ(p.rec.Created(Kind::kBuffer), 2);
    EXPECT_EQ(p.rec.Live(Kind::kBuffer), 1);
    // The old buffer goes first, then the window is maximised, then device and scene.
    const auto release = p.Index("Release(buffer#1)");
    EXPECT_GE(release, 0);
    EXPECT_LT(release, p.Index("maximize 1"));
    EXPECT_LT(p.Index("maximize 1"), p.Index("CreateDevice", 2));
    EXPECT_LT(p.Index("CreateDevice", 2), p.Index("CreateVertexBuffer", 2));
    EXPECT_NE(0, std::memcmp(&starsBefore, &rosette::StarVertices, sizeof starsBefore))
        << "a new star field";
    EXPECT_EQ(rosette::Angle, 2.5f);
    EXPECT_EQ(rosette::Alpha, 200);
}

// The display takes another size while the program draws: the restore's rebuild at the new
// size, with no box, a new star field and the animation where it was. Stopped (away, or after a
// failure report) it waits for the user to bring it back, which rebuilds at the new size too.
TEST(MainWindow, ADisplayResizedWhileDrawingIsRebuiltAtTheNewSize) {
    const struct {
        const char* name;
        bool failed;             // a Render box came before the resize
        bool away;               // switched away before the resize
        bool rebuiltAtTheResize; // else only once brought back
    } cases[] = {
        {"drawing", false, false, true},
        {"switched away", false, true, false},
        {"after a failure report", true, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Program p;
        p.scripted.SetScreenSize(1600, 900);
        p.Create();
        p.app.Dispatch(On1(E::kFocusGained));
        rosette::Angle = 2.5f;
        rosette::Alpha = 120;
        if (c.failed) p.rec.Fail(Op::Present, 1, D3DERR_DEVICELOST);
        const auto starsBefore = rosette::StarVertices;
        std::vector<std::vector<vcl::WindowEvent>> batches = {{}};
        if (c.away) batches.push_back({On1(E::kFocusLost)});
        batches.push_back({});
        p.scripted.SetScreenSize(1280, 720);
        batches.push_back({On1(E::kDisplayChanged)});
        batches.push_back({});
        // Then brought back (a switch away first where it is still there).
        if (!c.away) batches.push_back({On1(E::kFocusLost)});
        batches.push_back({On1(E::kFocusGained)});
        batches.push_back({});
        p.Run(batches);

        EXPECT_EQ(p.rec.Created(Kind::kDevice), c.rebuiltAtTheResize ? 3 : 2);
        const auto rebuilt = p.Index("CreateDevice", 2);
        ASSERT_GE(rebuilt, 0);
        if (c.rebuiltAtTheResize) {
            EXPECT_LT(rebuilt, p.Index("iconify 1")) << "not rebuilt until brought back";
        } else {
            EXPECT_GT(rebuilt, p.Index("iconify 1")) << "rebuilt while stopped";
        }
        EXPECT_EQ(p.Captions(),
                  c.failed ? std::vector<std::string>{"Render"} : std::vector<std::string>{});
        EXPECT_EQ(rosette::ScreenWidth, 1280);
        EXPECT_EQ(rosette::ScreenHeight, 720);
        EXPECT_TRUE(p.form->FActive);
        EXPECT_NE(0, std::memcmp(&starsBefore, &rosette::StarVertices, sizeof starsBefore))
            << "a new star field";
        EXPECT_EQ(rosette::Angle, 2.5f);
    }
}

// Out of the way the loop sleeps: each pass that draws nothing waits for the next message,
// and only a message wakes it, so the passes while stopped are one per message. A restore
// brings back passes that draw one after another without waiting.
TEST(MainWindow, WhileStoppedEachIdlePassWaitsForTheNextMessage) {
    using Batches = std::vector<std::vector<vcl::WindowEvent>>;
    const struct {
        const char* how;
        bool frameFails;
        Batches stop, back;
        int stoppedPasses;
    } cases[] = {
        {"switched away", false, {{On1(E::kFocusLost)}}, {{On1(E::kFocusGained)}}, 3},
        {"minimised", false, {{On1(E::kMinimized)}}, {{On1(E::kFocusGained)}}, 3},
        // The failed pass, then the box's own focus change; back through a switch.
        {"the frame failed", true, {}, {{On1(E::kFocusLost)}, {On1(E::kFocusGained)}}, 5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.how);
        Program p;
        p.Create();
        p.app.Dispatch(On1(E::kFocusGained));
        if (c.frameFails) p.rec.Fail(Op::Present, 1, D3DERR_DEVICELOST);
        Batches script{{}};
        script.insert(script.end(), c.stop.begin(), c.stop.end());
        script.push_back({KeyOn1('A')});
        script.push_back({On1(E::kMaximized)});
        script.insert(script.end(), c.back.begin(), c.back.end());
        script.push_back({});
        script.push_back({});
        const auto passes = p.Run(script);

        int stopped = 0;
        for (std::size_t i = 0; i < passes.size(); ++i) {
            SCOPED_TRACE("pass " + std::to_string(i));
            const Pass& pass = passes[i];
            const int presentsBefore = i == 0 ? 0 : passes[i - 1].presents;
            const bool drew = pass.active;
            EXPECT_EQ(pass.done, !drew) << "only a pass that drew comes straight back";
            if (!drew) ++stopped;
            if (i + 1 < passes.size()) {
                EXPECT_EQ(passes[i + 1].waits - pass.waits, drew ? 0 : 1);
            }
            if (!drew && !(c.frameFails && i == 0)) {
                EXPECT_EQ(pass.presents, presentsBefore) << "nothing drawn while stopped";
            }
        }
        EXPECT_EQ(stopped, c.stoppedPasses) << "one pass per message while stopped";
        ASSERT_GE(passes.size(), 3u);
        EXPECT_TRUE(passes.back().active && passes[passes.size() - 2].active)
            << "the restore draws again";
    }
}

} // namespace
