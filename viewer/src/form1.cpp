/*
 * Runs the viewer's window, a borderless, maximised, always-on-top form whose Picture1 carries the
 * GL surface. The other picture boxes sit on it and stay hidden until they are needed. Form_Load
 * first shrinks the form to nothing, then sets the camera and GL, hooks the wheel on Picture1's
 * window, hides the cursor and stretches the form over the whole screen. Form_Resize keeps
 * Picture1 filling the form and redraws for the new aspect. Deactivation, unload and termination
 * each go through ExitViewer, which undoes the hook and the hidden cursor before ending.
 */
#include "velmarin/viewer/form1.h"

#include <memory>

#include "velmarin/platform/user32.h"
#include "velmarin/resources/resources.h"
#include "velmarin/viewer/glinicializace.h"
#include "velmarin/viewer/title.h"

namespace velmarin::viewer {

namespace {

// Decodes the JPEG bytes into a picture held through a shared pointer to const, so a box design
// can carry it.
std::shared_ptr<const platform::Picture> embedded(std::span<const std::uint8_t> jpeg) {
    return std::make_shared<const platform::Picture>(platform::Picture::from_embedded_jpeg(jpeg));
}

// The design of a hidden, pixel-scaled box of the given size showing the embedded picture; each
// such box stays hidden until the load or the help makes it visible.
forms::PictureBoxDesign held_picture(std::span<const std::uint8_t> jpeg, Single width,
                                     Single height) {
    return {.Width = width,
            .Height = height,
            .Visible = false,
            .Scale = forms::ScaleMode::pixels,
            .Picture = embedded(jpeg)};
}

}  // namespace

// Zero until Timer1's first tick records the active window there; after that, any tick that finds
// another window active ends the program.
HWND ActiveAtStart = 0;

// The four Foto boxes are children of Picture1, so they lie over the GL surface; Foto_Kucuk and
// Foto_Buyuk are never shown, and LoadGLTextures only reads their pictures.
Form1::Form1()
    : forms::Form({.Caption = kTitle,
                   .Border = forms::BorderStyle::none,
                   .State = forms::WindowState::maximized,
                   .Scale = forms::ScaleMode::pixels,
                   .AutoRedraw = true,
                   .KeyPreview = true,
                   .ShowInTaskbar = false,
                   .StartUp = forms::StartUpPosition::center_screen,
                   .HasIcon = true}),
      Picture1(*this, {.Border = forms::BorderStyle::none, .Scale = forms::ScaleMode::pixels}),
      Picture2(*this, held_picture(resources::yardim(), 650, 290)),
      Foto_Buyuk(Picture1, held_picture(resources::foto_buyuk(), 2048, 2048)),
      Foto_Kucuk(Picture1, held_picture(resources::foto_kucuk(), 1024, 1024)),
      Foto_Dusuk_Mesaj(Picture1, held_picture(resources::foto_dusuk_mesaj(), 610, 80)),
      Foto_Orta_Mesaj(Picture1, held_picture(resources::foto_orta_mesaj(), 610, 80)),
      Label1(*this, {.Caption = "F1 = Yardım - F10 Çıkış",
                     .Left = 0,
                     // Placed 120 twips down, which the form's pixel scale
                     // turns into 8 pixels at 96 DPI.
                     .Top = in_single(120.0 / forms::Screen().TwipsPerPixelY()),
                     .ForeColor = forms::vbBlack,
                     .Back = forms::BackStyle::transparent,
                     .AutoSize = true}),
      Timer1(*this, {.Interval = 1, .Enabled = true}),
      Timer2(Picture1, {.Interval = 5000, .Enabled = true}) {
    // A repaint of Picture1 redraws the sphere into the current GL context.
    Picture1.Paint = [this] { Picture1_Paint(); };
    // The six picture boxes share one keyboard and one mouse look, so a key
    // or a movement acts the same whichever box receives it.
    for (forms::PictureBox* box :
         {&Picture1, &Picture2, &Foto_Orta_Mesaj, &Foto_Dusuk_Mesaj, &Foto_Kucuk, &Foto_Buyuk}) {
        // Shift is passed on but never used, so a key acts the same with any modifier held.
        box->KeyDown = [this](Integer& KeyCode, Integer& Shift) {
            picture_KeyDown(KeyCode, Shift);
        };
        box->MouseMove = [this](Integer& Button, Integer& Shift, Single& X, Single& Y) {
            picture_MouseMove(Button, Shift, X, Y);
        };
    }
    Timer1.Tick = [this] { Timer1_Timer(); };
    Timer2.Tick = [this] { Timer2_Timer(); };
}

void Form1::Form_Load() {
    // While the form has no size, the resizes and paints of the load skip their GL work, since
    // there is no current context and no height yet; the Move at the end gives the real size.
    Height(0);
    Width(0);
    EyeX = 0;
    EyeY = 0;
    // The eye at z 18 lies well inside the sphere, whose radius is 80 × 100 = 8000 units (4800 at
    // the starting scale of 0.6), so the picture is seen from within.
    EyeZ = 18;
    FieldOfView = 100;
    opengl_ayarlar1();
    HWND picture = Picture1.hWnd();
    // Replaces Picture1's window procedure and keeps the old one; ExitViewer puts it back.
    GLinicializace::HookWheel(picture);
    forms::App().TaskVisible(false);
    // ShowCursor keeps a display count, so the TRUE call in ExitViewer balances this one.
    ShowCursor(FALSE);
    Move(0, 0, forms::Screen().Width(), forms::Screen().Height());
}

void Form1::Form_Resize() {
    Picture1.Width(ScaleWidth());
    Picture1.Height(ScaleHeight());
    FullRedraw();
    // The halves are computed in double precision and kept in single, so an
    // odd inner size places the notice on a half pixel.
    const Single left = in_single(in_double(ScaleWidth()) / 2 - 305);
    const Single top = in_single(in_double(ScaleHeight()) / 2 - 40);
    // On a 1920 × 1080 inner area the notices go to left 960 − 305 = 655 and top 540 − 40 = 500,
    // which centres a 610 × 80 box.
    Foto_Dusuk_Mesaj.Move(left, top, 610, 80);
    Foto_Orta_Mesaj.Move(left, top, 610, 80);
}

// Raises the form above other windows without moving, sizing or activating it, and gives Picture1
// the focus so keys reach the shared handler.
void Form1::Form_Activate() {
    SetWindowPos(hWnd(), HWND_TOPMOST, 0, 0, 0, 0,
                 SWP_NOSIZE | SWP_NOMOVE | SWP_NOACTIVATE | SWP_SHOWWINDOW);
    Picture1.SetFocus();
}

// Any loss of activation ends the viewer.
void Form1::Form_Deactivate() {
    ExitViewer();
}

// Cancel is left untouched, so an unload is never refused.
void Form1::Form_Unload(Integer& /*Cancel*/) {
    ExitViewer();
}

void Form1::Form_Terminate() {
    ExitViewer();
}

void Form1::ExitViewer() {
    HWND picture = Picture1.hWnd();
    GLinicializace::UnhookWheel(picture);
    ShowCursor(TRUE);
    forms::End();
}

}  // namespace velmarin::viewer
