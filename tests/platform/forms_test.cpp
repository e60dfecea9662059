// The form classes over a scripted window system: how window-system events become the
// application's events, the loop's Done semantics, and the form's own life.
#include "platform/forms/forms.h"

#include <span>
#include <utility>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/platform/scripted_window_system.h"

namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using testsupport::KeyOn1;
using testsupport::On1;
using testsupport::ScriptedWindowSystem;
using vcl::WindowEvent;
using vcl::WindowEventType;
using E = vcl::WindowEventType;

// The layout of the main form in these tests. CreateWindow logs it as "create main 300x300
// borderless centred", so a change here changes the expected logs too.
vcl::TFormLayout TestLayout() {
    vcl::TFormLayout layout;
    layout.Caption = "main";
    layout.BorderStyle = vcl::bsNone;
    layout.ClientWidth = 300;
    layout.ClientHeight = 300;
    layout.Position = vcl::poDesktopCenter;
    return layout;
}

// A main form whose handlers write what they are called with into the window system's log,
// and whose deactivation minimises the application, as the program's does.
struct Fixture {
    // The order of the members matters: app is built on ws, and events on app. They are destroyed
    // in reverse, so neither outlives what it was built on.
    ScriptedWindowSystem ws;
    vcl::TApplication app;
    vcl::TForm* form = nullptr;
    vcl::TApplicationEvents events{app};

    // CreateForm makes the window at once, and the handlers are attached to the finished form. The
    // log is cleared last, so that a test's expectations begin after the "create" line.
    explicit Fixture(vcl::MainWindowKind kind = vcl::MainWindowKind::kOwn) : app(ws, kind) {
        app.CreateForm(form, TestLayout());
        form->OnActivate = [this](vcl::TObject*) { ws.Note("activate"); };
        form->OnKeyDown = [this](vcl::TObject*, vcl::Word& key, vcl::TShiftState) {
            ws.Note("key " + std::to_string(key));
        };
        form->OnClose = [this](vcl::TObject*, vcl::TCloseAction&) { ws.Note("close"); };
        events.OnDeactivate = [this](vcl::TObject*) {
            // Noted before Minimize is called, which is why the expected logs read "deactivate",
            // "iconify 1", "minimize" in that order.
            ws.Note("deactivate");
            app.Minimize();
        };
        events.OnMinimize = [this](vcl::TObject*) { ws.Note("minimize"); };
        events.OnRestore = [this](vcl::TObject*) { ws.Note("restore"); };
        ws.ClearLog();
    }
};

// One step of a case: native events queued together before any of them is handled (one, or a
// pile of them), or a modal box of the program's own during which the listed native events
// were queued (the box returns before any of them is handled).
struct Step {
    // When set, the events are queued between BeginModal and EndModal. Otherwise they are simply
    // queued.
    bool box = false;
    std::vector<WindowEventType> events;
};
// A step's queue is emptied before the next step starts, so N(kFocusLost), N(kFocusGained) is a
// loss handled with nothing behind it: it deactivates, and the gain restores.
Step N(WindowEventType type) {
    return Step{false, {type}};
}
// The events stand in the queue together, so while the first is handled EventPending can find the
// later ones. Pile({kFocusLost, kFocusGained}) therefore raises nothing, unlike the same two as
// separate steps.
Step Pile(std::vector<WindowEventType> events) {
    return Step{false, std::move(events)};
}
// An empty list is a box during which nothing arrived. It still leaves "modal-ended" in the log.
Step Box(std::vector<WindowEventType> during) {
    return Step{true, std::move(during)};
}

// raised is the whole log expected, in order: the handlers' notes together with the calls made on
// the window system, such as "iconify 1" and "modal-ended". An empty list demands that nothing was
// logged.
struct TranslationCase {
    const char* name;
    std::vector<Step> steps;
    std::vector<std::string> raised;
};

