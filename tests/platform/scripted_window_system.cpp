/*
 * Stands in for the window system with a log and a queue in memory. The window calls write a line
 * to the log and, where needed, update a record of the window; none of them sends an event back.
 * Events come from the test, either queued directly or in batches set by Script, which PollEvent
 * and WaitEvent let arrive one after another. When the batches are used up a single kQuit follows,
 * so that a loop under test comes to an end.
 */
#include "tests/platform/scripted_window_system.h"

#include <algorithm>
#include <cstdio>

namespace testsupport {

using vcl::WindowEvent;
using vcl::WindowEventType;
using vcl::WindowId;

// Window 1 is the first one CreateWindow makes, in these tests the main form's.
WindowEvent On1(WindowEventType type) {
    return WindowEvent{type, 1, 0, 0};
}

WindowEvent KeyOn1(vcl::Word key, vcl::TShiftState shift) {
    return WindowEvent{WindowEventType::kKeyDown, 1, key, shift};
}

// The first batch can be read at once; the others wait for Arrive. Events already pending stay in
// front of it.
void ScriptedWindowSystem::Script(std::vector<std::vector<WindowEvent>> batches) {
    batches_ = std::move(batches);
    nextBatch_ = 0;
    quitSent_ = false;
    arrivalDue_ = false;
    if (!batches_.empty()) {
        pending_.insert(pending_.end(), batches_[0].begin(), batches_[0].end());
        nextBatch_ = 1;
    }
}

int ScriptedWindowSystem::Waits() const {
    return static_cast<int>(std::count(log_.begin(), log_.end(), "wait"));
}

// A failed creation uses up no id, and ids are not given out again after a window is destroyed.
WindowId ScriptedWindowSystem::CreateWindow(const vcl::WindowLayout& layout) {
    if (failCreates_) {
        log_.push_back("create failed");
        return 0;
    }
    const WindowId id = nextId_++;
    windows_[id].layout = layout;
    // Room for six hex digits and the terminator.
    char bg[8];
    std::snprintf(bg, sizeof bg, "%06x", static_cast<unsigned>(layout.background));
    log_.push_back("create " + layout.caption + " " + std::to_string(layout.clientWidth) + "x" +
                   std::to_string(layout.clientHeight) + " " +
                   (layout.border == vcl::BorderStyle::kNone ? "borderless" : "bordered") + " " +
                   (layout.centreOnDesktop ? "centred" : "placed") + " bg=" + bg);
    return id;
}

void ScriptedWindowSystem::DestroyWindow(WindowId window) {
    // The record stays, marked as destroyed. at() throws for an id that was never created, so a
    // call with a wrong window fails the test.
    windows_.at(window).destroyed = true;
    log_.push_back("destroy " + std::to_string(window));
}

void ScriptedWindowSystem::ShowWindow(WindowId window) {
    windows_.at(window).visible = true;
    log_.push_back("show " + std::to_string(window));
}

void ScriptedWindowSystem::HideWindow(WindowId window) {
    windows_.at(window).visible = false;
    log_.push_back("hide " + std::to_string(window));
}

void ScriptedWindowSystem::SetCaption(WindowId window, const std::string& caption) {
    windows_.at(window).layout.caption = caption;
    log_.push_back("caption " + std::to_string(window) + " " + caption);
}

// Only logged. A test that wants the native kMinimized to follow has to queue it.
void ScriptedWindowSystem::MinimizeWindow(WindowId window) {
    log_.push_back("iconify " + std::to_string(window));
}

void ScriptedWindowSystem::MaximizeWindow(WindowId window) {
    windows_.at(window).visible = true;
    log_.push_back("maximize " + std::to_string(window));
}

void ScriptedWindowSystem::RestoreWindow(WindowId window) {
    log_.push_back("restore " + std::to_string(window));
}

void ScriptedWindowSystem::Arrive() {
    if (nextBatch_ < batches_.size()) {
        const auto& batch = batches_[nextBatch_++];
        pending_.insert(pending_.end(), batch.begin(), batch.end());
    } else if (!quitSent_) {
        quitSent_ = true;
        log_.push_back("script ended");
        pending_.push_back(WindowEvent{WindowEventType::kQuit, 0, 0, 0});
    }
}

bool ScriptedWindowSystem::Pop(WindowEvent& event) {
    if (pending_.empty()) return false;
    event = pending_.front();
    pending_.pop_front();
    return true;
}

// An empty queue is reported once before the next batch arrives, which gives the loop its idle
// pass. With batches {A}, {B} successive polls give A, false, B, false, then kQuit.
bool ScriptedWindowSystem::PollEvent(WindowEvent& event) {
    if (pending_.empty() && arrivalDue_) Arrive();
    arrivalDue_ = false;
    if (Pop(event)) return true;
    arrivalDue_ = true;
    return false;
}

bool ScriptedWindowSystem::WaitEvent(WindowEvent& event) {
    log_.push_back("wait");
    if (failWaits_) return false;
    // Forgets an earlier empty poll, so that the poll after this wait reports an empty queue first
    // and does not bring in the next batch.
    arrivalDue_ = false;
    // An empty batch is nothing arriving: a wait goes on to the next one, or to the kQuit.
    while (pending_.empty() && !quitSent_)
        Arrive();
    return Pop(event);
}

// Looks at what has arrived, not at batches still to come.
bool ScriptedWindowSystem::EventPending(WindowEventType type, vcl::WindowId window) {
    return std::any_of(pending_.begin(), pending_.end(),
                       [&](const WindowEvent& e) { return e.type == type && e.window == window; });
}

bool ScriptedWindowSystem::PostModalEnded() {
    log_.push_back("modal-ended");
    // Goes in behind what is already pending, so events that came during the box are read before
    // its end is.
    pending_.push_back(WindowEvent{WindowEventType::kModalEnded, 0, 0, 0});
    return true;
}

} // namespace testsupport
