/*
 * Shows a modal X11 dialog and returns which button answered it and the text typed in each field.
 * X11DialogDriver::run_modal builds a Dialog. Its constructor measures the text and lays out an
 * icon, the wrapped message, labelled fields and a row of buttons. create then places and maps a
 * fixed-size window, and run reads only that window's events until a key, a click, a close
 * request, the window's destruction or a termination request gives an answer. repaint draws
 * everything into an off-screen pixmap and show copies it to the window. The destructor frees what
 * create made, drops the window's queued events and gives focus back.
 */
#include "velmarin/x11/x11_dialog.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <poll.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <stdexcept>
#include <string>
#include <string_view>

#include "velmarin/platform/error.h"
#include "velmarin/platform/termination.h"
#include "velmarin/x11/display.h"
#include "velmarin/x11/x11_atoms.h"
#include "x11_process_name.h"
#include "x11_surface.h"
#include "x11_window_tree.h"

namespace velmarin::x11 {

using platform::DialogIcon;
using platform::DialogResult;
using platform::DialogSpec;
using platform::FontSpec;
using platform::Rgb;

namespace {

// RGB triples the dialog paints with. face_colour is the window background, the fill under
// everything repaint draws, and the ground the stop icon is blended onto.
constexpr Rgb face_colour{240, 240, 240};
constexpr Rgb text_colour{0, 0, 0};
constexpr Rgb box_colour{255, 255, 255};
constexpr Rgb box_border{122, 122, 122};
constexpr Rgb focus_border{0, 120, 215};
constexpr Rgb button_colour{225, 225, 225};
constexpr Rgb button_pressed{204, 228, 247};
constexpr Rgb button_border{173, 173, 173};

// What a field that is full says when more is typed.
std::string field_full_notice() {
    // lay_out counts the width of this text in the content width, so the notice line fits inside
    // the dialog whenever there are fields.
    return "Too long: a field takes at most " + std::to_string(platform::kMaxFieldBytes) +
           " bytes.";
}

// A field's buffer holds the most a field takes and never grows, so no copy
// of a secret is left behind in freed memory.
constexpr std::size_t field_capacity = platform::kMaxFieldBytes;

// Holds one field's UTF-8 text in a fixed buffer. A Field cannot be copied, and its destructor
// wipes the whole array, not only the used length.
struct Field {
    std::array<char, field_capacity> bytes{};
    std::size_t length = 0;

    Field() = default;
    Field(const Field&) = delete;
    Field& operator=(const Field&) = delete;
    ~Field() { explicit_bzero(bytes.data(), bytes.size()); }

    // The view points into the buffer, so it is valid only while the Field lives and until the
    // next edit.
    std::string_view text() const { return {bytes.data(), length}; }

    // False, and the text as it was, when the character does not fit.
    bool append(char32_t code_point) {
        // The character is encoded into a scratch string first, so a multi-byte character is
        // stored whole or not at all. With two bytes left, a three-byte character is refused and
        // length stays as it was.
        std::string encoded;
        surface::append_utf8(encoded, code_point);
        const bool fits = length + encoded.size() <= bytes.size();
        if (fits) {
            std::memcpy(bytes.data() + length, encoded.data(), encoded.size());
            length += encoded.size();
        }
        // The scratch copy is wiped whether or not it was stored.
        explicit_bzero(encoded.data(), encoded.size());
        return fits;
    }

    // Removes the last code point. Bytes are dropped from the end while they are UTF-8
    // continuation bytes (10xxxxxx), and the loop stops after the lead byte. For é, stored as C3
    // A9, A9 is dropped and the loop goes on, then C3 ends it, so two bytes go. Each dropped byte
    // is zeroed, and an empty field is left as it is.
    void erase_last() {
        while (length > 0) {
            const auto byte = static_cast<unsigned char>(bytes[--length]);
            bytes[length] = 0;
            if ((byte & 0xC0) != 0x80) {
                break;
            }
        }
    }