// Sequences as SDL 2.26 delivers them on X11 with openbox, without a window manager, on
// Wayland and weston's Xwayland, and around the program's own message boxes.
const TranslationCase kTranslationCases[] = {
    {"first focus activates, once",
     {N(E::kShown), N(E::kFocusGained), N(E::kFocusGained)},
     {"activate"}},
    {"focus lost before any focus is nothing", {N(E::kShown), N(E::kFocusLost)}, {}},
    {"window manager: switch away and back",
     {N(E::kShown), N(E::kFocusGained), N(E::kFocusLost), N(E::kHidden), N(E::kMinimized),
      N(E::kRestored), N(E::kShown), N(E::kFocusGained)},
     {"activate", "deactivate", "iconify 1", "minimize", "restore"}},
    {"window manager restores by showing only",
     {N(E::kShown), N(E::kFocusGained), N(E::kFocusLost), N(E::kHidden), N(E::kShown),
      N(E::kFocusGained)},
     {"activate", "deactivate", "iconify 1", "minimize", "restore"}},
    {"no window manager, or Wayland: nothing tells of minimising; the focus comes back",
     {N(E::kShown), N(E::kFocusGained), N(E::kFocusLost), N(E::kFocusGained)},
     {"activate", "deactivate", "iconify 1", "minimize", "restore"}},
    {"minimised by the window manager while focused",
     {N(E::kShown), N(E::kFocusGained), N(E::kMinimized), N(E::kMinimized), N(E::kHidden),
      N(E::kFocusLost), N(E::kRestored), N(E::kFocusGained)},
     {"activate", "minimize", "deactivate", "restore"}},
    {"a manager that does not iconify: leaving full screen is no restore",
     {N(E::kShown), N(E::kFocusGained), N(E::kFocusLost), N(E::kRestored), N(E::kShown)},
     {"activate", "deactivate", "iconify 1", "minimize"}},
    {"restored from maximised while not minimised raises nothing",
     {N(E::kShown), N(E::kFocusGained), N(E::kMaximized), N(E::kRestored), N(E::kShown)},
     {"activate"}},
    {"the focus a box takes is not a deactivation",
     {N(E::kShown), N(E::kFocusGained), Box({E::kFocusLost}), N(E::kFocusGained)},
     {"activate", "modal-ended"}},
    {"a box that gives the focus back in between",
     {N(E::kShown), N(E::kFocusGained), Box({E::kFocusLost, E::kFocusGained, E::kFocusLost})},
     {"activate", "modal-ended"}},
    {"after the box a real focus loss deactivates",
     {N(E::kShown), N(E::kFocusGained), Box({E::kFocusLost}), N(E::kFocusGained), N(E::kFocusLost)},
     {"activate", "modal-ended", "deactivate", "iconify 1", "minimize"}},
    {"a loss the focus's return is already queued behind is nothing",
     {N(E::kShown), N(E::kFocusGained), Pile({E::kFocusLost, E::kFocusGained})},
     {"activate"}},
    {"a pile of switches that ends away deactivates and minimises once",
     {N(E::kShown), N(E::kFocusGained),
      Pile({E::kFocusLost, E::kFocusGained, E::kFocusLost, E::kFocusGained, E::kFocusLost})},
     {"activate", "deactivate", "iconify 1", "minimize"}},
    {"minimised, then a pile that ends back on the program restores once",
     {N(E::kShown), N(E::kFocusGained), N(E::kFocusLost), N(E::kHidden), N(E::kMinimized),
      Pile({E::kRestored, E::kShown, E::kFocusGained, E::kFocusLost, E::kFocusGained})},
     {"activate", "deactivate", "iconify 1", "minimize", "restore"}},
    {"a loss with the return still to come deactivates",
     {N(E::kShown), N(E::kFocusGained), Pile({E::kFocusLost, E::kHidden}), N(E::kFocusGained)},
     {"activate", "deactivate", "iconify 1", "minimize", "restore"}},
    {"boxes before the window is shown",
     {Box({}), Box({}), N(E::kShown), N(E::kFocusGained)},
     {"modal-ended", "modal-ended", "activate"}},
    {"its own window's new size raises nothing",
     {N(E::kShown), N(E::kFocusGained), N(E::kResized), N(E::kResized)},
     {"activate"}},
    {"the display resized while active restores, each time",
     {N(E::kShown), N(E::kFocusGained), N(E::kDisplayChanged), N(E::kDisplayChanged)},
     {"activate", "restore", "restore"}},
    {"the display resized before the first focus restores at that focus, once",
     {N(E::kShown), N(E::kDisplayChanged), N(E::kDisplayChanged), N(E::kFocusGained),
      N(E::kFocusLost), N(E::kFocusGained)},
     {"activate", "restore", "deactivate", "iconify 1", "minimize", "restore"}},
    {"a restore before the first focus has rebuilt at the new size: none at the focus",
     {N(E::kShown), N(E::kDisplayChanged), N(E::kMinimized), N(E::kShown), N(E::kFocusGained)},
     {"minimize", "restore", "activate"}},
    {"resized before the first focus while a box is up is nothing",
     {Box({E::kDisplayChanged}), N(E::kShown), N(E::kFocusGained)},
     {"modal-ended", "activate"}},
    {"resized while away: the return restores once",
     {N(E::kShown), N(E::kFocusGained), N(E::kFocusLost), N(E::kDisplayChanged),
      N(E::kFocusGained)},
     {"activate", "deactivate", "iconify 1", "minimize", "restore"}},
    {"resized while a box is up is nothing",
     {N(E::kShown), N(E::kFocusGained), Box({E::kFocusLost, E::kDisplayChanged}),
      N(E::kFocusGained)},
     {"activate", "modal-ended"}},
    {"after a box, resizing is nothing until the user brings the program back",
     {N(E::kShown), N(E::kFocusGained), Box({E::kFocusLost}), N(E::kFocusGained),
      N(E::kDisplayChanged), N(E::kFocusLost), N(E::kFocusGained), N(E::kDisplayChanged)},
     {"activate", "modal-ended", "deactivate", "iconify 1", "minimize", "restore", "restore"}},
    {"a box before the first focus does not hold back the activated program",
     {Box({}), N(E::kShown), N(E::kFocusGained), N(E::kDisplayChanged)},
     {"modal-ended", "activate", "restore"}},
};

