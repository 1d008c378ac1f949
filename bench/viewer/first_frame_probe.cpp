// Starts a program and reports how long it took until its first frame was on
// the screen: a mapped top-level window with the given title whose probe
// patch no longer shows what the screen showed there before the start (the
// viewer's window has no background of its own, so until it is painted it
// shows what lay beneath), is not black (the GL's clear colour) and, with
// --background, is not all that colour (the picture box fills itself with
// its background colour just before each paint).
//
// The probe patch lies halfway across and three quarters down the screen,
// clear of the notice in the middle and of the key hint at the top.
//
// Usage: first_frame_probe [--background RRGGBB] TITLE TIMEOUT_MS PROGRAM [ARGUMENTS...]
// Prints the milliseconds from the start to the first frame, or "timeout",
// then ends the program it started.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "x11_windows.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kPatch = 4;

std::vector<unsigned long> patch(Display* display, int x, int y) {
    std::vector<unsigned long> pixels;
    XImage* image =
        XGetImage(display, DefaultRootWindow(display), x, y, kPatch, kPatch, AllPlanes, ZPixmap);
    if (image == nullptr) return pixels;
    for (int j = 0; j < kPatch; ++j)
        for (int i = 0; i < kPatch; ++i) pixels.push_back(XGetPixel(image, i, j) & 0xFFFFFF);
    XDestroyImage(image);
    return pixels;
}

// A window that went away between the listing and the question is no fault.
int ignore_errors(Display*, XErrorEvent*) {
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    std::optional<unsigned long> background;
    if (argc > 2 && std::string(argv[1]) == "--background") {
        background = std::strtoul(argv[2], nullptr, 16);
        argv += 2;
        argc -= 2;
    }
    if (argc < 4) {
        std::fprintf(stderr,
                     "usage: first_frame_probe [--background RRGGBB] TITLE TIMEOUT_MS PROGRAM "
                     "[ARGUMENTS...]\n");
        return 2;
    }
    const std::string title = argv[1];
    const auto timeout = std::chrono::milliseconds(std::atol(argv[2]));
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        std::fprintf(stderr, "first_frame_probe: no X display\n");
        return 2;
    }
    XSetErrorHandler(ignore_errors);
    const int x = DisplayWidth(display, DefaultScreen(display)) / 2;
    const int y = DisplayHeight(display, DefaultScreen(display)) * 3 / 4;
    const std::vector<unsigned long> before = patch(display, x, y);
    const std::vector<unsigned long> black(kPatch * kPatch, 0);
    const std::vector<unsigned long> filled(kPatch * kPatch, background.value_or(0));

    pid_t pid = 0;
    const auto start = Clock::now();
    if (posix_spawn(&pid, argv[3], nullptr, nullptr, argv + 3, environ) != 0) {
        std::fprintf(stderr, "first_frame_probe: cannot start %s\n", argv[3]);
        return 2;
    }
    bool seen = false;
    while (!seen && Clock::now() - start < timeout) {
        if (!velmarin::test::mapped_windows_titled(display, title).empty()) {
            const std::vector<unsigned long> now = patch(display, x, y);
            seen = now.size() == before.size() && now != before && now != black && now != filled;
        }
        if (!seen) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    XCloseDisplay(display);
    if (!seen) {
        std::printf("timeout\n");
        return 1;
    }
    std::printf("%.1f\n", ms);
    return 0;
}
