#include "velmarin/platform/gdi32.h"

#include <GL/gl.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <utility>

#include "driver_slot.h"
#include "velmarin/platform/error.h"
#include "velmarin/platform/refusal.h"

namespace velmarin::platform {
namespace {

// Request flags that ask for drawing no configuration of ours can do.
constexpr DWORD kUnsupportedRequest = PFD_DRAW_TO_BITMAP | PFD_SUPPORT_GDI | PFD_SUPPORT_DIRECTDRAW;

constexpr WORD kPaletteVersion = 0x300;
constexpr std::size_t kMaxPaletteEntries = 256;

// A device context starts with the default palette, which adds nothing to the
// display's palette.
constexpr HPALETTE kDefaultPalette = 1;

// The process-wide state of the GL half: everything here belongs to the
// installed driver and is forgotten with it.
struct GlState {
    DriverSlot<GlDriver> driver{"no GL driver is installed"};
    std::map<HDC, int> pixel_formats;      // 1-based, per window
    std::map<HGLRC, int> context_formats;  // the format each context draws with
    HGLRC current = 0;
    std::map<HPALETTE, std::vector<PALETTEENTRY>> palettes{{kDefaultPalette, {}}};
    HPALETTE next_palette = kDefaultPalette + 1;
    std::map<HDC, HPALETTE> selected_palettes;
    std::deque<FrameRecord> frames;
    std::uint64_t frame_count = 0;
    std::deque<PaletteSelection> selections;
    std::deque<PaletteRealization> realizations;
};

// Never destroyed: at the end of the process the display may already be
// closed, and the driver's contexts go with the connection anyway.
GlState& state() {
    static GlState& s = *new GlState;
    return s;
}

template <typename T>
void append_bounded(std::deque<T>& log, T entry, std::size_t capacity) {
    log.push_back(std::move(entry));
    while (log.size() > capacity) log.pop_front();
}

bool meets_request(const PixelFormatDescription& f, const PIXELFORMATDESCRIPTOR& r) {
    const DWORD flags = r.dwFlags;
    if (flags & kUnsupportedRequest) return false;
    if ((flags & PFD_SUPPORT_OPENGL) && !f.support_opengl) return false;
    if ((flags & PFD_DRAW_TO_WINDOW) && !f.draw_to_window) return false;
    if ((flags & PFD_DOUBLEBUFFER) && !(flags & PFD_DOUBLEBUFFER_DONTCARE) && !f.double_buffer)
        return false;
    if ((flags & PFD_STEREO) && !(flags & PFD_STEREO_DONTCARE) && !f.stereo) return false;
    if (r.iPixelType == PFD_TYPE_RGBA) return f.rgba;
    if (r.iPixelType == PFD_TYPE_COLORINDEX) return !f.rgba;
    return false;
}

// Whether the format is the best choice for the request whatever else the
// window offers: the rank below puts drawing to the window first and the
// window's own configuration second, and only one configuration is the
// window's own.
bool wins_outright(const PixelFormatDescription& format, const PIXELFORMATDESCRIPTOR& request) {
    return format.native_to_window && format.draw_to_window && meets_request(format, request);
}

// Lower is better, compared element by element: first what makes the format
// usable on the window, then whether each requested size is reached, then the
// other preferences, then how close each size comes, and last the position.
using Rank = std::array<int, 17>;

Rank rank(const PixelFormatDescription& f, const PIXELFORMATDESCRIPTOR& r, int position) {
    const DWORD flags = r.dwFlags;
    const bool depth_counts = !(flags & PFD_DEPTH_DONTCARE);
    auto short_of = [](int have, int want) { return have < want ? 1 : 0; };
    auto distance = [](int have, int want) { return std::abs(have - want); };
    const bool unwanted_double =
        !(flags & (PFD_DOUBLEBUFFER | PFD_DOUBLEBUFFER_DONTCARE)) && f.double_buffer;
    const bool unwanted_stereo = !(flags & (PFD_STEREO | PFD_STEREO_DONTCARE)) && f.stereo;
    return {
        f.draw_to_window ? 0 : 1,
        f.native_to_window ? 0 : 1,
        short_of(f.color_bits, r.cColorBits),
        depth_counts ? short_of(f.depth_bits, r.cDepthBits) : 0,
        short_of(f.alpha_bits, r.cAlphaBits),
        short_of(f.stencil_bits, r.cStencilBits),
        short_of(f.accum_bits(), r.cAccumBits),
        short_of(f.aux_buffers, r.cAuxBuffers),
        unwanted_double ? 1 : 0,
        unwanted_stereo ? 1 : 0,
        distance(f.color_bits, r.cColorBits),
        depth_counts ? distance(f.depth_bits, r.cDepthBits) : 0,
        distance(f.alpha_bits, r.cAlphaBits),
        distance(f.stencil_bits, r.cStencilBits),
        distance(f.accum_bits(), r.cAccumBits),
        distance(f.aux_buffers, r.cAuxBuffers),
        position,
    };
}

BYTE to_byte(int bits) {
    return static_cast<BYTE>(std::clamp(bits, 0, 255));
}

// The format at a 1-based index, or null when there is none.
const PixelFormatDescription* format_of(const std::vector<PixelFormatDescription>& formats,
                                        int index) {
    if (index < 1 || static_cast<std::size_t>(index) > formats.size()) return nullptr;
    return &formats[static_cast<std::size_t>(index - 1)];
}

int pixel_format_of(HDC hdc) {
    const auto& table = state().pixel_formats;
    const auto it = table.find(hdc);
    return it == table.end() ? 0 : it->second;
}

FrameRecord read_frame(HDC hdc) {
    GlState& s = state();
    FrameRecord record;
    record.frame = ++s.frame_count;
    record.hdc = hdc;
    record.context = s.current;
    // GL calls without a current context do nothing, so the state is read only
    // where the driver has a real one.
    if (s.driver.installed() && s.driver.get().gl_current()) {
        record.gl_state_read = true;
        glGetIntegerv(GL_VIEWPORT, record.viewport.data());
        glGetFloatv(GL_PROJECTION_MATRIX, record.projection.data());
        glGetFloatv(GL_MODELVIEW_MATRIX, record.modelview.data());
    }
    return record;
}

}  // namespace

int choose_pixel_format(const std::vector<PixelFormatDescription>& formats,
                        const PIXELFORMATDESCRIPTOR& request) {
    int best = 0;
    Rank best_rank{};
    for (std::size_t i = 0; i < formats.size(); ++i) {
        if (!meets_request(formats[i], request)) continue;
        const int position = static_cast<int>(i) + 1;
        const Rank r = rank(formats[i], request, position);
        if (best == 0 || r < best_rank) {
            best = position;
            best_rank = r;
        }
    }
    return best;
}

PIXELFORMATDESCRIPTOR describe_pixel_format(const PixelFormatDescription& f) {
    PIXELFORMATDESCRIPTOR pfd{};
    pfd.nSize = sizeof(PIXELFORMATDESCRIPTOR);
    pfd.nVersion = 1;
    if (f.draw_to_window) pfd.dwFlags |= PFD_DRAW_TO_WINDOW;
    if (f.support_opengl) pfd.dwFlags |= PFD_SUPPORT_OPENGL;
    if (f.double_buffer) pfd.dwFlags |= PFD_DOUBLEBUFFER;
    if (f.stereo) pfd.dwFlags |= PFD_STEREO;
    // Colour index and 8-bit colour show true colours only through a palette.
    if (!f.rgba || f.color_bits <= 8) pfd.dwFlags |= PFD_NEED_PALETTE;
    pfd.iPixelType = f.rgba ? PFD_TYPE_RGBA : PFD_TYPE_COLORINDEX;
    pfd.cColorBits = to_byte(f.color_bits);
    pfd.cRedBits = to_byte(f.red_bits);
    pfd.cRedShift = to_byte(f.red_shift);
    pfd.cGreenBits = to_byte(f.green_bits);
    pfd.cGreenShift = to_byte(f.green_shift);
    pfd.cBlueBits = to_byte(f.blue_bits);
    pfd.cBlueShift = to_byte(f.blue_shift);
    pfd.cAlphaBits = to_byte(f.alpha_bits);
    pfd.cAlphaShift = to_byte(f.alpha_shift);
    pfd.cAccumBits = to_byte(f.accum_bits());
    pfd.cAccumRedBits = to_byte(f.accum_red_bits);
    pfd.cAccumGreenBits = to_byte(f.accum_green_bits);
    pfd.cAccumBlueBits = to_byte(f.accum_blue_bits);
    pfd.cAccumAlphaBits = to_byte(f.accum_alpha_bits);
    pfd.cDepthBits = to_byte(f.depth_bits);
    pfd.cStencilBits = to_byte(f.stencil_bits);
    pfd.cAuxBuffers = to_byte(f.aux_buffers);
    pfd.iLayerType = PFD_MAIN_PLANE;
    return pfd;
}

void install_gl_driver(std::unique_ptr<GlDriver> driver) {
    // The old driver goes first, so that its contexts are gone before the new one starts.
    state() = GlState{};
    state().driver.install(std::move(driver));
}

GlDriver& gl_driver() {
    return state().driver.get();
}

bool has_gl_driver() {
    return state().driver.installed();
}

std::vector<FrameRecord> frame_log() {
    const auto& frames = state().frames;
    return {frames.begin(), frames.end()};
}

void clear_frame_log() {
    state().frames.clear();
    state().frame_count = 0;
}

std::vector<PaletteSelection> palette_selections() {
    const auto& log = state().selections;
    return {log.begin(), log.end()};
}

std::vector<PaletteRealization> palette_realizations() {
    const auto& log = state().realizations;
    return {log.begin(), log.end()};
}

void clear_palette_log() {
    state().selections.clear();
    state().realizations.clear();
}

}  // namespace velmarin::platform

