// The floor of the viewer's start: the least work that any program putting
// the same panorama on the same screen the same way must do, written plainly
// with the same libraries, pictures and GL calls and nothing else. Its start
// to the first frame and its peak resident memory are what the viewer's are
// compared with (see versus_floor.sh).
//
// The steps, in the viewer's order:
//  1. connect to the display, choose a double-buffered RGBA visual with a
//     depth buffer, create a full-screen window with it and map it;
//  2. create a GLX context on the window, make it current and set the fixed
//     state (clear colour and depth, flat shading, depth test, texturing);
//  3. ask for the largest texture size and choose the large or small picture;
//  4. decode the JPEG (red, green, blue, rows top first), write it as a
//     24-bit BMP file into a scratch folder (blue, green, red, bottom row
//     first), free the decoded pixels and read the file back into a buffer;
//  5. upload the pixels as the one texture, delete the file and the folder
//     and free the buffer;
//  6. once the window shows, draw the sphere twice, compiling display list 1
//     while executing it, and swap after each: first with the projection the
//     context starts with, then with the viewer's viewport, perspective and
//     look-at;
//  7. wait until it is ended.
//
// Usage: velmarin_floor [TITLE]   (the window's title; "Velmarin floor")
#include <GL/gl.h>
#include <GL/glext.h>
#include <GL/glu.h>
#include <GL/glx.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <stdlib.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

// jpeglib.h needs FILE and size_t declared before it.
#include <jpeglib.h>

#include "velmarin/resources/resources.h"

namespace {

[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "velmarin_floor: %s\n", what);
    std::exit(1);
}

struct Decoded {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgb;  // rows top first, red, green, blue
};

Decoded decode(std::span<const std::uint8_t> jpeg) {
    jpeg_decompress_struct cinfo{};
    jpeg_error_mgr err{};
    cinfo.err = jpeg_std_error(&err);
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, jpeg.data(), static_cast<unsigned long>(jpeg.size()));
    jpeg_read_header(&cinfo, TRUE);
    cinfo.out_color_space = JCS_RGB;
    jpeg_start_decompress(&cinfo);
    Decoded d;
    d.width = static_cast<int>(cinfo.output_width);
    d.height = static_cast<int>(cinfo.output_height);
    const std::size_t stride = static_cast<std::size_t>(d.width) * 3;
    d.rgb.resize(stride * static_cast<std::size_t>(d.height));
    while (cinfo.output_scanline < cinfo.output_height) {
        JSAMPROW row = d.rgb.data() + cinfo.output_scanline * stride;
        jpeg_read_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    return d;
}

void put32(std::uint8_t* at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) at[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

// The widths here (1024, 2048) make rows whole multiples of 4 bytes.
void write_bmp(const std::filesystem::path& path, const Decoded& d) {
    const std::size_t stride = static_cast<std::size_t>(d.width) * 3;
    const std::size_t image = stride * static_cast<std::size_t>(d.height);
    std::uint8_t header[54] = {'B', 'M'};
    put32(header + 2, static_cast<std::uint32_t>(54 + image));
    put32(header + 10, 54);
    put32(header + 14, 40);
    put32(header + 18, static_cast<std::uint32_t>(d.width));
    put32(header + 22, static_cast<std::uint32_t>(d.height));
    header[26] = 1;
    header[28] = 24;
    put32(header + 34, static_cast<std::uint32_t>(image));
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) fail("cannot write the scratch file");
    std::fwrite(header, 1, sizeof header, file);
    std::vector<std::uint8_t> row(stride);
    for (int y = d.height - 1; y >= 0; --y) {
        const std::uint8_t* from = d.rgb.data() + static_cast<std::size_t>(y) * stride;
        for (std::size_t x = 0; x < stride; x += 3) {
            row[x] = from[x + 2];
            row[x + 1] = from[x + 1];
            row[x + 2] = from[x];
        }
        std::fwrite(row.data(), 1, stride, file);
    }
    if (std::fclose(file) != 0) fail("cannot write the scratch file");
}

struct Bmp {
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::vector<std::uint8_t> pixels;  // bottom row first, blue, green, red
};

Bmp read_bmp(const std::filesystem::path& path) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) fail("cannot read the scratch file");
    std::uint8_t header[54] = {};
    if (std::fread(header, 1, sizeof header, file) != sizeof header) fail("short scratch file");
    Bmp bmp;
    std::memcpy(&bmp.width, header + 18, 4);
    std::memcpy(&bmp.height, header + 22, 4);
    if (bmp.width <= 0 || bmp.height <= 0 || bmp.width > 16384 || bmp.height > 16384)
        fail("bad scratch file");
    bmp.pixels.resize(static_cast<std::size_t>(bmp.width) * static_cast<std::size_t>(bmp.height) *
                      3);
    if (std::fread(bmp.pixels.data(), 1, bmp.pixels.size(), file) != bmp.pixels.size())
        fail("short scratch file");
    std::fclose(file);
    return bmp;
}

