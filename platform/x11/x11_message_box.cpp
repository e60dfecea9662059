// The box is an ordinary managed top-level window (a dialog transient for its owner) with the
// OK button as a child window. It takes the keyboard focus itself once the server has mapped
// it, which is all there is to do without a window manager, and also asks a window manager
// for it. Everything it makes goes with its own connection, so nothing is left behind.
#include "platform/x11/x11_message_box.h"

#include "platform/x11/x11_error_trap.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <utility>
#include <vector>

#include <poll.h>

namespace x11 {

namespace {

constexpr int kPadding = 18;
constexpr int kWrapWidth = 420;
constexpr int kMinTextWidth = 200;
// Until the window is viewable a focus request fails; it is repeated on the next exposure,
// or after this long, a bounded number of times.
constexpr int kFocusRetryMs = 20;
constexpr int kFocusTries = 100;

int TextWidth(XFontStruct* font, const std::string& text) {
    return XTextWidth(font, text.data(), static_cast<int>(text.size()));
}

// Lines of at most `width` pixels, broken between words; a word longer than a line is cut.
std::vector<std::string> Wrap(XFontStruct* font, const std::string& text, int width) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = std::min(text.find('\n', start), text.size());
        std::string line;
        std::size_t at = start;
        while (at < end) {
            const std::size_t space = std::min(text.find(' ', at), end);
            std::string word = text.substr(at, space - at);
            at = space + 1;
            while (!word.empty()) {
                const std::string joined = line.empty() ? word : line + ' ' + word;
                if (TextWidth(font, joined) <= width) {
                    line = joined;
                    word.clear();
                } else if (!line.empty()) {
                    lines.push_back(std::exchange(line, {}));
                } else {
                    std::size_t fit = 1;
                    while (fit < word.size() && TextWidth(font, word.substr(0, fit + 1)) <= width)
                        ++fit;
                    lines.push_back(word.substr(0, fit));
                    word.erase(0, fit);
                }
            }
        }
        lines.push_back(line);
        if (end >= text.size()) return lines;
        start = end + 1;
    }
}

class Box {
  public:
    Box(Display* display, Window owner, int quitFd, bool hidePointer)
        : dpy_(display), trap_(display), screen_(DefaultScreen(display)),
          root_(RootWindow(display, screen_)), owner_(owner), quitFd_(quitFd),
          hidePointer_(hidePointer) {
        XSetIOErrorExitHandler(
            dpy_, [](Display*, void* lost) { *static_cast<bool*>(lost) = true; }, &lost_);
    }
    ~Box();
    Box(const Box&) = delete;
    Box& operator=(const Box&) = delete;

    bool Create(const std::string& text, const std::string& caption);
    X11BoxOutcome Run();

  private:
    enum Atoms {
        kWmProtocols,
        kWmDelete,
        kNetWmName,
        kUtf8,
        kType,
        kDialog,
        kState,
        kModal,
        kActive,
        kAtomCount
    };

    bool LoadFont();
    Cursor BlankCursor();
    unsigned long Grey(int level, unsigned long fallback);
    void Place(int width, int height, int* x, int* y);
    void SetProperties(const std::string& caption, int x, int y, int width, int height);
    void Handle(const XEvent& event);
    void TakeFocus();
    void DrawBox();
    void DrawButton();

    Display* dpy_;
    // Errors on the box's connection are expected (a focus request before the window is
    // viewable, an owner that went away), and are the box's own.
    x11::X11ErrorTrap trap_;
    int screen_;
    Window root_;
    Window owner_;
    int quitFd_;
    bool hidePointer_;
    Atom atoms_[kAtomCount] = {};
    GC gc_ = nullptr;
    XFontStruct* font_ = nullptr;
    bool fontLoaded_ = false; // ours to unload, not the server's default font
    unsigned long background_ = 0, text_ = 0, face_ = 0, pressedFace_ = 0, edge_ = 0;
    std::vector<std::string> lines_;
    int lineHeight_ = 0, buttonWidth_ = 0, buttonHeight_ = 0;
    Window box_ = 0, button_ = 0;
    bool wantFocus_ = false, focused_ = false, pressed_ = false, done_ = false, lost_ = false;
    int focusTries_ = 0;
};

