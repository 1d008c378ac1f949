// The program as a user meets it: started with a switch on an X display,
// looked at and typed at from another client, and its end observed.
#include <gtest/gtest.h>
// Xlib's macros (None, Bool, ...) must come after the test framework.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "panorama_marks.h"
#include "scratch_folder.h"
#include "x11_test_display.h"
#include "x11_windows.h"

extern char** environ;

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

using velmarin::test::mark_colour;
using velmarin::test::near;
using velmarin::test::Rgb;

// Polls the condition until it holds or the time runs out.
bool wait_until(const std::function<bool()>& condition, std::chrono::milliseconds limit = 10s) {
    const auto until = Clock::now() + limit;
    while (Clock::now() < until) {
        if (condition()) return true;
        std::this_thread::sleep_for(20ms);
    }
    return false;
}

// This process's environment without the entries named, with those given
// added.
std::vector<std::string> environment(const std::vector<std::string>& dropped,
                                     const std::vector<std::string>& added = {}) {
    std::vector<std::string> result;
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string entry = *e;
        const auto name = entry.substr(0, entry.find('='));
        if (std::find(dropped.begin(), dropped.end(), name) == dropped.end())
            result.push_back(entry);
    }
    result.insert(result.end(), added.begin(), added.end());
    return result;
}

