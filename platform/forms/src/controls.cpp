// Picture boxes, labels and timers: their windows, painting and events, and
// the conversions between the scales and pixels.
#include <algorithm>
#include <cmath>
#include <limits>

#include "forms_internal.h"
#include "velmarin/forms/errors.h"
#include "velmarin/platform/display_driver.h"
#include "velmarin/platform/user32.h"

namespace velmarin::forms {

namespace detail {

// Rounds with nearbyint, which under the default rounding mode takes ties to even. For example,
// 1500 twips at 15 twips per pixel gives 100, and 22.5 gives 1.5, which rounds to 2. The clamp to
// ±2^30 keeps the cast to int defined for very large values.
int to_pixels(double value, double units_per_pixel) {
    const double pixels = std::nearbyint(value / units_per_pixel);
    constexpr double limit = 1 << 30;
    return static_cast<int>(std::clamp(pixels, -limit, limit));
}

double twips_per_pixel_x() {
    return Screen().TwipsPerPixelX();
}
double twips_per_pixel_y() {
    return Screen().TwipsPerPixelY();
}

double ContainerState::units_per_pixel_x() const {
    // A pixel-scaled container counts one unit per pixel; otherwise a unit is a twip, and the
    // screen's twips per pixel converts it.
    return scale == ScaleMode::pixels ? 1.0 : twips_per_pixel_x();
}

double ContainerState::units_per_pixel_y() const {
    return scale == ScaleMode::pixels ? 1.0 : twips_per_pixel_y();
}

// Units are the container's scale, and the offset is the container's own border. For example, with
// 15 twips per pixel and a border of 2, Left 300 gives x = 22, and Width 1500 gives right = 122. A
// negative size becomes an empty rectangle.
RECT BoxState::pixel_rect() const {
    const double ux = container->units_per_pixel_x();
    const double uy = container->units_per_pixel_y();
    const int x = container->border() + to_pixels(left, ux);
    const int y = container->border() + to_pixels(top, uy);
    return {x, y, x + std::max(0, to_pixels(width, ux)), y + std::max(0, to_pixels(height, uy))};
}

// Takes the box's own border off both sides, with 0 as the floor: a rectangle 100 pixels wide with
// a 2-pixel border gives 96.
int BoxState::inner_width() const {
    const RECT r = pixel_rect();
    return std::max(0, r.right - r.left - 2 * border());
}

int BoxState::inner_height() const {
    const RECT r = pixel_rect();
    return std::max(0, r.bottom - r.top - 2 * border());
}

platform::Rgb to_rgb(OleColor colour) {
    // A system colour is chosen by its low byte alone; the three known indices map to fixed RGB
    // values, and any other raises unsupported.
    if (colour & 0x80000000u) {
        switch (colour & 0xFFu) {
            case vbWindowBackground & 0xFFu:
                return {255, 255, 255};
            case vbWindowText & 0xFFu:
                return {0, 0, 0};
            case vbButtonFace & 0xFFu:
                return {212, 208, 200};
            default:
                throw RuntimeError(ErrorNumber::unsupported, "unknown system colour");
        }
    }
    // Takes apart 0x00BBGGRR with red in the low byte, so vbRed 0x0000FF gives {255, 0, 0}.
    return {static_cast<std::uint8_t>(colour & 0xFF), static_cast<std::uint8_t>(colour >> 8 & 0xFF),
            static_cast<std::uint8_t>(colour >> 16 & 0xFF)};
}

// Keeps the Shift, Ctrl and Alt state in run_time().modifiers at indexes 0, 1 and 2, which match
// the shift bits 1, 2 and 4. Only key messages that pass through here update it.
void track_modifiers(UINT message, WPARAM wParam) {
    if (message != WM_KEYDOWN && message != WM_KEYUP) return;
    const bool down = message == WM_KEYDOWN;
    auto& modifiers = run_time().modifiers;
    switch (static_cast<int>(wParam)) {
        case VK_SHIFT:
            modifiers[0] = down;
            break;
        case VK_CONTROL:
            modifiers[1] = down;
            break;
        case VK_MENU:
            modifiers[2] = down;
            break;
        default:
            break;
    }
}

// For example, Shift and Alt held give 1 | 4 = 5.
Integer shift_state() {
    const auto& modifiers = run_time().modifiers;
    return static_cast<Integer>((modifiers[0] ? 1 : 0) | (modifiers[1] ? 2 : 0) |
                                (modifiers[2] ? 4 : 0));
}

namespace {

platform::FontSpec font_spec(const Font& font) {
    return {font.Name, font.Size, font.Bold, font.Italic, font.Charset};
}

// A classic sunken frame two pixels wide, inside a box of width x height.
void draw_sunken_border(platform::PaintDriver& paint, HWND window, int width, int height) {
    // Each side takes two pixel lines, so a box under 4 pixels either way gets no frame.
    if (width < 4 || height < 4) return;
    // r and b are the last column and the last row.
    const int r = width - 1;
    const int b = height - 1;
    const platform::Rgb shadow{128, 128, 128};
    const platform::Rgb dark{64, 64, 64};
    const platform::Rgb light{212, 212, 212};
    const platform::Rgb highlight{255, 255, 255};
    // The top and left edges get darker lines (shadow outside, dark inside) and the bottom and
    // right get lighter ones (highlight outside, light inside), which makes the frame look sunken.
    paint.draw_line(window, {0, 0}, {r - 1, 0}, shadow);
    paint.draw_line(window, {0, 0}, {0, b - 1}, shadow);
    paint.draw_line(window, {1, 1}, {r - 2, 1}, dark);
    paint.draw_line(window, {1, 1}, {1, b - 2}, dark);
    paint.draw_line(window, {0, b}, {r, b}, highlight);
    paint.draw_line(window, {r, 0}, {r, b}, highlight);
    paint.draw_line(window, {1, b - 1}, {r - 1, b - 1}, light);
    paint.draw_line(window, {r - 1, 1}, {r - 1, b - 1}, light);
}

void draw_label(platform::PaintDriver& paint, const ContainerState& surface, LabelState& label) {
    const LabelDesign& d = label.design;
    if (!d.Visible) return;
    // The size is measured first, so an opaque background covers the current text.
    autosize(label);
    const double ux = surface.units_per_pixel_x();
    const double uy = surface.units_per_pixel_y();
    const int x = surface.border() + to_pixels(d.Left, ux);
    const int y = surface.border() + to_pixels(d.Top, uy);
    if (d.Back == BackStyle::opaque)
        paint.fill_rect(surface.window,
                        {x, y, x + to_pixels(d.Width, ux), y + to_pixels(d.Height, uy)},
                        to_rgb(d.BackColor));
    paint.draw_text(surface.window, x, y, d.Caption, font_spec(d.Font), to_rgb(d.ForeColor));
}

}  // namespace

// Paints in layers: the back colour over the inner area, the picture clipped to the inner size,
// the labels in their list order, and the border last, so that nothing covers it. The whole paint
// is one try_step, so a failure drops whatever has not been painted yet.
void paint_surface(ContainerState& surface) {
    if (surface.window == 0) return;
    try_step([&] {
        platform::PaintDriver& paint = platform::paint_driver();
        const int border = surface.border();
        const int width = surface.inner_width();
        const int height = surface.inner_height();
        paint.fill_rect(surface.window, {border, border, border + width, border + height},
                        to_rgb(surface.back_color));
        if (const platform::Picture* picture = surface.picture()) {
            const int shown_width = std::min(picture->width(), width);
            const int shown_height = std::min(picture->height(), height);
            if (shown_width > 0 && shown_height > 0)
                paint.put_image(surface.window, border, border, shown_width, shown_height,
                                picture->rgb().data(), picture->width() * 3);
        }
        for (LabelState* label : surface.labels) draw_label(paint, surface, *label);
        if (border > 0)
            draw_sunken_border(paint, surface.window, width + 2 * border, height + 2 * border);
        paint.flush();
    });
}

void invalidate(const ContainerState& surface) {
    // Only asks for a WM_PAINT, without erasing; nothing happens while the surface has no window.
    if (surface.window != 0) InvalidateRect(surface.window, nullptr, FALSE);
}

void autosize(LabelState& label) {
    LabelDesign& d = label.design;
    // The flag is cleared before measuring, so a failed measurement is not retried until the
    // caption marks the label stale again.
    if (!d.AutoSize || !label.size_stale) return;
    label.size_stale = false;
    try_step([&] {
        const platform::TextExtent extent =
            platform::paint_driver().measure_text(d.Caption, font_spec(d.Font));
        // Converts the pixel extent into the container's scale: 40 pixels at 15 twips per pixel
        // gives 600.
        d.Width = static_cast<Single>(extent.width * label.container->units_per_pixel_x());
        d.Height = static_cast<Single>(extent.height * label.container->units_per_pixel_y());
    });
}

// Timers.

void start_timer(TimerState& timer) {
    const HWND window = timer.container->window;
    // running is true only when the timer is enabled, its interval is positive, its container has
    // a window and SetTimer succeeded. Each timer's id comes from the run time's counter, so an id
    // names one timer.
    timer.running = timer.enabled && timer.interval > 0 && window != 0 &&
                    SetTimer(window, timer.id, static_cast<UINT>(timer.interval), nullptr) != 0;
}

void stop_timer(TimerState& timer) {
    // KillTimer is called only for a running timer on an existing window and only while a display
    // driver exists; running is cleared in every case.
    if (timer.running && timer.container->window != 0 && platform::has_display_driver())
        KillTimer(timer.container->window, timer.id);
    timer.running = false;
}

void raise_tick(FormState& form, HWND window, UINT id) {
    for (TimerState* t : form.timers) {
        // A WM_TIMER for a stopped timer, or one from another window, matches no entry and is
        // ignored. The first match ends the search.
        if (!t->running || t->id != id || t->container->window != window) continue;
        Timer& timer = *t->self;
        if (timer.Tick) raise([&] { timer.Tick(); });
        return;
    }
}

namespace {

BoxState* box_of_window(HWND window) {
    // Holds the BoxState that create_box_window stored. After the destructor clears it, it is
    // null, and the window procedure then hands every message to DefWindowProcA.
    return reinterpret_cast<BoxState*>(GetWindowLongA(window, GWL_USERDATA));
}

Integer mouse_buttons(WPARAM wParam) {
    return static_cast<Integer>(((wParam & MK_LBUTTON) ? 1 : 0) | ((wParam & MK_RBUTTON) ? 2 : 0) |
                                ((wParam & MK_MBUTTON) ? 4 : 0));
}

// Shift and Ctrl come from wParam, which has no Alt flag, so Alt comes from the tracked key state.
Integer mouse_shift(WPARAM wParam) {
    return static_cast<Integer>(((wParam & MK_SHIFT) ? 1 : 0) | ((wParam & MK_CONTROL) ? 2 : 0) |
                                (run_time().modifiers[2] ? 4 : 0));
}

LRESULT box_procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    BoxState* b = box_of_window(window);
    if (b == nullptr) return DefWindowProcA(window, message, wParam, lParam);
    PictureBox& box = *b->self;
    switch (message) {
        case WM_PAINT:
            paint_surface(*b);
            // The run time paints before Paint is raised, so the handler draws on top of the back
            // colour, picture, labels and border.
            if (box.Paint) raise([&] { box.Paint(); });
            return 0;
        case WM_KEYDOWN: {
            // The modifiers are tracked before the state is read, so pressing Shift itself raises
            // KeyCode VK_SHIFT with Shift 1. The handler gets references to local copies, and
            // nothing reads its changes back.
            track_modifiers(message, wParam);
            Integer key_code = static_cast<Integer>(wParam);
            Integer shift = shift_state();
            if (box.KeyDown) raise([&] { box.KeyDown(key_code, shift); });
            return 0;
        }
        case WM_KEYUP:
            track_modifiers(message, wParam);
            return 0;
        case WM_MOUSEMOVE: {
            Integer button = mouse_buttons(wParam);
            Integer shift = mouse_shift(wParam);
            // Client pixels are measured from inside the border and converted into the box's own
            // scale: pixel 12, with border 2 and 15 twips per pixel, gives 150.
            Single x =
                static_cast<Single>((GET_X_LPARAM(lParam) - b->border()) * b->units_per_pixel_x());
            Single y =
                static_cast<Single>((GET_Y_LPARAM(lParam) - b->border()) * b->units_per_pixel_y());
            if (box.MouseMove) raise([&] { box.MouseMove(button, shift, x, y); });
            return 0;
        }
        case WM_TIMER:
            // The timers of controls in this box are set on this window, with the timer id in
            // wParam.
            raise_tick(*b->form, window, wParam);
            return 0;
        case WM_DESTROY:
            // The handle is cleared only if it still names this window.
            if (b->window == window) b->window = 0;
            return 0;
        default:
            return DefWindowProcA(window, message, wParam, lParam);
    }
}

}  // namespace

const char* box_class() {
    static constexpr const char* name = "VelmarinPictureBox";
    // Registration happens on every call, so the class exists before any window uses it.
    const WNDCLASSA window_class{0, box_procedure, name};
    RegisterClassA(&window_class);  // 0 once the class is known
    return name;
}

void create_box_window(BoxState& box) {
    const RECT r = box.pixel_rect();
    const HWND window =
        CreateWindowExA(0, box_class(), "", WS_CHILD | WS_CLIPSIBLINGS | WS_CLIPCHILDREN, r.left,
                        r.top, r.right - r.left, r.bottom - r.top, box.container->window);
    if (window == 0) throw RuntimeError(ErrorNumber::unsupported, "cannot create a picture box");
    // The state pointer is stored only after creation, so any message sent during CreateWindowExA
    // finds none and goes to DefWindowProcA.
    SetWindowLongA(window, GWL_USERDATA, reinterpret_cast<LONG_PTR>(&box));
    box.window = window;
    // SW_SHOWNA shows the window without activating it.
    if (box.visible) ShowWindow(window, SW_SHOWNA);
}

}  // namespace detail

