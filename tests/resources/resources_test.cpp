/*
 * Checks the pictures embedded by the resources library. Each JPEG must decode to its expected
 * size, layout and baseline or progressive kind, and the icon must show a white screen. Both
 * panorama sizes must match recorded colour marks and differ from their mirrored images. The large
 * one must wrap without a visible seam, and the two sizes must agree. The Panorama fixture decodes
 * both panoramas once per suite. The helpers read the marks file, average 5 x 5 blocks and compare
 * colours by their largest channel difference.
 */
#include "velmarin/resources/resources.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "velmarin/platform/picture.h"

namespace {

using velmarin::platform::Picture;
namespace res = velmarin::resources;
using Colour = std::array<double, 3>;

// One recorded point: texture coordinates s and t as sample takes them, and the RGB colour
// expected there.
struct Mark {
    double s;
    double t;
    Colour colour;
};

// Reads lines of the form "name s t r g b"; blank lines and lines starting with '#' are skipped,
// and a line whose six fields do not all parse is dropped. A later line with the same name
// replaces the earlier one. An unopenable file gives an empty map, which the required-names check
// below turns into a failure.
std::map<std::string, Mark> read_marks() {
    std::ifstream in(VELMARIN_MARKS_FILE);
    std::map<std::string, Mark> marks;
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream fields(line);
        std::string name;
        Mark m{};
        fields >> name >> m.s >> m.t >> m.colour[0] >> m.colour[1] >> m.colour[2];
        if (fields) marks[name] = m;
    }
    return marks;
}

// The average colour of a 5 x 5 block around texture point (s, t): s wraps
// around the seam, t = 0 is the bottom row and t = 1 the top row.
Colour sample(const Picture& picture, double s, double t) {
    const int w = picture.width(), h = picture.height();
    const auto& rgb = picture.rgb();
    // When s rounds to 1, cu equals w; the wrap in the loop brings it back to column 0.
    const int cu = static_cast<int>(std::lround(s * w));
    // Clamping to [2, h - 3] keeps rows cv - 2 to cv + 2 inside the picture: t = 1 gives row 0,
    // raised to 2, and t = 0 gives h, lowered to h - 3.
    const int cv = std::clamp(static_cast<int>(std::lround((1 - t) * h)), 2, h - 3);
    Colour sum{};
    for (int dv = -2; dv <= 2; ++dv)
        for (int du = -2; du <= 2; ++du) {
            // Adding w before the second modulo keeps u non-negative: cu = 0, du = -2 gives ((-2 %
            // w) + w) % w = w - 2.
            const int u = ((cu + du) % w + w) % w;
            for (int c = 0; c < 3; ++c)
                sum[c] += rgb[(static_cast<std::size_t>(cv + dv) * w + u) * 3 + c];
        }
    // Twenty-five pixels were summed.
    for (double& c : sum) c /= 25;
    return sum;
}

// One channel far off counts fully instead of being averaged down by the other two.
double largest_difference(const Colour& a, const Colour& b) {
    double d = 0;
    for (int c = 0; c < 3; ++c) d = std::max(d, std::abs(a[c] - b[c]));
    return d;
}

TEST(EmbeddedPictures, DecodeToTheirSizesBaselineOrProgressive) {
    struct Case {
        const char* name;
        std::span<const std::uint8_t> jpeg;
        int width;
        int height;
        bool progressive;
    };
    const Case cases[] = {
        {"foto_buyuk", res::foto_buyuk(), 2048, 2048, false},
        {"foto_kucuk", res::foto_kucuk(), 1024, 1024, false},
        {"foto_orta_mesaj", res::foto_orta_mesaj(), 610, 80, false},
        {"foto_dusuk_mesaj", res::foto_dusuk_mesaj(), 610, 80, false},
        {"yardim", res::yardim(), 650, 286, true},
    };
    for (const auto& c : cases) {
        const Picture picture = Picture::from_jpeg(c.jpeg);
        EXPECT_EQ(picture.width(), c.width) << c.name;
        EXPECT_EQ(picture.height(), c.height) << c.name;
        EXPECT_EQ(picture.progressive(), c.progressive) << c.name;
        // Three values per pixel, row after row, with no padding.
        EXPECT_EQ(picture.rgb().size(), static_cast<std::size_t>(c.width) * c.height * 3) << c.name;
    }
}

TEST(EmbeddedPictures, IconIsAMonitorWithAWhiteScreen) {
    const auto icon = res::icon_rgb();
    ASSERT_EQ(icon.size(), static_cast<std::size_t>(res::icon_size * res::icon_size * 3));
    auto pixel = [&](int x, int y) {
        const std::size_t at = (static_cast<std::size_t>(y) * res::icon_size + x) * 3;
        return Colour{double(icon[at]), double(icon[at + 1]), double(icon[at + 2])};
    };
    EXPECT_EQ(pixel(24, 18), (Colour{255, 255, 255})) << "the screen";
    // Some channel there differs from white by more than 20.
    EXPECT_GT(largest_difference(pixel(24, 3), {255, 255, 255}), 20) << "above the monitor";
    EXPECT_LT(pixel(24, 33)[0], 100) << "the frame below the screen";
}

