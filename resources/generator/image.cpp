/*
 * Implements a software raster: an Image of Rgb pixels, shapes given as signed distance functions,
 * an antialiased fill that turns distance into coverage, FreeType text, and JPEG or PPM output.
 * Shapes return a negative distance inside and a positive one outside. fill samples them at pixel
 * centres and blends a Paint through Image::blend, which clips to the image. measure and draw use
 * the same load flags and advances, so measured widths match drawn ones. Both writers go through
 * Image::bytes.
 */
#include "image.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <memory>
#include <stdexcept>

// jpeglib.h needs FILE and size_t declared before it.
#include <jpeglib.h>

namespace velmarin::pictures {

// Linear blend: t 0 gives a, 1 gives b, 0.5 the midpoint. t is not clamped here; blend caps it.
Rgb mix(Rgb a, Rgb b, double t) {
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}

Image::Image(int width, int height, Rgb fill)
    : width_(width), height_(height), pixels_(static_cast<std::size_t>(width) * height, fill) {}

// Row-major index with no bounds check, so x and y must lie inside the image. blend is the clipped
// way in.
Rgb Image::at(int x, int y) const {
    return pixels_[static_cast<std::size_t>(y) * width_ + x];
}

void Image::set(int x, int y, Rgb colour) {
    pixels_[static_cast<std::size_t>(y) * width_ + x] = colour;
}

void Image::blend(int x, int y, Rgb colour, double alpha) {
    // Points off the image and zero or negative alpha leave the pixel alone, so shapes and glyphs
    // may hang over the edges.
    if (x < 0 || y < 0 || x >= width_ || y >= height_ || alpha <= 0) return;
    Rgb& p = pixels_[static_cast<std::size_t>(y) * width_ + x];
    p = mix(p, colour, std::min(alpha, 1.0));
}

std::vector<std::uint8_t> Image::bytes() const {
    std::vector<std::uint8_t> out;
    out.reserve(pixels_.size() * 3);
    // Each channel is clamped to 0..255 and rounded. Pixels are written as R, G, B, rows top
    // first, the layout both writers expect.
    for (const Rgb& p : pixels_)
        for (double c : {p.r, p.g, p.b})
            out.push_back(static_cast<std::uint8_t>(std::lround(std::clamp(c, 0.0, 255.0))));
    return out;
}

// Signed distance to a rounded rectangle. hw and hh are the half sizes less the radius, so the
// corners become quarter circles. For rounded_box(0, 0, 10, 10, 2), the centre gives −3 − 2 = −5.
// The point (12, 5) gives qx 4 and qy −3, so the distance is 4 − 2 = 2.
Shape rounded_box(double left, double top, double right, double bottom, double radius) {
    const double cx = (left + right) / 2, cy = (top + bottom) / 2;
    const double hw = (right - left) / 2 - radius, hh = (bottom - top) / 2 - radius;
    return [=](double x, double y) {
        const double qx = std::abs(x - cx) - hw, qy = std::abs(y - cy) - hh;
        const double outside = std::hypot(std::max(qx, 0.0), std::max(qy, 0.0));
        return outside + std::min(std::max(qx, qy), 0.0) - radius;
    };
}

// Negative inside, zero on the rim.
Shape circle(double cx, double cy, double radius) {
    return [=](double x, double y) { return std::hypot(x - cx, y - cy) - radius; };
}

// The shoelace sum gives twice the signed area, and its sign tells the winding, so corners may be
// listed in either order.
Shape convex_polygon(std::vector<std::pair<double, double>> corners) {
    double area = 0;
    for (std::size_t i = 0; i < corners.size(); ++i) {
        const auto [ax, ay] = corners[i];
        const auto [bx, by] = corners[(i + 1) % corners.size()];
        area += ax * by - bx * ay;
    }
    // Positive area: clockwise on the screen (y down), the outside to the left of each edge.
    const double side = area > 0 ? 1 : -1;
    // The result is the largest signed distance to any edge line, with normals turned outwards by
    // side. It is negative only when the point is inside every edge, which relies on the polygon
    // being convex.
    return [corners = std::move(corners), side](double x, double y) {
        double distance = -1e9;
        for (std::size_t i = 0; i < corners.size(); ++i) {
            const auto [ax, ay] = corners[i];
            const auto [bx, by] = corners[(i + 1) % corners.size()];
            const double length = std::hypot(bx - ax, by - ay);
            const double nx = side * (by - ay) / length, ny = -side * (bx - ax) / length;
            distance = std::max(distance, (x - ax) * nx + (y - ay) * ny);
        }
        return distance;
    };
}

void fill(Image& image, const Shape& shape, const Paint& paint, double left, double top,
          double right, double bottom) {
    // The box is widened by one pixel each way and clamped to the image, so pixels only partly
    // covered at its border are still reached.
    const int x0 = std::max(0, static_cast<int>(std::floor(left)) - 1);
    const int y0 = std::max(0, static_cast<int>(std::floor(top)) - 1);
    const int x1 = std::min(image.width(), static_cast<int>(std::ceil(right)) + 1);
    const int y1 = std::min(image.height(), static_cast<int>(std::ceil(bottom)) + 1);
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) {
            const double px = x + 0.5, py = y + 0.5;
            // Coverage is 0.5 minus the distance, clamped. A pixel centre on the edge gets half
            // coverage, one at least half a pixel inside gets full, and one half a pixel outside
            // gets none.
            const double coverage = std::clamp(0.5 - shape(px, py), 0.0, 1.0);
            if (coverage > 0) image.blend(x, y, paint(px, py), coverage);
        }
}

