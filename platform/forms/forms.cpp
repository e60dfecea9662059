// The application object, the form and TApplicationEvents over an IWindowSystem.
// The window system's events do not map one to one onto the application's: focus, minimising
// and restoring arrive in different orders, or not at all, depending on the window manager.
// Dispatch turns them into one activation per form, deactivations, and a minimise and a
// restore that are each raised once per change of the application's own minimised state.
#include "platform/forms/forms.h"

#include <algorithm>

namespace vcl {

std::uint32_t ColorToRGB(TColor color) {
    if ((color >> 24) == 0xFF) {
        constexpr std::uint32_t kColorBtnFace = 15;
        return (color & 0xFF) == kColorBtnFace ? 0xF0F0F0u : 0u;
    }
    return ((color & 0xFF) << 16) | (color & 0xFF00) | ((color >> 16) & 0xFF);
}

namespace {

WindowLayout NativeLayout(const TFormLayout& layout) {
    WindowLayout native;
    native.caption = layout.Caption;
    native.border = layout.BorderStyle == bsNone ? BorderStyle::kNone : BorderStyle::kSizeable;
    native.clientWidth = layout.ClientWidth;
    native.clientHeight = layout.ClientHeight;
    native.centreOnDesktop = layout.Position == poDesktopCenter;
    native.background = ColorToRGB(layout.Color);
    return native;
}

} // namespace

// --- TForm ---

TForm::TForm(TApplication& application, const TFormLayout& layout)
    : application_(application), layout_(layout),
      handle_(application.WindowSystem().CreateWindow(NativeLayout(layout))) {}

TForm::~TForm() {
    if (handle_ != 0) application_.WindowSystem().DestroyWindow(handle_);
}

void TForm::Close() {
    TCloseAction action = caHide;
    if (OnClose) OnClose(this, action);
    if (action == caNone) return;
    if (application_.MainForm() == this) {
        application_.Terminate();
        return;
    }
    // Forms live until DestroyForms, so caFree only hides.
    if (action == caMinimize)
        SetWindowState(wsMinimized);
    else
        Hide();
}

void TForm::Show() {
    visible_ = true;
    application_.WindowSystem().ShowWindow(handle_);
    if (windowState_ == wsMaximized) application_.WindowSystem().MaximizeWindow(handle_);
}

void TForm::Hide() {
    visible_ = false;
    application_.WindowSystem().HideWindow(handle_);
}

void TForm::SetWindowState(TWindowState state) {
    // Maximising is always passed on: the application's minimise does not show in this
    // state, and the window system leaves an already maximised window alone.
    const bool changed = state != windowState_;
    windowState_ = state;
    if (!visible_ || (!changed && state != wsMaximized)) return;
    IWindowSystem& ws = application_.WindowSystem();
    switch (state) {
    case wsMaximized:
        ws.MaximizeWindow(handle_);
        break;
    case wsMinimized:
        ws.MinimizeWindow(handle_);
        break;
    case wsNormal:
        ws.RestoreWindow(handle_);
        break;
    }
}

void TForm::SetCaption(const std::string& caption) {
    layout_.Caption = caption;
    application_.WindowSystem().SetCaption(handle_, caption);
}

void TForm::DoCreate() {
    if (OnCreate) OnCreate(this);
}

void TForm::DoDestroy() {
    if (OnDestroy) OnDestroy(this);
}

void TForm::DoActivate() {
    if (activated_) return;
    activated_ = true;
    if (OnActivate) OnActivate(this);
}

void TForm::DoKeyDown(Word key, TShiftState shift) {
    if (OnKeyDown) OnKeyDown(this, key, shift);
}

// --- TApplicationEvents ---

TApplicationEvents::TApplicationEvents(TApplication& application) : application_(application) {
    application_.events_.push_back(this);
}

TApplicationEvents::~TApplicationEvents() {
    std::erase(application_.events_, this);
}

// --- TApplication ---

TApplication::TApplication(IWindowSystem& windowSystem, MainWindowKind mainWindow)
    : windowSystem_(windowSystem), mainWindow_(mainWindow) {}

TApplication::~TApplication() {
    DestroyForms();
}

void TApplication::AddForm(std::unique_ptr<TForm> form) {
    TForm* created = form.get();
    forms_.push_back(std::move(form));
    if (mainForm_ == nullptr) mainForm_ = created;
    // A form without a window could never be shown nor take the key that ends the program.
    if (created->Handle() == 0) {
        Terminate();
        return;
    }
    created->DoCreate();
}

void TApplication::DestroyForms() {
    while (!forms_.empty()) {
        forms_.back()->DoDestroy();
        if (mainForm_ == forms_.back().get()) mainForm_ = nullptr;
        forms_.pop_back();
    }
}

template <class Member, class... Args> void TApplication::Raise(Member member, Args&... args) {
    // A handler may make or drop a TApplicationEvents; go over the ones there were.
    const std::vector<TApplicationEvents*> receivers = events_;
    for (TApplicationEvents* receiver : receivers) {
        if (std::find(events_.begin(), events_.end(), receiver) == events_.end()) continue;
        if (const auto& handler = receiver->*member) handler(this, args...);
    }
}

void TApplication::Run() {
    if (mainForm_ == nullptr || terminated_) return;
    mainForm_->Show();
    // Nobody gives another program's window the focus; it is ours to draw in as it is.
    if (mainWindow_ == MainWindowKind::kForeign && !terminated_) mainForm_->DoActivate();
    WindowEvent event;
    while (!terminated_) {
        while (!terminated_ && windowSystem_.PollEvent(event))
            Dispatch(event);
        if (terminated_) break;
        bool done = true;
        Raise(&TApplicationEvents::OnIdle, done);
        if (terminated_ || !done) continue;
        // A window system that can no longer deliver events can never deliver the key that
        // ends the program either.
        if (!windowSystem_.WaitEvent(event)) break;
        Dispatch(event);
    }
}

void TApplication::Minimize() {
    if (minimized_ || mainWindow_ == MainWindowKind::kForeign) return;
    minimized_ = true;
    if (mainForm_ != nullptr) windowSystem_.MinimizeWindow(mainForm_->Handle());
    Raise(&TApplicationEvents::OnMinimize);
}

void TApplication::Restore() {
    minimized_ = false;
    iconified_ = false;
    boxSinceRestore_ = false;
    displayChangedEarly_ = false; // rebuilt at the display's size now
    Raise(&TApplicationEvents::OnRestore);
}

void TApplication::BeginModal() {
    ++modalDepth_;
    boxSinceRestore_ = true;
}

void TApplication::EndModal() {
    if (modalDepth_ > 0) --modalDepth_;
    if (modalDepth_ > 0) return;
    // The box's own focus change is already queued; everything up to the marker is its.
    modalAftermath_ = windowSystem_.PostModalEnded();
}

void TApplication::Dispatch(const WindowEvent& event) {
    TForm* form = nullptr;
    for (const auto& f : forms_)
        if (f->Handle() == event.window && event.window != 0) form = f.get();

    if (mainWindow_ == MainWindowKind::kForeign) {
        DispatchForeign(event, form);
        return;
    }
    switch (event.type) {
    case WindowEventType::kKeyDown:
        if (form != nullptr) form->DoKeyDown(event.key, event.shift);
        break;
    case WindowEventType::kCloseRequested:
    case WindowEventType::kQuit:
        CloseMainForm();
        break;
    case WindowEventType::kFocusGained:
        if (modalDepth_ > 0) break;
        {
            focused_ = true;
            const bool first = form == mainForm_ && form != nullptr && !form->activated_;
            if (first) boxSinceRestore_ = false;
            if (form != nullptr) form->DoActivate();
            if (minimized_) {
                Restore();
            } else if (first && displayChangedEarly_) {
                // The window manager or compositor gave the window its screen after the device was
                // made for another (full screen on the output it chose): rebuilt at once.
                displayChangedEarly_ = false;
                Restore();
            }
            break;
        }
    case WindowEventType::kFocusLost:
        if (modalDepth_ > 0 || modalAftermath_ || !focused_) break;
        // Where the focus's return is already queued behind the loss (quick switches, or a
        // main thread held up), acting on the loss would minimise a window the user is back
        // on: the window manager would see the request after the return. The pair is nothing.
        if (form != nullptr &&
            windowSystem_.EventPending(WindowEventType::kFocusGained, form->Handle()))
            break;
        focused_ = false;
        Raise(&TApplicationEvents::OnDeactivate);
        break;
    case WindowEventType::kMinimized:
        iconified_ = true;
        if (minimized_) break;
        minimized_ = true;
        Raise(&TApplicationEvents::OnMinimize);
        break;
    case WindowEventType::kHidden:
        iconified_ = true;
        break;
    case WindowEventType::kShown:
    case WindowEventType::kRestored:
        // Only back from where the window manager took it: SDL says restored also when the
        // window leaves maximised or full-screen, as it does when minimising where the
        // manager does not iconify (weston's Xwayland).
        if (minimized_ && iconified_) Restore();
        break;
    case WindowEventType::kModalEnded:
        modalAftermath_ = false;
        break;
    case WindowEventType::kDisplayChanged:
        // A device lasts as long as the display it was made for, so the size a drawing program
        // shows at has gone: a restore rebuilds it at the new one. A program that is stopped
        // (away, minimised, or behind a box or after one) rebuilds when it is brought back, and
        // that return is the user's to make; one not yet activated, at its first activation.
        if (mainForm_ != nullptr && mainForm_->activated_ && focused_ && !minimized_ &&
            modalDepth_ == 0 && !boxSinceRestore_)
            Restore();
        else if (mainForm_ != nullptr && !mainForm_->activated_ && modalDepth_ == 0 &&
                 !boxSinceRestore_)
            displayChangedEarly_ = true;
        break;
    case WindowEventType::kMaximized:
    case WindowEventType::kResized:
    case WindowEventType::kConcealed: // only foreign windows are
    case WindowEventType::kRevealed:
    case WindowEventType::kNone:
        break;
    }
}

void TApplication::CloseMainForm() {
    if (mainForm_ != nullptr)
        mainForm_->Close();
    else
        Terminate();
}

void TApplication::DispatchForeign(const WindowEvent& event, TForm* form) {
    switch (event.type) {
    case WindowEventType::kCloseRequested:
    case WindowEventType::kQuit:
        CloseMainForm();
        break;
    case WindowEventType::kConcealed:
        // Nobody sees it (unmapped, or covered whole): nothing is drawn meanwhile.
        if (concealed_) break;
        concealed_ = true;
        Raise(&TApplicationEvents::OnMinimize);
        break;
    case WindowEventType::kRevealed:
        if (!concealed_) break;
        concealed_ = false;
        Raise(&TApplicationEvents::OnRestore);
        break;
    case WindowEventType::kResized:
        // A window being dragged to its size sends many; the last one is built for. Concealed,
        // the reveal builds for the size it has then.
        if (concealed_ || form == nullptr || form != mainForm_ ||
            windowSystem_.EventPending(WindowEventType::kResized, form->Handle()))
            break;
        Raise(&TApplicationEvents::OnRestore);
        break;
    default:
        // Its keys and focus belong to the program that owns it, as do its showing and hiding.
        break;
    }
}

} // namespace vcl
