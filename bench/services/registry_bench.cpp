// Reading the registry file at the sizes the reader accepts: one value read
// the way a program reads it (open the key, query the value), over a file of
// lines that each ask for a continuation and never make a value, and over a
// file of ordinary values of the same size.
//   build/bench/services/bench_services
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "velmarin/platform/advapi32.h"

namespace {

constexpr std::string_view kHeader = "REGEDIT4\n\n[HKEY_CURRENT_USER\\Control Panel\\Desktop]\n";

enum class Shape { broken_continuations, plain_values };

std::string registry_text(Shape shape, std::size_t size) {
    std::string text(kHeader);
    const std::string line = shape == Shape::broken_continuations
                                 ? std::string("@=hex:\\\n")
                                 : std::string("\"Wallpaper\"=\"C:\\\\bliss.bmp\"\n");
    while (text.size() + line.size() <= size) text += line;
    return text;
}

// A private folder holding the file, named by VELMARIN_REGISTRY while it lives.
class RegistryFile {
  public:
    explicit RegistryFile(const std::string& text) {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "velmarin-bench-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) return;
        folder_ = pattern;
        const std::filesystem::path file = folder_ / "registry.reg";
        std::ofstream(file, std::ios::binary) << text;
        ::chmod(file.c_str(), 0600);
        ::setenv("VELMARIN_REGISTRY", file.c_str(), 1);
    }
    ~RegistryFile() {
        ::unsetenv("VELMARIN_REGISTRY");
        if (!folder_.empty()) std::filesystem::remove_all(folder_);
    }
    RegistryFile(const RegistryFile&) = delete;
    RegistryFile& operator=(const RegistryFile&) = delete;
    bool ready() const { return !folder_.empty(); }

  private:
    std::filesystem::path folder_;
};

// Bytes processed: the file's bytes, read twice per value (the key's open
// and the query each read the file).
void BM_ReadValue(benchmark::State& state, Shape shape) {
    const std::string text = registry_text(shape, static_cast<std::size_t>(state.range(0)));
    const RegistryFile file(text);
    if (!file.ready()) {
        state.SkipWithError("cannot make a temporary folder");
        return;
    }
    for (auto _ : state) {
        HKEY key = 0;
        DWORD type = 0;
        BYTE data[255];
        DWORD size = sizeof data;
        if (RegOpenKeyExA(HKEY_CURRENT_USER, "Control Panel\\Desktop", 0, KEY_READ, &key) == 0) {
            benchmark::DoNotOptimize(
                RegQueryValueExA(key, "ScreenSaveUsePassword", nullptr, &type, data, &size));
            RegCloseKey(key);
        }
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * 2 *
                            static_cast<std::int64_t>(text.size()));
}
BENCHMARK_CAPTURE(BM_ReadValue, broken_continuations, Shape::broken_continuations)
    ->Arg(1 << 20)
    ->Arg(8 << 20)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ReadValue, plain_values, Shape::plain_values)
    ->Arg(1 << 20)
    ->Arg(8 << 20)
    ->Unit(benchmark::kMillisecond);

}  // namespace
