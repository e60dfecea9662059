#include "platform/x11/x11_display_loss.h"

#include <array>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <sys/types.h>
#include <unistd.h>

#include "platform/os/standard_streams.h"

// Last: Xlibint.h defines min and max as macros. It has the extensions Xlib knows by name.
#include <X11/Xlib.h>
#include <X11/Xlibint.h>

namespace x11 {

namespace {

pid_t g_program = 0;

// Xlib ends the process itself if this returns. _exit, not exit: the exit handlers of SDL and
// the GL driver would use the dead connection again and come back here. SDL shows its message
// boxes from a child process, which loses the server too: it goes quietly, and the program,
// whose own connection is just as dead, says it once.
int LostDisplay(Display* display) {
    if (getpid() == g_program) {
        // Lost while SDL starts, when stderr is held aside: the line must reach it.
        os::ReleaseHeldStderr();
        std::fprintf(stderr, "rosette: lost the connection to the X server %s\n",
                     DisplayString(display));
    }
    _exit(EXIT_FAILURE);
}

// The extension's name where Xlib knows the request's major opcode as one; no round trip,
// which an error handler must not make.
const char* RequestName(Display* display, int major, char* buffer, int size) {
    if (major < 128) {
        char number[16];
        std::snprintf(number, sizeof number, "%d", major);
        XGetErrorDatabaseText(display, "XRequest", number, "", buffer, size);
        return buffer;
    }
    for (const _XExtension* extension = display->ext_procs; extension != nullptr;
         extension = extension->next)
        if (extension->codes.major_opcode == major && extension->name != nullptr)
            return extension->name;
    return "";
}

// Said once for each error and request: a failing upload comes back with every frame.
bool FirstOfItsKind(const XErrorEvent& error) {
    static std::mutex mutex;
    static std::array<unsigned, 32> seen{};
    static std::size_t count = 0;
    const unsigned key =
        (unsigned{error.error_code} << 16) | (unsigned{error.request_code} << 8) | error.minor_code;
    const std::lock_guard<std::mutex> lock(mutex);
    for (std::size_t i = 0; i < count; ++i)
        if (seen[i] == key) return false;
    if (count < seen.size()) seen[count++] = key;
    return true;
}

// A window can go underneath the program: a window manager that ends takes its frames with it,
// and the windows it had put into them (weston's does on Xwayland), so the requests already on
// their way for them (the GL driver's image uploads, SDL's input grabs) fail. That loses
// nothing, and the connection breaks right after when the server goes too, which LostDisplay
// reports: these errors go quietly. Any other is a fault the user sees one line of, and the
// program goes on; Xlib's own handler would print six and end it.
int ProtocolError(Display* display, XErrorEvent* error) {
    if (error->error_code == BadWindow || error->error_code == BadDrawable) return 0;
    if (getpid() != g_program || !FirstOfItsKind(*error)) return 0;
    char text[160] = "";
    char request[80] = "";
    XGetErrorText(display, error->error_code, text, sizeof text);
    const char* name =
        RequestName(display, error->request_code, request, static_cast<int>(sizeof request));
    std::fprintf(stderr, "rosette: the X server refused a request: %s in %s%s%d.%d\n", text, name,
                 *name != '\0' ? " " : "", error->request_code, error->minor_code);
    return 0;
}

} // namespace

void EndOnLostDisplay() {
    g_program = getpid();
    XSetIOErrorHandler(LostDisplay);
    XSetErrorHandler(ProtocolError);
}

} // namespace x11
