// A paint driver that draws nothing and records every drawing call, so that
// tests can check what a form painted, where, in which colour and font.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "velmarin/platform/paint.h"

namespace velmarin::headless {

struct PaintCall {
    enum class Kind { fill_rect, draw_line, put_image, draw_text, flush };
    Kind kind = Kind::flush;
    HWND window = 0;
    // fill_rect: the rectangle; put_image: x, y, x + width, y + height.
    RECT rect{};
    POINT from{}, to{};  // draw_line; draw_text puts its corner in `from`
    platform::Rgb colour;
    std::vector<std::uint8_t> pixels;  // put_image: the rows, packed, three bytes a pixel
    std::string text;                  // draw_text
    platform::FontSpec font;           // draw_text
};

class HeadlessPaintDriver : public platform::PaintDriver {
  public:
    void fill_rect(HWND window, RECT rect, platform::Rgb colour) override;
    void draw_line(HWND window, POINT from, POINT to, platform::Rgb colour) override;
    void put_image(HWND window, int x, int y, int width, int height, const std::uint8_t* rgb,
                   int stride) override;
    void draw_text(HWND window, int x, int y, std::string_view utf8, const platform::FontSpec& font,
                   platform::Rgb colour) override;
    // Deterministic, no fonts needed: 7 pixels a character at 8.25 points,
    // scaled with the size; the line height of 96 pixels per inch.
    platform::TextExtent measure_text(std::string_view utf8,
                                      const platform::FontSpec& font) override;
    void flush() override;

    const std::vector<PaintCall>& calls() const { return calls_; }
    void clear() { calls_.clear(); }
    // How many texts were measured: on a display each measure needs its font.
    int measures() const { return measures_; }

  private:
    std::vector<PaintCall> calls_;
    int measures_ = 0;
};

}  // namespace velmarin::headless