using detail::BoxState;
using detail::LabelState;
using detail::TimerState;

// Picture boxes.

PictureBox::PictureBox(Container& container, PictureBoxDesign design)
    : state_(std::make_unique<BoxState>()) {
    BoxState& b = *state_;
    b.self = this;
    b.container = &container.container_state();
    // A box inside a picture box belongs to the same form as its container, and it joins that
    // form's list of boxes.
    b.form = b.container->form;
    b.scale = design.Scale;
    b.back_color = design.BackColor;
    b.left = design.Left;
    b.top = design.Top;
    b.width = design.Width;
    b.height = design.Height;
    b.visible = design.Visible;
    b.border_style = design.Border;
    b.fore_color = design.ForeColor;
    b.held_picture = std::move(design.Picture);
    b.form->boxes.push_back(&b);
    // A window is made now only on a form that is already loaded; otherwise loading the form
    // creates it.
    if (b.form->loaded && b.container->window != 0) detail::create_box_window(b);
}

PictureBox::~PictureBox() {
    BoxState& b = *state_;
    std::erase(b.form->boxes, &b);
    if (b.window != 0 && platform::has_display_driver()) {
        // The state pointer is cleared before DestroyWindow, so WM_DESTROY and any later message
        // never reach the BoxState as it goes away.
        SetWindowLongA(b.window, GWL_USERDATA, 0);
        DestroyWindow(b.window);
    }
}