// The Windows routines, which live in the global namespace.
using namespace velmarin::platform;

int ChoosePixelFormat(HDC hdc, const PIXELFORMATDESCRIPTOR* ppfd) {
    auto& s = state();
    if (!ppfd || !s.driver.installed()) {
        return fail_loudly("ChoosePixelFormat",
                           ppfd ? "no GL driver is installed" : "no request given", 0);
    }
    if (ppfd->dwFlags & kUnsupportedRequest)
        return fail_loudly("ChoosePixelFormat",
                           "drawing to bitmaps and through GDI is not supported", 0);
    // The window's own configuration, listed first where the driver can,
    // needs no other described when it meets the request.
    if (const auto first = s.driver.get().pixel_format(hdc, 0);
        first && wins_outright(*first, *ppfd))
        return 1;
    return choose_pixel_format(s.driver.get().pixel_formats(hdc), *ppfd);
}

BOOL SetPixelFormat(HDC hdc, int iPixelFormat, const PIXELFORMATDESCRIPTOR*) {
    auto& s = state();
    if (!s.driver.installed()) {
        return fail_loudly("SetPixelFormat", "no GL driver is installed", FALSE);
    }
    const int current = pixel_format_of(hdc);
    if (current != 0 && current != iPixelFormat) return FALSE;
    if (iPixelFormat < 1 || !s.driver.get().pixel_format(hdc, iPixelFormat - 1)) return FALSE;
    if (!s.driver.get().bind_format(hdc, iPixelFormat - 1)) return FALSE;
    s.pixel_formats[hdc] = iPixelFormat;
    return TRUE;
}

