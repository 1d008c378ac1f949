// The forms run time: forms, picture boxes, labels and timers with their
// events, message boxes, the application and screen objects, and the process
// end. The system's forms derive from Form and declare their controls as
// members, with their design properties given at construction.
//
// Units: a form's Left, Top, Width and Height are twips; a control's place and
// size are in its container's scale (pixels or twips), single precision, so
// half pixels are kept as values. The real windows get the nearest whole
// pixels (ties to even), with the screen's twips per pixel.
//
// A form's windows exist while it is loaded: loading creates the form's
// window and every control's window in the order the controls were
// constructed (a later sibling lies above an earlier one), starts the enabled
// timers and then runs Load. Unloading destroys them all.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <typeinfo>
#include <vector>

#include "velmarin/forms/app.h"
#include "velmarin/platform/picture.h"
#include "velmarin/platform/wintypes.h"

namespace velmarin::forms {

using Single = float;
using Integer = std::int16_t;

enum class ScaleMode : Integer { twips = 1, pixels = 3 };
enum class BorderStyle : Integer { none = 0, fixed_single = 1 };
enum class WindowState : Integer { normal = 0, maximized = 2 };
enum class StartUpPosition : Integer { manual = 0, center_screen = 2 };
enum class BackStyle : Integer { transparent = 0, opaque = 1 };

// 0x00BBGGRR, or a system colour: 0x80000000 | its index.
using OleColor = std::uint32_t;
inline constexpr OleColor vbBlack = 0x000000;
inline constexpr OleColor vbWhite = 0xFFFFFF;
inline constexpr OleColor vbRed = 0x0000FF;
inline constexpr OleColor vbWindowBackground = 0x80000005;
inline constexpr OleColor vbWindowText = 0x80000008;
inline constexpr OleColor vbButtonFace = 0x8000000F;

// Message box styles and answers.
inline constexpr int vbOKOnly = 0;
inline constexpr int vbCritical = 16;
inline constexpr int vbOK = 1;

struct Font {
    std::string Name = "MS Sans Serif";
    Single Size = 8.25f;
    bool Bold = false;
    bool Italic = false;
    Integer Charset = 0;
};

class Form;
class PictureBox;
class Label;
class Timer;

// The run time's own records behind the public objects.
namespace detail {
struct ContainerState;
struct FormState;
struct BoxState;
struct LabelState;
struct TimerState;
}  // namespace detail

// What controls can sit in: a form or a picture box.
class Container {
  public:
    virtual ~Container() = default;
    virtual ScaleMode scale_mode() const = 0;
    virtual HWND hWnd() const = 0;
    // For the run time: the container's record.
    virtual detail::ContainerState& container_state() const = 0;
};

struct PictureBoxDesign {
    Single Left = 0, Top = 0, Width = 0, Height = 0;  // the container's scale
    bool Visible = true;
    BorderStyle Border = BorderStyle::fixed_single;  // the default single sunken frame
    ScaleMode Scale = ScaleMode::twips;
    OleColor BackColor = vbWindowBackground;
    OleColor ForeColor = vbWindowText;
    std::shared_ptr<const platform::Picture> Picture;  // drawn at the inner top left
};

// A child window. The events are raised from its window procedure, so a hook
// installed with SetWindowLongA sees every message before them. Paint comes
// after the run time has painted the back colour, the picture, the labels and
// the border.
class PictureBox : public Container {
  public:
    PictureBox(Container& container, PictureBoxDesign design);
    ~PictureBox() override;
    PictureBox(const PictureBox&) = delete;
    PictureBox& operator=(const PictureBox&) = delete;