std::filesystem::path scratch_folder() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    std::string pattern = (std::filesystem::path(runtime != nullptr && *runtime != '\0'
                                                     ? runtime
                                                     : std::filesystem::temp_directory_path()) /
                           "velmarin-floor-XXXXXX")
                              .string();
    if (mkdtemp(pattern.data()) == nullptr) fail("cannot make the scratch folder");
    return pattern;
}

GLuint load_texture() {
    GLint max_texture_size = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &max_texture_size);
    const auto jpeg = max_texture_size == 1024 ? velmarin::resources::foto_kucuk()
                                               : velmarin::resources::foto_buyuk();
    const std::filesystem::path folder = scratch_folder();
    const std::filesystem::path file = folder / "panorama.bmp";
    write_bmp(file, decode(jpeg));
    const Bmp bmp = read_bmp(file);
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexImage2D(GL_TEXTURE_2D, 0, 3, bmp.width, bmp.height, 0, GL_BGR_EXT, GL_UNSIGNED_BYTE,
                 bmp.pixels.data());
    std::filesystem::remove(file);
    std::filesystem::remove(folder);
    return texture;
}

// The sphere of the viewer: 32 bands of 65 vertex pairs, radius 8000, in
// display list 1, after a clear.
void draw_sphere(Display* display, Window window) {
    constexpr double pi = 3.14159265358979;
    constexpr double n = 64;
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glScalef(0.6f, 0.6f, 0.6f);
    glNewList(1, GL_COMPILE_AND_EXECUTE);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    for (double i = 0; i <= n / 2 - 2 * pi / n; i += 1) {
        const double lower = (2 * pi * i) / n - pi / 2;
        const double upper = (2 * pi * (i + 1)) / n - pi / 2;
        glBegin(GL_QUAD_STRIP);
        glColor3f(1, 1, 1);
        for (double j = 0; j <= n; j += 1) {
            const double phi = (2 * pi * j) / n;
            for (const auto& [theta, t] : {std::pair{upper, i + 1}, std::pair{lower, i}}) {
                glTexCoord2f(static_cast<GLfloat>(j / n), static_cast<GLfloat>(2 * t / n));
                glVertex3f(static_cast<GLfloat>(8000 * std::cos(theta) * std::cos(phi)),
                           static_cast<GLfloat>(8000 * std::sin(theta)),
                           static_cast<GLfloat>(8000 * std::cos(theta) * std::sin(phi)));
            }
        }
        glEnd();
    }
    glEndList();
    glXSwapBuffers(display, window);
}

}  // namespace

int main(int argc, char** argv) {
    const std::string title = argc > 1 ? argv[1] : "Velmarin floor";
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) fail("no X display");
    const int screen = DefaultScreen(display);
    const Window root = RootWindow(display, screen);
    int attributes[] = {GLX_RGBA,
                        GLX_DOUBLEBUFFER,
                        GLX_DEPTH_SIZE,
                        24,
                        GLX_RED_SIZE,
                        8,
                        GLX_GREEN_SIZE,
                        8,
                        GLX_BLUE_SIZE,
                        8,
                        None};
    XVisualInfo* visual = glXChooseVisual(display, screen, attributes);
    if (visual == nullptr) fail("no GLX visual");
    const int width = DisplayWidth(display, screen);
    const int height = DisplayHeight(display, screen);
    XSetWindowAttributes window_attributes{};
    window_attributes.colormap = XCreateColormap(display, root, visual->visual, AllocNone);
    window_attributes.background_pixmap = None;
    window_attributes.event_mask = ExposureMask;
    const Window window =
        XCreateWindow(display, root, 0, 0, static_cast<unsigned>(width),
                      static_cast<unsigned>(height), 0, visual->depth, InputOutput, visual->visual,
                      CWColormap | CWBackPixmap | CWEventMask, &window_attributes);
    XChangeProperty(display, window, XInternAtom(display, "_NET_WM_NAME", False),
                    XInternAtom(display, "UTF8_STRING", False), 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(title.data()),
                    static_cast<int>(title.size()));
    XMapWindow(display, window);

    const GLXContext context = glXCreateContext(display, visual, nullptr, True);
    if (context == nullptr || !glXMakeCurrent(display, window, context)) fail("no GL context");
    glClearColor(0, 0, 0, 1);
    glClearDepth(1);
    glShadeModel(GL_FLAT);
    glEnable(GL_DEPTH_TEST);
    glEnable(GL_TEXTURE_2D);
    load_texture();

    XEvent event;
    do {
        XNextEvent(display, &event);
    } while (event.type != Expose);
    draw_sphere(display, window);
    glViewport(0, 0, width, height);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    gluPerspective(100, static_cast<double>(width) / height, 1, 100000);
    gluLookAt(0, 0, 18, 0, 0, 0, 0, 1, 0);
    draw_sphere(display, window);
    glFinish();
    for (;;) XNextEvent(display, &event);
}
