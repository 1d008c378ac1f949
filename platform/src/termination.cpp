#include "velmarin/platform/termination.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>

#include "velmarin/platform/error.h"

namespace velmarin::platform {

namespace {

// The pipe's two ends. The handler reads only the write end, set once before
// any handler is installed.
int wake_read = -1;
volatile sig_atomic_t wake_write = -1;

void on_termination_signal(int) {
    const int saved = errno;
    const char byte = 1;
    // A full pipe already holds a request; the byte is not needed.
    [[maybe_unused]] const ssize_t ignored = ::write(wake_write, &byte, 1);
    errno = saved;
}

}  // namespace

void catch_termination_signals() {
    if (wake_read >= 0) return;
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0)
        throw RuntimeError(ErrorNumber::too_many_files, "cannot make the pipe for signals");
    wake_read = ends[0];
    wake_write = ends[1];
    struct sigaction action {};
    action.sa_handler = on_termination_signal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART | SA_RESETHAND;
    for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
        // A signal the starting program was told to ignore (nohup, a
        // background job's interrupt) stays ignored.
        struct sigaction before {};
        if (::sigaction(signal, nullptr, &before) == 0 && before.sa_handler == SIG_IGN) continue;
        ::sigaction(signal, &action, nullptr);
    }
}

int termination_wake_fd() {
    return wake_read;
}

bool take_termination_request() {
    if (wake_read < 0) return false;
    bool requested = false;
    char bytes[64];
    while (::read(wake_read, bytes, sizeof bytes) > 0) requested = true;
    return requested;
}

bool termination_requested() {
    if (wake_read < 0) return false;
    pollfd watched{wake_read, POLLIN, 0};
    return ::poll(&watched, 1, 0) > 0 && (watched.revents & POLLIN) != 0;
}

}  // namespace velmarin::platform
