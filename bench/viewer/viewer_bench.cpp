// The viewer's cost on the display's GL: a frame of each redraw next to the
// plainest frame on the same window, the texture load as a whole and step by
// step, and the memory of the process's first load of Form1.
//
// Every timed benchmark reports wall time ("Time") and the CPU time of the
// whole process, every thread of the GL's rasteriser included ("CPU").
//
// Form1 covers the screen, so the screen size is the frame size; run once
// per size:
//   scripts/with-xvfb.sh --size 1920x1080x24 build/bench/viewer/bench_viewer
//   scripts/with-xvfb.sh --size 1024x768x24 build/bench/viewer/bench_viewer
// The figures of the first load are those of a fresh process. With
// --first-load=large (the default) the load asks the GL for its largest
// texture size, which picks the large picture; with --first-load=small it
// takes 1024 and the small picture; with --first-load=none drive C lies under
// a regular file, so that no picture is decoded, written or uploaded.
// BM_ColdLoadGLTextures starts the program again for each run, so that each
// load is the first of its process: nothing decoded, no buffer touched.
#include <GL/gl.h>
#include <GL/glext.h>
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "end_forms.h"
#include "texture_read.h"
#include "velmarin/forms/files.h"
#include "velmarin/forms/forms.h"
#include "velmarin/forms/numbers.h"
#include "velmarin/platform/gdi32.h"
#include "velmarin/platform/picture.h"
#include "velmarin/platform/user32.h"
#include "velmarin/resources/resources.h"
#include "velmarin/viewer/form1.h"
#include "velmarin/viewer/glinicializace.h"
#include "velmarin/x11/install.h"

extern char** environ;

namespace {

namespace forms = velmarin::forms;
using velmarin::platform::Picture;
using velmarin::viewer::Form1;
using Clock = std::chrono::steady_clock;

// A field of /proc/self/status in kB ("VmRSS", "VmHWM"), 0 when unknown.
double status_kib(std::string_view field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind(field, 0) == 0 && line.size() > field.size() && line[field.size()] == ':')
            return std::atof(line.c_str() + field.size() + 1);
    }
    return 0;
}

double mib(double kib) {
    return kib / 1024;
}

double elapsed_ms(Clock::time_point since) {
    return std::chrono::duration<double, std::milli>(Clock::now() - since).count();
}

// CPU time of the whole process so far, every thread included, in ms.
double process_cpu_ms() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1000 + static_cast<double>(t.tv_nsec) / 1e6;
}

enum class FirstLoad { large, small, none };
FirstLoad first_load = FirstLoad::large;

// Form1, loaded and shown on the display once per process on first use,
// with the figures of that first load.
struct LoadedViewer {
    LoadedViewer() {
        forms::set_end_hook([] {});
        const std::filesystem::path temp = std::filesystem::temp_directory_path();
        drive_c = temp / ("velmarin-bench-drive-" + std::to_string(getpid()));
        const std::filesystem::path regular_file =
            temp / ("velmarin-bench-file-" + std::to_string(getpid()));
        if (first_load == FirstLoad::none) {
            std::ofstream{regular_file};
            setenv("VELMARIN_DRIVE_C", (regular_file / "drive").c_str(), 1);
        } else {
            setenv("VELMARIN_DRIVE_C", drive_c.c_str(), 1);
        }
        velmarin::x11::install_drivers(nullptr);
        // Peak resident size from here on: writing 5 resets the high-water
        // mark where the kernel allows it.
        std::ofstream("/proc/self/clear_refs") << "5";
        rss_before_kib = status_kib("VmRSS");
        const auto start = Clock::now();
        const double cpu_start = process_cpu_ms();
        form = &forms::instance<Form1>();
        if (first_load == FirstLoad::small) form->max_texture_size_override = 1024;
        form->Show();
        load_ms = elapsed_ms(start);
        load_cpu_ms = process_cpu_ms() - cpu_start;
        peak_kib = status_kib("VmHWM");
        rss_after_kib = status_kib("VmRSS");
        ready = velmarin::platform::has_gl_driver() && !form->Textures.empty();
        // Frames are measured without the notice over them.
        form->Foto_Orta_Mesaj.Visible(false);
        form->Foto_Dusuk_Mesaj.Visible(false);
        form->max_texture_size_override.reset();
        panorama = form->Textures.empty() ? 0 : form->Textures[0];
        setenv("VELMARIN_DRIVE_C", drive_c.c_str(), 1);
        std::filesystem::remove(regular_file);
    }