void fill(Image& image, const Shape& shape, Rgb colour, double left, double top, double right,
          double bottom) {
    // Wraps the colour in a constant Paint.
    fill(
        image, shape, [colour](double, double) { return colour; }, left, top, right, bottom);
}

// Reads lead bytes by range: below 0x80 one byte, below 0xE0 two, below 0xF0 three, otherwise
// four. The mask keeps the payload bits of the lead. For é, bytes C3 A9 give extra 1 and code
// 0x03, then 0x03 << 6 | 0x29 gives 0xE9. A sequence cut off at the end makes at throw
// std::out_of_range.
std::u32string decode_utf8(std::string_view utf8) {
    std::u32string out;
    for (std::size_t i = 0; i < utf8.size();) {
        const auto lead = static_cast<unsigned char>(utf8[i]);
        const int extra = lead < 0x80 ? 0 : lead < 0xE0 ? 1 : lead < 0xF0 ? 2 : 3;
        char32_t code = extra == 0 ? lead : lead & (0x3F >> extra);
        for (int k = 1; k <= extra; ++k)
            code = code << 6 | (static_cast<unsigned char>(utf8.at(i + k)) & 0x3F);
        out.push_back(code);
        i += static_cast<std::size_t>(extra) + 1;
    }
    return out;
}

// Each Font owns its own FreeType library and face, released in the destructor. When the face
// fails to open, the library is released before throwing.
Font::Font(const std::filesystem::path& file, double pixel_size) {
    if (FT_Init_FreeType(&library_) != 0) throw std::runtime_error("FreeType will not start");
    if (FT_New_Face(library_, file.c_str(), 0, &face_) != 0) {
        FT_Done_FreeType(library_);
        throw std::runtime_error("cannot open font " + file.string());
    }
    // The size is in 26.6 fixed point at 72 dpi, so points equal pixels: 10.5 becomes 672.
    FT_Set_Char_Size(face_, 0, static_cast<FT_F26Dot6>(std::lround(pixel_size * 64)), 72, 72);
}

Font::~Font() {
    FT_Done_Face(face_);
    FT_Done_FreeType(library_);
}

double Font::ascender() const {
    return face_->size->metrics.ascender / 64.0;
}

double Font::advance(char32_t code) {
    // Loads the glyph without rendering it; a load error counts as zero width.
    if (FT_Load_Char(face_, code, FT_LOAD_TARGET_LIGHT) != 0) return 0;
    return face_->glyph->advance.x / 64.0;
}

// Adds advances without kerning, as draw does, so fitting and centred place text exactly as it
// will be drawn.
double Font::measure(std::string_view utf8) {
    double width = 0;
    for (char32_t code : decode_utf8(utf8)) width += advance(code);
    return width;
}

void Font::lay_glyph(Image& image, int left, int top, Rgb colour) {
    const FT_Bitmap& bitmap = face_->glyph->bitmap;
    for (unsigned row = 0; row < bitmap.rows; ++row)
        for (unsigned col = 0; col < bitmap.width; ++col) {
            // Rows are pitch bytes apart. Each 8-bit grey value is the glyph's coverage and
            // becomes blend's alpha.
            const unsigned char value = bitmap.buffer[row * bitmap.pitch + col];
            image.blend(left + static_cast<int>(col), top + static_cast<int>(row), colour,
                        value / 255.0);
        }
}

