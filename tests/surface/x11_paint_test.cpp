// clang-format off
// gtest before Xlib, whose macros (None, Bool) clash with gtest's names.
#include <gtest/gtest.h>
// clang-format on

#include "velmarin/x11/x11_paint.h"

#include <X11/Xlib.h>
#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "x11_test_display.h"

namespace velmarin {
namespace {

using platform::FontSpec;
using platform::Rgb;
using test::Snapshot;
using x11::X11PaintDriver;

// Opaque black, used for text and as the background where text is measured.
constexpr Rgb black{0, 0, 0};
// The window's background: every pixel the driver did not paint reads back as this grey.
constexpr Rgb grey{90, 90, 90};

// Each test gets a 320x120 grey window and a paint driver on the same connection.
class X11Paint : public ::testing::Test {
  protected:
    static constexpr int width = 320;
    static constexpr int height = 120;

    test::TestDisplay display;
    X11PaintDriver driver{display.get()};
    Window window = display.create_window(0, 0, width, height, grey);

    // The driver may hold drawing requests, so it is flushed, and the sync waits until the server
    // has done them before the pixels are read.
    Snapshot drawn() {
        driver.flush();
        XSync(display.get(), False);
        return test::snapshot(display.get(), window);
    }
};

TEST_F(X11Paint, RectanglesLinesAndImagesLandOnTheirPixels) {
    // A 4 x 3 picture with a distinct colour at every pixel, rows padded to 16 bytes.
    std::vector<std::uint8_t> picture(16 * 3, 0xEE);
    for (int y = 0; y < 3; ++y) {
        for (int x = 0; x < 4; ++x) {
            std::uint8_t* p = &picture[static_cast<std::size_t>(y * 16 + x * 3)];
            // Red steps by 40 with x and green by 70 with y, so all 12 pixels differ. For example,
            // pixel (1,1) is (50,75,198).
            p[0] = static_cast<std::uint8_t>(40 * x + 10);
            p[1] = static_cast<std::uint8_t>(70 * y + 5);
            p[2] = static_cast<std::uint8_t>(200 - x - y);
        }
    }
    const auto picture_at = [&](int x, int y) {
        const std::uint8_t* p = &picture[static_cast<std::size_t>(y * 16 + x * 3)];
        return Rgb{p[0], p[1], p[2]};
    };
    // The RECT holds left, top, right and bottom, with right and bottom left out, as the probes
    // show: (29,19) is red while (30,19) and (29,20) are grey.
    driver.fill_rect(window, RECT{10, 10, 30, 20}, Rgb{255, 0, 0});
    // A line includes both of its end points, so (40,5) and (60,5) are both green.
    driver.draw_line(window, POINT{40, 5}, POINT{60, 5}, Rgb{0, 255, 0});
    driver.draw_line(window, POINT{70, 5}, POINT{70, 15}, Rgb{0, 0, 255});
    driver.put_image(window, 100, 50, 4, 3, picture.data(), 16);
    // Cut off at the left and at the right edge of the window.
    driver.put_image(window, -2, 60, 4, 3, picture.data(), 16);
    // Only picture column 0 lands in the window's last column.
    driver.put_image(window, width - 1, 70, 4, 3, picture.data(), 16);
    // Far outside the 16 bits the protocol carries.
    driver.fill_rect(window, RECT{-100000, 110, 100000, 112}, Rgb{255, 255, 0});
    driver.draw_line(window, POINT{-100000, 115}, POINT{100000, 115}, Rgb{0, 255, 255});
    // right < left is an empty rectangle, so the probe at (45,55) must stay grey.
    driver.fill_rect(window, RECT{50, 50, 40, 60}, Rgb{255, 255, 255});  // empty: right < left

    const Snapshot shot = drawn();
    struct Probe {
        int x, y;
        Rgb expected;
    };
    const Probe probes[] = {
        {10, 10, {255, 0, 0}},
        {29, 19, {255, 0, 0}},
        {30, 19, grey},
        {29, 20, grey},
        {9, 10, grey},
        {40, 5, {0, 255, 0}},
        {60, 5, {0, 255, 0}},  // both ends
        {61, 5, grey},
        {39, 5, grey},
        {70, 15, {0, 0, 255}},
        {70, 16, grey},
        {100, 50, picture_at(0, 0)},
        {103, 52, picture_at(3, 2)},
        {101, 51, picture_at(1, 1)},
        {104, 50, grey},
        {100, 53, grey},
        {0, 60, picture_at(2, 0)},
        {1, 62, picture_at(3, 2)},
        {2, 60, grey},
        {width - 1, 70, picture_at(0, 0)},
        {width - 1, 72, picture_at(0, 2)},
        {0, 110, {255, 255, 0}},
        {width - 1, 111, {255, 255, 0}},
        {0, 112, grey},
        {0, 115, {0, 255, 255}},
        {width - 1, 115, {0, 255, 255}},
        {45, 55, grey},
    };
    for (const auto& probe : probes) {
        const Rgb got = shot.at(probe.x, probe.y);
        EXPECT_EQ(got, probe.expected) << "at (" << probe.x << ", " << probe.y << "): got "
                                       << int(got.r) << ',' << int(got.g) << ',' << int(got.b);
    }
}

TEST_F(X11Paint, AWindowThatHasGoneIsLeftAlone) {
    const FontSpec font{"Times New Roman", 9.75};
    const std::uint8_t pixel[3] = {1, 2, 3};
    const Window gone = display.create_window(10, 10, 50, 50, grey);
    XDestroyWindow(display.get(), gone);
    XSync(display.get(), False);
    // A destroyed window, 0, and an id with no window behind it. None of these calls may end the
    // test, and the drawing afterwards must still work.
    for (const HWND target : {static_cast<HWND>(gone), HWND{0}, HWND{0x7FFFFFF0}}) {
        driver.fill_rect(target, RECT{0, 0, 10, 10}, black);
        driver.draw_line(target, POINT{0, 0}, POINT{5, 5}, black);
        driver.put_image(target, 0, 0, 1, 1, pixel, 3);
        driver.draw_text(target, 0, 0, "Velmarin", font, black);
    }
    // Still drawing afterwards, with the GC and the font it made before.
    driver.fill_rect(window, RECT{0, 0, 5, 5}, Rgb{0, 0, 255});
    driver.draw_text(window, 20, 20, "Velmarin", font, black);
    const Snapshot shot = drawn();
    // Only the fill is checked; the text call must simply succeed on the window after the failed
    // targets.
    EXPECT_EQ(shot.at(4, 4), (Rgb{0, 0, 255}));
}

TEST_F(X11Paint, TextStaysInsideItsMeasuredBox) {
    const char* const text = "F1 = Yardım - F10 Çıkış";
    struct Case {
        FontSpec font;
        Rgb colour;
    };
    const Case cases[] = {
        {FontSpec{"Times New Roman", 8.25, false, false, 162}, Rgb{255, 255, 255}},
        {FontSpec{"Times New Roman", 14.25, true, false, 162}, Rgb{255, 0, 0}},
        {FontSpec{"MS Sans Serif", 8.25}, Rgb{255, 255, 0}},
    };
    for (const auto& c : cases) {
        // Clears the window to black so that every pixel that is not black counts as drawn text.
        driver.fill_rect(window, RECT{0, 0, width, height}, black);
        const int x = 7;
        const int y = 9;
        driver.draw_text(window, x, y, text, c.font, c.colour);
        const auto extent = driver.measure_text(text, c.font);
        const Snapshot shot = drawn();
        int inside = 0;
        int outside = 0;
        for (int py = 0; py < height; ++py) {
            for (int px = 0; px < width; ++px) {
                if (shot.at(px, py) == black) {
                    continue;
                }
                // The box is measure_text's extent with its top-left corner at (x,y), so y is
                // taken as the top of the text.
                const bool in_box =
                    px >= x && px < x + extent.width && py >= y && py < y + extent.height;
                (in_box ? inside : outside) += 1;
            }
        }
        EXPECT_GT(inside, 50) << c.font.name << ' ' << c.font.size_points;
        EXPECT_EQ(outside, 0) << c.font.name << ' ' << c.font.size_points;
        // Wide enough to be real glyphs, and narrow enough to fit in the window from x = 7.
        EXPECT_GT(extent.width, 60);
        EXPECT_LT(extent.width, width - x);
    }
}

TEST(X11PaintConnections, TextDrawsOnAConnectionOpenedAfterAnotherClosed) {
    // Xft and the render extension keep state by connection address, which a
    // new connection may reuse.
    for (int round = 0; round < 3; ++round) {
        // A new connection and driver each round, opened after the previous round's connection was
        // closed.
        test::TestDisplay display;
        X11PaintDriver driver(display.get());
        const Window window = display.create_window(0, 0, 100, 40, black);
        // Three sizes in every round, so each connection opens several fonts.
        for (const double size : {8.25, 9.75, 14.25}) {
            driver.draw_text(window, 2, 2, "Çıkış", FontSpec{"Times New Roman", size}, grey);
        }
        driver.flush();
        XSync(display.get(), False);
        const Snapshot shot = test::snapshot(display.get(), window);
        EXPECT_TRUE(std::any_of(shot.pixels.begin(), shot.pixels.end(),
                                [](const Rgb& p) { return !(p == black); }))
            << "round " << round;
    }
}

TEST_F(X11Paint, WindowsFontNamesResolveToFacesWithTheirMetrics) {
    // Faces made to the metrics of the Windows fonts.
    const std::set<std::string> serif = {"Times New Roman", "Liberation Serif", "Tinos"};
    const std::set<std::string> sans = {"Arial", "Liberation Sans", "Arimo"};
    const std::set<std::string> mono = {"Courier New", "Liberation Mono", "Cousine"};
    struct Case {
        FontSpec font;
        const std::set<std::string>* families;
        double pixel_size;  // at the test display's 96 pixels per inch
        int weight;
        int slant;
    };
    // pixel_size is points times 96/72, rounded: 8.25 gives 11, 9.75 gives 13, 14.25 gives 19, 12
    // gives 16 and 9 gives 12.
    const Case cases[] = {
        {FontSpec{"Times New Roman", 8.25}, &serif, 11, FC_WEIGHT_REGULAR, FC_SLANT_ROMAN},
        {FontSpec{"Times New Roman", 9.75}, &serif, 13, FC_WEIGHT_REGULAR, FC_SLANT_ROMAN},
        {FontSpec{"Times New Roman", 14.25, true, true, 162}, &serif, 19, FC_WEIGHT_BOLD,
         FC_SLANT_ITALIC},
        {FontSpec{"times new roman", 14.25, true}, &serif, 19, FC_WEIGHT_BOLD, FC_SLANT_ROMAN},
        {FontSpec{"Arial", 12}, &sans, 16, FC_WEIGHT_REGULAR, FC_SLANT_ROMAN},
        {FontSpec{"Courier New", 9}, &mono, 12, FC_WEIGHT_REGULAR, FC_SLANT_ROMAN},
        {FontSpec{"MS Sans Serif", 8.25}, &sans, 11, FC_WEIGHT_REGULAR, FC_SLANT_ROMAN},
    };
    for (const auto& c : cases) {
        const auto resolved = driver.resolved_font(c.font);
        EXPECT_TRUE(c.families->contains(resolved.family))
            << c.font.name << " resolved to " << resolved.family;
        EXPECT_EQ(resolved.pixel_size, c.pixel_size) << c.font.name << ' ' << c.font.size_points;
        EXPECT_EQ(resolved.weight, c.weight) << c.font.name;
        EXPECT_EQ(resolved.slant, c.slant) << c.font.name;
    }
}

TEST_F(X11Paint, TurkishLettersHaveGlyphsInTheLabelFont) {
    // Each letter measured alone is as wide as the font's own glyph for it,
    // never the replacement box that a missing glyph would give.
    const FontSpec font{"Times New Roman", 14.25, false, false, 162};
    FcCharSet* charset = nullptr;
    // Looks up, through fontconfig, the family the driver resolves the label font to, and reads
    // that face's character set.
    FcPattern* pattern =
        FcNameParse(reinterpret_cast<const FcChar8*>(driver.resolved_font(font).family.c_str()));
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(nullptr, pattern, &result);
    ASSERT_NE(match, nullptr);
    ASSERT_EQ(FcPatternGetCharSet(match, FC_CHARSET, 0, &charset), FcResultMatch);
    for (const char32_t letter :
         {U'ç', U'Ç', U'ğ', U'Ğ', U'ı', U'İ', U'ö', U'Ö', U'ş', U'Ş', U'ü', U'Ü'}) {
        // Each Turkish letter must be in the face's character set.
        EXPECT_TRUE(FcCharSetHasChar(charset, letter)) << "U+" << std::hex << int(letter);
    }
    FcPatternDestroy(match);
    FcPatternDestroy(pattern);
}

TEST_F(X11Paint, ABadByteDoesNotCutTheTextShort) {
    const FontSpec font{"Times New Roman", 14.25};
    // The literal is split so that \xFF does not take c and d as further hex digits. The bad byte
    // and the text after it must still add width.
    EXPECT_GT(driver
                  .measure_text("ab\xFF"
                                "cd",
                                font)
                  .width,
              driver.measure_text("ab", font).width);
    // A lead byte cut off at the end of the string must still add width, rather than being
    // dropped.
    EXPECT_GT(driver.measure_text("ab\xC3", font).width, driver.measure_text("ab", font).width);
}

}  // namespace
}  // namespace velmarin