Box::~Box() {
    // Back to the owner, as a window manager would do for a transient; without one the focus
    // would otherwise fall to the root and the main window would not hear Escape.
    if (!lost_ && box_ != 0 && owner_ != 0) {
        Window focus = 0;
        int revert = 0;
        XGetInputFocus(dpy_, &focus, &revert);
        if (focus == box_) XSetInputFocus(dpy_, owner_, RevertToParent, CurrentTime);
    }
    if (box_ != 0) XDestroyWindow(dpy_, box_);
    if (font_ != nullptr) {
        if (fontLoaded_)
            XFreeFont(dpy_, font_);
        else
            XFreeFontInfo(nullptr, font_, 1);
    }
    if (gc_ != nullptr) XFreeGC(dpy_, gc_);
    trap_.Failed(); // the owner may have gone meanwhile
}

bool Box::LoadFont() {
    for (const char* name : {"fixed", "6x13"}) {
        font_ = XLoadQueryFont(dpy_, name);
        if (font_ != nullptr) {
            fontLoaded_ = true;
            XSetFont(dpy_, gc_, font_->fid);
            return true;
        }
    }
    // The server's default font, which a new GC already draws with.
    font_ = XQueryFont(dpy_, XGContextFromGC(gc_));
    return font_ != nullptr;
}

// A cursor with no pixel drawn: the pointer vanishes over the windows that have it, and only
// there. The button inherits it from the box.
Cursor Box::BlankCursor() {
    static const char kNoBits[1] = {0};
    const Pixmap bits = XCreateBitmapFromData(dpy_, root_, kNoBits, 1, 1);
    if (bits == 0) return 0;
    XColor black{};
    const Cursor cursor = XCreatePixmapCursor(dpy_, bits, bits, &black, &black, 0, 0);
    XFreePixmap(dpy_, bits);
    return cursor;
}

// Allocated from the default colormap so that any visual class works; black or white when
// the colormap has no room.
unsigned long Box::Grey(int level, unsigned long fallback) {
    XColor colour{};
    colour.red = colour.green = colour.blue = static_cast<unsigned short>(level * 257);
    colour.flags = DoRed | DoGreen | DoBlue;
    return XAllocColor(dpy_, DefaultColormap(dpy_, screen_), &colour) != 0 ? colour.pixel
                                                                           : fallback;
}

// Centred on the owner while it is on the screen, otherwise on the screen; kept on it.
void Box::Place(int width, int height, int* x, int* y) {
    int left = 0, top = 0;
    int across = DisplayWidth(dpy_, screen_), down = DisplayHeight(dpy_, screen_);
    XWindowAttributes owner;
    Window child = 0;
    if (owner_ != 0 && XGetWindowAttributes(dpy_, owner_, &owner) != 0 &&
        owner.map_state == IsViewable &&
        XTranslateCoordinates(dpy_, owner_, root_, 0, 0, &left, &top, &child) != 0) {
        across = owner.width;
        down = owner.height;
    } else {
        left = top = 0;
    }
    *x = std::clamp(left + (across - width) / 2, 0,
                    std::max(0, DisplayWidth(dpy_, screen_) - width));
    *y = std::clamp(top + (down - height) / 2, 0,
                    std::max(0, DisplayHeight(dpy_, screen_) - height));
}

