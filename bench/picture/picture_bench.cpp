// The picture work of every start of the viewer: decoding the 2048 x 2048
// panorama and writing it as a BMP file for the texture load.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "velmarin/platform/picture.h"
#include "velmarin/resources/resources.h"

namespace {

using velmarin::platform::Picture;

// Bytes processed: the decoded pixels.
void BM_DecodePanorama(benchmark::State& state) {
    std::size_t bytes = 0;
    for (auto _ : state) {
        const Picture picture = Picture::from_jpeg(velmarin::resources::foto_buyuk());
        benchmark::DoNotOptimize(picture.rgb().data());
        bytes += picture.rgb().size();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
}
BENCHMARK(BM_DecodePanorama)->Unit(benchmark::kMillisecond);

// Bytes processed: the BMP file written.
void BM_SavePanoramaBmp(benchmark::State& state) {
    const Picture picture = Picture::from_jpeg(velmarin::resources::foto_buyuk());
    picture.rgb();
    std::string folder =
        (std::filesystem::temp_directory_path() / "velmarin-bench-XXXXXX").string();
    if (mkdtemp(folder.data()) == nullptr) {
        state.SkipWithError("cannot make a temporary folder");
        return;
    }
    const std::filesystem::path file = std::filesystem::path(folder) / "panorama.bmp";
    std::size_t bytes = 0;
    for (auto _ : state) {
        picture.save_bmp(file);
        bytes += std::filesystem::file_size(file);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
    std::filesystem::remove_all(folder);
}
BENCHMARK(BM_SavePanoramaBmp)->Unit(benchmark::kMillisecond);

}  // namespace