    // Counts the bytes that are not continuation bytes, which is the number of code points.
    // paint_field draws that many mask marks for a masked field.
    std::size_t code_points() const {
        return static_cast<std::size_t>(
            std::count_if(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(length),
                          [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
    }
};

// The character a key gives, or 0. Latin-1 and Unicode keysyms carry the
// code point; the Turkish letters outside Latin-1 have keysyms of their own.
char32_t key_character(KeySym keysym, std::string_view looked_up) {
    if ((keysym >= 0x20 && keysym <= 0x7E) || (keysym >= 0xA0 && keysym <= 0xFF)) {
        return static_cast<char32_t>(keysym);
    }
    // Unicode keysyms are 0x01000000 plus the code point, so 0x01000416 gives 0x416.
    if ((keysym & 0xFF000000) == 0x01000000) {
        return static_cast<char32_t>(keysym & 0x00FFFFFF);
    }
    struct Legacy {
        KeySym keysym;
        char32_t code_point;
    };
    static constexpr Legacy turkish[] = {
        {XK_Gbreve, 0x011E},   {XK_gbreve, 0x011F},   {XK_Iabovedot, 0x0130},
        {XK_idotless, 0x0131}, {XK_Scedilla, 0x015E}, {XK_scedilla, 0x015F},
    };
    for (const auto& entry : turkish) {
        if (entry.keysym == keysym) {
            return entry.code_point;
        }
    }
    // The keypad's digits and signs, which XLookupString spells out.
    if (looked_up.size() == 1 && looked_up[0] >= 0x20 && looked_up[0] < 0x7F) {
        return static_cast<char32_t>(looked_up[0]);
    }
    // 0 is below 0x20, so key() types nothing for it.
    return 0;
}

// Half-open test: a point at x == r.x + r.width or y == r.y + r.height is outside, so rectangles
// that touch never both claim a point.
bool inside(const XRectangle& r, int x, int y) {
    return x >= r.x && y >= r.y && x < r.x + r.width && y < r.y + r.height;
}

// Narrows to XRectangle's short and unsigned short fields for the hit tests and
// XftDrawSetClipRectangles.
XRectangle rectangle(int x, int y, int width, int height) {
    return XRectangle{static_cast<short>(x), static_cast<short>(y),
                      static_cast<unsigned short>(width), static_cast<unsigned short>(height)};
}

// Splits the text at line breaks ("\n", "\r\n" or "\r") and wraps each line
// at spaces to the width.
template <typename Measure>
std::vector<std::string> wrap_text(std::string_view text, int max_width, Measure width_of) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    // Each pass takes one paragraph up to the next \r or \n. The <= lets a text that is empty, or
    // that ends in a break, yield a final empty paragraph: "" gives one empty line, which lay_out
    // drops, and "a\n" gives "a" and "".
    while (start <= text.size()) {
        std::size_t end = text.find_first_of("\r\n", start);
        if (end == std::string_view::npos) {
            end = text.size();
        }
        const std::string_view paragraph = text.substr(start, end - start);
        // A paragraph that fits is kept as it stands, spaces included. Only a wider one is rebuilt
        // word by word with single spaces.
        if (width_of(paragraph) <= max_width) {
            lines.emplace_back(paragraph);
        } else {
            std::string line;
            std::size_t word_start = 0;
            // One last pass takes the word after the final space, with word_end at the paragraph's
            // end. A word wider than the width on its own still gets a line, since a word moves on
            // only when line is not empty.
            while (word_start <= paragraph.size()) {
                std::size_t word_end = paragraph.find(' ', word_start);
                if (word_end == std::string_view::npos) {
                    word_end = paragraph.size();
                }
                const std::string_view word = paragraph.substr(word_start, word_end - word_start);
                std::string longer =
                    line.empty() ? std::string(word) : line + " " + std::string(word);
                // With the words "aa", "bb" and "cc" and room for "aa bb" only, "aa bb" is pushed
                // once "aa bb cc" measures too wide, and "cc" starts the next line.
                if (!line.empty() && width_of(longer) > max_width) {
                    lines.push_back(std::move(line));
                    line = std::string(word);
                } else {
                    line = std::move(longer);
                }
                word_start = word_end + 1;
            }
            lines.push_back(std::move(line));
        }
        // A \r followed by \n is one break: end steps onto the \n, so the next paragraph starts
        // after both.
        if (end < text.size() && text[end] == '\r' && end + 1 < text.size() &&
            text[end + 1] == '\n') {
            ++end;
        }
        if (end >= text.size()) {
            break;
        }
        start = end + 1;
    }
    return lines;
}

// The stop icon: a red disc with a white cross, smoothed at its edges and laid
// on the dialog's face colour.
std::vector<std::uint8_t> stop_icon(int size) {
    // Returns size*size packed RGB triples, row by row. repaint hands this layout to put_rgb with
    // a stride of size*3.
    std::vector<std::uint8_t> rgb(static_cast<std::size_t>(size) * size * 3);
    const double centre = size / 2.0;
    // The radius sits half a pixel in from the edge so the smoothed rim stays inside the square.
    // For size 32: centre 16, radius 15.5, rim max(1, 1.33) = 1.33, arm about 6.51, half_stroke
    // 1.76.
    const double radius = size / 2.0 - 0.5;
    const double rim = std::max(1.0, size / 24.0);
    const double arm = radius * 0.42;
    const double half_stroke = size * 0.055;
    const auto blend = [](double a, double b, double t) { return a + (b - a) * t; };
    // Distance from a point to a segment. The projection parameter t is clamped to [0, 1], so
    // points beyond an end measure to that end point.
    const auto segment_distance = [](double px, double py, double ax, double ay, double bx,
                                     double by) {
        const double dx = bx - ax;
        const double dy = by - ay;
        const double t =
            std::clamp(((px - ax) * dx + (py - ay) * dy) / (dx * dx + dy * dy), 0.0, 1.0);
        return std::hypot(px - (ax + t * dx), py - (ay + t * dy));
    };
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            // Pixels are sampled at their centres.
            const double px = x + 0.5;
            const double py = y + 0.5;
            const double d = std::hypot(px - centre, py - centre);
            // Each coverage value ramps from 0 to 1 over one pixel across its edge, which smooths
            // the edges. disc is 1 inside the circle, in_rim is 1 in the outer ring of width rim,
            // and cross is 1 within half_stroke of either diagonal. At the middle pixel of a
            // size-32 icon, d is about 0.71, so disc is 1, in_rim is 0 and cross is 1: white.
            const double disc = std::clamp(radius - d + 0.5, 0.0, 1.0);
            const double in_rim = std::clamp(d - (radius - rim) + 0.5, 0.0, 1.0);
            const double cross_distance = std::min(
                segment_distance(px, py, centre - arm, centre - arm, centre + arm, centre + arm),
                segment_distance(px, py, centre + arm, centre - arm, centre - arm, centre + arm));
            const double cross = std::clamp(half_stroke - cross_distance + 0.5, 0.0, 1.0);
            // The red changes shade across the rim: in_rim 0 keeps the first value of each pair
            // and 1 gives the second.
            const double red[3] = {blend(224, 160, in_rim), blend(30, 0, in_rim),
                                   blend(36, 0, in_rim)};
            const double face[3] = {face_colour.r, face_colour.g, face_colour.b};
            std::uint8_t* out = &rgb[(static_cast<std::size_t>(y) * size + x) * 3];
            for (int c = 0; c < 3; ++c) {
                // The cross is laid on the red, and the result on the face colour by disc
                // coverage, so outside the disc the face colour shows.
                const double painted = blend(red[c], 255, cross);
                out[c] = static_cast<std::uint8_t>(std::lround(blend(face[c], painted, disc)));
            }
        }
    }
    return rgb;
}

// Predicate for XCheckIfEvent. The XPointer carries the address of a Window, and an event matches
// when it names that window.
Bool event_of_window(Display*, XEvent* event, XPointer window) {
    return event->xany.window == *reinterpret_cast<Window*>(window);
}

// The dialog's own events, and changes of the keyboard map, which every
// client must follow to read keys right.
Bool event_for_dialog(Display* display, XEvent* event, XPointer window) {
    // Every other event stays queued, in order, for the program's own loop.
    return event->type == MappingNotify || event_of_window(display, event, window);
}

// One dialog from build to teardown: the constructor lays it out, create makes and maps the
// window, run answers it, and the destructor undoes it. It keeps a reference to the DialogSpec,
// which run_modal keeps alive for the dialog's whole life.
class Dialog {
  public:
    Dialog(Display* display, surface::FontCache& fonts, const DialogSpec& spec)
        : display_(display),
          spec_(spec),
          atoms_(Atoms::intern(display)),
          screen_(DefaultScreen(display)),
          visual_(DefaultVisual(display, screen_)),
          colormap_(DefaultColormap(display, screen_)),
          depth_(DefaultDepth(display, screen_)),
          font_(fonts.open(FontSpec{})),
          scale_(fonts.dpi() / 96.0),
          fields_(spec.fields.size()) {
        // Pixel values are built from the visual's channel layout. Without a TrueColor visual the
        // constructor throws and no window is made.
        const auto layout = surface::PixelLayout::of(visual_, depth_);
        if (!layout) {
            throw RuntimeError(ErrorNumber::unsupported,
                               "dialogs need a TrueColor display; this one uses a colour map");
        }
        pixels_ = *layout;
        const FcChar32 bullet = 0x25CF;
        // Masked fields show U+25CF where the font has it, else '*'.
        mask_character_ = XftCharExists(display_, font_, bullet) ? bullet : '*';
        // Layout is fixed here, before create, which needs width_ and height_ to place the window.
        lay_out();
    }

