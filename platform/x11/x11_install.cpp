#include <signal.h>
#include <unistd.h>

#include <memory>
#include <utility>

#include "velmarin/platform/dialog.h"
#include "velmarin/platform/display_driver.h"
#include "velmarin/platform/drivers.h"
#include "velmarin/platform/gl_driver.h"
#include "velmarin/platform/leftovers.h"
#include "velmarin/platform/paint.h"
#include "velmarin/x11/display.h"
#include "velmarin/x11/install.h"
#include "velmarin/x11/x11_dialog.h"
#include "velmarin/x11/x11_gl.h"
#include "velmarin/x11/x11_paint.h"

namespace velmarin::x11 {

namespace {

// The connection to the X server is lost: Xlib can do nothing more, and this
// handler must neither return nor call Xlib. What the program's passing work
// left on disk goes, then the program ends at once with _exit: the exit
// handlers and destructors that exit would run close the display, which
// would come back here, and free what the interrupted work still holds.
int on_lost_display(Display*) {
    static constexpr char message[] = "velmarin: the connection to the X display was lost\n";
    [[maybe_unused]] const ssize_t ignored = ::write(STDERR_FILENO, message, sizeof message - 1);
    platform::remove_leftovers();
    ::_exit(1);
}

}  // namespace

void install_drivers(const char* name) {
    if (platform::has_display_driver()) uninstall_drivers();
    std::unique_ptr<X11Display> opened = open_display(name);
    // The slot owns the display from here on. Its siblings keep a reference,
    // which holds because uninstalling lets them go before the display.
    X11Display& display = *opened;
    platform::install_display_driver(std::move(opened));
    XSetIOErrorHandler(on_lost_display);
    // A write to a server that has gone fails with EPIPE, which takes Xlib to
    // the handler above; the signal that comes with it would end the program
    // first, leaving the load's files behind.
    ::signal(SIGPIPE, SIG_IGN);
    platform::install_paint_driver(std::make_unique<X11PaintDriver>(display));
    platform::install_dialog_driver(std::make_unique<X11DialogDriver>(display));
    platform::install_gl_driver(std::make_unique<X11GlDriver>(display));
}

void uninstall_drivers() {
    platform::uninstall_drivers();
}

}  // namespace velmarin::x11
