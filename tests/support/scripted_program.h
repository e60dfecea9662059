// The whole program over the scripted platform, as the main window's tests and the reliability
// tests run it: the real TfrmD3D on the real vcl::TApplication over the scripted window system,
// with the recording runtime and scripted OS services. Message boxes behave as SDL's do in the
// program: bracketed for the application, and leaving the focus changes they caused queued
// behind them. Device calls are noted in the window system's log too, so the order of both is
// one list. No gtest here: the fuzz target uses it too. Needs app_unit1, scripted_window_system
// and recording_device.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/unit1.h"
#include "tests/platform/scripted_window_system.h"
#include "tests/support/recording_device.h"
#include "tests/support/scripted_os.h"

namespace testsupport {

// What a box does to the main window's focus while it is up.
enum class BoxFocus {
    kKeeps,     // nothing reaches the main window
    kTakes,     // the main window loses the focus
    kTakesBack, // loses it, and gets it back as the box closes
};

class Program;

// The OS services the form gets: the scripted ones, with boxes that act as described above.
class BoxingOs final : public os::IOsServices {
  public:
    explicit BoxingOs(Program& program) : program_(program) {}
    int GetSystemMetrics(int index) override;
    std::uint32_t GetTickCount() override;
    int ShowCursor(bool show) override;
    int MessageBox(d3d8::HWND owner, const char* text, const char* caption, unsigned type) override;

  private:
    Program& program_;
};

class Program {
  public:
    // Starts from the scene state of program start.
    Program();
    // Destroy()s before the recorder goes.
    ~Program();
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    Recorder rec; // first: outlives every reference
    InstallRecorder install{rec};
    ScriptedOs scripted{rec};
    ScriptedWindowSystem ws;
    vcl::TApplication app{ws};
    // Made before the form's own, so it sees every application event before the form does.
    vcl::TApplicationEvents before{app};
    // Made after the form's own by Create(): sees every application event after the form.
    std::unique_ptr<vcl::TApplicationEvents> after;
    BoxingOs os{*this};
    TfrmD3D* form = nullptr;

    BoxFocus boxFocus = BoxFocus::kTakes;
    // Called while a box is up, before it returns.
    std::function<void(const MessageBoxCall&)> onBox;

    // Creates the main window (FormCreate runs) and the `after` probe.
    void Create();
    // Runs the message loop over the batches (see ScriptedWindowSystem::Script).
    void Run(std::vector<std::vector<vcl::WindowEvent>> batches);
    // Destroys the forms, releasing what they hold; again, nothing more.
    void Destroy();

    std::vector<std::string> Captions() const;
    // How many of FD3D, FDevice and FVertexBuffer hold a reference.
    int HeldReferences() const;
    // Recorded objects still alive, of every kind.
    int LiveObjects() const;
    // True when the loop ended because Escape closed the main window (not by the script's end).
    bool EndedByEscape() const;
    // Position of the n-th (from 1) entry of the window system's log that starts with
    // `prefix`; -1 if there is none.
    std::ptrdiff_t Index(const std::string& prefix, int n = 1) const;
};

} // namespace testsupport