// The main window inside another program's (a screen saver's): only its size matters.
const TranslationCase kForeignCases[] = {
    {"focus, minimising and showing raise nothing",
     {N(E::kShown), N(E::kFocusGained), N(E::kFocusLost), N(E::kHidden), N(E::kMinimized),
      N(E::kRestored), N(E::kShown), N(E::kFocusGained), N(E::kFocusLost)},
     {}},
    {"each new size is one restore",
     {N(E::kResized), N(E::kFocusLost), N(E::kResized)},
     {"restore", "restore"}},
    {"a pile of sizes is one restore, for the last",
     {Pile({E::kResized, E::kResized, E::kFocusLost, E::kResized})},
     {"restore"}},
    {"concealed, drawing stops until revealed; each change once",
     {N(E::kConcealed), N(E::kConcealed), N(E::kRevealed), N(E::kRevealed)},
     {"minimize", "restore"}},
    {"a new size while concealed is built for at the reveal",
     {N(E::kConcealed), N(E::kResized), N(E::kRevealed), N(E::kResized)},
     {"minimize", "restore", "restore"}},
    {"revealed without having been concealed is nothing", {N(E::kShown), N(E::kRevealed)}, {}},
};

// Plays each case's steps into a fresh application and compares the complete log, so an event
// raised once too often fails just as a missing one does.
TEST(FormsEventTranslation, NativeSequencesBecomeApplicationEvents) {
    // The two tables differ in length and so in type. Viewing both as spans gives the pairs one
    // common type, which the braced list needs.
    for (const auto& [kind, cases] :
         {std::pair{vcl::MainWindowKind::kOwn, std::span<const TranslationCase>(kTranslationCases)},
          std::pair{vcl::MainWindowKind::kForeign,
                    std::span<const TranslationCase>(kForeignCases)}})
        for (const TranslationCase& c : cases) {
            SCOPED_TRACE(c.name);
            Fixture f(kind);
            for (const Step& step : c.steps) {
                // The box is entered before its events are queued and left before the first poll,
                // so the application comes out of it with those events still unread.
                if (step.box) f.app.BeginModal();
                for (WindowEventType type : step.events)
                    f.ws.Queue(On1(type));
                if (step.box) f.app.EndModal();
                WindowEvent event;
                // Each step has to put something into the queue. A poll that finds it empty right
                // after another that did would call Arrive, which with no script logs "script
                // ended" and sends kQuit into the case.
                while (f.ws.PollEvent(event))
                    f.app.Dispatch(event);
            }
            EXPECT_THAT(f.ws.log(), ElementsAreArray(c.raised));
        }
}