class Panorama : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        // Kept in static pointers so every test in the suite shares one decode of each picture;
        // TearDownTestSuite deletes them.
        large_ = new Picture(Picture::from_jpeg(res::foto_buyuk()));
        small_ = new Picture(Picture::from_jpeg(res::foto_kucuk()));
    }
    static void TearDownTestSuite() {
        delete large_;
        delete small_;
    }
    static Picture* large_;
    static Picture* small_;
};
Picture* Panorama::large_ = nullptr;
Picture* Panorama::small_ = nullptr;

TEST_F(Panorama, MarksShowTheRecordedColoursInBothSizes) {
    const auto marks = read_marks();
    // These four names are required; any further marks in the file are checked as well.
    for (const char* name : {"start_view", "seam", "nadir", "zenith"})
        ASSERT_TRUE(marks.count(name)) << name << " missing from " << VELMARIN_MARKS_FILE;
    for (const Picture* picture : {large_, small_})
        for (const auto& [name, mark] : marks) {
            const Colour seen = sample(*picture, mark.s, mark.t);
            EXPECT_LE(largest_difference(seen, mark.colour), 10)
                << name << " at " << picture->width() << ": " << seen[0] << ' ' << seen[1] << ' '
                << seen[2];
        }
}

// A picture turned left to right or upside down must not pass for the right one.
TEST_F(Panorama, MirroredMarksShowOtherColours) {
    const auto marks = read_marks();
    for (const auto& [name, mark] : marks) {
        const Colour across = sample(*large_, 1 - mark.s, mark.t);
        const Colour upside_down = sample(*large_, mark.s, 1 - mark.t);
        // At s = 0 the mirror 1 - s = 1 wraps back to the same column, and s = 0.5 maps to itself,
        // so these marks cannot differ; t = 0.5 is skipped likewise.
        if (mark.s != 0 && mark.s != 0.5) {
            EXPECT_GT(largest_difference(across, mark.colour), 60) << name << " left to right";
        }
        if (mark.t != 0.5) {
            EXPECT_GT(largest_difference(upside_down, mark.colour), 60) << name << " upside down";
        }
    }
}

TEST_F(Panorama, HasNoSeamWhereTheEdgesMeet) {
    const int w = large_->width(), h = large_->height();
    const auto& rgb = large_->rgb();
    // Mean absolute difference between columns a and b over every row and channel.
    auto column_step = [&](int a, int b) {
        double sum = 0;
        for (int v = 0; v < h; ++v)
            for (int c = 0; c < 3; ++c)
                sum += std::abs(rgb[(static_cast<std::size_t>(v) * w + a) * 3 + c] -
                                rgb[(static_cast<std::size_t>(v) * w + b) * 3 + c]);
        return sum / (h * 3);
    };
    double typical = 0;
    // Samples neighbour steps at u = 1, 65, 129, ...; for w = 2048 that is 32 steps, matching the
    // divisor w / 64 = 32.
    for (int u = 1; u < w; u += 64) typical += column_step(u - 1, u);
    typical /= w / 64;
    // The step across the wrap, last column to first, may be at most 1.5 times the typical one
    // plus 1.
    EXPECT_LE(column_step(w - 1, 0), 1.5 * typical + 1) << "typical step " << typical;
}

TEST_F(Panorama, BothSizesShowTheSameScene) {
    const auto& big = large_->rgb();
    const auto& half = small_->rgb();
    const int w = small_->width();
    double sum = 0;
    // Treats the small picture as w x w and the large as 2w x 2w, comparing each small pixel with
    // the mean of the 2 x 2 large block at rows 2v, 2v + 1 and columns 2u, 2u + 1.
    for (int v = 0; v < w; ++v)
        for (int u = 0; u < w; ++u)
            for (int c = 0; c < 3; ++c) {
                double mean = 0;
                for (int j = 0; j < 2; ++j)
                    for (int i = 0; i < 2; ++i)
                        mean +=
                            big[(static_cast<std::size_t>(2 * v + j) * 2 * w + 2 * u + i) * 3 + c];
                sum += std::abs(mean / 4 - half[(static_cast<std::size_t>(v) * w + u) * 3 + c]);
            }
    // The mean absolute difference per channel value must stay below 3.
    EXPECT_LT(sum / (static_cast<double>(w) * w * 3), 3.0);
}

}  // namespace
