// What the desktop does to a running program from outside: the end of the
// session (SIGTERM, as a logout sends it) and errors of the X connection.
// The signal only raises a flag; the message loop, which looks at it on
// every pass, turns it into WM_ENDSESSION for the main window. An X error is
// reported and ignored (Xlib's own handler would end the process); a lost
// display ends the process at once, without the teardown of objects that
// threads still use.
#include "platform/window/LayerState.h"

#include <SDL.h>
#include <X11/Xlib.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace ui::detail {

namespace {

static_assert(std::atomic<int>::is_always_lock_free, "the signal handler writes it");
std::atomic<int> sessionEndRequested{0};
std::atomic<int> xErrorsSeen{0};
struct sigaction previousTerm {};
bool termInstalled = false;
bool xHandlersInstalled = false;

extern "C" void onTerminate(int) { sessionEndRequested.store(1); }

int ignoreXError(Display* display, XErrorEvent* error)
{
    // The first few are worth a line; a stream of them is not.
    if (xErrorsSeen.fetch_add(1) < 8) {
        char text[128] = {};
        XGetErrorText(display, error->error_code, text, sizeof text);
        std::fprintf(stderr, "X error ignored: %s (request %u.%u)\n", text, unsigned(error->request_code),
                     unsigned(error->minor_code));
    }
    return 0;
}

int displayLost(Display*)
{
    std::fputs("The display went away: Marvane ends.\n", stderr);
    std::fflush(stderr);
    // Not exit(): other threads still render and paint into what its
    // destructors would free.
    std::_Exit(1);
}

}  // namespace

void installSessionGuards()
{
    if (!termInstalled) {
        struct sigaction action {};
        action.sa_handler = &onTerminate;
        sigemptyset(&action.sa_mask);
        termInstalled = sigaction(SIGTERM, &action, &previousTerm) == 0;
    }
    const char* driver = SDL_GetCurrentVideoDriver();
    if (!xHandlersInstalled && driver != nullptr && std::strcmp(driver, "x11") == 0) {
        // Process-wide in the Xlib SDL loaded; SDL's video quit puts back
        // the handler it found, so they are set again at each start.
        XSetErrorHandler(&ignoreXError);
        XSetIOErrorHandler(&displayLost);
        xHandlersInstalled = true;
    }
}

void removeSessionGuards()
{
    if (termInstalled) {
        (void)sigaction(SIGTERM, &previousTerm, nullptr);
        termInstalled = false;
    }
    xHandlersInstalled = false;
}

bool takeSessionEnd() { return sessionEndRequested.exchange(0) != 0; }

std::int32_t ignoredXErrors() { return xErrorsSeen.load(); }

}  // namespace ui::detail