// Dispatch is called directly here, without the queue or the loop. Escape reaches the form as key
// 27 and ends nothing by itself; the close request is what terminates the application.
TEST(FormsEventTranslation, KeysGoToTheirFormAndClosingEndsTheLoop) {
    Fixture f;
    f.app.Dispatch(KeyOn1(vcl::VK_ESCAPE, vcl::ssShift));
    // No form has window 99, so key 65 must leave no trace in the log.
    f.app.Dispatch(WindowEvent{E::kKeyDown, 99, 65, 0}); // not one of ours
    EXPECT_FALSE(f.app.Terminated());
    f.app.Dispatch(On1(E::kCloseRequested));
    EXPECT_TRUE(f.app.Terminated());
    EXPECT_THAT(f.ws.log(), ElementsAre("key 27", "close"));
}

// No focus event is needed for "activate" here: it follows "show 1" directly. The key and the
// focus loss of the first batch are taken from the queue without a note.
TEST(FormsEventTranslation, InAForeignWindowTheFormIsActiveFromTheStartAndTakesNoKeys) {
    Fixture f(vcl::MainWindowKind::kForeign);
    // Asking for a wait after every idle pass makes the passes countable, since the handler itself
    // notes nothing.
    f.events.OnIdle = [&](vcl::TObject*, bool& done) { done = true; };
    f.ws.Script({{KeyOn1(vcl::VK_ESCAPE), On1(E::kFocusLost)}, {On1(E::kResized)}});
    f.app.Run();
    // The first "wait" comes once the key and the focus loss are used up, and brings kResized,
    // hence "restore". The second finds the script at its end, and the kQuit sent then closes the
    // form.
    EXPECT_THAT(f.ws.log(), ElementsAre("show 1", "activate", "wait", "restore", "wait",
                                        "script ended", "close"));
    // It never minimises, even when asked.
    f.ws.ClearLog();
    // Not even "iconify 1" may appear: the call must stop before it reaches the window system.
    f.app.Minimize();
    EXPECT_FALSE(f.app.Minimized());
    EXPECT_THAT(f.ws.log(), ElementsAre());
}

// One run of the loop over a script. log holds the handlers' notes and the window system's own
// lines, so it shows where a wait fell between events and idle passes.
struct LoopCase {
    const char* name;
    // The events of one inner list arrive together, and the lists one after another. An empty list
    // is an arrival that brings nothing.
    std::vector<std::vector<WindowEvent>> batches;
    std::vector<bool> done; // what the idle handler leaves in Done, pass by pass (then true)
    std::vector<std::string> log;
};