Single PictureBox::Left() const {
    return state_->left;
}
Single PictureBox::Top() const {
    return state_->top;
}
Single PictureBox::Width() const {
    return state_->width;
}
Single PictureBox::Height() const {
    return state_->height;
}
// Each setter goes through Move, so a loaded box's window follows the change.
void PictureBox::Left(Single value) {
    Move(value, state_->top, state_->width, state_->height);
}
void PictureBox::Top(Single value) {
    Move(state_->left, value, state_->width, state_->height);
}
void PictureBox::Width(Single value) {
    Move(state_->left, state_->top, value, state_->height);
}
void PictureBox::Height(Single value) {
    Move(state_->left, state_->top, state_->width, value);
}

void PictureBox::Move(Single left, Single top, Single width, Single height) {
    BoxState& b = *state_;
    b.left = left;
    b.top = top;
    b.width = width;
    b.height = height;
    // Before the form loads, only the values are stored; the window is placed from them when it is
    // created.
    if (b.window == 0) return;
    const RECT r = b.pixel_rect();
    MoveWindow(b.window, r.left, r.top, r.right - r.left, r.bottom - r.top, TRUE);
}

Single PictureBox::ScaleWidth() const {
    // Inner pixels times the box's own units per pixel: 96 pixels in twips at 15 twips per pixel
    // gives 1440.
    return static_cast<Single>(state_->inner_width() * state_->units_per_pixel_x());
}