    Dialog(const Dialog&) = delete;
    Dialog& operator=(const Dialog&) = delete;

    // The Xft draw goes first, since it paints on the pixmap; the pixmap and GC follow.
    ~Dialog() {
        if (draw_ != nullptr) {
            XftDrawDestroy(draw_);
        }
        if (pixmap_ != None) {
            XFreePixmap(display_, pixmap_);
        }
        if (gc_ != nullptr) {
            XFreeGC(display_, gc_);
        }
        if (window_ != None) {
            // A window destroyed by someone else is not destroyed again. The trap absorbs an error
            // from a window that went after the last event was read.
            if (!destroyed_) {
                ErrorTrap trap(display_);
                XDestroyWindow(display_, window_);
                trap.failed();
            }
            // Nothing of ours may reach the program's loop after we are gone.
            XEvent event;
            // Drains every queued event for the window, whether or not it was destroyed here.
            while (XCheckIfEvent(display_, &event, event_of_window,
                                 reinterpret_cast<XPointer>(&window_))) {
            }
            // Focus goes back to what held it when create ran.
            restore_focus();
        }
    }

    void create(HWND owner) {
        const Window root = RootWindow(display_, screen_);
        // The window a window manager treats as the owner's top level; None
        // when the owner is gone.
        const Window owner_top = owner != 0 ? owner_top_level(owner) : None;
        // Centred on the screen by default: a 1920-pixel screen and a 400-pixel dialog give x =
        // 760.
        int x = (DisplayWidth(display_, screen_) - width_) / 2;
        int y = (DisplayHeight(display_, screen_) - height_) / 2;
        // The dialog is centred over the owner's top-level window instead when that window is
        // viewable and its position can be read. Errors from a window that vanishes meanwhile are
        // trapped and leave the screen centre. With the owner at x 100 and 300 wide, a 400-pixel
        // dialog gets x = 100 + (300 - 400) / 2 = 50.
        if (owner_top != None) {
            ErrorTrap trap(display_);
            XWindowAttributes attributes{};
            Window child = None;
            int owner_x = 0;
            int owner_y = 0;
            if (XGetWindowAttributes(display_, owner_top, &attributes) != 0 &&
                attributes.map_state == IsViewable &&
                XTranslateCoordinates(display_, owner_top, root, 0, 0, &owner_x, &owner_y,
                                      &child) &&
                !trap.failed()) {
                x = owner_x + (attributes.width - width_) / 2;
                y = owner_y + (attributes.height - height_) / 2;
            }
        }
        // Kept on screen: x is clamped to [0, screen width - dialog width], or to 0 when the
        // dialog is wider than the screen.
        x = std::clamp(x, 0, std::max(0, DisplayWidth(display_, screen_) - width_));
        y = std::clamp(y, 0, std::max(0, DisplayHeight(display_, screen_) - height_));

        // Read before the dialog's window exists, so restore_focus gets what held focus before.
        XGetInputFocus(display_, &previous_focus_, &previous_revert_);

        XSetWindowAttributes attributes{};
        attributes.background_pixel = pixels_.pixel(face_colour);
        attributes.border_pixel = 0;
        attributes.colormap = colormap_;
        // StructureNotifyMask brings the MapNotify and DestroyNotify that run acts on.
        attributes.event_mask =
            ExposureMask | KeyPressMask | ButtonPressMask | ButtonReleaseMask | StructureNotifyMask;
        window_ =
            XCreateWindow(display_, root, x, y, static_cast<unsigned>(width_),
                          static_cast<unsigned>(height_), 0, depth_, InputOutput, visual_,
                          CWBackPixel | CWBorderPixel | CWColormap | CWEventMask, &attributes);
        // Properties are set before mapping, while the window is still unmapped.
        set_properties(x, y, owner_top);

        // An off-screen copy of the whole window, at the same size and depth. repaint draws there
        // and show copies it over, so an Expose needs only a copy.
        pixmap_ = XCreatePixmap(display_, window_, static_cast<unsigned>(width_),
                                static_cast<unsigned>(height_), static_cast<unsigned>(depth_));
        gc_ = XCreateGC(display_, pixmap_, 0, nullptr);
        draw_ = XftDrawCreate(display_, pixmap_, visual_, colormap_);
        // Painted before mapping, so the first show after MapNotify copies a complete picture.
        repaint();
        XMapRaised(display_, window_);
    }

