// The GL half of gdi32 and WGL: pixel formats, rendering contexts, the buffer
// swap and logical palettes, under their Windows names. A device context is
// named by its window's handle (a picture box's hDC is its hWnd).
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "velmarin/platform/gl_driver.h"
#include "velmarin/platform/wintypes.h"

inline constexpr DWORD PFD_DOUBLEBUFFER = 0x00000001;
inline constexpr DWORD PFD_STEREO = 0x00000002;
inline constexpr DWORD PFD_DRAW_TO_WINDOW = 0x00000004;
inline constexpr DWORD PFD_DRAW_TO_BITMAP = 0x00000008;
inline constexpr DWORD PFD_SUPPORT_GDI = 0x00000010;
inline constexpr DWORD PFD_SUPPORT_OPENGL = 0x00000020;
inline constexpr DWORD PFD_GENERIC_FORMAT = 0x00000040;
inline constexpr DWORD PFD_NEED_PALETTE = 0x00000080;
inline constexpr DWORD PFD_NEED_SYSTEM_PALETTE = 0x00000100;
inline constexpr DWORD PFD_SWAP_EXCHANGE = 0x00000200;
inline constexpr DWORD PFD_SWAP_COPY = 0x00000400;
inline constexpr DWORD PFD_SWAP_LAYER_BUFFERS = 0x00000800;
inline constexpr DWORD PFD_GENERIC_ACCELERATED = 0x00001000;
inline constexpr DWORD PFD_SUPPORT_DIRECTDRAW = 0x00002000;
inline constexpr DWORD PFD_DEPTH_DONTCARE = 0x20000000;
inline constexpr DWORD PFD_DOUBLEBUFFER_DONTCARE = 0x40000000;
inline constexpr DWORD PFD_STEREO_DONTCARE = 0x80000000;

inline constexpr BYTE PFD_TYPE_RGBA = 0;
inline constexpr BYTE PFD_TYPE_COLORINDEX = 1;

inline constexpr BYTE PFD_MAIN_PLANE = 0;
inline constexpr BYTE PFD_OVERLAY_PLANE = 1;
inline constexpr BYTE PFD_UNDERLAY_PLANE = 0xFF;

// A 1-based index into the formats of the device context, 0 when none fits.
int ChoosePixelFormat(HDC hdc, const PIXELFORMATDESCRIPTOR* ppfd);
// Once per window: a second call with another format fails.
BOOL SetPixelFormat(HDC hdc, int iPixelFormat, const PIXELFORMATDESCRIPTOR* ppfd);
// The format the window carries, 0 before SetPixelFormat.
int GetPixelFormat(HDC hdc);
// Fills up to nBytes of *ppfd (when ppfd is not null) and returns the number
// of formats, or 0 when the device context or the index is invalid.
int DescribePixelFormat(HDC hdc, int iPixelFormat, UINT nBytes, PIXELFORMATDESCRIPTOR* ppfd);
BOOL SwapBuffers(HDC hdc);

HPALETTE CreatePalette(const LOGPALETTE* plpal);
// Returns the palette selected before, the default palette at first.
HPALETTE SelectPalette(HDC hdc, HPALETTE hpal, BOOL bForceBackground);
// The number of entries mapped into the display's palette: 0 where the
// window's format is true colour.
UINT RealizePalette(HDC hdc);

HGLRC wglCreateContext(HDC hdc);
BOOL wglMakeCurrent(HDC hdc, HGLRC hglrc);
HGLRC wglGetCurrentContext();

namespace velmarin::platform {

// The best of `formats` for the request, as a 1-based index; 0 when none
// meets its required properties.
int choose_pixel_format(const std::vector<PixelFormatDescription>& formats,
                        const PIXELFORMATDESCRIPTOR& request);
// The Windows record of a configuration.
PIXELFORMATDESCRIPTOR describe_pixel_format(const PixelFormatDescription& format);

// What the GL showed at one SwapBuffers call.
struct FrameRecord {
    std::uint64_t frame = 0;  // 1 for the first swap after the log was cleared
    HDC hdc = 0;
    BOOL swapped = FALSE;  // the result SwapBuffers returned
    HGLRC context = 0;     // the context current at the swap
    // Whether a real GL context was current, so that the GL state below was
    // read; when not, the state is all zeros.
    bool gl_state_read = false;
    std::array<std::int32_t, 4> viewport{};
    std::array<float, 16> projection{};  // column-major, as the GL returns them
    std::array<float, 16> modelview{};
};

inline constexpr std::size_t kFrameLogCapacity = 64;

// The last kFrameLogCapacity frames, oldest first.
std::vector<FrameRecord> frame_log();
void clear_frame_log();

struct PaletteSelection {
    HDC hdc = 0;
    HPALETTE palette = 0;
    BOOL force_background = FALSE;
};

struct PaletteRealization {
    HDC hdc = 0;
    HPALETTE palette = 0;
    std::vector<PALETTEENTRY> entries;  // the selected palette's entries
    UINT mapped = 0;                    // what RealizePalette returned
};

inline constexpr std::size_t kPaletteLogCapacity = 64;

std::vector<PaletteSelection> palette_selections();
std::vector<PaletteRealization> palette_realizations();
void clear_palette_log();

}  // namespace velmarin::platform
