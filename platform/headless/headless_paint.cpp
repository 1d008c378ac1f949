/*
 * Stands in for the paint driver and draws nothing. Each fill, line, image, text and flush call is
 * appended to calls_ as a PaintCall for tests to inspect. Text measurement gives a size computed
 * from the character count and the font size alone.
 */
#include "velmarin/headless/headless_paint.h"

#include <cmath>
#include <stdexcept>

namespace velmarin::headless {

using platform::FontSpec;
using platform::Rgb;
using platform::TextExtent;

void HeadlessPaintDriver::fill_rect(HWND window, RECT rect, Rgb colour) {
    PaintCall call;
    call.kind = PaintCall::Kind::fill_rect;
    call.window = window;
    call.rect = rect;
    call.colour = colour;
    calls_.push_back(std::move(call));
}

void HeadlessPaintDriver::draw_line(HWND window, POINT from, POINT to, Rgb colour) {
    PaintCall call;
    call.kind = PaintCall::Kind::draw_line;
    call.window = window;
    call.from = from;
    call.to = to;
    call.colour = colour;
    calls_.push_back(std::move(call));
}

void HeadlessPaintDriver::put_image(HWND window, int x, int y, int width, int height,
                                    const std::uint8_t* rgb, int stride) {
    PaintCall call;
    call.kind = PaintCall::Kind::put_image;
    call.window = window;
    // The rect holds the image bounds, right and bottom exclusive, even when width or height is
    // zero and no pixels are copied.
    call.rect = RECT{x, y, x + width, y + height};
    if (width > 0 && height > 0) {
        // Pixels are required only for a non-empty image, and each row must hold at least width
        // RGB triples.
        if (rgb == nullptr || stride < width * 3) {
            throw std::invalid_argument("put_image: no pixels, or rows shorter than the width");
        }
        const auto row_bytes = static_cast<std::size_t>(width) * 3;
        call.pixels.reserve(row_bytes * static_cast<std::size_t>(height));
        // Rows are copied without stride padding. Example: width 3 with stride 12 keeps 9 bytes
        // from each row.
        for (int row = 0; row < height; ++row) {
            const std::uint8_t* src = rgb + static_cast<std::ptrdiff_t>(row) * stride;
            call.pixels.insert(call.pixels.end(), src, src + row_bytes);
        }
    }
    calls_.push_back(std::move(call));
}

void HeadlessPaintDriver::draw_text(HWND window, int x, int y, std::string_view utf8,
                                    const FontSpec& font, Rgb colour) {
    PaintCall call;
    call.kind = PaintCall::Kind::draw_text;
    call.window = window;
    call.from = POINT{x, y};
    call.colour = colour;
    call.text = std::string(utf8);
    call.font = font;
    calls_.push_back(std::move(call));
}

TextExtent HeadlessPaintDriver::measure_text(std::string_view utf8, const FontSpec& font) {
    // measures_ counts the calls, so tests can see how often text was measured.
    ++measures_;
    int code_points = 0;
    for (const char c : utf8) {
        // Every byte but a continuation byte starts a character.
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) {
            ++code_points;
        }
    }
    const double size = font.size_points;
    // Width allows 7 pixels per character at 8.25 points. Height is the point size in 96-dpi
    // pixels times 1.2. Example: 4 characters at 8.25 points give 28 by 13, since 11 times 1.2 is
    // 13.2, which rounds to 13.
    return TextExtent{static_cast<int>(std::lround(7.0 * code_points * size / 8.25)),
                      static_cast<int>(std::lround(size * 96.0 / 72.0 * 1.2))};
}

void HeadlessPaintDriver::flush() {
    PaintCall call;
    call.kind = PaintCall::Kind::flush;
    calls_.push_back(std::move(call));
}

}  // namespace velmarin::headless
