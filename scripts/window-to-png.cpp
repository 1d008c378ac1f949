// Waits for a mapped top-level window with the given title on the display
// that DISPLAY names, lets it settle, and writes what the screen shows in
// its rectangle to a PNG file. Built and run by scripts/screenshots.sh.
// Usage: window-to-png TITLE SETTLE_MS OUTPUT.png
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <png.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

// Looks only at the direct children of the root window, in the order XQueryTree returns them, and
// takes the first viewable one whose name equals the title exactly; a window that is unmapped, has
// no name or fails a query is passed over.
std::optional<Window> mapped_window_titled(Display* display, const std::string& title) {
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned count = 0;
    // A failed tree query reads the same as no match, so the caller simply polls again.
    if (!XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count)) {
        return std::nullopt;
    }
    std::optional<Window> found;
    for (unsigned i = 0; i < count && !found; ++i) {
        XWindowAttributes attributes{};
        char* name = nullptr;
        if (XGetWindowAttributes(display, children[i], &attributes) &&
            attributes.map_state == IsViewable && XFetchName(display, children[i], &name) &&
            name != nullptr) {
            if (title == name) found = children[i];
        }
        // The name is freed whenever XFetchName allocated one, whether it matched or not.
        if (name != nullptr) XFree(name);
    }
    if (children != nullptr) XFree(children);
    return found;
}

// The channel of a pixel that the mask selects, scaled to 8 bits.
unsigned channel(unsigned long pixel, unsigned long mask) {
    // A visual without this channel gives zero rather than shifting by an undefined count.
    if (mask == 0) return 0;
    const int shift = __builtin_ctzl(mask);
    const unsigned long top = mask >> shift;
    // Shifts the field down and stretches its largest value to 255: for a 5-bit red mask of
    // 0xF800, the shift is 11 and top is 31, so a field of 16 gives 16 * 255 / 31 = 131.
    return static_cast<unsigned>(((pixel & mask) >> shift) * 255 / top);
}

}  // namespace

int main(int argc, char** argv) {
    // Exit status 2 marks a usage error, and 1 marks every failure after that.
    if (argc != 4) {
        std::fprintf(stderr, "usage: window-to-png TITLE SETTLE_MS OUTPUT.png\n");
        return 2;
    }
    const std::string title = argv[1];
    // A non-numeric SETTLE_MS reads as 0 and so does not wait at all.
    const auto settle = std::chrono::milliseconds(std::atoi(argv[2]));
    const char* output = argv[3];

    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        std::fprintf(stderr, "window-to-png: no X display\n");
        return 1;
    }
    std::optional<Window> window;
    // Polls every 50 ms for up to 20 seconds, since the window may be mapped some time after this
    // program starts.
    for (auto until = std::chrono::steady_clock::now() + 20s;
         !window && std::chrono::steady_clock::now() < until; std::this_thread::sleep_for(50ms)) {
        window = mapped_window_titled(display, title);
    }
    if (!window) {
        std::fprintf(stderr, "window-to-png: no window titled \"%s\" showed\n", title.c_str());
        return 1;
    }
    std::this_thread::sleep_for(settle);

    // What the screen shows over the window's rectangle, child windows and
    // all.
    XWindowAttributes attributes{};
    Window child = 0;
    int x = 0, y = 0;
    const Window root = DefaultRootWindow(display);
    // The window's origin is translated to root coordinates because the image is read from the
    // root, so XGetImage returns exactly the window's rectangle there.
    if (!XGetWindowAttributes(display, *window, &attributes) ||
        !XTranslateCoordinates(display, *window, root, 0, 0, &x, &y, &child)) {
        std::fprintf(stderr, "window-to-png: the window went away\n");
        return 1;
    }
    const auto width = static_cast<unsigned>(attributes.width);
    const auto height = static_cast<unsigned>(attributes.height);
    XImage* image = XGetImage(display, root, x, y, width, height, AllPlanes, ZPixmap);
    if (image == nullptr) {
        std::fprintf(stderr, "window-to-png: cannot read the screen\n");
        return 1;
    }
    std::vector<png_byte> rgb;
    rgb.reserve(std::size_t{width} * height * 3);
    // XGetPixel decodes each pixel whatever the depth and byte order, and the masks split it into
    // 8-bit red, green and blue, packed row by row with no padding.
    for (unsigned row = 0; row < height; ++row) {
        for (unsigned column = 0; column < width; ++column) {
            const unsigned long pixel =
                XGetPixel(image, static_cast<int>(column), static_cast<int>(row));
            rgb.push_back(static_cast<png_byte>(channel(pixel, image->red_mask)));
            rgb.push_back(static_cast<png_byte>(channel(pixel, image->green_mask)));
            rgb.push_back(static_cast<png_byte>(channel(pixel, image->blue_mask)));
        }
    }
    XDestroyImage(image);
    XCloseDisplay(display);

    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    png.width = width;
    png.height = height;
    png.format = PNG_FORMAT_RGB;
    // A row stride of 0 tells libpng the rows are packed at width * 3 bytes, which matches the
    // buffer; on failure png.message holds the reason.
    if (!png_image_write_to_file(&png, output, 0, rgb.data(), 0, nullptr)) {
        std::fprintf(stderr, "window-to-png: %s: %s\n", output, png.message);
        return 1;
    }
    return 0;
}
