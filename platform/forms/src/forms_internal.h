// The run time's records behind forms and controls, and the process-wide
// state of the run time: the loaded forms, the active form, the end.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "velmarin/forms/forms.h"
#include "velmarin/platform/paint.h"

namespace velmarin::forms::detail {

// What a form or a picture box holds for the controls inside it.
struct ContainerState {
    virtual ~ContainerState() = default;

    FormState* form = nullptr;  // the form this lies in (itself for a form)
    HWND window = 0;            // 0 while the form is not loaded
    ScaleMode scale = ScaleMode::twips;
    OleColor back_color = vbWindowBackground;
    std::vector<LabelState*> labels;  // in construction order, the last on top

    // Pixels of frame drawn inside the window, around the inner area.
    virtual int border() const { return 0; }
    // The inner area in pixels.
    virtual int inner_width() const = 0;
    virtual int inner_height() const = 0;
    // The picture drawn at the inner top left; nullptr for none.
    virtual const platform::Picture* picture() const { return nullptr; }
    double units_per_pixel_x() const;
    double units_per_pixel_y() const;
};

struct FormState : ContainerState {
    Form* self = nullptr;
    FormDesign design;
    // Twips: the place and size of the client area.
    Single left = 0, top = 0, width = 0, height = 0;
    bool loaded = false;
    bool visible = false;
    std::vector<BoxState*> boxes;  // every picture box of the form, in construction order
    std::vector<TimerState*> timers;

    int inner_width() const override;
    int inner_height() const override;
};

struct BoxState : ContainerState {
    PictureBox* self = nullptr;
    ContainerState* container = nullptr;
    Single left = 0, top = 0, width = 0, height = 0;  // the container's scale
    bool visible = true;
    BorderStyle border_style = BorderStyle::fixed_single;
    OleColor fore_color = vbWindowText;
    std::shared_ptr<const platform::Picture> held_picture;

    const platform::Picture* picture() const override { return held_picture.get(); }
    int border() const override { return border_style == BorderStyle::fixed_single ? 2 : 0; }
    int inner_width() const override;
    int inner_height() const override;
    // The window's place and size in pixels of the container's client area.
    RECT pixel_rect() const;
};

struct LabelState {
    ContainerState* container = nullptr;
    LabelDesign design;
    // An AutoSize label takes its text's size when the size is first needed
    // after a load or a new caption: measuring opens the font, which nothing
    // needs while the label is neither drawn nor asked for its size.
    bool size_stale = false;
};

struct TimerState {
    Timer* self = nullptr;
    ContainerState* container = nullptr;
    int interval = 0;
    bool enabled = false;
    bool running = false;
    UINT id = 0;
};

// The run time's process-wide state.
struct RunTime {
    bool ended = false;
    int end_status = 0;  // what the last End asked the process to exit with
    std::function<void()> end_hook;
    std::vector<FormState*> loaded;  // in loading order
    FormState* active = nullptr;     // the program's active form
    std::vector<std::unique_ptr<Form>> instances;
    bool task_visible = true;
    int icon_width = 0;
    int icon_height = 0;
    std::vector<std::uint8_t> icon_rgb;
    // Shift, Ctrl and Alt as the key messages last told them.
    std::array<bool, 3> modifiers{};
    UINT next_timer_id = 1;
};
RunTime& run_time();

// Raises an event unless the program has ended.
template <class Handler>
void raise(Handler&& handler) {
    if (!run_time().ended) handler();
}

// The nearest whole pixel, ties to even, for a value in units of
// units_per_pixel.
int to_pixels(double value, double units_per_pixel);
double twips_per_pixel_x();
double twips_per_pixel_y();

platform::Rgb to_rgb(OleColor colour);
// The Shift argument of key and mouse events: 1 Shift, 2 Ctrl, 4 Alt.
Integer shift_state();
// Follows Shift, Ctrl and Alt through the key messages of any of our windows.
void track_modifiers(UINT message, WPARAM wParam);

// Paints the back colour, the picture, the labels and the border of a
// container over its window; drawing failures leave the window as it is.
void paint_surface(ContainerState& surface);
// Asks for a repaint of the container's window.
void invalidate(const ContainerState& surface);

// The window classes of forms and picture boxes, registered on first use
// with the installed display.
const char* form_class();
const char* box_class();

// Creation and teardown of a control's window as its form loads and unloads.
void create_box_window(BoxState& box);
void start_timer(TimerState& timer);
void stop_timer(TimerState& timer);
// Sizes the label to its text when it asks for that and its size is stale.
void autosize(LabelState& label);
// A WM_TIMER on a window of the form: the Timer event of the running timer
// with that id.
void raise_tick(FormState& form, HWND window, UINT id);

}  // namespace velmarin::forms::detail