    // Reads the dialog's own events until it is answered.
    DialogResult run(const std::function<void(const X11DialogDriver::Shown&)>& idle_hook) {
        // Handed to the idle hook: the window, the button and box rectangles, and the current
        // notice.
        X11DialogDriver::Shown shown{window_, buttons_, boxes_, {}};
        // Escape, the close button, destruction and termination all answer with the last button.
        // run_modal rejects a spec without buttons, so last is at least 0.
        const int last = static_cast<int>(spec_.buttons.size()) - 1;
        bool mapped = false;
        int answer = -1;
        XEvent event;
        while (answer < 0) {
            // Asked to end: closed without an answer, before any more input.
            if (platform::termination_requested()) {
                answer = last;
                break;
            }
            const auto window = reinterpret_cast<XPointer>(&window_);
            // Only the dialog's events and MappingNotify are taken off the queue.
            if (!XCheckIfEvent(display_, &event, event_for_dialog, window)) {
                // The idle hook runs only after the window is mapped, and only when no event is
                // waiting, before blocking.
                if (mapped && idle_hook) {
                    shown.notice = notice_;
                    idle_hook(shown);
                }
                // false means termination was requested; the check at the top of the loop then
                // answers.
                if (!wait_for_event(event, window)) continue;
            }
            switch (event.type) {
                case MappingNotify:
                    XRefreshKeyboardMapping(&event.xmapping);
                    break;
                case MapNotify:
                    // Focus is taken when the window is first seen mapped, and only then.
                    if (!mapped) {
                        mapped = true;
                        take_focus();
                        show();
                    }
                    break;
                case Expose:
                    // Only the last Expose of a series copies, and it copies the whole pixmap,
                    // which covers every exposed area.
                    if (event.xexpose.count == 0) {
                        show();
                    }
                    break;
                case KeyPress:
                    // key and release return -1 while no answer is given, which keeps the loop
                    // going.
                    answer = key(event.xkey, last);
                    break;
                case ButtonPress:
                    press(event.xbutton);
                    break;
                case ButtonRelease:
                    answer = release(event.xbutton);
                    break;
                case ClientMessage:
                    // WM_DELETE_WINDOW, registered in set_properties, is the window manager's
                    // close request.
                    if (event.xclient.message_type == atoms_.wm_protocols &&
                        event.xclient.format == 32 &&
                        static_cast<Atom>(event.xclient.data.l[0]) == atoms_.wm_delete_window) {
                        answer = last;
                    }
                    break;
                case DestroyNotify:
                    // Destroyed by someone else: a close without an answer.
                    destroyed_ = true;
                    answer = last;
                    break;
                default:
                    break;
            }
            // Key events carry what was typed, so each event is wiped after use.
            explicit_bzero(&event, sizeof event);
        }
        // Values come back in field order, one per field of the spec, whatever the answer.
        DialogResult result{answer, {}};
        result.values.reserve(fields_.size());
        for (const Field& field : fields_) {
            result.values.emplace_back(field.text());
        }
        return result;
    }