// In the first case key 65 is handled and the queue is then empty, so an idle pass runs. Done
// false leads back to polling, which brings key 66, and after one more idle pass the kQuit. That
// makes two idle passes, so the third false is never read. In the last case the close request
// stops the loop while key 66 is still queued.
const LoopCase kLoopCases[] = {
    {"Done false: again at once, new events first",
     {{KeyOn1(65)}, {KeyOn1(66)}},
     {false, false, false},
     {"show 1", "key 65", "idle", "key 66", "idle", "script ended", "close"}},
    {"Done true: waits for the next event",
     {{KeyOn1(65)}, {KeyOn1(66)}},
     {true, true},
     {"show 1", "key 65", "idle", "wait", "key 66", "idle", "wait", "script ended", "close"}},
    {"every pending event before the idle pass",
     {{KeyOn1(65), KeyOn1(66)}, {}},
     {false, false},
     {"show 1", "key 65", "key 66", "idle", "idle", "script ended", "close"}},
    {"idle with nothing pending at all, then a wait",
     {{}, {}, {}},
     {false, false, true},
     {"show 1", "idle", "idle", "idle", "wait", "script ended", "close"}},
    {"closing stops the loop before the next event",
     {{KeyOn1(65), On1(E::kCloseRequested), KeyOn1(66)}},
     {},
     {"show 1", "key 65", "close"}},
};

TEST(FormsLoop, DoneSemantics) {
    for (const LoopCase& c : kLoopCases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        std::size_t pass = 0;
        f.events.OnIdle = [&](vcl::TObject*, bool& done) {
            // Checked on every pass, not just the first: a false left by one pass must not carry
            // over into the next.
            EXPECT_TRUE(done) << "Done arrives true";
            f.ws.Note("idle");
            // Passes beyond the list ask for a wait. With {true, true} a third pass would do the
            // same.
            done = pass < c.done.size() ? c.done[pass] : true;
            ++pass;
        };
        f.ws.Script(c.batches);
        f.app.Run();
        EXPECT_THAT(f.ws.log(), ElementsAreArray(c.log));
    }
}

// A failed wait has to end Run. If the loop carried on, it would alternate between idle and
// failing waits for good, because a failing WaitEvent brings in neither a batch nor the kQuit.
TEST(FormsLoop, AWindowSystemThatCannotWaitEndsTheLoop) {
    Fixture f;
    // Leaves Done as it arrives, which is true, so the loop goes on to wait after the first idle
    // pass.
    f.events.OnIdle = [](vcl::TObject*, bool&) {};
    f.ws.FailWaits();
    f.ws.Script({{KeyOn1(65)}});
    f.app.Run();
    // One "wait" shows that the first failure was enough. Neither "script ended" nor "close"
    // follows, as no kQuit was delivered.
    EXPECT_THAT(f.ws.log(), ElementsAre("show 1", "key 65", "wait"));
}

// Follows two forms from creation to destruction: the first stays the main form, the newest is
// destroyed first, and OnDestroy runs while the form's window still exists.
TEST(FormsForm, CreateAndDestroyFramingTheWindow) {
    ScriptedWindowSystem ws;
    vcl::TForm* form = nullptr;
    vcl::WindowId seenInCreate = 0;
    {
        // The application ends with this block, before the log is read, so a window destroyed a
        // second time by its destructor would show up below.
        vcl::TApplication app(ws);
        app.CreateForm(form, TestLayout());
        EXPECT_EQ(app.MainForm(), form);
        form->OnDestroy = [&](vcl::TObject* sender) {
            // The caller's pointer must still be set while OnDestroy runs, as a handler may reach
            // the form through it.
            EXPECT_EQ(sender, form);
            ws.Note("OnDestroy");
        };
        vcl::TForm* second = nullptr;
        app.CreateForm(second, vcl::TFormLayout{});
        second->OnDestroy = [&](vcl::TObject*) { ws.Note("second OnDestroy"); };
        EXPECT_EQ(app.MainForm(), form) << "the first form made stays the main form";
        app.DestroyForms();
        EXPECT_EQ(app.MainForm(), nullptr);
    }
    // The two spaces after the second "create" enclose the empty caption of a default layout.
    EXPECT_THAT(ws.log(), ElementsAre("create main 300x300 borderless centred bg=f0f0f0",
                                      "create  0x0 bordered placed bg=f0f0f0", "second OnDestroy",
                                      "destroy 2", "OnDestroy", "destroy 1"));

    // OnCreate runs once the window exists and the reference is set.
    struct Probe : vcl::TForm {
        // CreateForm hands its further arguments to this constructor. self refers to the very
        // pointer that CreateForm sets, which lets the handler see whether that has happened yet.
        Probe(vcl::TApplication& app, vcl::WindowId& seen, Probe*& self)
            : vcl::TForm(app, TestLayout()) {
            // The handler runs after the constructor has returned. Capturing by reference is still
            // valid, because seen and self are themselves references to variables of the test.
            OnCreate = [&, this](vcl::TObject*) {
                seen = Handle();
                EXPECT_EQ(self, this);
            };
        }
    };
    // A second window system numbers its windows from 1 again, so the handle expected below is 1.
    // The 0 that seenInCreate starts with would mean that OnCreate did not run, or ran without a
    // window.
    ScriptedWindowSystem ws2;
    vcl::TApplication app2(ws2);
    Probe* probe = nullptr;
    app2.CreateForm(probe, seenInCreate, probe);
    EXPECT_EQ(seenInCreate, 1u);
}