    Single Left() const;
    Single Top() const;
    Single Width() const;
    Single Height() const;
    void Left(Single);
    void Top(Single);
    void Width(Single);
    void Height(Single);
    void Move(Single left, Single top, Single width, Single height);
    Single ScaleWidth() const;  // inner size in its own scale
    Single ScaleHeight() const;
    bool Visible() const;
    void Visible(bool);
    const std::shared_ptr<const platform::Picture>& Picture() const;
    void SetFocus();
    void ZOrder(int position = 0);  // 0: above its siblings; 1: below them
    HWND hWnd() const override;     // 0 while its form is not loaded
    HDC hDC() const;
    ScaleMode scale_mode() const override;
    detail::ContainerState& container_state() const override;

    // Shift: 1 Shift, 2 Ctrl, 4 Alt. Button: 1 left, 2 right, 4 middle.
    std::function<void(Integer& KeyCode, Integer& Shift)> KeyDown;
    std::function<void(Integer& Button, Integer& Shift, Single& X, Single& Y)> MouseMove;
    std::function<void()> Paint;

  private:
    std::unique_ptr<detail::BoxState> state_;
};

struct LabelDesign {
    std::string Caption;  // UTF-8
    Single Left = 0, Top = 0, Width = 0, Height = 0;
    OleColor ForeColor = vbWindowText;
    OleColor BackColor = vbButtonFace;  // painted only when opaque
    BackStyle Back = BackStyle::transparent;
    bool AutoSize = true;  // width and height follow the text once the form loads
    forms::Font Font;
    bool Visible = true;
};

// Text drawn on its container's surface, beneath the container's child
// windows; no window of its own.
class Label {
  public:
    Label(Container& container, LabelDesign design);
    ~Label();
    Label(const Label&) = delete;
    Label& operator=(const Label&) = delete;

    const std::string& Caption() const;
    void Caption(std::string);
    Single Left() const;
    Single Top() const;
    Single Width() const;
    Single Height() const;

  private:
    std::unique_ptr<detail::LabelState> state_;
};

struct TimerDesign {
    int Interval = 0;  // milliseconds; 0 never ticks
    bool Enabled = true;
};

// Runs on the window manager's message timers, on its container's window,
// while its form is loaded.
class Timer {
  public:
    Timer(Container& container, TimerDesign design);
    ~Timer();
    Timer(const Timer&) = delete;
    Timer& operator=(const Timer&) = delete;

    bool Enabled() const;
    void Enabled(bool);  // true on a running timer changes nothing
    int Interval() const;
    void Interval(int);  // restarts the pace of a running timer

    std::function<void()> Tick;  // the Timer event

  private:
    std::unique_ptr<detail::TimerState> state_;
};

struct FormDesign {
    std::string Caption;
    BorderStyle Border = BorderStyle::fixed_single;  // fixed single: close box, no max/min box
    WindowState State = WindowState::normal;
    ScaleMode Scale = ScaleMode::twips;
    Single ClientWidth = 4680, ClientHeight = 3195;  // twips
    OleColor BackColor = vbWindowBackground;
    // Kept as the form's design gives them. A form here always repaints its
    // labels itself and raises no Paint, and keys always reach the focused
    // box, since no form of the program has key handlers of its own.
    bool AutoRedraw = false;
    bool KeyPreview = false;
    bool ShowInTaskbar = true;
    StartUpPosition StartUp = StartUpPosition::manual;  // centring happens as the form loads
    bool HasIcon = false;                               // the program's icon (set_program_icon)
};

class Form : public Container {
  public:
    explicit Form(FormDesign design);
    // Destroys the form's windows without raising any event: Terminate is
    // raised by whoever ends the form object's life through the run time
    // (destroy_instances), before the object goes.
    ~Form() override;
    Form(const Form&) = delete;
    Form& operator=(const Form&) = delete;

    // Lifecycle. Show loads first when needed and makes the form the
    // program's active form; Load runs the Load event and leaves the form
    // hidden; Unload raises Unload (a nonzero Cancel keeps the form loaded)
    // and destroys the windows. After End, Unload does nothing.
    void Show();
    void Load();
    void Unload();
    bool Loaded() const;

