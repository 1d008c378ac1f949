// The viewer's cost on the display's GL: a frame of each redraw next to the
// plainest frame on the same window, the texture load as a whole and step by
// step, and the memory of the process's first load of Form1.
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
#include <GL/gl.h>
#include <GL/glext.h>
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "end_forms.h"
#include "velmarin/forms/files.h"
#include "velmarin/forms/forms.h"
#include "velmarin/forms/numbers.h"
#include "velmarin/platform/gdi32.h"
#include "velmarin/platform/picture.h"
#include "velmarin/resources/resources.h"
#include "velmarin/viewer/form1.h"
#include "velmarin/x11/install.h"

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
        form = &forms::instance<Form1>();
        if (first_load == FirstLoad::small) form->max_texture_size_override = 1024;
        form->Show();
        load_ms = elapsed_ms(start);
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
    double rss_before_kib = 0, peak_kib = 0, rss_after_kib = 0, load_ms = 0;
};

LoadedViewer& viewer() {
    static LoadedViewer loaded;
    return loaded;
}

// The figures of the first load: its time (show included) and the resident
// size it reached and kept, above what the process held before it.
void BM_FirstLoadOfForm1(benchmark::State& state) {
    LoadedViewer& v = viewer();
    for (auto _ : state) {
    }
    const char* const names[] = {"large picture", "small picture", "no picture"};
    state.SetLabel(v.size_label() + ", " + names[static_cast<int>(first_load)]);
    state.counters["load_ms"] = v.load_ms;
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
BENCHMARK(BM_ClearAndSwapBuffers)->Unit(benchmark::kMillisecond)->UseRealTime();

// The path of the mouse look, the arrow keys and the tour's turns.
void BM_LightRedraw(benchmark::State& state) {
    run_frames(state, 1, [](Form1& form) {
        form.RotY += 0.1f;
        form.LightRedraw();
    });
}
BENCHMARK(BM_LightRedraw)->Unit(benchmark::kMillisecond)->UseRealTime();

// The path of the wheel and the zoom keys: two frames, each compiling the
// sphere anew.
void BM_FullRedraw(benchmark::State& state) {
    run_frames(state, 2, [](Form1& form) {
        form.RotY += 0.1f;
        form.FullRedraw();
    });
}
BENCHMARK(BM_FullRedraw)->Unit(benchmark::kMillisecond)->UseRealTime();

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
// (1024) picture, with the picture already decoded (the first load of a run
// decodes it as well: see BM_TextureLoadSteps). Each new texture is deleted
// again outside the timing.
void BM_LoadGLTextures(benchmark::State& state) {
    LoadedViewer& v = viewer();
    if (!v.ready) {
        state.SkipWithError("needs an X display with GLX: run under scripts/with-xvfb.sh");
        return;
    }
    held_picture(*v.form, state.range(0)).rgb();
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
    ->UseRealTime();

// The texture load's work step by step, through the same calls, each timed
// on its own: decoding a fresh copy of the JPEG (which the first load of a
// run does inside its BMP write), then, from the picture Form1 holds, writing
// the BMP file, reading it back and uploading it. The iteration time is the
// sum of the four; the last three add up to BM_LoadGLTextures.
void BM_TextureLoadSteps(benchmark::State& state) {
    LoadedViewer& v = viewer();
    if (!v.ready) {
        state.SkipWithError("needs an X display with GLX: run under scripts/with-xvfb.sh");
        return;
    }
    const auto jpeg = state.range(0) == 1024 ? velmarin::resources::foto_kucuk()
                                             : velmarin::resources::foto_buyuk();
    const Picture& held = held_picture(*v.form, state.range(0));
    held.rgb();
    const std::string folder = "C:\\Qelvard";
    const std::string file = folder + "\\panorama.bmp";
    double decode = 0, write = 0, read = 0, upload = 0;
    for (auto _ : state) {
        auto start = Clock::now();
        {
            const Picture decoded = Picture::from_jpeg(jpeg);
            decoded.rgb();
        }
        const double decode_ms = elapsed_ms(start);

        start = Clock::now();
        forms::MkDir(folder);
        forms::SavePicture(held, file);
        const double write_ms = elapsed_ms(start);

        start = Clock::now();
        const forms::Integer number = forms::FreeFile();
        forms::OpenBinary(file, number);
        BITMAPFILEHEADER file_header{};
        BITMAPINFOHEADER info_header{};
        forms::Get(number, file_header.bfType);
        forms::Get(number, file_header.bfSize);
        forms::Get(number, file_header.bfReserved1);
        forms::Get(number, file_header.bfReserved2);
        forms::Get(number, file_header.bfOffBits);
        forms::Get(number, info_header);
        std::vector<std::uint8_t> pixels(static_cast<std::size_t>(info_header.biWidth) *
                                         static_cast<std::size_t>(info_header.biHeight) * 3);
        forms::Get(number, pixels);
        forms::Close(number);
        const double read_ms = elapsed_ms(start);

        start = Clock::now();
        GLuint name = 0;
        glGenTextures(1, &name);
        glBindTexture(GL_TEXTURE_2D, name);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexImage2D(GL_TEXTURE_2D, 0, 3, info_header.biWidth, info_header.biHeight, 0, GL_BGR_EXT,
                     GL_UNSIGNED_BYTE, pixels.data());
        glFinish();
        const double upload_ms = elapsed_ms(start);

        forms::Kill(file);
        forms::RmDir(folder);
        glDeleteTextures(1, &name);
        decode += decode_ms;
        write += write_ms;
        read += read_ms;
        upload += upload_ms;
        state.SetIterationTime((decode_ms + write_ms + read_ms + upload_ms) / 1000);
    }
    glBindTexture(GL_TEXTURE_2D, v.panorama);
    const auto per_iteration = [&](double total_ms) {
        return benchmark::Counter(total_ms, benchmark::Counter::kAvgIterations);
    };
    state.counters["decode_ms"] = per_iteration(decode);
    state.counters["bmp_write_ms"] = per_iteration(write);
    state.counters["read_back_ms"] = per_iteration(read);
    state.counters["upload_ms"] = per_iteration(upload);
}
BENCHMARK(BM_TextureLoadSteps)
    ->ArgName("max_texture_size")
    ->Arg(4096)
    ->Arg(1024)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime();

}  // namespace

int main(int argc, char** argv) {
    std::vector<char*> arguments;
    for (int i = 0; i < argc; ++i) {
        const std::string_view argument = argv[i];
        if (argument == "--first-load=small") {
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
