// Forms: their windows, lifecycle and events, the default instances, the
// application and screen objects, the message loop and the process end.
#include "velmarin/forms/forms.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <stdexcept>
#include <string>
#include <utility>

#include "forms_internal.h"
#include "velmarin/forms/errors.h"
#include "velmarin/platform/display_driver.h"
#include "velmarin/platform/paint.h"
#include "velmarin/platform/user32.h"

namespace velmarin::forms {

// The one way into a form's event handlers.
struct FormEvents {
    static void load(Form& f) { f.Form_Load(); }
    static void resize(Form& f) { f.Form_Resize(); }
    static void activate(Form& f) { f.Form_Activate(); }
    static void deactivate(Form& f) { f.Form_Deactivate(); }
    static void unload(Form& f, Integer& cancel) { f.Form_Unload(cancel); }
    static void terminate(Form& f) { f.Form_Terminate(); }
};

namespace detail {

RunTime& run_time() {
    static RunTime state;
    return state;
}

int FormState::inner_width() const {
    return std::max(0, to_pixels(width, twips_per_pixel_x()));
}

int FormState::inner_height() const {
    return std::max(0, to_pixels(height, twips_per_pixel_y()));
}

}  // namespace detail

namespace {

using detail::FormState;
using detail::raise;
using detail::run_time;

FormState* form_of_window(HWND window) {
    return reinterpret_cast<FormState*>(GetWindowLongA(window, GWL_USERDATA));
}

// Moves and sizes the form's window; Resize follows a change of size at once.
void place_form(FormState& f, Single left, Single top, Single width, Single height) {
    const bool resized = width != f.width || height != f.height;
    f.left = left;
    f.top = top;
    f.width = width;
    f.height = height;
    if (f.window != 0)
        MoveWindow(f.window, detail::to_pixels(left, detail::twips_per_pixel_x()),
                   detail::to_pixels(top, detail::twips_per_pixel_y()), f.inner_width(),
                   f.inner_height(), TRUE);
    if (resized && f.loaded) raise([&] { FormEvents::resize(*f.self); });
}

// Makes the form the program's active form: the one before it is
// deactivated, then it is activated.
void make_active(FormState& f) {
    auto& rt = run_time();
    if (rt.active == &f) return;
    FormState* previous = std::exchange(rt.active, &f);
    if (previous != nullptr) raise([&] { FormEvents::deactivate(*previous->self); });
    if (rt.active == &f) raise([&] { FormEvents::activate(*f.self); });
}

void set_tool_window(HWND window, bool tool) {
    const auto ex_style = static_cast<DWORD>(GetWindowLongA(window, GWL_EXSTYLE));
    const DWORD wanted = tool ? (ex_style | WS_EX_TOOLWINDOW) : (ex_style & ~WS_EX_TOOLWINDOW);
    if (wanted != ex_style) SetWindowLongA(window, GWL_EXSTYLE, static_cast<LONG_PTR>(wanted));
}

bool wants_tool_window(const FormState& f) {
    return !f.design.ShowInTaskbar || !run_time().task_visible;
}

void create_form_window(FormState& f) {
    const DWORD style =
        WS_CLIPCHILDREN |
        (f.design.Border == BorderStyle::none ? WS_POPUP : WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU);
    const DWORD ex_style = wants_tool_window(f) ? WS_EX_TOOLWINDOW : 0;
    const HWND window =
        CreateWindowExA(ex_style, detail::form_class(), f.design.Caption.c_str(), style,
                        detail::to_pixels(f.left, detail::twips_per_pixel_x()),
                        detail::to_pixels(f.top, detail::twips_per_pixel_y()), f.inner_width(),
                        f.inner_height(), 0);
    if (window == 0)
        throw RuntimeError(ErrorNumber::unsupported,
                           "cannot create the window of the form \"" + f.design.Caption + "\"");
    SetWindowLongA(window, GWL_USERDATA, reinterpret_cast<LONG_PTR>(&f));
    f.window = window;
    const auto& rt = run_time();
    if (f.design.HasIcon && rt.icon_width > 0)
        platform::set_window_icon(window, rt.icon_width, rt.icon_height, rt.icon_rgb.data(),
                                  rt.icon_width * 3);
}

// Destroys the form's windows and forgets that it was loaded; no event.
void tear_down(FormState& f) {
    auto& rt = run_time();
    for (detail::TimerState* t : f.timers) detail::stop_timer(*t);
    if (platform::has_display_driver()) {
        // A picture box may lie in another program's window by now, outside
        // the form's own tree of windows.
        for (auto it = f.boxes.rbegin(); it != f.boxes.rend(); ++it)
            if ((*it)->window != 0) DestroyWindow((*it)->window);
        if (f.window != 0) {
            SetWindowLongA(f.window, GWL_USERDATA, 0);
            DestroyWindow(f.window);
        }
    }
    for (detail::BoxState* b : f.boxes) b->window = 0;
    f.window = 0;
    f.loaded = false;
    f.visible = false;
    std::erase(rt.loaded, &f);
    if (rt.active == &f) rt.active = nullptr;
}

// The form's window was destroyed by the display (another program destroyed
// it, or a window it lay in went): the form unloads as after a close, except
// that nothing can keep it loaded now.
void unload_destroyed(FormState& f) {
    Integer cancel = 0;
    raise([&] { FormEvents::unload(*f.self, cancel); });
    if (f.loaded) tear_down(f);
    // This runs while the message loop waits for the display, not inside a
    // dispatched message after which the loop looks at the loaded forms; a
    // message wakes it to find that none is left.
    if (run_time().loaded.empty()) PostMessageA(0, WM_NULL, 0, 0);
}

void resize_from_outside(FormState& f, int width, int height) {
    if (width == f.inner_width() && height == f.inner_height()) return;
    f.width = static_cast<Single>(width * detail::twips_per_pixel_x());
    f.height = static_cast<Single>(height * detail::twips_per_pixel_y());
    raise([&] { FormEvents::resize(*f.self); });
}

LRESULT form_procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    FormState* f = form_of_window(window);
    if (f == nullptr) return DefWindowProcA(window, message, wParam, lParam);
    switch (message) {
        case WM_CLOSE:
            f->self->Unload();
            return 0;
        case WM_SIZE:
            resize_from_outside(*f, LOWORD(static_cast<DWORD>(lParam)),
                                HIWORD(static_cast<DWORD>(lParam)));
            return 0;
        case WM_PAINT:
            detail::paint_surface(*f);
            return 0;
        case WM_TIMER:
            detail::raise_tick(*f, window, wParam);
            return 0;
        case WM_ACTIVATE:
            // Activation coming back from another program raises nothing:
            // the form is the active form already.
            if (LOWORD(wParam) != WA_INACTIVE && f->visible)
                make_active(*f);
            else if (LOWORD(wParam) == WA_INACTIVE && lParam == 0)
                run_time().modifiers = {};
            break;
        case WM_KEYDOWN:
        case WM_KEYUP:
            detail::track_modifiers(message, wParam);
            break;
        case WM_DESTROY:
            // Unload clears the form's mark on its window before destroying
            // it, so only a destruction by the display gets here.
            if (f->window == window) unload_destroyed(*f);
            return 0;
        default:
            break;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

}  // namespace

namespace detail {

const char* form_class() {
    static constexpr const char* name = "VelmarinForm";
    const WNDCLASSA window_class{0, form_procedure, name};
    RegisterClassA(&window_class);  // 0 once the class is known
    return name;
}

}  // namespace detail

Form::Form(FormDesign design) : state_(std::make_unique<FormState>()) {
    FormState& f = *state_;
    f.self = this;
    f.form = &f;
    f.scale = design.Scale;
    f.back_color = design.BackColor;
    f.width = design.ClientWidth;
    f.height = design.ClientHeight;
    f.design = std::move(design);
}

Form::~Form() {
    try {
        tear_down(*state_);
    } catch (const RuntimeError&) {
        // The display went first; nothing is left to destroy.
    }
}

void Form::Load() {
    FormState& f = *state_;
    auto& rt = run_time();
    if (f.loaded || rt.ended) return;
    if (f.design.StartUp == StartUpPosition::center_screen) {
        f.left = static_cast<Single>((static_cast<double>(Screen().Width()) - f.width) / 2);
        f.top = static_cast<Single>((static_cast<double>(Screen().Height()) - f.height) / 2);
    }
    try {
        create_form_window(f);
        f.loaded = true;
        rt.loaded.push_back(&f);
        for (detail::BoxState* b : f.boxes) detail::create_box_window(*b);
    } catch (...) {
        tear_down(f);
        throw;
    }
    for (detail::LabelState* l : f.labels) l->size_stale = true;
    for (detail::BoxState* b : f.boxes)
        for (detail::LabelState* l : b->labels) l->size_stale = true;
    for (detail::TimerState* t : f.timers) detail::start_timer(*t);
    raise([&] { FormEvents::load(*this); });
}

void Form::Show() {
    FormState& f = *state_;
    if (!f.loaded) Load();
    if (!f.loaded || run_time().ended) return;
    if (f.design.State == WindowState::maximized)
        place_form(f, 0, 0, Screen().Width(), Screen().Height());
    if (!f.loaded) return;
    f.visible = true;
    ShowWindow(f.window, SW_SHOW);
    make_active(f);
}

void Form::Unload() {
    FormState& f = *state_;
    if (!f.loaded || run_time().ended) return;
    Integer cancel = 0;
    raise([&] { FormEvents::unload(*this, cancel); });
    if (cancel != 0 || !f.loaded) return;
    tear_down(f);
}

bool Form::Loaded() const {
    return state_->loaded;
}

Single Form::Left() const {
    return state_->left;
}
Single Form::Top() const {
    return state_->top;
}
Single Form::Width() const {
    return state_->width;
}
Single Form::Height() const {
    return state_->height;
}

void Form::Left(Single value) {
    Move(value, state_->top, state_->width, state_->height);
}
void Form::Top(Single value) {
    Move(state_->left, value, state_->width, state_->height);
}
void Form::Width(Single value) {
    Move(state_->left, state_->top, value, state_->height);
}
void Form::Height(Single value) {
    Move(state_->left, state_->top, state_->width, value);
}

void Form::Move(Single left, Single top, Single width, Single height) {
    place_form(*state_, left, top, width, height);
}

Single Form::ScaleWidth() const {
    return static_cast<Single>(state_->inner_width() * state_->units_per_pixel_x());
}

Single Form::ScaleHeight() const {
    return static_cast<Single>(state_->inner_height() * state_->units_per_pixel_y());
}

const std::string& Form::Caption() const {
    return state_->design.Caption;
}
HWND Form::hWnd() const {
    return state_->window;
}
ScaleMode Form::scale_mode() const {
    return state_->scale;
}
detail::ContainerState& Form::container_state() const {
    return *state_;
}

// Default instances.

Form& register_instance(std::unique_ptr<Form> form) {
    auto& instances = run_time().instances;
    instances.push_back(std::move(form));
    return *instances.back();
}

Form* find_instance(const std::type_info& form_class) {
    for (const auto& form : run_time().instances) {
        const Form& instance = *form;
        if (typeid(instance) == form_class) return form.get();
    }
    return nullptr;
}

void destroy_instances() {
    auto& instances = run_time().instances;
    while (!instances.empty()) {
        Form* form = instances.back().get();
        raise([&] { FormEvents::terminate(*form); });
        // The handler may have let instances go itself.
        auto it = std::find_if(instances.begin(), instances.end(),
                               [&](const auto& kept) { return kept.get() == form; });
        if (it == instances.end()) continue;
        std::unique_ptr<Form> going = std::move(*it);
        instances.erase(it);
    }
}

void set_program_icon(int width, int height, std::span<const std::uint8_t> rgb) {
    auto& rt = run_time();
    if (width <= 0 || height <= 0 ||
        rgb.size() < static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 3)
        throw RuntimeError(ErrorNumber::unsupported, "the icon's pixels do not fill its size");
    rt.icon_width = width;
    rt.icon_height = height;
    rt.icon_rgb.assign(rgb.begin(), rgb.end());
}

// The application and the screen.

AppObject& App() {
    static AppObject app = [] {
        AppObject made;
        try_step([&] { made.Title = app_exe_name(); });
        return made;
    }();
    return app;
}

bool AppObject::TaskVisible() const {
    return run_time().task_visible;
}

void AppObject::TaskVisible(bool visible) {
    auto& rt = run_time();
    rt.task_visible = visible;
    for (FormState* f : rt.loaded) set_tool_window(f->window, wants_tool_window(*f));
}

std::string AppObject::Path() const {
    return app_path();
}
std::string AppObject::EXEName() const {
    return app_exe_name();
}

ScreenObject& Screen() {
    static ScreenObject screen;
    return screen;
}

Single ScreenObject::Width() const {
    return static_cast<Single>(GetSystemMetrics(SM_CXSCREEN) * detail::twips_per_pixel_x());
}

Single ScreenObject::Height() const {
    return static_cast<Single>(GetSystemMetrics(SM_CYSCREEN) * detail::twips_per_pixel_y());
}

Single ScreenObject::TwipsPerPixelX() const {
    return static_cast<Single>(1440.0 / platform::display_dpi().x);
}

Single ScreenObject::TwipsPerPixelY() const {
    return static_cast<Single>(1440.0 / platform::display_dpi().y);
}

// The loop and the end.

int end_status() {
    return run_time().end_status;
}

void End(int exit_status) {
    auto& rt = run_time();
    rt.ended = true;
    rt.end_status = exit_status;
    if (rt.end_hook) {
        rt.end_hook();
        throw EndRequested{};
    }
    try_step([] { platform::paint_driver().flush(); });
    std::fflush(stdout);
    std::fflush(stderr);
    std::_Exit(exit_status);
}

namespace {

// The error number and text a failure that nothing handled is reported
// with. Running out of memory is the run time's own error 7 whichever way the
// library said it; any other foreign exception is an internal error.
std::pair<ErrorNumber, std::string> describe_failure(const std::exception& failure) {
    if (const auto* error = dynamic_cast<const RuntimeError*>(&failure))
        return {error->number(), error->what()};
    if (dynamic_cast<const std::bad_alloc*>(&failure) != nullptr ||
        dynamic_cast<const std::length_error*>(&failure) != nullptr)
        return {ErrorNumber::out_of_memory, "Out of memory"};
    return {ErrorNumber::internal_error, std::string("Internal error: ") + failure.what()};
}

// Ends the program after a failure that nothing handled: no handler runs
// any more, and the user and stderr learn what went wrong.
void report_unhandled(const std::exception& failure) {
    run_time().ended = true;
    const auto [number, description] = describe_failure(failure);
    const std::string text =
        "Run-time error '" + std::to_string(static_cast<int>(number)) + "':\n\n" + description;
    std::fprintf(stderr, "%s\n", text.c_str());
    try {
        MsgBox(text, vbCritical);
    } catch (const std::exception&) {
        // Without a dialog, stderr has told it.
    }
}

// Runs a piece of the program; -1 when it ran to its end, else the exit
// status it ended the program with.
template <class Piece>
int guarded(Piece&& piece) {
    try {
        piece();
        return -1;
    } catch (const EndRequested&) {
        return 0;
    } catch (const std::exception& failure) {
        report_unhandled(failure);
        return 1;
    }
}

}  // namespace

int run(void (*start_up)()) {
    auto& rt = run_time();
    int status = guarded([&] {
        start_up();
        MSG message;
        while (!rt.ended && !rt.loaded.empty() && GetMessageA(&message, 0, 0, 0) > 0)
            DispatchMessageA(&message);
    });
    if (status < 0) status = guarded([] { destroy_instances(); });
    // What a failure or the end left behind goes without events.
    rt.instances.clear();
    return status < 0 ? 0 : status;
}

void DoEvents() {
    MSG message;
    while (!run_time().ended && PeekMessageA(&message, 0, 0, 0, PM_REMOVE)) {
        if (message.message == WM_QUIT) {
            PostQuitMessage(static_cast<int>(message.wParam));
            return;
        }
        DispatchMessageA(&message);
    }
}

void set_end_hook(std::function<void()> hook) {
    run_time().end_hook = std::move(hook);
}

bool ended() {
    return run_time().ended;
}

void reset_after_end() {
    auto& rt = run_time();
    rt.ended = false;
    rt.end_status = 0;
    rt.active = nullptr;
    rt.modifiers = {};
    rt.task_visible = true;
}

}  // namespace velmarin::forms
