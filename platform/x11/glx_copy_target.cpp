#include "platform/x11/glx_copy_target.h"

#include <X11/Xlib.h>

#include "platform/sdl_native.h"
#include "platform/x11/x11_error_trap.h"

#include <cstring>
#include <new>

namespace sdlx11 {

namespace {

// The GLX functions of the damage path.
struct Glx {
    using QueryExtension = int (*)(Display*, int*, int*);
    using QueryExtensionsString = const char* (*)(Display*, int);
    using GetCurrentContext = void* (*)();
    using CopySubBuffer = void (*)(Display*, ::Window, int, int, int, int);
    QueryExtension queryExtension = nullptr;
    QueryExtensionsString queryExtensionsString = nullptr;
    GetCurrentContext getCurrentContext = nullptr;
    CopySubBuffer copySubBuffer = nullptr;
};

template <typename T> bool LookUp(const char* name, T* function) {
    *function = reinterpret_cast<T>(SDL_GL_GetProcAddress(name));
    return *function != nullptr;
}

bool LoadGlx(Glx* glx) {
    return LookUp("glXQueryExtension", &glx->queryExtension) &&
           LookUp("glXQueryExtensionsString", &glx->queryExtensionsString) &&
           LookUp("glXGetCurrentContext", &glx->getCurrentContext) &&
           LookUp("glXCopySubBufferMESA", &glx->copySubBuffer);
}

// The list is names separated by spaces; a name must match one of them whole.
bool HasGlxExtension(const Glx& glx, Display* display, const char* name) {
    const char* list = glx.queryExtensionsString(display, DefaultScreen(display));
    const std::size_t length = std::strlen(name);
    for (const char* at = list; at != nullptr && (at = std::strstr(at, name)) != nullptr;
         at += length) {
        const bool starts = at == list || at[-1] == ' ';
        if (starts && (at[length] == ' ' || at[length] == '\0')) return true;
    }
    return false;
}

// The window's handles and GLX, where the window can be copied to.
bool Probe(SDL_Window* window, platform::X11Handles* native, Glx* glx) {
    int errorBase = 0, eventBase = 0;
    return platform::LookUpX11(window, native) && LoadGlx(glx) &&
           glx->queryExtension(native->display, &errorBase, &eventBase) &&
           glx->getCurrentContext() == SDL_GL_GetCurrentContext() &&
           HasGlxExtension(*glx, native->display, "GLX_MESA_copy_sub_buffer");
}

} // namespace

struct GlxCopyTarget::Handles {
    Display* display;
    ::Window window;
    Glx::CopySubBuffer copySubBuffer;
};

bool GlxCopiesSubBuffers(SDL_Window* window) {
    platform::X11Handles native;
    Glx glx;
    return Probe(window, &native, &glx);
}

std::unique_ptr<GlxCopyTarget> GlxCopyTarget::Create(SDL_Window* window) {
    platform::X11Handles native;
    Glx glx;
    if (!Probe(window, &native, &glx)) return nullptr;
    std::unique_ptr<Handles> handles(new (std::nothrow)
                                         Handles{native.display, native.window, glx.copySubBuffer});
    if (handles == nullptr) return nullptr;
    return std::unique_ptr<GlxCopyTarget>(new (std::nothrow) GlxCopyTarget(std::move(handles)));
}

GlxCopyTarget::GlxCopyTarget(std::unique_ptr<Handles> handles) : handles_(std::move(handles)) {}

GlxCopyTarget::~GlxCopyTarget() = default;

bool GlxCopyTarget::ExposesQueued() const {
    struct Search {
        ::Window window;
        bool found;
    } search{handles_->window, false};
    XEvent event;
    XCheckIfEvent(
        handles_->display, &event,
        [](Display*, XEvent* e, XPointer arg) -> Bool {
            auto* s = reinterpret_cast<Search*>(arg);
            s->found = s->found || (e->type == Expose && e->xexpose.window == s->window);
            return False;
        },
        reinterpret_cast<XPointer>(&search));
    return search.found;
}

// The driver read the window's size from the server at the frame's first draw after the swap;
// SDL hears of a size later, when its events are pumped, so under a quick succession of resizes
// it may still tell of one larger than the buffer. What the server says right after that draw
// is the buffer's size, but for a resize in the moment between the two, which brings another
// swap. The window may have gone meanwhile (a window manager that ends takes the windows it
// framed with it): then the size read last stays.
void GlxCopyTarget::ReadBufferSize() {
    ::Window root = 0;
    int x = 0, y = 0;
    unsigned width = 0, height = 0, border = 0, depth = 0;
    x11::X11ErrorTrap trap(handles_->display);
    if (XGetGeometry(handles_->display, handles_->window, &root, &x, &y, &width, &height, &border,
                     &depth) != 0 &&
        !trap.Failed()) {
        bufferWidth_ = static_cast<int>(width);
        bufferHeight_ = static_cast<int>(height);
    }
}

void GlxCopyTarget::LimitToBuffer(int* width, int* height) const {
    if (bufferWidth_ < 0) return;
    if (*width > bufferWidth_) *width = bufferWidth_;
    if (*height > bufferHeight_) *height = bufferHeight_;
}

void GlxCopyTarget::Copy(int left, int bottom, int width, int height) {
    handles_->copySubBuffer(handles_->display, handles_->window, left, bottom, width, height);
}

void GlxCopyTarget::Flush() {
    XFlush(handles_->display);
}

} // namespace sdlx11
