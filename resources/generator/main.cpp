// Makes the program's pictures and writes them into a folder:
//
//   velmarin_make_pictures FOLDER [--fonts DIR] [--samples N]
//
// foto_buyuk.jpg and foto_kucuk.jpg (the panorama, 2048 and 1024 square,
// baseline), foto_orta_mesaj.jpg and foto_dusuk_mesaj.jpg (the notices),
// yardim.jpg (the key legend, progressive), icon.ppm and marks.txt (the
// panorama's orientation marks and their colours).
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>

#include "cards.h"
#include "panorama.h"

namespace {

using namespace velmarin::pictures;
namespace fs = std::filesystem;

void write_marks(const fs::path& file, const std::vector<Mark>& marks) {
    std::ofstream out(file);
    out << "# Orientation marks of the panorama (foto_buyuk.jpg and foto_kucuk.jpg).\n"
           "# s: across, 0 looking along +x, 0.25 +z, 0.5 -x, 0.75 -z.\n"
           "# t: up, 0 the bottom row (straight down), 0.5 the horizon, 1 the top row.\n"
           "# The colour is the flat sRGB colour the scene shows there.\n"
           "# name s t red green blue what\n";
    for (const Mark& m : marks)
        out << m.name << ' ' << m.s << ' ' << m.t << ' ' << std::lround(m.colour.r) << ' '
            << std::lround(m.colour.g) << ' ' << std::lround(m.colour.b) << ' ' << m.what << '\n';
    if (!out) throw std::runtime_error("cannot write " + file.string());
}

}  // namespace

int main(int argc, char** argv) {
    fs::path folder;
    fs::path fonts = "/usr/share/fonts/truetype/dejavu";
    int samples = 3;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--fonts" && i + 1 < argc) {
            fonts = argv[++i];
        } else if (arg == "--samples" && i + 1 < argc) {
            samples = std::max(1, std::atoi(argv[++i]));
        } else if (folder.empty() && !arg.starts_with("--")) {
            folder = arg;
        } else {
            folder.clear();
            break;
        }
    }
    if (folder.empty()) {
        std::cerr << "usage: velmarin_make_pictures FOLDER [--fonts DIR] [--samples N]\n";
        return 2;
    }
    try {
        fs::create_directories(folder);
        const auto start = std::chrono::steady_clock::now();
        const Panorama panorama = render_panorama(fonts, 2048, samples);
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        std::cout << "panorama rendered in " << took.count() << " s\n";
        write_jpeg(folder / "foto_buyuk.jpg", panorama.large, 88, false, false);
        write_jpeg(folder / "foto_kucuk.jpg", panorama.small, 88, false, false);
        write_marks(folder / "marks.txt", panorama.marks);
        write_jpeg(folder / "foto_orta_mesaj.jpg", make_notice(fonts, Quality::medium), 92, false,
                   true);
        write_jpeg(folder / "foto_dusuk_mesaj.jpg", make_notice(fonts, Quality::low), 92, false,
                   true);
        write_jpeg(folder / "yardim.jpg", make_legend(fonts), 92, true, true);
        write_ppm(folder / "icon.ppm", make_icon());
        for (const auto& entry : fs::directory_iterator(folder))
            std::cout << entry.path().filename().string() << ' ' << entry.file_size() << '\n';
    } catch (const std::exception& e) {
        std::cerr << "velmarin_make_pictures: " << e.what() << '\n';
        return 1;
    }
    return 0;
}