  private:
    // Waits for an event of the dialog's, or for a termination signal: false
    // for the signal, which stays pending for the program's loop to take.
    bool wait_for_event(XEvent& event, XPointer window) {
        // Loops because poll can wake for input that is not the dialog's, or for a wake-up that
        // set no request.
        for (;;) {
            // Reads what the server has sent, after sending what is queued.
            if (XCheckIfEvent(display_, &event, event_for_dialog, window)) return true;
            if (platform::termination_requested()) return false;
            // The second descriptor is the termination wake-up; when it is negative, only the
            // display connection is watched. A timeout of -1 blocks until one is readable.
            pollfd watched[] = {{ConnectionNumber(display_), POLLIN, 0},
                                {platform::termination_wake_fd(), POLLIN, 0}};
            ::poll(watched, watched[1].fd >= 0 ? 2 : 1, -1);
        }
    }

    // Sizes are given in units at 96 DPI and scaled to the font cache's DPI: at 144 DPI,
    // scaled(12) is 18.
    int scaled(double pixels) const { return static_cast<int>(std::lround(pixels * scale_)); }

    int text_width(std::string_view utf8) const {
        return surface::text_extent(display_, font_, surface::decode_utf8(utf8)).width;
    }

    // Computes every position from top to bottom: icon and message, then the fields with their
    // notice line, then the centred row of buttons. y tracks the next free row, and the dialog
    // takes the widest part's width plus the margins.
    void lay_out() {
        const int margin = scaled(12);
        const int gap = scaled(12);
        const int line_height = font_->ascent + font_->descent;
        line_height_ = line_height;
        // Message lines wrap at five eighths of the screen width, 1200 on a 1920-pixel screen.
        const int max_text_width = DisplayWidth(display_, screen_) * 5 / 8;

        lines_ = wrap_text(spec_.text, max_text_width,
                           [this](std::string_view s) { return text_width(s); });
        // An empty message yields one empty line from wrap_text; it is dropped so it takes no
        // height.
        if (lines_.size() == 1 && lines_.front().empty()) {
            lines_.clear();
        }
        int text_block_width = 0;
        for (const auto& line : lines_) {
            text_block_width = std::max(text_block_width, text_width(line));
        }
        const int text_block_height = static_cast<int>(lines_.size()) * line_height;
        // Only the critical icon is drawn; any other icon leaves no room.
        icon_size_ = spec_.icon == DialogIcon::critical ? scaled(32) : 0;
        icon_x_ = margin;
        icon_y_ = margin;
        text_x_ = margin + (icon_size_ > 0 ? icon_size_ + gap : 0);
        const int top_height = std::max(icon_size_, text_block_height);
        // The shorter of the icon and the text block is centred vertically against the taller.
        text_y_ = margin + (top_height - text_block_height) / 2;
        int content_width = text_x_ - margin + text_block_width;
        int y = margin + top_height;

        if (!fields_.empty()) {
            int label_width = 0;
            for (const auto& field : spec_.fields) {
                label_width = std::max(label_width, text_width(field.label));
            }
            // Boxes line up after the widest label, with a gap only when some label has width.
            const int label_gap = label_width > 0 ? scaled(8) : 0;
            const int box_width = scaled(200);
            const int box_height = line_height + scaled(8);
            if (top_height > 0) {
                y += gap;
            }
            for (std::size_t i = 0; i < fields_.size(); ++i) {
                if (i > 0) {
                    y += scaled(6);
                }
                boxes_.push_back(
                    rectangle(margin + label_width + label_gap, y, box_width, box_height));
                labels_y_.push_back(y + (box_height - line_height) / 2);
                y += box_height;
            }
            label_x_ = margin;
            content_width = std::max(content_width, label_width + label_gap + box_width);
            // A line for the notice that a field is full.
            y += scaled(6);
            notice_y_ = y;
            y += line_height;
            content_width = std::max(content_width, text_width(field_full_notice()));
        }

        const int button_height = std::max(scaled(23), line_height + scaled(8));
        const int button_gap = scaled(6);
        std::vector<int> button_widths;
        int buttons_width = 0;
        for (const auto& label : spec_.buttons) {
            // Each button is at least 75 units wide, or its label plus 12 units on each side.
            button_widths.push_back(std::max(scaled(75), text_width(label) + scaled(24)));
            buttons_width += button_widths.back();
        }
        // spec_.buttons is never empty here, so this counts the gaps: three buttons of 75 with
        // gaps of 6 come to 237.
        buttons_width += button_gap * static_cast<int>(spec_.buttons.size() - 1);
        // Room for the caption in the title bar, and for the buttons.
        const int caption_width = std::min(text_width(spec_.title) + scaled(48), max_text_width);
        content_width = std::max({content_width, buttons_width, caption_width, scaled(160)});
        width_ = content_width + 2 * margin;
        // The gap above the buttons is left out when there is no icon, text or field above them.
        y += top_height > 0 || !fields_.empty() ? scaled(16) : 0;
        // Buttons are centred as a row; button 0, the default, is leftmost.
        int x = (width_ - buttons_width) / 2;
        for (const int button_width : button_widths) {
            buttons_.push_back(rectangle(x, y, button_width, button_height));
            x += button_width + button_gap;
        }
        height_ = y + button_height + margin;
    }

