// Pictures in memory for the generator: an RGB raster with anti-aliased
// shapes and text, and the writers for the files it commits.
#pragma once

#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace velmarin::pictures {

// A colour with sRGB components from 0 to 255.
struct Rgb {
    double r = 0;
    double g = 0;
    double b = 0;
};

Rgb mix(Rgb a, Rgb b, double t);

class Image {
  public:
    Image(int width, int height, Rgb fill = {});

    int width() const { return width_; }
    int height() const { return height_; }
    Rgb at(int x, int y) const;
    void set(int x, int y, Rgb colour);
    // Lays `colour` over the pixel with the given opacity; pixels outside are ignored.
    void blend(int x, int y, Rgb colour, double alpha);
    // Rows top first, three bytes a pixel: red, green, blue.
    std::vector<std::uint8_t> bytes() const;

  private:
    int width_;
    int height_;
    std::vector<Rgb> pixels_;
};

// Signed distance in pixels from a point to a shape's edge, negative inside.
using Shape = std::function<double(double x, double y)>;
// The colour of a shape at a point.
using Paint = std::function<Rgb(double x, double y)>;

Shape rounded_box(double left, double top, double right, double bottom, double radius);
Shape circle(double cx, double cy, double radius);
// A convex polygon, corners in order around it either way.
Shape convex_polygon(std::vector<std::pair<double, double>> corners);

// Fills the shape inside the bounding box, with edges anti-aliased over one pixel.
void fill(Image& image, const Shape& shape, const Paint& paint, double left, double top,
          double right, double bottom);
void fill(Image& image, const Shape& shape, Rgb colour, double left, double top, double right,
          double bottom);

// One FreeType face at one pixel size.
class Font {
  public:
    Font(const std::filesystem::path& file, double pixel_size);
    ~Font();
    Font(const Font&) = delete;
    Font& operator=(const Font&) = delete;

    // Width of the text's advances, in pixels.
    double measure(std::string_view utf8);
    // Draws the text with its baseline starting at (x, baseline); returns the advance.
    double draw(Image& image, double x, double baseline, std::string_view utf8, Rgb colour);
    // Draws one character turned by `angle` radians (clockwise on the screen), its
    // origin at (x, y).
    void draw_turned(Image& image, double x, double y, double angle, char32_t code, Rgb colour);
    double advance(char32_t code);
    double ascender() const;

  private:
    void lay_glyph(Image& image, int left, int top, Rgb colour);

    FT_Library library_ = nullptr;
    FT_Face face_ = nullptr;
};

std::u32string decode_utf8(std::string_view utf8);

// Baseline JPEG unless `progressive`; `full_colour` keeps the colour at full
// resolution, which keeps red text crisp.
void write_jpeg(const std::filesystem::path& file, const Image& image, int quality,
                bool progressive, bool full_colour);
// Binary PPM: "P6 width height 255" and the pixels, rows top first.
void write_ppm(const std::filesystem::path& file, const Image& image);

}  // namespace velmarin::pictures