    ~LoadedViewer() {
        velmarin::test::end_and_release_forms();
        std::filesystem::remove_all(drive_c);
    }

    std::string size_label() const {
        return std::to_string(static_cast<int>(form->Picture1.ScaleWidth())) + "x" +
               std::to_string(static_cast<int>(form->Picture1.ScaleHeight()));
    }

    Form1* form = nullptr;
    bool ready = false;
    std::uint32_t panorama = 0;  // the texture name of the first load
    std::filesystem::path drive_c;
    double rss_before_kib = 0, peak_kib = 0, rss_after_kib = 0, load_ms = 0, load_cpu_ms = 0;
};

LoadedViewer& viewer() {
    static LoadedViewer loaded;
    return loaded;
}

// The figures of the first load: its wall and process CPU time (show
// included) and the resident size it reached and kept, above what the
// process held before it.
void BM_FirstLoadOfForm1(benchmark::State& state) {
    LoadedViewer& v = viewer();
    for (auto _ : state) {
    }
    const char* const names[] = {"large picture", "small picture", "no picture"};
    state.SetLabel(v.size_label() + ", " + names[static_cast<int>(first_load)]);
    state.counters["load_ms"] = v.load_ms;
    state.counters["load_cpu_ms"] = v.load_cpu_ms;
    state.counters["peak_growth_MiB"] = mib(v.peak_kib - v.rss_before_kib);
    state.counters["kept_growth_MiB"] = mib(v.rss_after_kib - v.rss_before_kib);
    state.counters["peak_MiB"] = mib(v.peak_kib);
}
BENCHMARK(BM_FirstLoadOfForm1)->Iterations(1);

template <class Frame>
void run_frames(benchmark::State& state, int swaps_per_call, Frame frame) {
    LoadedViewer& v = viewer();
    if (!v.ready) {
        state.SkipWithError("needs an X display with GLX: run under scripts/with-xvfb.sh");
        return;
    }
    for (auto _ : state) frame(*v.form);
    glFinish();
    v.form->RotY = 0;
    state.SetLabel(v.size_label());
    state.counters["frames_per_s"] = benchmark::Counter(
        static_cast<double>(state.iterations() * swaps_per_call), benchmark::Counter::kIsRate);
}

void BM_ClearAndSwapBuffers(benchmark::State& state) {
    run_frames(state, 1, [](Form1& form) {
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        SwapBuffers(form.Picture1.hDC());
    });
}
BENCHMARK(BM_ClearAndSwapBuffers)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime();

// The path of the mouse look, the arrow keys and the tour's turns.
void BM_LightRedraw(benchmark::State& state) {
    run_frames(state, 1, [](Form1& form) {
        form.RotY += 0.1f;
        form.LightRedraw();
    });
}
BENCHMARK(BM_LightRedraw)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

// The path of the wheel and the zoom keys: two frames, each compiling the
// sphere anew.
void BM_FullRedraw(benchmark::State& state) {
    run_frames(state, 2, [](Form1& form) {
        form.RotY += 0.1f;
        form.FullRedraw();
    });
}
BENCHMARK(BM_FullRedraw)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

const Picture& held_picture(Form1& form, std::int64_t max_texture_size) {
    return max_texture_size == 1024 ? *form.Foto_Kucuk.Picture() : *form.Foto_Buyuk.Picture();
}

// Puts the first load's texture back, so that later frames show it.
void rebind_panorama(LoadedViewer& v) {
    if (!v.form->Textures.empty() && v.form->Textures[0] != v.panorama)
        glDeleteTextures(1, v.form->Textures.data());
    v.form->Textures.assign(1, v.panorama);
    glBindTexture(GL_TEXTURE_2D, v.panorama);
}

// LoadGLTextures as the viewer calls it, for the large (4096) and the small
// (1024) picture, warm: decoding, writing, reading back and uploading, with
// the memory of earlier loads at hand. Each new texture is deleted again
// outside the timing.
void BM_LoadGLTextures(benchmark::State& state) {
    LoadedViewer& v = viewer();
    if (!v.ready) {
        state.SkipWithError("needs an X display with GLX: run under scripts/with-xvfb.sh");
        return;
    }
    v.form->max_texture_size_override = static_cast<std::int32_t>(state.range(0));
    for (auto _ : state) {
        v.form->LoadGLTextures();
        glFinish();
        state.PauseTiming();
        rebind_panorama(v);
        state.ResumeTiming();
    }
    v.form->max_texture_size_override.reset();
    v.form->Foto_Orta_Mesaj.Visible(false);
    v.form->Foto_Dusuk_Mesaj.Visible(false);
}
BENCHMARK(BM_LoadGLTextures)
    ->ArgName("max_texture_size")
    ->Arg(4096)
    ->Arg(1024)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime();