    void set_properties(int x, int y, Window owner_top) {
        const auto set_utf8 = [&](Atom property, const std::string& value) {
            XChangeProperty(display_, window_, property, atoms_.utf8_string, 8, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(value.data()),
                            static_cast<int>(value.size()));
        };
        // The title goes as UTF-8 in the EWMH name properties.
        set_utf8(atoms_.net_wm_name, spec_.title);
        set_utf8(atoms_.net_wm_icon_name, spec_.title);
        // The old name properties in the ICCCM text form, where the title can be put that way.
        XTextProperty name{};
        char* list[] = {const_cast<char*>(spec_.title.c_str())};
        const int status = Xutf8TextListToTextProperty(display_, list, 1, XStdICCTextStyle, &name);
        // Success means every character converted. A positive status counts characters that did
        // not convert, and the raw UTF-8 is written instead. The converted data is freed whenever
        // it was allocated (status >= Success).
        if (status == Success) {
            XSetWMName(display_, window_, &name);
            XSetWMIconName(display_, window_, &name);
        } else {
            set_utf8(XA_WM_NAME, spec_.title);
            set_utf8(XA_WM_ICON_NAME, spec_.title);
        }
        if (status >= Success && name.value != nullptr) {
            XFree(name.value);
        }

        XSizeHints* size = XAllocSizeHints();
        // Equal minimum and maximum sizes ask the window manager for a fixed size, matching the
        // pixmap, which is never resized.
        size->flags = USPosition | PPosition | PSize | PMinSize | PMaxSize;
        size->x = x;
        size->y = y;
        size->width = size->min_width = size->max_width = width_;
        size->height = size->min_height = size->max_height = height_;
        XSetWMNormalHints(display_, window_, size);
        XFree(size);

        XWMHints* hints = XAllocWMHints();
        hints->flags = InputHint | StateHint;
        // Input hint True lets the window manager give the dialog keyboard focus.
        hints->input = True;
        hints->initial_state = NormalState;
        XSetWMHints(display_, window_, hints);
        XFree(hints);

        XClassHint* class_hint = XAllocClassHint();
        char instance[] = "velmarin";
        char class_name[] = "Velmarin";
        class_hint->res_name = instance;
        class_hint->res_class = class_name;
        XSetClassHint(display_, window_, class_hint);
        XFree(class_hint);
        name_process(display_, window_, atoms_.net_wm_pid);

        // Close requests then arrive as a ClientMessage, which run turns into the last button.
        XSetWMProtocols(display_, window_, &atoms_.wm_delete_window, 1);

        XChangeProperty(display_, window_, atoms_.net_wm_window_type, XA_ATOM, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(&atoms_.net_wm_window_type_dialog),
                        1);
        // With an owner, the dialog is transient for the owner's top level and asks for the modal
        // state.
        if (owner_top != None) {
            XSetTransientForHint(display_, window_, owner_top);
            XChangeProperty(display_, window_, atoms_.net_wm_state, XA_ATOM, 32, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(&atoms_.net_wm_state_modal), 1);
        }
    }

    // Finds the top-level window above the owner by way of WM_STATE; the trap absorbs errors when
    // the owner is gone.
    Window owner_top_level(HWND owner) {
        ErrorTrap trap(display_);
        return top_level_of(display_, atoms_.wm_state, static_cast<Window>(owner));
    }

    // Errors are trapped and dropped: a failed focus change leaves the dialog open.
    void take_focus() {
        ErrorTrap trap(display_);
        XSetInputFocus(display_, window_, RevertToParent, CurrentTime);
        trap.failed();
    }

    // Nothing is restored when no focus was recorded; otherwise the recorded revert mode is put
    // back with the window.
    void restore_focus() {
        if (previous_focus_ == None) {
            return;
        }
        ErrorTrap trap(display_);
        XSetInputFocus(display_, previous_focus_, previous_revert_, CurrentTime);
        trap.failed();
    }