TEST(FormsForm, AMainFormWithoutAWindowEndsTheApplication) {
    ScriptedWindowSystem ws;
    // From here CreateWindow returns 0, which is no window's id.
    ws.FailCreates();
    vcl::TApplication app(ws);
    struct Probe : vcl::TForm {
        explicit Probe(vcl::TApplication& a) : vcl::TForm(a, TestLayout()) {
            OnCreate = [](vcl::TObject*) { ADD_FAILURE() << "OnCreate without a window"; };
        }
    };
    Probe* probe = nullptr;
    app.CreateForm(probe);
    // The form object exists and the reference is set even though it has no window; the handle 0
    // tells the two apart.
    EXPECT_EQ(probe->Handle(), 0u);
    EXPECT_TRUE(app.Terminated());
    app.Run(); // returns at once: nothing could be shown
    EXPECT_THAT(ws.log(), ElementsAre("create failed"));
}

// The window calls must reach the window system in step with the form's state, and OnClose decides
// through its action whether closing the main form ends the application.
TEST(FormsForm, CloseHideAndWindowState) {
    Fixture f;
    // This call logs nothing. Show then produces both "show 1" and the first "maximize 1", and the
    // second "maximize 1" comes from the repeated call after it.
    f.form->SetWindowState(vcl::wsMaximized); // hidden: only remembered
    f.form->Show();
    f.form->SetWindowState(vcl::wsMaximized); // passed on even when already maximised
    f.form->SetWindowState(vcl::wsNormal);
    f.form->SetWindowState(vcl::wsMinimized);
    f.form->Hide();
    EXPECT_THAT(f.ws.log(), ElementsAre("show 1", "maximize 1", "maximize 1", "restore 1",
                                        "iconify 1", "hide 1"));

    // Replaces the fixture's OnClose, so these closings add no "close" to the log.
    f.form->OnClose = [](vcl::TObject*, vcl::TCloseAction& action) { action = vcl::caNone; };
    f.form->Close();
    EXPECT_FALSE(f.app.Terminated()) << "caNone keeps the form";
    f.form->OnClose = [](vcl::TObject*, vcl::TCloseAction& action) {
        // The action arrives as caHide. Left at that, closing the main form terminates the
        // application.
        EXPECT_EQ(action, vcl::caHide);
    };
    f.form->Close();
    EXPECT_TRUE(f.app.Terminated());
}

// True must have all bits set, giving -1 and not the 1 of a C++ bool, and a default LongBool is
// false.
TEST(FormsTypes, LongBoolAndColours) {
    EXPECT_EQ(vcl::LongBool(true).Bits(), -1);
    EXPECT_EQ(vcl::LongBool(false).Bits(), 0);
    EXPECT_EQ(vcl::LongBool().Bits(), 0);
    EXPECT_EQ(vcl::ColorToRGB(vcl::clBtnFace), 0xF0F0F0u);
    // 0x00332211 holds blue 33, green 22 and red 11; with red moved to the top that is 0x112233.
    EXPECT_EQ(vcl::ColorToRGB(0x00332211), 0x112233u) << "TColor is 0x00BBGGRR";
}

} // namespace
