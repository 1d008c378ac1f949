/*
 * Draws the notice, legend and icon pictures into Image buffers using the shape, fill and font
 * helpers of image.h. Each maker lays a vertical gradient, fills rounded boxes, polygons or
 * circles over it, then writes text with faces loaded by file name from the given font directory.
 * Centred and shrink-to-fit text goes through fitting and centred, which open a fresh Font on
 * every call. key_cap and caption build on those, and make_legend derives every position from a
 * few group layout constants. make_icon draws at four times its size and averages down.
 */
#include "cards.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace velmarin::pictures {

namespace {

// Colours shared by the pictures: ink for main text, red for the quality word, grey for secondary
// lines, navy for the legend heading, group titles and the mouse wheel.
const Rgb ink{34, 36, 42};
const Rgb red{200, 28, 32};
const Rgb grey{118, 120, 126};
const Rgb navy{36, 62, 110};

// Faces are found by file name in the font directory, and Font's constructor throws when a file
// cannot be opened.
std::filesystem::path sans(const std::filesystem::path& dir) {
    return dir / "DejaVuSans.ttf";
}
std::filesystem::path bold(const std::filesystem::path& dir) {
    return dir / "DejaVuSans-Bold.ttf";
}
std::filesystem::path italic(const std::filesystem::path& dir) {
    return dir / "DejaVuSans-Oblique.ttf";
}

// A font no larger than `size` in which the text fits `width` pixels.
std::unique_ptr<Font> fitting(const std::filesystem::path& file, double size,
                              const std::string& text, double width) {
    // Shrinks in quarter-pixel steps, reopening the face each time, until the text fits or the
    // size is no longer above 6. So 6 is the floor, and the result may still be wider than width.
    // Starting from 11, reaching 6 takes 20 steps.
    auto font = std::make_unique<Font>(file, size);
    while (font->measure(text) > width && size > 6) {
        size -= 0.25;
        font = std::make_unique<Font>(file, size);
    }
    return font;
}

// The default width of 1e9 means the text is never shrunk. The left edge is rounded to a whole
// pixel from the measured width: cx 36 with text 20 pixels wide starts at x 26.
void centred(Image& image, const std::filesystem::path& file, double size, double cx,
             double baseline, const std::string& text, Rgb colour, double width = 1e9) {
    auto font = fitting(file, size, text, width);
    font->draw(image, std::round(cx - font->measure(text) / 2), baseline, text, colour);
}

void vertical_gradient(Image& image, Rgb top, Rgb bottom) {
    // t runs from 0 on the first row to 1 on the last, so the top and bottom rows get exactly top
    // and bottom.
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            image.set(x, y, mix(top, bottom, y / double(image.height() - 1)));
}

// A key cap: a soft shadow, a dark rim and a light face shading downwards.
void key_cap(Image& image, const std::filesystem::path& fonts, double cx, double top, double width,
             const std::string& label) {
    // Layers are painted back to front. The shadow is offset one pixel right and two down, then
    // the rim is drawn. Last comes the face, inset one pixel with a radius one smaller, so a
    // one-pixel rim shows around it.
    constexpr double height = 24, radius = 4;
    const double left = cx - width / 2, right = cx + width / 2;
    fill(image, rounded_box(left + 1, top + 2, right + 1, top + height + 2, radius),
         Rgb{168, 172, 182}, left, top, right + 2, top + height + 3);
    fill(image, rounded_box(left, top, right, top + height, radius), Rgb{110, 116, 130}, left, top,
         right, top + height);
    fill(
        image, rounded_box(left + 1, top + 1, right - 1, top + height - 1, radius - 1),
        [&](double, double y) {
            // t is the distance below the cap's top over the cap height, so the face goes from
            // white at the top to a light grey at the bottom.
            return mix({255, 255, 255}, {218, 222, 230}, (y - top) / height);
        },
        left, top, right, top + height);
    // The arrows are single glyphs that would look lost at the letters' size.
    const bool arrow = label.size() == 3 && static_cast<unsigned char>(label[0]) == 0xE2;
    // A three-byte label whose first byte is 0xE2 counts as an arrow, which covers the four arrow
    // labels of make_legend. Arrows get size 17 and a lower baseline, letters size 11. Both are
    // shrunk to leave three pixels each side of the cap.
    centred(image, bold(fonts), arrow ? 17 : 11, cx, top + (arrow ? 18 : 16.5), label, ink,
            width - 6);
}

void caption(Image& image, const std::filesystem::path& fonts, double cx, double top, double width,
             const std::string& turkish, const std::string& english) {
    // The Turkish line sits on a baseline 10 below top, and the English line in grey italic 12
    // lower. Each is shrunk to width.
    centred(image, sans(fonts), 10.5, cx, top + 10, turkish, ink, width);
    centred(image, italic(fonts), 10, cx, top + 22, english, grey, width);
}

// One legend key: the text printed on its cap and its Turkish and English captions.
struct Key {
    std::string label;
    std::string turkish;
    std::string english;
};

}  // namespace

