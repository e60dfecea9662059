// A scripted window system for tests of the form classes and the main window: windows are
// records, events come from a script, and every call is logged in order.
//
//   testsupport::ScriptedWindowSystem ws;
//   ws.Script({{KeyDown(65)}, {KeyDown(66)}});  // the 2nd batch arrives while the loop idles
//   app.Run();                                  // ends: a spent script sends kQuit
//
// Batches. The first batch is pending when the loop starts; each later one arrives once the
// loop has found the queue empty (during its idle pass, or while it waits; a wait goes past
// empty batches to the next event). When the script is spent a kQuit follows, so every run
// ends. Queue() adds an event to what is pending now.
//
// Log: "create <caption> <w>x<h> <borderless|bordered> <centred|placed> bg=<rrggbb>",
// "show <id>", "hide <id>", "iconify <id>", "maximize <id>", "restore <id>", "destroy <id>",
// "caption <id> <text>", "wait", "modal-ended", "script ended", and whatever tests Note().
#pragma once

#include <deque>
#include <map>
#include <string>
#include <vector>

#include "platform/forms/window_system.h"

namespace testsupport {

struct ScriptedWindow {
    vcl::WindowLayout layout;
    bool visible = false;
    bool destroyed = false;
};

class ScriptedWindowSystem final : public vcl::IWindowSystem {
  public:
    void Script(std::vector<std::vector<vcl::WindowEvent>> batches);
    void Queue(const vcl::WindowEvent& event) { pending_.push_back(event); }
    void Note(std::string entry) { log_.push_back(std::move(entry)); }
    // From now on WaitEvent fails, as when the connection to the display is gone.
    void FailWaits() { failWaits_ = true; }
    // From now on CreateWindow fails.
    void FailCreates() { failCreates_ = true; }

    const std::vector<std::string>& log() const { return log_; }
    void ClearLog() { log_.clear(); }
    const ScriptedWindow& Window(vcl::WindowId id) const { return windows_.at(id); }
    int Waits() const;

    vcl::WindowId CreateWindow(const vcl::WindowLayout& layout) override;
    void DestroyWindow(vcl::WindowId window) override;
    void ShowWindow(vcl::WindowId window) override;
    void HideWindow(vcl::WindowId window) override;
    void SetCaption(vcl::WindowId window, const std::string& caption) override;
    void MinimizeWindow(vcl::WindowId window) override;
    void MaximizeWindow(vcl::WindowId window) override;
    void RestoreWindow(vcl::WindowId window) override;
    bool PollEvent(vcl::WindowEvent& event) override;
    bool WaitEvent(vcl::WindowEvent& event) override;
    bool EventPending(vcl::WindowEventType type, vcl::WindowId window) override;
    bool PostModalEnded() override;

  private:
    void Arrive();
    bool Pop(vcl::WindowEvent& event);

    std::map<vcl::WindowId, ScriptedWindow> windows_;
    vcl::WindowId nextId_ = 1;
    std::vector<std::vector<vcl::WindowEvent>> batches_;
    std::size_t nextBatch_ = 0;
    std::deque<vcl::WindowEvent> pending_;
    bool arrivalDue_ = false;
    bool quitSent_ = false;
    bool failWaits_ = false;
    bool failCreates_ = false;
    std::vector<std::string> log_;
};

// Events on window 1, the first window a ScriptedWindowSystem makes.
vcl::WindowEvent On1(vcl::WindowEventType type);
vcl::WindowEvent KeyOn1(vcl::Word key, vcl::TShiftState shift = 0);

} // namespace testsupport