    // Returns the index of the answering button, or -1 to keep going: Return picks button 0 and
    // Escape the last.
    int key(XKeyEvent& event, int last) {
        std::array<char, 32> looked_up{};
        KeySym keysym = NoSymbol;
        // The looked-up text is used only by key_character and wiped right after; a negative count
        // is treated as 0.
        const int count =
            XLookupString(&event, looked_up.data(), looked_up.size(), &keysym, nullptr);
        const char32_t character = key_character(
            keysym,
            std::string_view(looked_up.data(), static_cast<std::size_t>(std::max(0, count))));
        explicit_bzero(looked_up.data(), looked_up.size());
        switch (keysym) {
            case XK_Return:
            case XK_KP_Enter:
                return 0;
            case XK_Escape:
                return last;
            case XK_Tab:
            case XK_ISO_Left_Tab:
            case XK_KP_Tab:
                if (!fields_.empty()) {
                    // Shift+Tab or ISO_Left_Tab moves back: with three fields, back from field 0
                    // goes to (0 + 3 - 1) % 3 = 2.
                    const bool back = keysym == XK_ISO_Left_Tab || (event.state & ShiftMask) != 0;
                    const std::size_t n = fields_.size();
                    focus_ = back ? (focus_ + n - 1) % n : (focus_ + 1) % n;
                    // Moving focus or erasing clears the full-field notice.
                    notice_.clear();
                    repaint();
                }
                return -1;
            case XK_BackSpace:
                if (!fields_.empty()) {
                    fields_[focus_].erase_last();
                    notice_.clear();
                    repaint();
                }
                return -1;
            default:
                break;
        }
        // Control characters, DEL, and keys with Control or Alt held type nothing. With no fields,
        // every key other than Return and Escape is ignored.
        if (fields_.empty() || character < 0x20 || character == 0x7F ||
            (event.state & (ControlMask | Mod1Mask)) != 0) {
            return -1;
        }
        if (!fields_[focus_].append(character)) {
            // Refused whole, never cut: the user is told, and hears it.
            notice_ = field_full_notice();
            XBell(display_, 0);
        }
        repaint();
        return -1;
    }

    // Focus goes to the box under the pointer, if any. pressed_ records the button under it, or
    // -1, and repaint draws that button in the pressed colour until release.
    void press(const XButtonEvent& event) {
        if (event.button != Button1) {
            return;
        }
        for (std::size_t i = 0; i < boxes_.size(); ++i) {
            if (inside(boxes_[i], event.x, event.y)) {
                focus_ = i;
            }
        }
        pressed_ = -1;
        for (std::size_t i = 0; i < buttons_.size(); ++i) {
            if (inside(buttons_[i], event.x, event.y)) {
                pressed_ = static_cast<int>(i);
            }
        }
        repaint();
    }

    // A click is a press and a release on the same button.
    int release(const XButtonEvent& event) {
        if (event.button != Button1 || pressed_ < 0) {
            return -1;
        }
        const int pressed = pressed_;
        pressed_ = -1;
        repaint();
        // The answer counts only if the pointer is still inside the same button, so releasing
        // elsewhere cancels.
        return inside(buttons_[static_cast<std::size_t>(pressed)], event.x, event.y) ? pressed : -1;
    }

    void fill(int x, int y, int width, int height, Rgb colour) {
        XSetForeground(display_, gc_, pixels_.pixel(colour));
        XFillRectangle(display_, pixmap_, gc_, x, y, static_cast<unsigned>(width),
                       static_cast<unsigned>(height));
    }

    // A rectangle with a one-pixel border.
    void frame(const XRectangle& r, Rgb border, Rgb inside_colour) {
        // Border first, then the inside, which leaves one pixel of border on each side.
        fill(r.x, r.y, r.width, r.height, border);
        fill(r.x + 1, r.y + 1, r.width - 2, r.height - 2, inside_colour);
    }

    void text(int x, int y, const std::vector<FcChar32>& characters, Rgb colour) {
        surface::draw_string(display_, draw_, visual_, colormap_, font_, x, y, characters, colour);
    }

    // Paints the whole dialog into the pixmap from scratch and copies it to the window; every
    // change of state repaints all of it.
    void repaint() {
        fill(0, 0, width_, height_, face_colour);
        if (icon_size_ > 0) {
            // The icon is recomputed on each repaint.
            const auto icon = stop_icon(icon_size_);
            surface::put_rgb(display_, pixmap_, gc_, visual_, depth_, pixels_, icon_x_, icon_y_,
                             icon_size_, icon_size_, icon.data(), icon_size_ * 3);
        }
        for (std::size_t i = 0; i < lines_.size(); ++i) {
            text(text_x_, text_y_ + static_cast<int>(i) * line_height_,
                 surface::decode_utf8(lines_[i]), text_colour);
        }
        for (std::size_t i = 0; i < fields_.size(); ++i) {
            paint_field(i);
        }
        if (!notice_.empty()) {
            text(label_x_, notice_y_, surface::decode_utf8(notice_), text_colour);
        }
        for (std::size_t i = 0; i < buttons_.size(); ++i) {
            const XRectangle& r = buttons_[i];
            // Button 0 is the one Return picks, so its border is drawn in the focus colour.
            const bool is_default = i == 0;
            frame(r, is_default ? focus_border : button_border,
                  static_cast<int>(i) == pressed_ ? button_pressed : button_colour);
            const auto label = surface::decode_utf8(spec_.buttons[i]);
            const int label_width = surface::text_extent(display_, font_, label).width;
            text(r.x + (r.width - label_width) / 2, r.y + (r.height - line_height_) / 2, label,
                 text_colour);
        }
        show();
    }