// Builds a warning triangle at the left and a thin rule at y 40. One line in each language sits on
// either side of the rule: a sentence with the quality word in red bold, and a smaller grey note
// 15 pixels below.
Image make_notice(const std::filesystem::path& fonts, Quality quality) {
    Image image(610, 80);
    vertical_gradient(image, {255, 254, 250}, {244, 240, 230});
    // A warning sign on the left.
    fill(image, convex_polygon({{36, 14}, {60, 58}, {12, 58}}), Rgb{150, 100, 0}, 10, 12, 62, 60);
    // The second triangle lies inside the first, so the darker first one shows as a border around
    // the yellow face.
    fill(image, convex_polygon({{36, 18.5}, {56.5, 55.8}, {15.5, 55.8}}), Rgb{250, 196, 40}, 10, 12,
         62, 60);
    centred(image, bold(fonts), 24, 36, 53, "!", ink);
    fill(image, rounded_box(74, 39.5, 602, 40.5, 0.5), Rgb{214, 206, 190}, 70, 38, 604, 42);

    const bool medium = quality == Quality::medium;
    struct Line {
        std::string before, word, after, note;
        double baseline;
    };
    // The Turkish baseline 19, with its note at 34, sits above the rule at 40. The English
    // baseline 58, with its note at 73, sits below it, inside the 80 pixel height.
    const Line lines[] = {
        {"Bu panorama ", medium ? "ORTA" : "DÜŞÜK", " kalitede çalışıyor.",
         "Bilgisayarınızın ekran kartı yüksek kaliteli OpenGL’i desteklemiyor olabilir.", 19},
        {"This panorama is running in ", medium ? "MEDIUM" : "LOW", " quality.",
         "Your computer’s graphics card may not support high-quality OpenGL.", 58},
    };
    Font text(sans(fonts), 15);
    Font word(bold(fonts), 16);
    Font note(sans(fonts), 12);
    for (const Line& line : lines) {
        // Each draw returns the advance it used, so the three parts of a sentence follow one
        // another from x 76.
        double x = 76;
        x += text.draw(image, x, line.baseline, line.before, ink);
        x += word.draw(image, x, line.baseline, line.word, red);
        text.draw(image, x, line.baseline, line.after, ink);
        note.draw(image, 76, line.baseline + 15, line.note, grey);
    }
    return image;
}