    // The form's client area, which the window manager's frame, if any,
    // surrounds.
    Single Left() const;  // twips
    Single Top() const;
    Single Width() const;
    Single Height() const;
    void Left(Single);
    void Top(Single);
    void Width(Single);
    void Height(Single);
    void Move(Single left, Single top, Single width, Single height);
    Single ScaleWidth() const;  // inner size in the form's scale
    Single ScaleHeight() const;
    const std::string& Caption() const;
    HWND hWnd() const override;  // 0 while not loaded
    ScaleMode scale_mode() const override;
    detail::ContainerState& container_state() const override;

  protected:
    virtual void Form_Load() {}
    virtual void Form_Resize() {}
    virtual void Form_Activate() {}
    virtual void Form_Deactivate() {}
    virtual void Form_Unload(Integer& Cancel) { (void)Cancel; }
    virtual void Form_Terminate() {}

  private:
    friend struct FormEvents;
    std::unique_ptr<detail::FormState> state_;
};

// The default instance of a form class: a forms program refers to a form by
// its class name, and the run time creates that instance on first use and
// destroys it (raising Terminate) when the program ends normally.
Form& register_instance(std::unique_ptr<Form> form);
Form* find_instance(const std::type_info& form_class);
template <class F>
F& instance() {
    if (Form* form = find_instance(typeid(F))) return static_cast<F&>(*form);
    return static_cast<F&>(register_instance(std::make_unique<F>()));
}
// Destroys the default instances, the latest first, raising each one's
// Terminate; the next use of a form class makes a new instance. run() calls
// this when the program ends normally.
void destroy_instances();

// The program's icon, for the forms whose design asks for it: rows top
// first, three bytes a pixel in the order red, green, blue. Kept as a copy.
void set_program_icon(int width, int height, std::span<const std::uint8_t> rgb);

// The application object.
struct AppObject {
    std::string Title;  // the executable's name until the program sets it
    bool TaskVisible() const;
    void TaskVisible(bool);       // false: no task-list entry for any form
    std::string Path() const;     // the executable's folder
    std::string EXEName() const;  // the executable's name without extension
};
AppObject& App();

// The screen object.
struct ScreenObject {
    Single Width() const;  // twips
    Single Height() const;
    Single TwipsPerPixelX() const;  // 1440 / the display's pixels per inch
    Single TwipsPerPixelY() const;
};
ScreenObject& Screen();

// A modal message box with one OK button; the title defaults to the
// application title. Styles other than vbOKOnly and vbCritical are refused
// with RuntimeError(unsupported).
int MsgBox(const std::string& prompt, int buttons = vbOKOnly, const std::string& title = {});

// Writes a picture as a 24-bit BMP file at a Windows path.
void SavePicture(const platform::Picture& picture, const std::string& path);
// The same, leaving in `image` the pixel bytes as the file holds them from
// byte 54, for a read-back to reuse (see Picture::save_bmp).
void SavePicture(const platform::Picture& picture, const std::string& path,
                 std::vector<std::uint8_t>& image);

// Ends the process at once: no further event of any form runs. The display
// is flushed and the process exits with the status given: 0 for an ordinary
// end, nonzero where the program ends because something failed.
[[noreturn]] void End(int exit_status = 0);
// The status the last End asked for (for tests, whose End comes back).
int end_status();

// Runs the start-up procedure, then the message loop while a form is loaded,
// then destroys the default instances. Returns the process's exit status: 0,
// or 1 after a RuntimeError that nothing handled, which is shown in a
// critical message box ("Run-time error 'N':" and the description, titled
// with the application title) and written to stderr.
int run(void (*start_up)());

// Handles every message that waits, timer ticks that are due included,
// without blocking.
void DoEvents();

// For tests. End calls the hook instead of ending the process and then
// throws EndRequested, which is not a std::exception, so that no handler's
// guard takes it; run() returns 0 when it arrives there. After End no event
// handler runs until reset_after_end().
struct EndRequested {};
void set_end_hook(std::function<void()> hook);
bool ended();
void reset_after_end();

}  // namespace velmarin::forms