bool Box::Create(const std::string& text, const std::string& caption) {
    char names[kAtomCount][32] = {
        "WM_PROTOCOLS",  "WM_DELETE_WINDOW",    "_NET_WM_NAME",
        "UTF8_STRING",   "_NET_WM_WINDOW_TYPE", "_NET_WM_WINDOW_TYPE_DIALOG",
        "_NET_WM_STATE", "_NET_WM_STATE_MODAL", "_NET_ACTIVE_WINDOW"};
    char* list[kAtomCount];
    for (int i = 0; i < kAtomCount; ++i)
        list[i] = names[i];
    if (XInternAtoms(dpy_, list, kAtomCount, False, atoms_) == 0) return false;
    gc_ = XCreateGC(dpy_, root_, 0, nullptr);
    if (gc_ == nullptr || !LoadFont()) return false;

    const int fontHeight = font_->ascent + font_->descent;
    lineHeight_ = fontHeight + 3;
    const int wrapWidth = std::min(kWrapWidth, DisplayWidth(dpy_, screen_) - 4 * kPadding);
    lines_ = Wrap(font_, text, std::max(wrapWidth, kMinTextWidth));
    int textWidth = kMinTextWidth;
    for (const std::string& line : lines_)
        textWidth = std::max(textWidth, TextWidth(font_, line));
    buttonWidth_ = std::max(80, TextWidth(font_, "OK") + 40);
    buttonHeight_ = fontHeight + 14;
    const int width = textWidth + 2 * kPadding;
    const int height = kPadding + static_cast<int>(lines_.size()) * lineHeight_ + kPadding +
                       buttonHeight_ + kPadding;

    const unsigned long white = WhitePixel(dpy_, screen_), black = BlackPixel(dpy_, screen_);
    background_ = Grey(0xF0, white);
    face_ = Grey(0xE1, white);
    pressedFace_ = Grey(0xC8, white);
    edge_ = Grey(0x70, black);
    text_ = Grey(0x1E, black);

    int x = 0, y = 0;
    Place(width, height, &x, &y);
    trap_.Failed(); // an owner that is gone, a full colormap: the box does without them
    XSetWindowAttributes attributes{};
    attributes.background_pixel = background_;
    attributes.border_pixel = edge_;
    attributes.event_mask =
        ExposureMask | KeyPressMask | StructureNotifyMask | FocusChangeMask | VisibilityChangeMask;
    // The edge shows where no window manager frames the box (it sits on the main window's
    // own grey); one that frames it takes the edge away.
    unsigned long mask = CWBackPixel | CWBorderPixel | CWEventMask;
    const Cursor blank = hidePointer_ ? BlankCursor() : 0;
    if (blank != 0) {
        attributes.cursor = blank;
        mask |= CWCursor;
    }
    box_ = XCreateWindow(dpy_, root_, x, y, static_cast<unsigned>(width),
                         static_cast<unsigned>(height), 1, CopyFromParent, InputOutput,
                         CopyFromParent, mask, &attributes);
    // The window keeps its own reference.
    if (blank != 0) XFreeCursor(dpy_, blank);
    attributes.background_pixel = face_;
    attributes.event_mask = ExposureMask | ButtonPressMask | ButtonReleaseMask;
    button_ = XCreateWindow(dpy_, box_, (width - buttonWidth_) / 2,
                            height - kPadding - buttonHeight_, static_cast<unsigned>(buttonWidth_),
                            static_cast<unsigned>(buttonHeight_), 0, CopyFromParent, InputOutput,
                            CopyFromParent, CWBackPixel | CWBorderPixel | CWEventMask, &attributes);
    if (box_ != 0) SetProperties(caption, x, y, width, height);
    if (trap_.Failed() || box_ == 0 || button_ == 0) return false;
    XMapWindow(dpy_, button_);
    XMapRaised(dpy_, box_);
    return true;
}

