// Reading the registry file at the sizes the reader accepts: one value read
// the way a program reads it (open the key, query the value), over a file of
// blank lines, a file of lines that each ask for a continuation and never
// make a value, and a file of ordinary values of the same size. Beside the
// time it reports the most memory one read held at once (peak_bytes, and
// peak_per_file_byte, that peak over the file's size), counted by the
// allocator below.
//   build/bench/services/bench_services
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <new>
#include <string>

#include "velmarin/platform/advapi32.h"

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VELMARIN_BENCH_NO_COUNTING
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define VELMARIN_BENCH_NO_COUNTING
#endif

namespace {

// Bytes the program holds through operator new, now and at most since the
// last reset. One thread, so plain counters do.
std::size_t held_bytes = 0;
std::size_t peak_bytes = 0;

void reset_peak() {
    peak_bytes = held_bytes;
}

}  // namespace

#ifndef VELMARIN_BENCH_NO_COUNTING
// The sanitizer's own allocator keeps its place in the sanitizer build; there
// the peak is not counted. The replacements pair malloc with free, which g++
// cannot see through once inlined.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif
void* operator new(std::size_t size) {
    void* block = std::malloc(size == 0 ? 1 : size);
    if (block == nullptr) throw std::bad_alloc();
    held_bytes += ::malloc_usable_size(block);
    peak_bytes = std::max(peak_bytes, held_bytes);
    return block;
}
void* operator new[](std::size_t size) {
    return operator new(size);
}
void operator delete(void* block) noexcept {
    if (block == nullptr) return;
    held_bytes -= ::malloc_usable_size(block);
    std::free(block);
}
void operator delete[](void* block) noexcept {
    operator delete(block);
}
void operator delete(void* block, std::size_t) noexcept {
    operator delete(block);
}
void operator delete[](void* block, std::size_t) noexcept {
    operator delete(block);
}
#endif

namespace {

constexpr std::string_view kHeader = "REGEDIT4\n\n[HKEY_CURRENT_USER\\Control Panel\\Desktop]\n";

enum class Shape { blank_lines, broken_continuations, plain_values };

std::string registry_text(Shape shape, std::size_t size) {
    std::string text(kHeader);
    const std::string line = shape == Shape::blank_lines ? std::string("\n")
                             : shape == Shape::broken_continuations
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
        size_ = text.size();
    }
    ~RegistryFile() {
        ::unsetenv("VELMARIN_REGISTRY");
        if (!folder_.empty()) std::filesystem::remove_all(folder_);
    }
    RegistryFile(const RegistryFile&) = delete;
    RegistryFile& operator=(const RegistryFile&) = delete;
    bool ready() const { return !folder_.empty(); }
    std::size_t size() const { return size_; }

  private:
    std::filesystem::path folder_;
    std::size_t size_ = 0;
};

// Bytes processed: the file's bytes, read twice per value (the key's open
// and the query each read the file).
void BM_ReadValue(benchmark::State& state, Shape shape) {
    // The text is a temporary, not held while the reads run.
    const RegistryFile file(registry_text(shape, static_cast<std::size_t>(state.range(0))));
    if (!file.ready()) {
        state.SkipWithError("cannot make a temporary folder");
        return;
    }
    const std::size_t file_size = file.size();
    std::size_t peak = 0;
    for (auto _ : state) {
        const std::size_t before = held_bytes;
        reset_peak();
        HKEY key = 0;
        DWORD type = 0;
        BYTE data[255];
        DWORD size = sizeof data;
        if (RegOpenKeyExA(HKEY_CURRENT_USER, "Control Panel\\Desktop", 0, KEY_READ, &key) == 0) {
            benchmark::DoNotOptimize(
                RegQueryValueExA(key, "ScreenSaveUsePassword", nullptr, &type, data, &size));
            RegCloseKey(key);
        }
        peak = std::max(peak, peak_bytes - before);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * 2 *
                            static_cast<std::int64_t>(file_size));
    state.counters["peak_bytes"] = static_cast<double>(peak);
    state.counters["peak_per_file_byte"] =
        static_cast<double>(peak) / static_cast<double>(file_size);
}
BENCHMARK_CAPTURE(BM_ReadValue, blank_lines, Shape::blank_lines)
    ->Arg(1 << 20)
    ->Arg(8 << 20)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ReadValue, broken_continuations, Shape::broken_continuations)
    ->Arg(1 << 20)
    ->Arg(8 << 20)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ReadValue, plain_values, Shape::plain_values)
    ->Arg(1 << 20)
    ->Arg(8 << 20)
    ->Unit(benchmark::kMillisecond);

}  // namespace
