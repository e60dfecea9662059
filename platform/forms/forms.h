// The desktop class library as the program uses it: the application object with its message
// loop and idle notification, the form, and TApplicationEvents. Everything native goes through
// an IWindowSystem (window_system.h), so these classes run without a window in tests.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/forms/window_system.h"

namespace vcl {

class TObject {
  public:
    virtual ~TObject() = default;
};

// A 32-bit boolean as the language stores it: 0 is false, True is all bits set, and any
// other non-zero value also reads as true.
class LongBool {
  public:
    constexpr LongBool() = default;
    constexpr LongBool(bool value) : bits_(value ? -1 : 0) {}
    constexpr operator bool() const { return bits_ != 0; }
    constexpr std::int32_t Bits() const { return bits_; }

  private:
    std::int32_t bits_ = 0;
};
static_assert(sizeof(LongBool) == 4);

// 0x00BBGGRR, or a system colour with the top byte 0xFF and its index below.
using TColor = std::uint32_t;
constexpr TColor clBtnFace = 0xFF00000F;
// 0xRRGGBB of a colour, system colours resolved to the desktop's classic values.
std::uint32_t ColorToRGB(TColor color);

enum TFormBorderStyle { bsNone, bsSizeable };
enum TPosition { poDesigned, poDesktopCenter };
enum TWindowState { wsNormal, wsMinimized, wsMaximized };
enum TCloseAction { caNone, caHide, caFree, caMinimize };

using TNotifyEvent = std::function<void(TObject* Sender)>;
using TKeyEvent = std::function<void(TObject* Sender, Word& Key, TShiftState Shift)>;
using TCloseEvent = std::function<void(TObject* Sender, TCloseAction& Action)>;
using TIdleEvent = std::function<void(TObject* Sender, bool& Done)>;

// A form's stored layout: what its window is created with.
struct TFormLayout {
    std::string Caption;
    TFormBorderStyle BorderStyle = bsSizeable;
    int ClientWidth = 0;
    int ClientHeight = 0;
    TPosition Position = poDesigned;
    TColor Color = clBtnFace;
};

class TApplication;

class TForm : public TObject {
  public:
    TForm(TApplication& application, const TFormLayout& layout);
    ~TForm() override;
    TForm(const TForm&) = delete;
    TForm& operator=(const TForm&) = delete;

    TNotifyEvent OnCreate;
    TNotifyEvent OnActivate;
    TNotifyEvent OnDestroy;
    TCloseEvent OnClose;
    TKeyEvent OnKeyDown;

    // Raises OnClose; unless the handler says caNone, closing the main form ends the loop.
    void Close();
    void Show();
    void Hide();
    bool Visible() const { return visible_; }

    TWindowState WindowState() const { return windowState_; }
    void SetWindowState(TWindowState state);

    const std::string& Caption() const { return layout_.Caption; }
    void SetCaption(const std::string& caption);
    TFormBorderStyle BorderStyle() const { return layout_.BorderStyle; }
    int ClientWidth() const { return layout_.ClientWidth; }
    int ClientHeight() const { return layout_.ClientHeight; }
    TPosition Position() const { return layout_.Position; }
    TColor Color() const { return layout_.Color; }

    // The native window; the graphics device takes it as its focus window.
    WindowId Handle() const { return handle_; }
    TApplication& Application() const { return application_; }

  private:
    friend class TApplication;
    void DoCreate();
    void DoDestroy();
    void DoActivate();
    void DoKeyDown(Word key, TShiftState shift);

    TApplication& application_;
    TFormLayout layout_;
    WindowId handle_ = 0;
    bool visible_ = false;
    bool activated_ = false;
    TWindowState windowState_ = wsNormal;
};

// Relays the application-wide events to whoever sets its handlers. Several may exist; each
// gets every event, in the order they were made.
class TApplicationEvents : public TObject {
  public:
    explicit TApplicationEvents(TApplication& application);
    ~TApplicationEvents() override;
    TApplicationEvents(const TApplicationEvents&) = delete;
    TApplicationEvents& operator=(const TApplicationEvents&) = delete;

    TIdleEvent OnIdle;
    TNotifyEvent OnDeactivate; // the application lost the focus to another one
    TNotifyEvent OnMinimize;
    TNotifyEvent OnRestore;

  private:
    TApplication& application_;
};

// Whose window the main form is. Another program's (a screen saver's, which the window system
// was handed) is the program's to draw in from the start: the form is activated once it is
// shown, focus changes raise nothing, the application never minimises, and each change of the
// window's size raises one restore, after which the handlers build again what they made for the
// old size.
enum class MainWindowKind { kOwn, kForeign };

class TApplication : public TObject {
  public:
    explicit TApplication(IWindowSystem& windowSystem,
                          MainWindowKind mainWindow = MainWindowKind::kOwn);
    ~TApplication() override;
    TApplication(const TApplication&) = delete;
    TApplication& operator=(const TApplication&) = delete;

    void Initialize() {}

    // Makes the form and raises its OnCreate; the first form made is the main form.
    // `reference` is set before OnCreate runs, as the library does. When the form's window
    // cannot be made, OnCreate is not raised and the application ends (Terminated).
    template <class F, class... Args> void CreateForm(F*& reference, Args&&... args) {
        auto form = std::make_unique<F>(*this, std::forward<Args>(args)...);
        reference = form.get();
        AddForm(std::move(form));
    }

    // Shows the main form and runs the loop: every pending event is handled, then OnIdle is
    // raised with Done true. Done false comes straight back (after any new events); Done true
    // sleeps until the next event. Ends when Terminate is called (closing the main form).
    void Run();
    void Terminate() { terminated_ = true; }
    bool Terminated() const { return terminated_; }

    // Iconifies the main window and raises OnMinimize, once until the next restore.
    void Minimize();
    bool Minimized() const { return minimized_; }

    // Raises OnDestroy of every form, the last made first, and frees them.
    void DestroyForms();

    TForm* MainForm() const { return mainForm_; }
    IWindowSystem& WindowSystem() const { return windowSystem_; }

    // Bracket a modal box of the program's own: the focus it takes and gives back is not a
    // deactivation.
    void BeginModal();
    void EndModal();

    // Handles one translated event. Public for the loop's callers and for tests.
    void Dispatch(const WindowEvent& event);

  private:
    friend class TApplicationEvents;
    void AddForm(std::unique_ptr<TForm> form);
    void Restore();
    void DispatchForeign(const WindowEvent& event, TForm* form);
    void CloseMainForm();
    template <class Member, class... Args> void Raise(Member member, Args&... args);

    IWindowSystem& windowSystem_;
    const MainWindowKind mainWindow_;
    std::vector<std::unique_ptr<TForm>> forms_;
    std::vector<TApplicationEvents*> events_;
    TForm* mainForm_ = nullptr;
    bool terminated_ = false;
    bool focused_ = false;
    bool minimized_ = false;
    bool iconified_ = false; // hidden or minimised by the window system since the last restore
    bool concealed_ = false; // a foreign main window that nobody can see
    int modalDepth_ = 0;
    bool modalAftermath_ = false; // a box returned; its focus events are still queued
    // A box of the program's own came up since the main form's activation or the last restore:
    // the program reported something and is stopped until the user brings it back.
    bool boxSinceRestore_ = false;
    // The display changed before the main form's first activation, with no box shown.
    bool displayChangedEarly_ = false;
};

} // namespace vcl