double Font::draw(Image& image, double x, double baseline, std::string_view utf8, Rgb colour) {
    const double start = x;
    for (char32_t code : decode_utf8(utf8)) {
        if (FT_Load_Char(face_, code, FT_LOAD_RENDER | FT_LOAD_TARGET_LIGHT) != 0) continue;
        const FT_GlyphSlot slot = face_->glyph;
        // The bitmap sits bitmap_left right of the pen and bitmap_top above it. The pen is rounded
        // to a whole pixel per glyph while x keeps the fractional advance, so rounding does not
        // build up along the line.
        lay_glyph(image, static_cast<int>(std::lround(x)) + slot->bitmap_left,
                  static_cast<int>(std::lround(baseline)) - slot->bitmap_top, colour);
        x += slot->advance.x / 64.0;
    }
    // Returns the total advance so callers can chain pieces, as make_notice does.
    return x - start;
}

void Font::draw_turned(Image& image, double x, double y, double angle, char32_t code, Rgb colour) {
    FT_Matrix turn;
    // The rotation matrix is in 16.16 fixed point.
    turn.xx = static_cast<FT_Fixed>(std::lround(std::cos(angle) * 65536));
    turn.xy = static_cast<FT_Fixed>(std::lround(std::sin(angle) * 65536));
    turn.yx = -turn.xy;
    turn.yy = turn.xx;
    // The whole-pixel part places the bitmap. The fraction goes to FreeType as a 26.6 shift, with
    // y negated because FreeType's y axis points up.
    const double fx = std::floor(x), fy = std::floor(y);
    FT_Vector shift;
    shift.x = static_cast<FT_Pos>(std::lround((x - fx) * 64));
    shift.y = static_cast<FT_Pos>(std::lround(-(y - fy) * 64));
    FT_Set_Transform(face_, &turn, &shift);
    if (FT_Load_Char(face_, code, FT_LOAD_RENDER | FT_LOAD_NO_HINTING) == 0)
        lay_glyph(image, static_cast<int>(fx) + face_->glyph->bitmap_left,
                  static_cast<int>(fy) - face_->glyph->bitmap_top, colour);
    // Resetting the transform keeps later draw, measure and advance calls on this Font unturned.
    FT_Set_Transform(face_, nullptr, nullptr);
}

void write_jpeg(const std::filesystem::path& file, const Image& image, int quality,
                bool progressive, bool full_colour) {
    const std::vector<std::uint8_t> pixels = image.bytes();
    // The FILE closes when out leaves scope, also on a throw. On success that happens only after
    // jpeg_finish_compress has flushed the output.
    std::unique_ptr<FILE, int (*)(FILE*)> out(std::fopen(file.c_str(), "wb"), &std::fclose);
    if (!out) throw std::runtime_error("cannot write " + file.string());
    jpeg_compress_struct cinfo{};
    jpeg_error_mgr err{};
    cinfo.err = jpeg_std_error(&err);
    jpeg_create_compress(&cinfo);
    jpeg_stdio_dest(&cinfo, out.get());
    cinfo.image_width = static_cast<JDIMENSION>(image.width());
    cinfo.image_height = static_cast<JDIMENSION>(image.height());
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    // jpeg_set_defaults reads in_color_space, so the input description has to be set before it.
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, quality, TRUE);
    cinfo.optimize_coding = TRUE;
    // Default sampling halves chroma both ways; setting the luma factors to 1 keeps every
    // component at full resolution.
    if (full_colour) {
        cinfo.comp_info[0].h_samp_factor = 1;
        cinfo.comp_info[0].v_samp_factor = 1;
    }
    // Progression is set after the defaults because jpeg_set_defaults would replace the scan
    // script.
    if (progressive) jpeg_simple_progression(&cinfo);
    jpeg_start_compress(&cinfo, TRUE);
    const std::size_t stride = static_cast<std::size_t>(image.width()) * 3;
    // Rows are fed one at a time; next_scanline counts the rows already written.
    while (cinfo.next_scanline < cinfo.image_height) {
        auto* row = const_cast<JSAMPROW>(pixels.data() + cinfo.next_scanline * stride);
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
}

void write_ppm(const std::filesystem::path& file, const Image& image) {
    std::ofstream out(file, std::ios::binary);
    // Binary P6 header: width, height and a maximum of 255, followed by the raw RGB bytes.
    out << "P6\n" << image.width() << ' ' << image.height() << "\n255\n";
    const std::vector<std::uint8_t> pixels = image.bytes();
    out.write(reinterpret_cast<const char*>(pixels.data()),
              static_cast<std::streamsize>(pixels.size()));
    // The stream is checked only at the end, so a failed open and a failed write both throw here.
    if (!out) throw std::runtime_error("cannot write " + file.string());
}

}  // namespace velmarin::pictures
