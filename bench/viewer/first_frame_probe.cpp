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
// Usage: first_frame_probe [--background RRGGBB] [--memory SETTLE_MS] TITLE TIMEOUT_MS
//                          PROGRAM [ARGUMENTS...]
// Prints the milliseconds from the start to the first frame, or "timeout",
// then ends the program it started. With --memory it also prints the CPU
// time in ms that the program (all its threads) had used when its first
// frame was seen, then lets it run SETTLE_MS more and prints its peak
// resident size in KiB until then.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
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

// The peak resident size of a process in KiB, 0 when unknown.
long peak_resident_kib(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0) return std::atol(line.c_str() + 6);
    return 0;
}

// The CPU time in ms that a process has used, all threads, 0 when unknown.
double cpu_ms(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    // The fields after the command name, which ends with the last ')';
    // utime and stime are the 14th and 15th fields of the line.
    const auto after_name = text.rfind(')');
    if (after_name == std::string::npos) return 0;
    std::istringstream fields(text.substr(after_name + 2));
    std::string field;
    double ticks = 0;
    for (int index = 3; index <= 15 && fields >> field; ++index)
        if (index >= 14) ticks += std::atof(field.c_str());
    return ticks * 1000 / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// A window that went away between the listing and the question is no fault.
int ignore_errors(Display*, XErrorEvent*) {
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    std::optional<unsigned long> background;
    std::optional<long> settle_ms;
    for (;;) {
        const std::string option = argc > 2 ? argv[1] : "";
        if (option == "--background") {
            background = std::strtoul(argv[2], nullptr, 16);
        } else if (option == "--memory") {
            settle_ms = std::atol(argv[2]);
        } else {
            break;
        }
        argv += 2;
        argc -= 2;
    }
    if (argc < 4) {
        std::fprintf(stderr,
                     "usage: first_frame_probe [--background RRGGBB] [--memory SETTLE_MS] TITLE "
                     "TIMEOUT_MS PROGRAM [ARGUMENTS...]\n");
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

    // The program gets a process group of its own, so that ending the group
    // also ends whatever it started (a tracer's program, say).
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attributes, 0);
    pid_t pid = 0;
    const auto start = Clock::now();
    const int spawned = posix_spawn(&pid, argv[3], nullptr, &attributes, argv + 3, environ);
    posix_spawnattr_destroy(&attributes);
    if (spawned != 0) {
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
    long peak_kib = 0;
    const double used_ms = seen && settle_ms ? cpu_ms(pid) : 0;
    if (seen && settle_ms) {
        std::this_thread::sleep_for(std::chrono::milliseconds(*settle_ms));
        peak_kib = peak_resident_kib(pid);
    }
    kill(-pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    XCloseDisplay(display);
    if (!seen) {
        std::printf("timeout\n");
        return 1;
    }
    if (settle_ms) {
        std::printf("%.1f %ld %.0f\n", ms, peak_kib, used_ms);
    } else {
        std::printf("%.1f\n", ms);
    }
    return 0;
}