// Lays out a heading band, four boxed key groups across the width, a mouse line, and two version
// lines under a rule.
Image make_legend(const std::filesystem::path& fonts) {
    constexpr int width = 650, height = 286;
    Image image(width, height);
    vertical_gradient(image, {246, 247, 251}, {226, 231, 240});

    // Heading band.
    fill(image, rounded_box(0, 0, width, 34, 0), navy, 0, 0, width, 34);
    centred(image, bold(fonts), 16, width / 2.0, 23, "Panorama Tuşları  \u2022  Panorama Keys",
            {255, 255, 255});

    constexpr double group_top = 42, group_bottom = 200, gap = 6, margin = 6;
    // (650 − 12 − 18) / 4 gives 155, so group lefts land at 6, 167, 328 and 489, and the last
    // group ends at 644, one margin short of the width.
    constexpr double group_width = (width - 2 * margin - 3 * gap) / 4;
    // Draws a group's outlined box and its two-line title, and returns the box's left edge so keys
    // can be placed inside it.
    auto group = [&](int index, const std::string& turkish, const std::string& english) {
        const double left = margin + index * (group_width + gap);
        fill(image, rounded_box(left, group_top, left + group_width, group_bottom, 6),
             Rgb{196, 204, 218}, left, group_top, left + group_width, group_bottom);
        fill(image,
             rounded_box(left + 1, group_top + 1, left + group_width - 1, group_bottom - 1, 5),
             Rgb{255, 255, 255}, left, group_top, left + group_width, group_bottom);
        const double cx = left + group_width / 2;
        centred(image, bold(fonts), 12, cx, group_top + 16, turkish, navy, group_width - 10);
        centred(image, italic(fonts), 10.5, cx, group_top + 29, english, grey, group_width - 10);
        return left;
    };
    // Four keys in two rows of two.
    auto grid = [&](double left, const Key(&keys)[4], double cap_width) {
        for (int i = 0; i < 4; ++i) {
            // Even indices take the column at 27 per cent of the group width, odd ones the column
            // at 73 per cent. Rows start 40 and 98 below the group top, and each caption starts 27
            // below its cap, just under the 24 pixel cap height.
            const double cx = left + group_width * (i % 2 == 0 ? 0.27 : 0.73);
            const double top = group_top + 40 + (i / 2) * 58;
            key_cap(image, fonts, cx, top, cap_width, keys[i].label);
            caption(image, fonts, cx, top + 27, group_width / 2 - 2, keys[i].turkish,
                    keys[i].english);
        }
    };

    const Key other[4] = {{"F9", "Geri", "Back"},
                          {"F1", "Yardım", "Help"},
                          {"F2", "En geniş açı", "Widest angle"},
                          {"F10", "Çıkış", "Exit"}};
    grid(group(0, "Diğer Tuşlar", "Other keys"), other, 40);

    // The arrows as they lie on a keyboard.
    {
        // The up key is centred on the group with its caption one step to the right. The row below
        // holds left, down and right 46 apart, their captions limited to that step.
        const double left = group(1, "Yön Tuşları", "Direction keys");
        const double cx = left + group_width / 2, step = 46;
        key_cap(image, fonts, cx, group_top + 40, 36, "\u2191");
        centred(image, sans(fonts), 10.5, cx + 46, group_top + 50, "Yukarı", ink);
        centred(image, italic(fonts), 10, cx + 46, group_top + 62, "Up", grey);
        const Key row[3] = {
            {"\u2190", "Sol", "Left"}, {"\u2193", "Aşağı", "Down"}, {"\u2192", "Sağ", "Right"}};
        for (int i = 0; i < 3; ++i) {
            const double x = cx + (i - 1) * step;
            key_cap(image, fonts, x, group_top + 70, 36, row[i].label);
            caption(image, fonts, x, group_top + 97, step, row[i].turkish, row[i].english);
        }
    }

    // F3 and F8 above, the four colour keys F4 to F7 in a row below.
    {
        const double left = group(2, "Renk Tuşları", "Colour keys");
        const Key pair[2] = {{"F3", "Gerçek", "Real"}, {"F8", "Işık", "Light"}};
        for (int i = 0; i < 2; ++i) {
            const double cx = left + group_width * (i == 0 ? 0.27 : 0.73);
            key_cap(image, fonts, cx, group_top + 40, 40, pair[i].label);
            caption(image, fonts, cx, group_top + 67, group_width / 2 - 2, pair[i].turkish,
                    pair[i].english);
        }
        // Four 30 pixel caps 34 apart are centred on the group at offsets −51, −17, 17 and 51,
        // leaving four pixels between caps. One shared caption goes under them.
        for (int i = 0; i < 4; ++i)
            key_cap(image, fonts, left + group_width / 2 + (i - 1.5) * 34, group_top + 98, 30,
                    "F" + std::to_string(4 + i));
        caption(image, fonts, left + group_width / 2, group_top + 125, group_width - 8, "Renk",
                "Colour");
    }

    const Key zoom[4] = {{"Home", "Dar", "Tight"},
                         {"Page Up", "Yakınlaş", "Zoom in"},
                         {"End", "Geniş", "Wide"},
                         {"Page Down", "Uzaklaş", "Zoom out"}};
    // Zoom labels are words, so their caps are 66 wide instead of 40; key_cap still shrinks a
    // label that does not fit.
    grid(group(3, "Yakınlaştırma Tuşları", "Zoom keys"), zoom, 66);

    // The mouse: a small drawing and a line in each language.
    fill(image, rounded_box(14, 206, 34, 236, 9), Rgb{110, 116, 130}, 12, 204, 36, 238);
    // Over the grey outline go a white body one pixel inside it, a navy wheel and a thin line
    // across marking the buttons.
    fill(image, rounded_box(15, 207, 33, 235, 8), Rgb{250, 250, 252}, 12, 204, 36, 238);
    fill(image, rounded_box(23, 210, 25, 219, 1), navy, 22, 209, 26, 220);
    fill(image, rounded_box(15, 220.5, 33, 221.5, 0.5), Rgb{160, 166, 178}, 14, 219, 34, 223);
    Font mouse_tr(sans(fonts), 12);
    Font mouse_en(italic(fonts), 11.5);
    mouse_tr.draw(image, 46, 218, "Fare imleci görüntüyü çevirir, tekerlek yakınlaştırır.", ink);
    mouse_en.draw(image, 46, 234, "The mouse pointer turns the view, the wheel zooms.", grey);

    // Version lines.
    fill(image, rounded_box(margin, 246, width - margin, 247, 0), Rgb{196, 204, 218}, 0, 245, width,
         248);
    Font version(sans(fonts), 10.5);
    // The version lines sit on baselines 263 and 278, below the rule at 246.
    version.draw(image, 12, 263, "Velmarin Panorama Ekran Koruyucusu \u2014 Sürüm 1.0", grey);
    version.draw(image, 12, 278, "Velmarin Panorama Screen Saver \u2014 Version 1.0", grey);
    return image;
}

