/*
 * Holds the pixel and text helpers under the paint driver. PixelLayout derives channel shifts and
 * widths from a TrueColor or DirectColor visual's masks and turns an Rgb into a pixel; put_rgb
 * uses it to convert rows of 24-bit RGB into an XImage band by band and send each band.
 * decode_utf8 and append_utf8 convert between UTF-8 and code points. FontCache matches a FontSpec
 * to an Xft font through fontconfig, adding metric-compatible families for some Windows font
 * names, and keeps each font open until it is destroyed. text_extent and draw_string measure and
 * draw decoded text with such a font.
 */
#include "x11_surface.h"

#include <X11/Xutil.h>
#include <strings.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "velmarin/platform/error.h"

namespace velmarin::x11::surface {

// A channel's shift is its mask's trailing zeros and its width the mask's set bits. The depth's
// bits outside all three masks become opaque_: depth 32 with masks 0xFF0000, 0xFF00 and 0xFF gives
// 0xFF000000, and depth 24 gives 0. The guard keeps the shift below the width of unsigned long.
std::optional<PixelLayout> PixelLayout::of(const Visual* visual, int depth) {
    if (visual == nullptr || (visual->c_class != TrueColor && visual->c_class != DirectColor)) {
        return std::nullopt;
    }
    const auto channel = [](unsigned long mask) {
        return Channel{std::countr_zero(mask), std::popcount(mask)};
    };
    PixelLayout layout;
    layout.red_ = channel(visual->red_mask);
    layout.green_ = channel(visual->green_mask);
    layout.blue_ = channel(visual->blue_mask);
    const unsigned long all =
        depth >= std::numeric_limits<unsigned long>::digits ? ~0ul : (1ul << depth) - 1;
    layout.opaque_ = all & ~(visual->red_mask | visual->green_mask | visual->blue_mask);
    return layout;
}

// Scales 0 to 255 onto the channel's range with rounding, then shifts it into place. For a 5-bit
// channel, 128 gives (128*31 + 127) / 255 = 16, and 255 gives 31.
unsigned long PixelLayout::pixel(platform::Rgb colour) const {
    const auto scale = [](std::uint8_t value, Channel channel) {
        const unsigned long top = (1ul << channel.bits) - 1;
        return ((value * top + 127) / 255) << channel.shift;
    };
    return scale(colour.r, red_) | scale(colour.g, green_) | scale(colour.b, blue_) | opaque_;
}

void put_rgb(Display* display, Drawable drawable, GC gc, Visual* visual, int depth,
             const PixelLayout& layout, int x, int y, int width, int height,
             const std::uint8_t* rgb, int stride) {
    if (width <= 0 || height <= 0) {
        return;
    }
    // The image is one row tall here. Xlib works out bytes_per_line from a 32-bit row pad, and
    // data is attached below.
    XImage* image = XCreateImage(display, visual, static_cast<unsigned>(depth), ZPixmap, 0, nullptr,
                                 static_cast<unsigned>(width), 1, 32, 0);
    if (image == nullptr) {
        throw RuntimeError(ErrorNumber::out_of_memory, "cannot make an image for the display");
    }
    // Bands of rows keep the buffer and each request small whatever the picture's size.
    const int band = std::max(1, (1 << 22) / std::max(1, image->bytes_per_line));
    // When pixels are 32 bits in the machine's byte order, each is stored with a plain copy; any
    // other format goes through XPutPixel.
    const bool direct_32 =
        image->bits_per_pixel == 32 &&
        image->byte_order == (std::endian::native == std::endian::little ? LSBFirst : MSBFirst);
    std::vector<char> buffer(static_cast<std::size_t>(image->bytes_per_line) *
                             static_cast<std::size_t>(std::min(band, height)));
    image->data = buffer.data();
    for (int top = 0; top < height; top += band) {
        const int rows = std::min(band, height - top);
        // The height is set per band so that the last, shorter band sends only its own rows.
        image->height = rows;
        for (int row = 0; row < rows; ++row) {
            const std::uint8_t* src = rgb + static_cast<std::ptrdiff_t>(top + row) * stride;
            char* dst = buffer.data() + static_cast<std::ptrdiff_t>(row) * image->bytes_per_line;
            for (int column = 0; column < width; ++column, src += 3) {
                const unsigned long pixel = layout.pixel({src[0], src[1], src[2]});
                if (direct_32) {
                    const auto value = static_cast<std::uint32_t>(pixel);
                    std::memcpy(dst + column * 4, &value, 4);
                } else {
                    XPutPixel(image, column, row, pixel);
                }
            }
        }
        // Each band lands top rows below the destination's y.
        XPutImage(display, drawable, gc, image, 0, 0, x, y + top, static_cast<unsigned>(width),
                  static_cast<unsigned>(rows));
    }
    image->data = nullptr;  // the buffer is ours, not Xlib's to free
    XDestroyImage(image);
}

// Each well-formed sequence gives one code point. Each byte that cannot start one gives a single
// U+FFFD and decoding moves on by one byte, so the output is never longer than the input.
// "\xC3\xA9" gives (0x03 << 6) | 0x29 = 0xE9.
std::vector<FcChar32> decode_utf8(std::string_view utf8) {
    constexpr FcChar32 replacement = 0xFFFD;
    std::vector<FcChar32> out;
    out.reserve(utf8.size());
    std::size_t i = 0;
    while (i < utf8.size()) {
        const auto lead = static_cast<unsigned char>(utf8[i]);
        int length = 0;
        FcChar32 value = 0;
        FcChar32 least = 0;
        if (lead < 0x80) {
            length = 1;
            value = lead;
        } else if ((lead & 0xE0) == 0xC0) {
            length = 2;
            value = lead & 0x1F;
            least = 0x80;
        } else if ((lead & 0xF0) == 0xE0) {
            length = 3;
            value = lead & 0x0F;
            least = 0x800;
        } else if ((lead & 0xF8) == 0xF0) {
            length = 4;
            value = lead & 0x07;
            least = 0x10000;
        }
        // A lead byte that is a continuation byte or above 0xF7 leaves length 0, and a sequence
        // running past the end is rejected here.
        bool valid = length > 0 && i + static_cast<std::size_t>(length) <= utf8.size();
        for (int k = 1; valid && k < length; ++k) {
            const auto next = static_cast<unsigned char>(utf8[i + static_cast<std::size_t>(k)]);
            valid = (next & 0xC0) == 0x80;
            value = (value << 6) | (next & 0x3F);
        }
        // Rejects overlong forms (below the least value for the length), values beyond 0x10FFFF,
        // and surrogates. "\xC0\x80" decodes to 0, below 0x80, so it gives two replacements, one
        // for each byte.
        valid = valid && value >= least && value <= 0x10FFFF && (value < 0xD800 || value > 0xDFFF);
        if (valid) {
            out.push_back(value);
            i += static_cast<std::size_t>(length);
        } else {
            out.push_back(replacement);
            ++i;
        }
    }
    return out;
}

// Picks one to four bytes by the value's range. U+20AC gives 0xE2, 0x82, 0xAC.
void append_utf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

namespace {

// Faces with the same metrics as the Windows fonts, and the generic family
// that should follow when none of them is installed.
struct FamilyFallback {
    const char* windows_name;
    std::vector<const char*> families;
};

// Built once, on first use. open() compares the names case-insensitively and adds the families
// after the requested name, in this order.
const std::vector<FamilyFallback>& family_fallbacks() {
    static const std::vector<FamilyFallback> table = {
        {"Times New Roman", {"Liberation Serif", "serif"}},
        {"Arial", {"Liberation Sans", "sans-serif"}},
        {"Courier New", {"Liberation Mono", "monospace"}},
        {"MS Sans Serif", {"Liberation Sans", "DejaVu Sans", "sans-serif"}},
    };
    return table;
}

}  // namespace

FontCache::FontCache(Display* display, int screen, double dpi)
    : display_(display), screen_(screen), dpi_(dpi) {
    // Xft keeps closed fonts in a cache of its own and frees them only when
    // the display closes, after the render extension has forgotten the
    // display; a later connection at the same address then meets stale state.
    // Ours holds every font open, so Xft's need hold none.
    FcPattern* defaults = FcPatternCreate();
    FcPatternAddInteger(defaults, XFT_MAX_UNREF_FONTS, 0);
    // The display's current defaults are filled into the new pattern before it becomes the
    // defaults, so only the unreferenced-font limit changes.
    XftDefaultSubstitute(display_, screen_, defaults);
    XftDefaultSet(display_, defaults);
}

FontCache::~FontCache() {
    for (auto& [key, font] : fonts_) {
        XftFontClose(display_, font);
    }
}

// Fonts are cached by name, point size, bold and italic, so an equal spec returns the same
// XftFont, which the cache keeps owning. The pixel size is the points scaled by dpi over 72,
// rounded, and at least 1: 9 points at 96 dpi give 12 pixels.
XftFont* FontCache::open(const platform::FontSpec& spec) {
    Key key{spec.name, spec.size_points, spec.bold, spec.italic};
    if (const auto found = fonts_.find(key); found != fonts_.end()) {
        return found->second;
    }
    FcPattern* pattern = FcPatternCreate();
    const auto add_family = [pattern](const char* family) {
        FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family));
    };
    add_family(spec.name.c_str());
    // Every table row whose name matches adds its families: "arial" adds Liberation Sans, then
    // sans-serif.
    for (const auto& fallback : family_fallbacks()) {
        if (strcasecmp(fallback.windows_name, spec.name.c_str()) == 0) {
            std::for_each(fallback.families.begin(), fallback.families.end(), add_family);
        }
    }
    // Whole pixels, as a Windows font of that point size gets.
    FcPatternAddDouble(pattern, FC_PIXEL_SIZE,
                       std::max(1.0, std::round(spec.size_points * dpi_ / 72.0)));
    FcPatternAddInteger(pattern, FC_WEIGHT, spec.bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
    FcPatternAddInteger(pattern, FC_SLANT, spec.italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
    FcResult result = FcResultNoMatch;
    FcPattern* match = XftFontMatch(display_, screen_, pattern, &result);
    // XftFontMatch returns a new pattern, so the request is no longer needed.
    FcPatternDestroy(pattern);
    XftFont* font = nullptr;
    if (match != nullptr) {
        font = XftFontOpenPattern(display_, match);  // owns the pattern when it succeeds
        if (font == nullptr) {
            FcPatternDestroy(match);
        }
    }
    // When matching or opening fails, plain sans-serif is tried. Only if that fails too does the
    // call throw.
    if (font == nullptr) {
        font = XftFontOpenName(display_, screen_, "sans-serif");
    }
    if (font == nullptr) {
        throw RuntimeError(ErrorNumber::file_not_found,
                           "no font can be opened for \"" + spec.name + "\"");
    }
    // A fallback font is cached under the spec too, so later calls with it get the same fallback
    // without matching again.
    fonts_.emplace(std::move(key), font);
    return font;
}

// The first family of the font's pattern, copied out of the pattern that owns it, or an empty
// string when the pattern has none.
std::string family_of(const XftFont* font) {
    FcChar8* family = nullptr;
    if (FcPatternGetString(font->pattern, FC_FAMILY, 0, &family) != FcResultMatch) {
        return {};
    }
    return reinterpret_cast<const char*>(family);
}

// The width is the string's x advance. The height is always the font's ascent plus descent, so
// empty text gives width 0 and the full line height.
platform::TextExtent text_extent(Display* display, XftFont* font,
                                 const std::vector<FcChar32>& text) {
    XGlyphInfo glyphs{};
    XftTextExtents32(display, font, text.data(), static_cast<int>(text.size()), &glyphs);
    return {glyphs.xOff, font->ascent + font->descent};
}

void draw_string(Display* display, XftDraw* draw, Visual* visual, Colormap colormap, XftFont* font,
                 int x, int y, const std::vector<FcChar32>& text, platform::Rgb colour) {
    // Multiplying by 257 maps 0 to 255 exactly onto 0 to 65535. Alpha is always fully opaque.
    const XRenderColor value{static_cast<unsigned short>(colour.r * 257),
                             static_cast<unsigned short>(colour.g * 257),
                             static_cast<unsigned short>(colour.b * 257), 0xFFFF};
    XftColor xft_colour{};
    // If the colour cannot be allocated, nothing is drawn. y is moved down by the ascent to reach
    // the baseline.
    if (XftColorAllocValue(display, visual, colormap, &value, &xft_colour)) {
        XftDrawString32(draw, &xft_colour, font, x, y + font->ascent, text.data(),
                        static_cast<int>(text.size()));
        XftColorFree(display, visual, colormap, &xft_colour);
    }
}

}  // namespace velmarin::x11::surface