// The texture load's work step by step, warm: the picture Form1 holds
// decoded straight into a BMP file, the file read back into the memory the
// decoding filled, and uploaded, each through the viewer's own calls and
// scratch path and timed on its own, wall and process CPU. The iteration
// time is the sum of the three, which add up to BM_LoadGLTextures.
void BM_TextureLoadSteps(benchmark::State& state) {
    LoadedViewer& v = viewer();
    if (!v.ready) {
        state.SkipWithError("needs an X display with GLX: run under scripts/with-xvfb.sh");
        return;
    }
    const Picture& held = held_picture(*v.form, state.range(0));
    struct Step {
        const char* name;
        double wall_ms = 0, cpu_ms = 0;
    };
    Step steps[] = {{"decode_and_write"}, {"read_back"}, {"upload"}};
    std::vector<std::uint8_t> written;
    velmarin::viewer::ScratchPicture picture;
    GLuint name = 0;
    const std::function<void()> work[] = {
        [&] {
            forms::MkDir(velmarin::viewer::kScratchFolder);
            forms::SavePicture(held, velmarin::viewer::kScratchFile, written);
        },
        [&] {
            picture = velmarin::viewer::read_scratch_picture(velmarin::viewer::kScratchFile,
                                                             forms::FreeFile(), std::move(written));
        },
        [&] {
            glGenTextures(1, &name);
            glBindTexture(GL_TEXTURE_2D, name);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
            glTexImage2D(GL_TEXTURE_2D, 0, 3, picture.info_header.biWidth,
                         picture.info_header.biHeight, 0, GL_BGR_EXT, GL_UNSIGNED_BYTE,
                         picture.pixels.data());
            glFinish();
        },
    };
    for (auto _ : state) {
        double iteration_ms = 0;
        for (std::size_t i = 0; i < std::size(steps); ++i) {
            const auto start = Clock::now();
            const double cpu_start = process_cpu_ms();
            work[i]();
            const double wall = elapsed_ms(start);
            steps[i].cpu_ms += process_cpu_ms() - cpu_start;
            steps[i].wall_ms += wall;
            iteration_ms += wall;
        }
        forms::Kill(velmarin::viewer::kScratchFile);
        forms::RmDir(velmarin::viewer::kScratchFolder);
        glDeleteTextures(1, &name);
        picture = {};
        state.SetIterationTime(iteration_ms / 1000);
    }
    glBindTexture(GL_TEXTURE_2D, v.panorama);
    for (const Step& step : steps) {
        state.counters[std::string(step.name) + "_ms"] =
            benchmark::Counter(step.wall_ms, benchmark::Counter::kAvgIterations);
        state.counters[std::string(step.name) + "_cpu_ms"] =
            benchmark::Counter(step.cpu_ms, benchmark::Counter::kAvgIterations);
    }
}
BENCHMARK(BM_TextureLoadSteps)
    ->ArgName("max_texture_size")
    ->Arg(4096)
    ->Arg(1024)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseManualTime();

// The figures of one cold load, printed by a fresh process started with
// --cold-load=SIZE: wall ms, process CPU ms and peak resident growth in KiB.
struct ColdLoad {
    double wall_ms = 0, cpu_ms = 0, peak_growth_kib = 0;
};

