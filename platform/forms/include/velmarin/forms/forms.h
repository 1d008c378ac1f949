// The forms run time: forms, picture boxes, labels and timers with their
// events, message boxes, the application and screen objects, and the process
// end. The system's forms derive from Form and declare their controls as
// members, with their design properties given at construction.
//
// Units: a form's Left, Top, Width and Height are twips; a control's place and
// size are in its container's scale (pixels or twips), single precision, so
// half pixels are kept as values.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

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
class Control;

// What controls can sit in: a form or a picture box.
class Container {
public:
    virtual ~Container() = default;
    virtual ScaleMode scale_mode() const = 0;
    virtual HWND hWnd() const = 0;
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
// installed with SetWindowLongA sees every message before them.
class PictureBox : public Container {
public:
    PictureBox(Container& container, PictureBoxDesign design);
    ~PictureBox() override;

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
    void ZOrder(int position = 0);  // 0: above its siblings
    HWND hWnd() const override;
    HDC hDC() const;
    ScaleMode scale_mode() const override;

    std::function<void(Integer& KeyCode, Integer& Shift)> KeyDown;
    std::function<void(Integer& Button, Integer& Shift, Single& X, Single& Y)> MouseMove;
    std::function<void()> Paint;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

struct LabelDesign {
    std::string Caption;  // UTF-8
    Single Left = 0, Top = 0, Width = 0, Height = 0;
    OleColor ForeColor = vbWindowText;
    BackStyle Back = BackStyle::transparent;
    bool AutoSize = true;
    forms::Font Font;
    bool Visible = true;
};

// Text drawn on its container's surface; no window of its own.
class Label {
public:
    Label(Container& container, LabelDesign design);
    ~Label();
    const std::string& Caption() const;
    void Caption(std::string);
    Single Left() const;
    Single Top() const;
    Single Width() const;
    Single Height() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

struct TimerDesign {
    int Interval = 0;  // milliseconds; 0 never ticks
    bool Enabled = true;
};

// Runs on the window manager's message timers while its form is loaded.
class Timer {
public:
    Timer(Container& container, TimerDesign design);
    ~Timer();
    bool Enabled() const;
    void Enabled(bool);
    int Interval() const;
    void Interval(int);

    std::function<void()> Tick;  // the Timer event

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

struct FormDesign {
    std::string Caption;
    BorderStyle Border = BorderStyle::fixed_single;  // fixed single: close box, no max/min box
    WindowState State = WindowState::normal;
    ScaleMode Scale = ScaleMode::twips;
    Single ClientWidth = 0, ClientHeight = 0;  // twips
    OleColor BackColor = vbWindowBackground;
    bool AutoRedraw = false;  // a memory surface: no Paint of its own
    bool KeyPreview = false;
    bool ShowInTaskbar = true;
    StartUpPosition StartUp = StartUpPosition::manual;
    bool HasIcon = false;  // the program's icon
};

class Form : public Container {
public:
    explicit Form(FormDesign design);
    ~Form() override;  // raises Terminate when the form was ever loaded

    // Lifecycle. Show loads first when needed; Load runs the Load event and
    // leaves the form hidden.
    void Show();
    void Hide();
    void Load();
    void Unload();
    bool Loaded() const;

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
    HWND hWnd() const override;
    ScaleMode scale_mode() const override;

protected:
    virtual void Form_Load() {}
    virtual void Form_Resize() {}
    virtual void Form_Activate() {}
    virtual void Form_Deactivate() {}
    virtual void Form_Unload(Integer& Cancel) { (void)Cancel; }
    virtual void Form_Terminate() {}

private:
    friend struct FormEvents;
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// The default instance of a form class: a forms program refers to a form by
// its class name, and the run time creates that instance on first use and
// destroys it (raising Terminate) when the program ends normally.
Form& register_instance(std::unique_ptr<Form> form);
template <class F>
F& instance() {
    static F* form = nullptr;
    if (form == nullptr) form = &static_cast<F&>(register_instance(std::make_unique<F>()));
    return *form;
}

// The application object.
struct AppObject {
    std::string Title;
    bool TaskVisible() const;
    void TaskVisible(bool);
    std::string Path() const;     // the executable's folder
    std::string EXEName() const;  // the executable's name without extension
};
AppObject& App();

// The screen object.
struct ScreenObject {
    Single Width() const;  // twips
    Single Height() const;
    Single TwipsPerPixelX() const;
    Single TwipsPerPixelY() const;
};
ScreenObject& Screen();

// The argument text of the command line (what follows the program's name).
const std::string& Command();
void set_command_line(std::string text);

// A modal message box; the title defaults to the application title.
int MsgBox(const std::string& prompt, int buttons = vbOKOnly, const std::string& title = {});

// Writes a picture as a 24-bit BMP file at a Windows path.
void SavePicture(const platform::Picture& picture, const std::string& path);

// Ends the process at once: no further event of any form runs.
[[noreturn]] void End();

// Runs the start-up procedure, then the message loop while a form is loaded.
// Returns the process's exit status.
int run(void (*start_up)());

// Handles every message that waits, without blocking (tests, modal waits).
void DoEvents();

}  // namespace velmarin::forms