void Box::SetProperties(const std::string& caption, int x, int y, int width, int height) {
    XStoreName(dpy_, box_, caption.c_str());
    XChangeProperty(dpy_, box_, atoms_[kNetWmName], atoms_[kUtf8], 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(caption.data()),
                    static_cast<int>(caption.size()));
    if (owner_ != 0) XSetTransientForHint(dpy_, box_, owner_);
    XChangeProperty(dpy_, box_, atoms_[kType], XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&atoms_[kDialog]), 1);
    XChangeProperty(dpy_, box_, atoms_[kState], XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&atoms_[kModal]), 1);
    XSetWMProtocols(dpy_, box_, &atoms_[kWmDelete], 1);

    XWMHints hints{};
    hints.flags = InputHint | StateHint;
    hints.input = True;
    hints.initial_state = NormalState;
    XSetWMHints(dpy_, box_, &hints);
    XSizeHints size{};
    size.flags = PPosition | PSize | PMinSize | PMaxSize;
    size.x = x;
    size.y = y;
    size.width = size.min_width = size.max_width = width;
    size.height = size.min_height = size.max_height = height;
    XSetWMNormalHints(dpy_, box_, &size);
    char name[] = "rosette", className[] = "Rosette";
    XClassHint classHint{name, className};
    XSetClassHint(dpy_, box_, &classHint);
}

X11BoxOutcome Box::Run() {
    while (!done_) {
        while (!done_ && !lost_ && XPending(dpy_) > 0) {
            XEvent event;
            XNextEvent(dpy_, &event);
            Handle(event);
        }
        if (lost_) return X11BoxOutcome::kConnectionLost;
        if (done_) break;
        pollfd fds[2] = {{ConnectionNumber(dpy_), POLLIN, 0}, {quitFd_, POLLIN, 0}};
        const int ready = poll(fds, quitFd_ >= 0 ? 2 : 1, wantFocus_ ? kFocusRetryMs : -1);
        if (ready < 0 && errno != EINTR) return X11BoxOutcome::kConnectionLost;
        if (ready == 0) TakeFocus();
        if (ready > 0 && (fds[1].revents & POLLIN) != 0) return X11BoxOutcome::kInterrupted;
        const pollfd& fd = fds[0];
        if (ready > 0 && (fd.revents & (POLLERR | POLLHUP | POLLNVAL)) != 0) {
            // Reading the end of the stream runs the program's handling of a lost server;
            // when that returns, the box ends here rather than polling a dead socket.
            XPending(dpy_);
            lost_ = true;
            return X11BoxOutcome::kConnectionLost;
        }
    }
    return X11BoxOutcome::kDismissed;
}

void Box::Handle(const XEvent& event) {
    switch (event.type) {
    case Expose:
        if (event.xexpose.count == 0) {
            if (event.xexpose.window == box_) DrawBox();
            if (event.xexpose.window == button_) DrawButton();
        }
        TakeFocus();
        break;
    case VisibilityNotify:
        TakeFocus();
        break;
    case MapNotify:
        if (event.xmap.window == box_ && focusTries_ == 0) {
            wantFocus_ = true;
            TakeFocus();
            // A window manager may keep the focus where it is unless asked (1: an application).
            XEvent ask{};
            ask.xclient.type = ClientMessage;
            ask.xclient.window = box_;
            ask.xclient.message_type = atoms_[kActive];
            ask.xclient.format = 32;
            ask.xclient.data.l[0] = 1;
            ask.xclient.data.l[1] = CurrentTime;
            ask.xclient.data.l[2] = static_cast<long>(owner_);
            XSendEvent(dpy_, root_, False, SubstructureRedirectMask | SubstructureNotifyMask, &ask);
        }
        break;
    case FocusIn:
    case FocusOut:
        if (event.xfocus.window == box_ && event.xfocus.detail != NotifyPointer) {
            focused_ = event.type == FocusIn;
            DrawButton();
        }
        break;
    case KeyPress: {
        const KeySym key = XLookupKeysym(const_cast<XKeyEvent*>(&event.xkey), 0);
        done_ = key == XK_Return || key == XK_KP_Enter || key == XK_Escape;
        break;
    }
    case ButtonPress:
        if (event.xbutton.window == button_ && event.xbutton.button == Button1) {
            pressed_ = true;
            DrawButton();
        }
        break;
    case ButtonRelease:
        if (event.xbutton.window == button_ && event.xbutton.button == Button1 && pressed_) {
            pressed_ = false;
            done_ = event.xbutton.x >= 0 && event.xbutton.y >= 0 &&
                    event.xbutton.x < buttonWidth_ && event.xbutton.y < buttonHeight_;
            DrawButton();
        }
        break;
    case ClientMessage:
        done_ = event.xclient.message_type == atoms_[kWmProtocols] &&
                static_cast<Atom>(event.xclient.data.l[0]) == atoms_[kWmDelete];
        break;
    case DestroyNotify:
        // Destroyed by another client: nothing is left to wait for.
        if (event.xdestroywindow.window == box_) {
            box_ = 0;
            done_ = true;
        }
        break;
    default:
        break;
    }
}