// In a fresh process: a window of its own with the viewer's pixel format and
// a current context, an unloaded Form1 for its pictures, and then one
// LoadGLTextures, the process's first, timed.
int run_cold_load(std::int32_t max_texture_size) {
    forms::set_end_hook([] {});
    const std::filesystem::path drive_c = std::filesystem::temp_directory_path() /
                                          ("velmarin-bench-drive-" + std::to_string(getpid()));
    setenv("VELMARIN_DRIVE_C", drive_c.c_str(), 1);
    velmarin::x11::install_drivers(nullptr);
    int status = 1;
    {
        Form1& form = forms::instance<Form1>();
        form.max_texture_size_override = max_texture_size;
        const WNDCLASSA surface_class{0, DefWindowProcA, "ColdLoadSurface"};
        RegisterClassA(&surface_class);
        const HWND window =
            CreateWindowExA(0, "ColdLoadSurface", "cold load", WS_POPUP, 0, 0, 64, 64, 0);
        const HDC dc = window;  // a window's device context is named by its handle
        const PIXELFORMATDESCRIPTOR request =
            velmarin::viewer::GLinicializace::pixel_format_request();
        SetPixelFormat(dc, ChoosePixelFormat(dc, &request), &request);
        wglMakeCurrent(dc, wglCreateContext(dc));
        if (velmarin::platform::gl_driver().gl_current()) {
            glEnable(GL_TEXTURE_2D);
            std::ofstream("/proc/self/clear_refs") << "5";
            const double rss_before = status_kib("VmRSS");
            const auto start = Clock::now();
            const double cpu_start = process_cpu_ms();
            form.LoadGLTextures();
            glFinish();
            std::printf("%f %f %f\n", elapsed_ms(start), process_cpu_ms() - cpu_start,
                        status_kib("VmHWM") - rss_before);
            status = form.Textures.empty() ? 1 : 0;
        }
        DestroyWindow(window);
    }
    velmarin::test::end_and_release_forms();
    std::filesystem::remove_all(drive_c);
    return status;
}

// Starts this program with --cold-load and reads what it printed.
bool cold_load(std::int64_t max_texture_size, ColdLoad& figures) {
    const std::string option = "--cold-load=" + std::to_string(max_texture_size);
    char* arguments[] = {const_cast<char*>("bench_viewer"), const_cast<char*>(option.c_str()),
                         nullptr};
    int pipe_ends[2];
    if (pipe(pipe_ends) != 0) return false;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipe_ends[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, pipe_ends[0]);
    pid_t child = 0;
    const bool started =
        posix_spawn(&child, "/proc/self/exe", &actions, nullptr, arguments, environ) == 0;
    posix_spawn_file_actions_destroy(&actions);
    close(pipe_ends[1]);
    std::string output;
    char buffer[256];
    for (ssize_t n; (n = read(pipe_ends[0], buffer, sizeof buffer)) > 0;)
        output.append(buffer, static_cast<std::size_t>(n));
    close(pipe_ends[0]);
    int status = 1;
    if (started) waitpid(child, &status, 0);
    return started && status == 0 &&
           std::sscanf(output.c_str(), "%lf %lf %lf", &figures.wall_ms, &figures.cpu_ms,
                       &figures.peak_growth_kib) == 3;
}

// One LoadGLTextures as the first of a fresh process, for the large (4096)
// and the small (1024) picture: decoding, writing, reading and uploading with
// nothing decoded or touched before. Time: the load's wall time; counters:
// its process CPU time and the peak resident size it added.
void BM_ColdLoadGLTextures(benchmark::State& state) {
    if (!viewer().ready) {
        state.SkipWithError("needs an X display with GLX: run under scripts/with-xvfb.sh");
        return;
    }
    double cpu_ms = 0, peak_growth_kib = 0;
    for (auto _ : state) {
        ColdLoad figures;
        if (!cold_load(state.range(0), figures)) {
            state.SkipWithError("the cold load in a fresh process failed");
            return;
        }
        state.SetIterationTime(figures.wall_ms / 1000);
        cpu_ms += figures.cpu_ms;
        peak_growth_kib += figures.peak_growth_kib;
    }
    state.counters["cpu_ms"] = benchmark::Counter(cpu_ms, benchmark::Counter::kAvgIterations);
    state.counters["peak_growth_MiB"] =
        benchmark::Counter(mib(peak_growth_kib), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_ColdLoadGLTextures)
    ->ArgName("max_texture_size")
    ->Arg(4096)
    ->Arg(1024)
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime();

}  // namespace

int main(int argc, char** argv) {
    std::vector<char*> arguments;
    for (int i = 0; i < argc; ++i) {
        const std::string_view argument = argv[i];
        if (argument.starts_with("--cold-load=")) {
            return run_cold_load(std::atoi(argv[i] + std::string_view("--cold-load=").size()));
        } else if (argument == "--first-load=small") {
            first_load = FirstLoad::small;
        } else if (argument == "--first-load=none") {
            first_load = FirstLoad::none;
        } else if (argument != "--first-load=large") {
            arguments.push_back(argv[i]);
        }
    }
    int count = static_cast<int>(arguments.size());
    benchmark::Initialize(&count, arguments.data());
    if (benchmark::ReportUnrecognizedArguments(count, arguments.data())) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