    void paint_field(std::size_t i) {
        text(label_x_, labels_y_[i], surface::decode_utf8(spec_.fields[i].label), text_colour);
        const XRectangle& box = boxes_[i];
        const bool focused = i == focus_;
        frame(box, focused ? focus_border : box_border, box_colour);
        // A masked field shows one mark a character; its text is never drawn.
        std::vector<FcChar32> shown =
            spec_.fields[i].masked
                ? std::vector<FcChar32>(fields_[i].code_points(), mask_character_)
                : surface::decode_utf8(fields_[i].text());
        const int padding = scaled(4);
        const int inner_width = box.width - 2 * padding;
        const int shown_width = surface::text_extent(display_, font_, shown).width;
        // Past the right edge the text scrolls so that its end stays in view.
        const int x = box.x + padding - std::max(0, shown_width + 1 - inner_width);
        const int y = box.y + (box.height - line_height_) / 2;
        // Text is clipped to the inside of the border, and the clip is cleared afterwards so later
        // drawing is not cut.
        XRectangle clip = rectangle(box.x + 1, box.y + 1, box.width - 2, box.height - 2);
        XftDrawSetClipRectangles(draw_, 0, 0, &clip, 1);
        text(x, y, shown, text_colour);
        XftDrawSetClip(draw_, nullptr);
        if (focused) {
            // The caret is a one-pixel bar at the end of the text, drawn only in the focused
            // field.
            fill(x + shown_width, y, 1, line_height_, text_colour);
        }
        // A visible field's decoded characters are wiped; a masked field's vector holds only mask
        // marks.
        if (!spec_.fields[i].masked) {
            std::fill(shown.begin(), shown.end(), 0);
        }
    }

    // XFlush sends the copy at once, so it is on screen before run next blocks.
    void show() {
        XCopyArea(display_, pixmap_, window_, gc_, 0, 0, static_cast<unsigned>(width_),
                  static_cast<unsigned>(height_), 0, 0);
        XFlush(display_);
    }

    Display* display_;
    // A reference: the spec given to run_modal must outlive the dialog.
    const DialogSpec& spec_;
    Atoms atoms_;
    int screen_;
    Visual* visual_;
    Colormap colormap_;
    int depth_;
    XftFont* font_;
    double scale_;
    surface::PixelLayout pixels_{};
    FcChar32 mask_character_ = '*';

    // Sized once in the constructor to the spec's field count. A Field cannot be copied, so the
    // vector never grows.
    std::vector<Field> fields_;
    // Index of the field that takes typed keys; it stays 0 when there are no fields, and key()
    // then never reads it.
    std::size_t focus_ = 0;
    std::string notice_;  // shown below the fields; empty for none
    int notice_y_ = 0;
    // Index of the button held down, or -1 for none.
    int pressed_ = -1;

    int width_ = 0;
    int height_ = 0;
    int line_height_ = 0;
    int icon_size_ = 0;
    int icon_x_ = 0;
    int icon_y_ = 0;
    int text_x_ = 0;
    int text_y_ = 0;
    std::vector<std::string> lines_;
    int label_x_ = 0;
    std::vector<int> labels_y_;
    std::vector<XRectangle> boxes_;
    std::vector<XRectangle> buttons_;

    Window window_ = None;
    // Set on DestroyNotify, so the destructor does not destroy the window again.
    bool destroyed_ = false;
    Pixmap pixmap_ = None;
    GC gc_ = nullptr;
    XftDraw* draw_ = nullptr;
    // The window and revert mode that held focus before create; None skips restoring.
    Window previous_focus_ = None;
    int previous_revert_ = RevertToParent;
};

}  // namespace

// Uses the vertical DPI the display driver has read.
X11DialogDriver::X11DialogDriver(X11Display& display)
    : X11DialogDriver(display.connection(), display.dpi().y) {}

// Without an X11Display, the vertical DPI is read from the connection itself.
X11DialogDriver::X11DialogDriver(Display* connection)
    : X11DialogDriver(connection, resolution(connection).y) {}

// The font cache belongs to the driver and is handed to every dialog it runs.
X11DialogDriver::X11DialogDriver(Display* connection, double dpi)
    : display_(connection),
      fonts_(std::make_unique<surface::FontCache>(connection, DefaultScreen(connection), dpi)) {}

X11DialogDriver::~X11DialogDriver() = default;

// Throws before anything is made when there are no buttons, since every close path answers with
// the last button. If termination was already requested, it returns closed_answer without showing
// a window. The Dialog lives on the stack, so its destructor tears down the window and restores
// focus whether run returns or throws.
DialogResult X11DialogDriver::run_modal(const DialogSpec& spec) {
    if (spec.buttons.empty()) {
        throw std::invalid_argument("a dialog needs at least one button");
    }
    // A program asked to end shows no more dialogs.
    if (platform::termination_requested()) return platform::closed_answer(spec);
    Dialog dialog(display_, *fonts_, spec);
    dialog.create(spec.owner);
    return dialog.run(idle_hook_);
}

}  // namespace velmarin::x11