void Box::TakeFocus() {
    if (!wantFocus_) return;
    ++focusTries_;
    XSetInputFocus(dpy_, box_, RevertToParent, CurrentTime);
    if (!trap_.Failed() || focusTries_ >= kFocusTries) wantFocus_ = false;
}

void Box::DrawBox() {
    XSetForeground(dpy_, gc_, text_);
    int y = kPadding + font_->ascent;
    for (const std::string& line : lines_) {
        XDrawString(dpy_, box_, gc_, kPadding, y, line.data(), static_cast<int>(line.size()));
        y += lineHeight_;
    }
}

void Box::DrawButton() {
    const int w = buttonWidth_, h = buttonHeight_;
    XSetForeground(dpy_, gc_, pressed_ ? pressedFace_ : face_);
    XFillRectangle(dpy_, button_, gc_, 0, 0, static_cast<unsigned>(w), static_cast<unsigned>(h));
    // The default button: a heavier edge, and a dotted ring while the box has the keyboard.
    XSetForeground(dpy_, gc_, focused_ ? text_ : edge_);
    XDrawRectangle(dpy_, button_, gc_, 0, 0, static_cast<unsigned>(w - 1),
                   static_cast<unsigned>(h - 1));
    if (focused_) {
        XDrawRectangle(dpy_, button_, gc_, 1, 1, static_cast<unsigned>(w - 3),
                       static_cast<unsigned>(h - 3));
        XSetLineAttributes(dpy_, gc_, 0, LineOnOffDash, CapButt, JoinMiter);
        const char dots[] = {1, 1};
        XSetDashes(dpy_, gc_, 0, dots, 2);
        XDrawRectangle(dpy_, button_, gc_, 4, 4, static_cast<unsigned>(w - 9),
                       static_cast<unsigned>(h - 9));
        XSetLineAttributes(dpy_, gc_, 0, LineSolid, CapButt, JoinMiter);
    }
    XSetForeground(dpy_, gc_, text_);
    const int shift = pressed_ ? 1 : 0;
    const int labelWidth = TextWidth(font_, "OK");
    XDrawString(dpy_, button_, gc_, (w - labelWidth) / 2 + shift,
                (h - font_->ascent - font_->descent) / 2 + font_->ascent + shift, "OK", 2);
}

} // namespace

X11BoxOutcome ShowX11MessageBox(const char* displayName, unsigned long owner, const char* text,
                                const char* caption, int quitFd, bool hidePointer) {
    Display* display = XOpenDisplay(displayName);
    if (display == nullptr) return X11BoxOutcome::kNotShown;
    X11BoxOutcome outcome = X11BoxOutcome::kNotShown;
    {
        Box box(display, owner, quitFd, hidePointer);
        if (box.Create(text != nullptr ? text : "", caption != nullptr ? caption : ""))
            outcome = box.Run();
    }
    XCloseDisplay(display);
    return outcome;
}

} // namespace x11