int GetPixelFormat(HDC hdc) {
    return pixel_format_of(hdc);
}

int DescribePixelFormat(HDC hdc, int iPixelFormat, UINT nBytes, PIXELFORMATDESCRIPTOR* ppfd) {
    auto& s = state();
    if (!s.driver.installed()) {
        return fail_loudly("DescribePixelFormat", "no GL driver is installed", 0);
    }
    const auto formats = s.driver.get().pixel_formats(hdc);
    const int count = static_cast<int>(formats.size());
    if (!ppfd) return count;
    const auto* format = format_of(formats, iPixelFormat);
    if (!format) return 0;
    const PIXELFORMATDESCRIPTOR pfd = describe_pixel_format(*format);
    std::memcpy(ppfd, &pfd, std::min<std::size_t>(nBytes, sizeof pfd));
    return count;
}

BOOL SwapBuffers(HDC hdc) {
    auto& s = state();
    FrameRecord record = read_frame(hdc);
    const bool can_swap = s.driver.installed() && pixel_format_of(hdc) != 0;
    record.swapped = can_swap && s.driver.get().swap_buffers(hdc) ? TRUE : FALSE;
    append_bounded(s.frames, record, kFrameLogCapacity);
    return record.swapped;
}

HPALETTE CreatePalette(const LOGPALETTE* plpal) {
    if (!plpal || plpal->palVersion != kPaletteVersion) return 0;
    if (plpal->palNumEntries > kMaxPaletteEntries) {
        return fail_loudly("CreatePalette", "a logical palette holds at most 256 entries", 0);
    }
    auto& s = state();
    const HPALETTE handle = s.next_palette++;
    s.palettes[handle].assign(plpal->palPalEntry, plpal->palPalEntry + plpal->palNumEntries);
    return handle;
}