// The drawing is made at 192 pixels: a stand neck and foot, a dark bezel, a white screen and a
// small green dot on the bezel's lower right.
Image make_icon() {
    // Drawn four times as large and averaged down, for smooth edges.
    constexpr int scale = 4, size = 48 * scale;
    Image big(size, size);
    vertical_gradient(big, {224, 234, 246}, {184, 202, 226});
    fill(big, rounded_box(78, 132, 114, 164, 2), Rgb{120, 124, 134}, 70, 130, 122, 166);
    fill(big, rounded_box(48, 158, 144, 174, 7), Rgb{86, 90, 100}, 44, 154, 148, 178);
    fill(big, rounded_box(12, 18, 180, 140, 14), Rgb{52, 56, 66}, 8, 14, 184, 144);
    fill(big, rounded_box(24, 30, 168, 124, 3), Rgb{255, 255, 255}, 20, 26, 172, 128);
    fill(big, circle(158, 132, 3.5), Rgb{90, 210, 110}, 150, 124, 166, 140);

    Image icon(48, 48);
    // Each icon pixel is the mean of the 4 x 4 block it covers. Icon pixel (x, y) sums big pixels
    // x*4 to x*4+3 across and y*4 to y*4+3 down, then divides by 16, so a half-covered edge
    // becomes a mid tone.
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 48; ++x) {
            Rgb sum;
            for (int j = 0; j < scale; ++j)
                for (int i = 0; i < scale; ++i) {
                    const Rgb p = big.at(x * scale + i, y * scale + j);
                    sum = {sum.r + p.r, sum.g + p.g, sum.b + p.b};
                }
            constexpr double n = scale * scale;
            icon.set(x, y, {sum.r / n, sum.g / n, sum.b / n});
        }
    return icon;
}

}  // namespace velmarin::pictures