// Starts the program at command[0] with its standard error going to a file,
// and with the termination signals' default actions, as a desktop starts
// programs, whatever the test runner ignores; 0 when it could not start.
pid_t spawn(std::vector<std::string> command, std::vector<std::string> env,
            const std::string& stderr_path) {
    std::vector<char*> argv;
    for (auto& a : command) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 2, stderr_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t defaults;
    sigemptyset(&defaults);
    for (const int signal : {SIGTERM, SIGINT, SIGHUP}) sigaddset(&defaults, signal);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
    pid_t pid = 0;
    if (posix_spawn(&pid, argv[0], &actions, &attributes, argv.data(), envp.data()) != 0) pid = 0;
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

// A started copy of the program; it is ended by the test at the latest.
class Program {
  public:
    explicit Program(std::vector<std::string> arguments, bool with_display = true) {
        std::vector<std::string> command{VELMARIN_EXE};
        command.insert(command.end(), arguments.begin(), arguments.end());
        pid_ = spawn(command,
                     environment(with_display ? std::vector<std::string>{}
                                              : std::vector<std::string>{"DISPLAY"}),
                     stderr_path_);
        EXPECT_NE(pid_, 0);
    }
    ~Program() {
        if (!status_ && pid_ != 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }

    // The exit status once the program has ended within the time given.
    std::optional<int> wait_for_end(std::chrono::milliseconds limit) {
        const auto until = Clock::now() + limit;
        while (!status_ && pid_ != 0 && Clock::now() < until) {
            int status = 0;
            if (waitpid(pid_, &status, WNOHANG) == pid_) {
                status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            } else {
                std::this_thread::sleep_for(20ms);
            }
        }
        return status_;
    }

    void send_signal(int signal) const { kill(pid_, signal); }
    pid_t pid() const { return pid_; }

    std::string error_output() const {
        std::ifstream in(stderr_path_);
        return {std::istreambuf_iterator<char>(in), {}};
    }

  private:
    pid_t pid_ = 0;
    std::optional<int> status_;
    velmarin::test::ScratchFolder folder_{"e2e-program"};
    std::string stderr_path_ = (folder_ / "stderr").string();
};

// An X server of the test's own, which the test may kill: the program's
// display for a test that takes the display away.
class OwnXServer {
  public:
    OwnXServer() {
        int ends[2];
        if (pipe2(ends, O_CLOEXEC) != 0) return;
        // Moved above 3, where the server's copy goes: a dup2 onto itself
        // would keep the descriptor closed on exec.
        const int write_end = fcntl(ends[1], F_DUPFD_CLOEXEC, 10);
        close(ends[1]);
        // Xvfb picks a free display number itself and writes it to fd 3.
        std::vector<std::string> all{"Xvfb",     "-displayfd",  "3",         "-screen",
                                     "0",        "1024x768x24", "-nolisten", "tcp",
                                     "-noreset", "+extension",  "GLX"};
        std::vector<char*> argv;
        for (auto& a : all) argv.push_back(a.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, write_end, 3);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        if (posix_spawnp(&pid_, "Xvfb", &actions, nullptr, argv.data(), environ) != 0) pid_ = 0;
        posix_spawn_file_actions_destroy(&actions);
        close(write_end);
        // The number comes in one write and its line end in another: the
        // pipe is read to the line end, or the server dies writing into it.
        std::string number;
        char c = 0;
        pollfd reported{ends[0], POLLIN, 0};
        while (pid_ != 0 && number.size() < 16 && poll(&reported, 1, 30000) == 1 &&
               read(ends[0], &c, 1) == 1 && c != '\n')
            number += c;
        if (c == '\n') name_ = ":" + number;
        close(ends[0]);
    }
    ~OwnXServer() { kill_now(); }
    OwnXServer(const OwnXServer&) = delete;
    OwnXServer& operator=(const OwnXServer&) = delete;

    // Empty when the server did not start.
    const std::string& name() const { return name_; }

    void kill_now() {
        if (pid_ == 0) return;
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
        pid_ = 0;
    }

  private:
    pid_t pid_ = 0;
    std::string name_;
};

// The full path of a program on PATH; empty when there is none.
std::string on_path(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::istringstream folders(path != nullptr ? path : "");
    std::string folder;
    while (std::getline(folders, folder, ':')) {
        const std::string candidate = (std::filesystem::path(folder) / name).string();
        if (!folder.empty() && access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    return {};
}

// The window property as 32-bit items; empty when the window has none of
// that type.
std::vector<unsigned long> cardinals(Display* display, Window window, Atom property, Atom type) {
    Atom actual = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    std::vector<unsigned long> items;
    if (XGetWindowProperty(display, window, property, 0, 1024, False, type, &actual, &format,
                           &count, &after, &data) == Success &&
        data != nullptr && format == 32) {
        const auto* values = reinterpret_cast<const unsigned long*>(data);
        items.assign(values, values + count);
    }
    if (data != nullptr) XFree(data);
    return items;
}

// The window manager that the checking window named on the root says runs:
// a window that names itself the same way.
bool window_manager_running(Display* display) {
    const Atom check = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", False);
    const Window root = DefaultRootWindow(display);
    const auto named = cardinals(display, root, check, XA_WINDOW);
    if (named.size() != 1) return false;
    // The named window may be a stale one of a window manager that has gone.
    const velmarin::test::IgnoredXErrors trap(display);
    const auto self = cardinals(display, named[0], check, XA_WINDOW);
    return self.size() == 1 && self[0] == named[0];
}

// The first mapped window below the parent, down to the depth given, that
// the test accepts; 0 when there is none.
Window find_mapped(Display* display, Window parent, int depth,
                   const velmarin::test::WindowTest& wanted) {
    const auto found = velmarin::test::mapped_windows(display, parent, depth, wanted);
    return found.empty() ? 0 : found.front();
}

// The window's class name, empty when it has none or has gone.
std::string class_of(Display* display, Window window) {
    const velmarin::test::IgnoredXErrors trap(display);
    XClassHint hint{};
    if (XGetClassHint(display, window, &hint) == 0) return {};
    std::string cls = hint.res_class != nullptr ? hint.res_class : "";
    XFree(hint.res_name);
    XFree(hint.res_class);
    return cls;
}

// Where the window's top-left corner lies on the screen.
std::pair<int, int> on_screen(Display* display, Window window) {
    int x = 0, y = 0;
    Window child = 0;
    XTranslateCoordinates(display, window, DefaultRootWindow(display), 0, 0, &x, &y, &child);
    return {x, y};
}

// IceWM with its taskbar along the bottom of the screen, on the test's display,
// for as long as the object lives. Its settings folder is a private one.
class IceWm {
  public:
    explicit IceWm(Display* display) : display_(display) {
        const std::string path = on_path("icewm");
        if (path.empty()) return;
        pid_ = spawn({path},
                     environment({"HOME", "XDG_CONFIG_HOME"}, {"HOME=" + home_.path().string()}),
                     (home_ / "stderr").string());
    }
    ~IceWm() {
        if (pid_ == 0) return;
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
        // The window manager's windows go with its connection.
        wait_until([&] { return !window_manager_running(display_); }, 5s);
    }
    IceWm(const IceWm&) = delete;
    IceWm& operator=(const IceWm&) = delete;

    bool installed() const { return pid_ != 0; }
    // Waits until the window manager runs and its taskbar shows; the
    // taskbar's window, or 0.
    Window wait_for_taskbar() {
        Window taskbar = 0;
        wait_until([&] {
            if (!window_manager_running(display_)) return false;
            taskbar = find_mapped(display_, DefaultRootWindow(display_), 3,
                                  [&](Window w, const XWindowAttributes&) {
                                      return class_of(display_, w) == "TaskBar";
                                  });
            return taskbar != 0;
        });
        return taskbar;
    }

  private:
    Display* display_;
    velmarin::test::ScratchFolder home_{"e2e-icewm"};
    pid_t pid_ = 0;
};

class EndToEnd : public ::testing::Test {
  protected:
    void SetUp() override {
        display_ = XOpenDisplay(nullptr);
        ASSERT_NE(display_, nullptr);
        ASSERT_EQ(setenv("VELMARIN_DRIVE_C", (scratch_ / "C").c_str(), 1), 0);
        ASSERT_EQ(setenv("VELMARIN_REGISTRY", registry_.c_str(), 1), 0);
    }
    void TearDown() override {
        if (display_ != nullptr) XCloseDisplay(display_);
        unsetenv("VELMARIN_DRIVE_C");
        unsetenv("VELMARIN_REGISTRY");
    }

    // Top-level windows; with depth 3 also those a window manager has put
    // into its frames.
    std::vector<Window> mapped_windows_titled(const std::string& title, int depth = 1) {
        return velmarin::test::mapped_windows_titled(display_, title, depth);
    }

    std::optional<Window> wait_for_window(const std::string& title,
                                          std::chrono::milliseconds limit = 10s, int depth = 1) {
        std::optional<Window> found;
        wait_until(
            [&] {
                const auto windows = mapped_windows_titled(title, depth);
                if (!windows.empty()) found = windows.front();
                return found.has_value();
            },
            limit);
        return found;
    }

    // Whether the input focus is on the window or on one of its descendants.
    bool focus_is_within(Window window) {
        Window focus = 0;
        int revert = 0;
        XGetInputFocus(display_, &focus, &revert);
        while (focus != 0 && focus != PointerRoot && focus != DefaultRootWindow(display_)) {
            if (focus == window) return true;
            Window root = 0, parent = 0;
            Window* children = nullptr;
            unsigned count = 0;
            if (!XQueryTree(display_, focus, &root, &parent, &children, &count)) return false;
            if (children != nullptr) XFree(children);
            focus = parent;
        }
        return false;
    }

    Rgb pixel(Window window, int x, int y) {
        const velmarin::platform::Rgb shown = velmarin::test::pixel(display_, window, x, y);
        return {shown.r, shown.g, shown.b};
    }

    void tap(KeySym keysym) {
        velmarin::test::tap(display_, keysym);
        XFlush(display_);
    }

    // Whether the programs' drive C holds nothing: it is missing or empty.
    bool drive_c_empty() const {
        std::error_code error;
        const auto drive = scratch_ / "C";
        if (!std::filesystem::exists(drive, error)) return !error;
        return std::filesystem::is_empty(drive, error) && !error;
    }

    Display* display_ = nullptr;
    // Drive C and the registry of the programs the test starts.
    velmarin::test::ScratchFolder scratch_{"e2e"};
    std::string registry_ = (scratch_ / "registry.reg").string();
};

TEST_F(EndToEnd, RunModeCoversTheScreenShowsThePanoramaAndEndsOnF10) {
    Program viewer({"/S"});
    auto window = wait_for_window("Velmarin");
    ASSERT_TRUE(window) << viewer.error_output();
    XWindowAttributes attributes;
    XGetWindowAttributes(display_, *window, &attributes);
    EXPECT_EQ(attributes.x, 0);
    EXPECT_EQ(attributes.y, 0);
    EXPECT_EQ(attributes.width, DisplayWidth(display_, DefaultScreen(display_)));
    EXPECT_EQ(attributes.height, DisplayHeight(display_, DefaultScreen(display_)));
    EXPECT_EQ(mapped_windows_titled("Velmarin").size(), 1u);

    // A key without a command holds the tour at rest while the notice, which
    // covers the centre, has its 5 seconds.
    const int cx = attributes.width / 2, cy = attributes.height / 2;
    const auto shown_at = Clock::now();
    while (Clock::now() - shown_at < 5600ms) {
        tap(XK_a);
        std::this_thread::sleep_for(300ms);
    }
    EXPECT_TRUE(near(pixel(*window, cx, cy), mark_colour("start_view"), 40))
        << "the centre of the start view shows the painting's sun";

    tap(XK_F10);
    const auto status = viewer.wait_for_end(5s);
    ASSERT_TRUE(status) << "F10 ends the viewer";
    EXPECT_EQ(*status, 0);
}

TEST_F(EndToEnd, UnderAWindowManagerWithAPanelTheViewerCoversTheWholeScreenAboveIt) {
    IceWm icewm(display_);
    if (!icewm.installed()) GTEST_SKIP() << "icewm is not installed";
    const Window taskbar = icewm.wait_for_taskbar();
    ASSERT_NE(taskbar, 0u) << "icewm runs and shows its taskbar";
    const int width = DisplayWidth(display_, DefaultScreen(display_));
    const int height = DisplayHeight(display_, DefaultScreen(display_));
    XWindowAttributes panel;
    XGetWindowAttributes(display_, taskbar, &panel);
    const int panel_top = on_screen(display_, taskbar).second;
    ASSERT_EQ(panel_top + panel.height, height) << "the taskbar lies along the bottom";
    const Window root = DefaultRootWindow(display_);
    const auto panel_alone =
        velmarin::test::snapshot(display_, root, 0, panel_top, width, panel.height);

    Program viewer({"/S"});
    const auto window = wait_for_window("Velmarin", 10s, /*depth=*/3);
    ASSERT_TRUE(window) << viewer.error_output();
    // The window covers the screen, and the notice lies centred on it: the
    // form's Resize saw the size the window manager gave.
    const auto geometry = [&] {
        XWindowAttributes attributes;
        XGetWindowAttributes(display_, *window, &attributes);
        const auto [x, y] = on_screen(display_, *window);
        return std::array{x, y, attributes.width, attributes.height};
    };
    const auto notice_place = [&] {
        const Window notice = find_mapped(
            display_, *window, 2,
            [](Window, const XWindowAttributes& a) { return a.width == 610 && a.height == 80; });
        return notice != 0 ? on_screen(display_, notice) : std::pair{-1, -1};
    };
    const std::array screen{0, 0, width, height};
    const std::pair centred{width / 2 - 305, height / 2 - 40};
    EXPECT_TRUE(wait_until([&] { return geometry() == screen && notice_place() == centred; }, 4s))
        << "the window is " << geometry()[2] << "x" << geometry()[3] << " at " << geometry()[0]
        << ", " << geometry()[1] << "; the notice is at " << notice_place().first << ", "
        << notice_place().second;

    // The rows of the panel show the panorama now, not the panel.
    const auto panel_share_shown = [&] {
        const auto now =
            velmarin::test::snapshot(display_, root, 0, panel_top, width, panel.height);
        std::size_t same = 0;
        for (std::size_t i = 0; i < now.pixels.size(); ++i)
            same += now.pixels[i] == panel_alone.pixels[i] ? 1 : 0;
        return static_cast<double>(same) / static_cast<double>(now.pixels.size());
    };
    EXPECT_TRUE(wait_until([&] { return panel_share_shown() < 0.1; }, 5s))
        << "the panel still shows in " << panel_share_shown() * 100 << "% of its pixels";

    tap(XK_F10);
    const auto status = viewer.wait_for_end(5s);
    ASSERT_TRUE(status) << "F10 ends the viewer";
    EXPECT_EQ(*status, 0);
}

TEST_F(EndToEnd, ATerminationSignalEndsTheViewerAsACloseDoesWithItsFilesRemoved) {
    for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(strsignal(signal));
        Program viewer({"/S"});
        ASSERT_TRUE(wait_for_window("Velmarin")) << viewer.error_output();
        viewer.send_signal(signal);
        const auto status = viewer.wait_for_end(5s);
        ASSERT_TRUE(status) << "the signal ends the viewer";
        EXPECT_EQ(*status, 0) << "through its close, not killed by the signal";
        EXPECT_TRUE(wait_until([&] { return mapped_windows_titled("Velmarin").empty(); }, 2s));
        EXPECT_TRUE(drive_c_empty()) << "drive C holds nothing";
        EXPECT_TRUE(viewer.error_output().empty()) << viewer.error_output();
    }
}

TEST_F(EndToEnd, TopLevelWindowsNameTheirProcessAndHost) {
    std::array<char, HOST_NAME_MAX + 1> host{};
    ASSERT_EQ(gethostname(host.data(), host.size() - 1), 0);
    const Atom net_wm_pid = XInternAtom(display_, "_NET_WM_PID", False);
    // The viewer, the information window and a modal dialog's window.
    const std::pair<const char*, const char*> cases[] = {
        {"/S", "Velmarin"}, {"/C", "Velmarin"}, {"/A", "Change Password"}};
    for (const auto& [mode, title] : cases) {
        SCOPED_TRACE(mode);
        Program program({mode});
        const auto window = wait_for_window(title);
        ASSERT_TRUE(window) << program.error_output();
        const auto pid = cardinals(display_, *window, net_wm_pid, XA_CARDINAL);
        ASSERT_EQ(pid.size(), 1u);
        EXPECT_EQ(pid[0], static_cast<unsigned long>(program.pid()));
        XTextProperty machine{};
        ASSERT_NE(XGetWMClientMachine(display_, *window, &machine), 0);
        EXPECT_EQ(machine.encoding, XA_STRING);
        EXPECT_EQ(std::string(reinterpret_cast<char*>(machine.value), machine.nitems),
                  std::string(host.data()));
        XFree(machine.value);
        program.send_signal(SIGTERM);
        EXPECT_TRUE(program.wait_for_end(5s));
        // The next case looks for a window of the same title: not this one.
        ASSERT_TRUE(wait_until([&, t = title] { return mapped_windows_titled(t).empty(); }, 2s))
            << "the window goes with its program";
    }
}

TEST_F(EndToEnd, AWindowDestroyedByAnotherClientEndsTheProgramAsACloseDoes) {
    for (const char* mode : {"/S", "/C"}) {
        SCOPED_TRACE(mode);
        Program program({mode});
        const auto window = wait_for_window("Velmarin");
        ASSERT_TRUE(window) << program.error_output();
        XDestroyWindow(display_, *window);
        XSync(display_, False);
        const auto status = program.wait_for_end(5s);
        ASSERT_TRUE(status) << "the program ends with its window";
        EXPECT_EQ(*status, 0);
        EXPECT_TRUE(drive_c_empty()) << "drive C holds nothing";
        EXPECT_TRUE(program.error_output().empty()) << program.error_output();
    }
}

TEST_F(EndToEnd, ASecondViewerEndsAtOnceWithoutAWindow) {
    Program first({"/S"});
    ASSERT_TRUE(wait_for_window("Velmarin")) << first.error_output();
    Program second({"/s", "again"});
    const auto status = second.wait_for_end(5s);
    ASSERT_TRUE(status);
    EXPECT_EQ(*status, 0);
    EXPECT_EQ(mapped_windows_titled("Velmarin").size(), 1u);
}

TEST_F(EndToEnd, ConfigureShowsTheInformationWindowUntilClosed) {
    Program settings({"/c:1234"});
    auto window = wait_for_window("Velmarin");
    ASSERT_TRUE(window) << settings.error_output();
    XWindowAttributes attributes;
    XGetWindowAttributes(display_, *window, &attributes);
    EXPECT_EQ(attributes.width, 650);
    EXPECT_EQ(attributes.height, 241);
    // A window manager may move and close it, and offers neither to
    // minimise nor to maximise it: _MOTIF_WM_HINTS flags, functions.
    const Atom motif_hints = XInternAtom(display_, "_MOTIF_WM_HINTS", False);
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    ASSERT_EQ(XGetWindowProperty(display_, *window, motif_hints, 0, 5, False, motif_hints, &type,
                                 &format, &count, &after, &data),
              Success);
    ASSERT_NE(data, nullptr);
    const long flags = reinterpret_cast<long*>(data)[0];
    const long functions = reinterpret_cast<long*>(data)[1];
    XFree(data);
    ASSERT_EQ(count, 5u);
    constexpr long hints_functions = 1, func_move = 4, func_close = 32;
    EXPECT_TRUE(flags & hints_functions);
    EXPECT_EQ(functions, func_move | func_close);
    EXPECT_FALSE(settings.wait_for_end(300ms)) << "the window waits for the user";

    XEvent close{};
    close.xclient.type = ClientMessage;
    close.xclient.window = *window;
    close.xclient.message_type = XInternAtom(display_, "WM_PROTOCOLS", False);
    close.xclient.format = 32;
    close.xclient.data.l[0] = static_cast<long>(XInternAtom(display_, "WM_DELETE_WINDOW", False));
    close.xclient.data.l[1] = CurrentTime;
    XSendEvent(display_, *window, False, NoEventMask, &close);
    XFlush(display_);
    const auto status = settings.wait_for_end(5s);
    ASSERT_TRUE(status) << "closing the information window ends the program";
    EXPECT_EQ(*status, 0);
}

TEST_F(EndToEnd, UnknownSwitchesEndAtOnceWithoutAMessage) {
    for (const char* argument : {"/x", "-s", "s", "/"}) {
        Program program({argument});
        const auto status = program.wait_for_end(5s);
        ASSERT_TRUE(status) << argument;
        EXPECT_EQ(*status, 0) << argument;
        EXPECT_EQ(program.error_output(), "") << argument;
        EXPECT_TRUE(mapped_windows_titled("Velmarin").empty()) << argument;
    }
}

TEST_F(EndToEnd, AHostHandleBeyondThirtyTwoBitsEndsWithAnError) {
    Program program({"/p", "4294967296"});
    // The error waits in a box titled with the application title.
    auto box = wait_for_window("Ondravik");
    ASSERT_TRUE(box) << program.error_output();
    EXPECT_TRUE(mapped_windows_titled("Velmarin").empty()) << "no form was loaded";
    tap(XK_Return);
    const auto status = program.wait_for_end(5s);
    ASSERT_TRUE(status);
    EXPECT_NE(*status, 0);
    EXPECT_NE(program.error_output().find("Overflow"), std::string::npos) << program.error_output();
}

TEST_F(EndToEnd, AnotherProgramBecomingActiveEndsTheViewer) {
    Program viewer({"/S"});
    auto window = wait_for_window("Velmarin");
    ASSERT_TRUE(window) << viewer.error_output();
    // The watch arms once the viewer is the active program: wait until its
    // window holds the input focus, then give the tour a few ticks.
    ASSERT_TRUE(wait_until([&] { return focus_is_within(*window); }))
        << "the viewer becomes the active program";
    std::this_thread::sleep_for(300ms);
    Window other =
        XCreateSimpleWindow(display_, DefaultRootWindow(display_), 0, 0, 100, 100, 0, 0, 0);
    XMapRaised(display_, other);
    XSync(display_, False);
    std::this_thread::sleep_for(100ms);
    XSetInputFocus(display_, other, RevertToParent, CurrentTime);
    XSync(display_, False);
    const auto status = viewer.wait_for_end(5s);
    ASSERT_TRUE(status) << "the viewer ends when another program becomes active";
    EXPECT_EQ(*status, 0);
}

TEST_F(EndToEnd, ThePreviewSitsInTheHostWindowUntilTheHostGoes) {
    Window host = XCreateSimpleWindow(display_, DefaultRootWindow(display_), 10, 10, 152, 112, 0, 0,
                                      0x808080);
    XMapWindow(display_, host);
    XSync(display_, False);
    Program preview({"/p", std::to_string(host)});
    // The card arrives as a child of the host, filling its client area.
    std::optional<Window> card;
    wait_until([&] {
        Window root = 0, parent = 0;
        Window* children = nullptr;
        unsigned count = 0;
        if (XQueryTree(display_, host, &root, &parent, &children, &count) && count > 0)
            card = children[0];
        if (children != nullptr) XFree(children);
        return card.has_value();
    });
    ASSERT_TRUE(card) << preview.error_output();
    XWindowAttributes attributes;
    XGetWindowAttributes(display_, *card, &attributes);
    EXPECT_EQ(attributes.width, 152);
    EXPECT_EQ(attributes.height, 112);
    EXPECT_FALSE(preview.wait_for_end(600ms)) << "the preview lasts while its host does";

    XDestroyWindow(display_, host);
    XSync(display_, False);
    const auto status = preview.wait_for_end(5s);
    ASSERT_TRUE(status) << "the preview ends when its host window goes";
    EXPECT_EQ(*status, 0);
}

TEST_F(EndToEnd, ThePasswordDialogKeepsOnlyAHashOfTheNewPassword) {
    Program change({"/a", "1234"});
    ASSERT_TRUE(wait_for_window("Change Password")) << change.error_output();
    // Type the new password twice into the dialog, which has the focus.
    const auto type = [&](const std::string& text) {
        for (char c : text) {
            const KeySym keysym = static_cast<KeySym>(c);
            tap(keysym);
        }
    };
    type("kaplan7");
    tap(XK_Tab);
    type("kaplan7");
    tap(XK_Return);
    const auto status = change.wait_for_end(5s);
    ASSERT_TRUE(status) << "the program ends when the dialog closes";
    EXPECT_EQ(*status, 0);
    std::ifstream file(registry_);
    const std::string text{std::istreambuf_iterator<char>(file), {}};
    EXPECT_NE(text.find("\"ScreenSaveUsePassword\"=dword:00000001"), std::string::npos) << text;
    EXPECT_EQ(text.find("kaplan7"), std::string::npos) << "the password itself is never stored";
}

// A termination signal that comes while a modal dialog waits closes the
// dialog as its close would, at the first try, and the program then ends as
// after that answer: nothing stored, the settings file as it was.
TEST_F(EndToEnd, ATerminationSignalEndsTheProgramThroughItsModalDialog) {
    const std::string stored_password =
        "REGEDIT4\n\n[HKEY_CURRENT_USER\\Control Panel\\Desktop]\n"
        "\"ScreenSaveUsePassword\"=dword:00000001\n"
        "\"ScreenSavePasswordHash\"=\"$y$j9T$0123456789abcdefghijkl$0123456789\"\n";
    struct Case {
        const char* name;
        std::vector<std::string> arguments;
        std::optional<std::string> registry;  // none: no settings file
        const char* title;
        int signal;
        int status;  // as the dialog's own answer ends the program
    };
    const Case cases[] = {
        {"the password dialog asking for the old password",
         {"/a", "1234"},
         stored_password,
         "Change Password",
         SIGTERM,
         0},
        {"the password dialog, the session ending",
         {"/a", "1234"},
         stored_password,
         "Change Password",
         SIGHUP,
         0},
        {"the box saying the settings cannot be read",
         {"/a", "1234"},
         "not settings\n",
         "Change Password",
         SIGTERM,
         0},
        {"the run-time error box, whose OK ends the program failed",
         {"/p", "4294967296"},
         std::nullopt,
         "Ondravik",
         SIGINT,
         1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(registry_);
        if (c.registry) std::ofstream(registry_, std::ios::binary) << *c.registry;
        Program program(c.arguments);
        ASSERT_TRUE(wait_for_window(c.title)) << program.error_output();
        program.send_signal(c.signal);
        const auto status = program.wait_for_end(5s);
        ASSERT_TRUE(status) << "one signal ends the program";
        EXPECT_EQ(*status, c.status) << program.error_output();
        EXPECT_TRUE(wait_until([&] { return mapped_windows_titled(c.title).empty(); }, 2s));
        if (c.registry) {
            std::ifstream file(registry_, std::ios::binary);
            EXPECT_EQ(std::string(std::istreambuf_iterator<char>(file), {}), *c.registry)
                << "the settings file is unchanged";
        } else {
            EXPECT_FALSE(std::filesystem::exists(registry_));
        }
        EXPECT_TRUE(drive_c_empty()) << "drive C holds nothing";
    }
}

// The X server going away while the texture load has its files on drive C:
// the program ends at once, failed, and takes the load's files with it. The
// server is killed the moment the first file of the load appears.
TEST_F(EndToEnd, ALostDisplayDuringTheTextureLoadLeavesNothingOnDriveC) {
    const std::filesystem::path folder = scratch_ / "C" / "Qelvard";
    const char* const own_display = getenv("DISPLAY");
    const std::string test_display = own_display != nullptr ? own_display : "";
    int caught = 0;
    for (int attempt = 0; attempt < 3; ++attempt) {
        SCOPED_TRACE("attempt " + std::to_string(attempt));
        OwnXServer server;
        ASSERT_FALSE(server.name().empty()) << "Xvfb did not start";
        setenv("DISPLAY", server.name().c_str(), 1);
        Program viewer({"/S"});
        setenv("DISPLAY", test_display.c_str(), 1);

        const auto until = Clock::now() + 30s;
        bool seen = false;
        while (!seen && Clock::now() < until) {
            std::error_code error;
            seen = std::filesystem::is_directory(folder, error) &&
                   !std::filesystem::is_empty(folder, error);
            if (!seen) std::this_thread::sleep_for(1ms);
        }
        server.kill_now();
        if (seen) ++caught;

        const auto status = viewer.wait_for_end(10s);
        ASSERT_TRUE(status) << "the program ends with its display";
        EXPECT_EQ(*status, 1) << viewer.error_output();
        EXPECT_NE(viewer.error_output().find("connection to the X display was lost"),
                  std::string::npos)
            << viewer.error_output();
        EXPECT_TRUE(drive_c_empty()) << "drive C holds nothing";
    }
    EXPECT_GT(caught, 0) << "the server never went while the load's files were there";
}

TEST_F(EndToEnd, WithoutADisplayTheProgramSaysSoAndFails) {
    Program program({"/S"}, /*with_display=*/false);
    const auto status = program.wait_for_end(5s);
    ASSERT_TRUE(status);
    EXPECT_NE(*status, 0);
    EXPECT_NE(program.error_output().find("display"), std::string::npos) << program.error_output();
}

}  // namespace