HPALETTE SelectPalette(HDC hdc, HPALETTE hpal, BOOL bForceBackground) {
    auto& s = state();
    if (hdc == 0 || !s.palettes.contains(hpal)) return 0;
    auto [it, fresh] = s.selected_palettes.try_emplace(hdc, kDefaultPalette);
    const HPALETTE previous = it->second;
    it->second = hpal;
    append_bounded(s.selections, {hdc, hpal, bForceBackground}, kPaletteLogCapacity);
    return previous;
}

UINT RealizePalette(HDC hdc) {
    auto& s = state();
    if (hdc == 0) return 0;
    const auto selected = s.selected_palettes.find(hdc);
    const HPALETTE palette =
        selected == s.selected_palettes.end() ? kDefaultPalette : selected->second;
    const auto& entries = s.palettes.at(palette);
    // Only a format that needs a palette maps entries; true colour shows
    // colours directly.
    bool needs_palette = false;
    if (s.driver.installed()) {
        if (const auto f = s.driver.get().pixel_format(hdc, pixel_format_of(hdc) - 1))
            needs_palette = describe_pixel_format(*f).dwFlags & PFD_NEED_PALETTE;
    }
    const UINT mapped = needs_palette ? static_cast<UINT>(entries.size()) : 0;
    append_bounded(s.realizations, {hdc, palette, entries, mapped}, kPaletteLogCapacity);
    return mapped;
}

HGLRC wglCreateContext(HDC hdc) {
    auto& s = state();
    if (!s.driver.installed()) {
        return fail_loudly("wglCreateContext", "no GL driver is installed", 0);
    }
    const int format = pixel_format_of(hdc);
    if (format == 0) return 0;
    const HGLRC context = s.driver.get().create_context(hdc, format - 1);
    if (context != 0) s.context_formats[context] = format;
    return context;
}

BOOL wglMakeCurrent(HDC hdc, HGLRC hglrc) {
    auto& s = state();
    if (!s.driver.installed()) {
        return fail_loudly("wglMakeCurrent", "no GL driver is installed", FALSE);
    }
    if (hglrc == 0) {
        s.current = 0;
        return s.driver.get().make_current(0, 0) ? TRUE : FALSE;
    }
    const auto context = s.context_formats.find(hglrc);
    const bool fits = context != s.context_formats.end() && context->second == pixel_format_of(hdc);
    if (fits && s.driver.get().make_current(hdc, hglrc)) {
        s.current = hglrc;
        return TRUE;
    }
    // A failed call leaves no context current.
    s.driver.get().make_current(0, 0);
    s.current = 0;
    return FALSE;
}

HGLRC wglGetCurrentContext() {
    return state().current;
}