Single PictureBox::ScaleHeight() const {
    return static_cast<Single>(state_->inner_height() * state_->units_per_pixel_y());
}

bool PictureBox::Visible() const {
    return state_->visible;
}

void PictureBox::Visible(bool visible) {
    BoxState& b = *state_;
    b.visible = visible;
    if (b.window != 0) ShowWindow(b.window, visible ? SW_SHOWNA : SW_HIDE);
}

const std::shared_ptr<const platform::Picture>& PictureBox::Picture() const {
    return state_->held_picture;
}

void PictureBox::SetFocus() {
    if (state_->window != 0) ::SetFocus(state_->window);
}

void PictureBox::ZOrder(int position) {
    if (state_->window == 0) return;
    // 0 puts the box on top, and any other value puts it at the bottom.
    SetWindowPos(state_->window, position == 0 ? HWND_TOP : HWND_BOTTOM, 0, 0, 0, 0,
                 SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
}

HWND PictureBox::hWnd() const {
    return state_->window;
}
HDC PictureBox::hDC() const {
    // Returns the same window handle as hWnd.
    return state_->window;
}
ScaleMode PictureBox::scale_mode() const {
    return state_->scale;
}
detail::ContainerState& PictureBox::container_state() const {
    return *state_;
}

// Labels.

Label::Label(Container& container, LabelDesign design) : state_(std::make_unique<LabelState>()) {
    LabelState& l = *state_;
    l.container = &container.container_state();
    l.design = std::move(design);
    l.container->labels.push_back(&l);
    // Once the form is loaded, a new label is marked for measuring and its container for
    // repainting, so that it appears at the next paint.
    if (l.container->form->loaded) {
        l.size_stale = true;
        detail::invalidate(*l.container);
    }
}

Label::~Label() {
    std::erase(state_->container->labels, state_.get());
    // The container is repainted without the label only while a display driver exists.
    if (platform::has_display_driver()) detail::invalidate(*state_->container);
}

const std::string& Label::Caption() const {
    return state_->design.Caption;
}

void Label::Caption(std::string caption) {
    LabelState& l = *state_;
    l.design.Caption = std::move(caption);
    // Before loading, the caption is only stored.
    if (!l.container->form->loaded) return;
    l.size_stale = true;
    detail::invalidate(*l.container);
}

Single Label::Left() const {
    return state_->design.Left;
}
Single Label::Top() const {
    return state_->design.Top;
}
Single Label::Width() const {
    // The measurement comes first, so reading the size after a caption change gives the new size.
    detail::autosize(*state_);
    return state_->design.Width;
}
Single Label::Height() const {
    detail::autosize(*state_);
    return state_->design.Height;
}

// Timers.

Timer::Timer(Container& container, TimerDesign design) : state_(std::make_unique<TimerState>()) {
    TimerState& t = *state_;
    t.self = this;
    t.container = &container.container_state();
    t.interval = design.Interval;
    t.enabled = design.Enabled;
    // The id is unique across every timer, whichever form owns it.
    t.id = detail::run_time().next_timer_id++;
    t.container->form->timers.push_back(&t);
    // A timer made before loading is started by the form's load.
    if (t.container->form->loaded) detail::start_timer(t);
}

Timer::~Timer() {
    TimerState& t = *state_;
    // The timer is stopped before its entry leaves the form's list.
    detail::stop_timer(t);
    std::erase(t.container->form->timers, &t);
}

bool Timer::Enabled() const {
    return state_->enabled;
}

void Timer::Enabled(bool enabled) {
    TimerState& t = *state_;
    // An unchanged value returns at once, so enabling a running timer does not restart its pace.
    if (t.enabled == enabled) return;
    t.enabled = enabled;
    if (enabled)
        detail::start_timer(t);
    else
        detail::stop_timer(t);
}

int Timer::Interval() const {
    return state_->interval;
}

void Timer::Interval(int interval) {
    TimerState& t = *state_;
    t.interval = interval;
    // A disabled timer only stores the new interval. An enabled one restarts, and an interval of 0
    // or less leaves it stopped.
    if (!t.enabled) return;
    detail::stop_timer(t);
    detail::start_timer(t);
}

}  // namespace velmarin::forms
