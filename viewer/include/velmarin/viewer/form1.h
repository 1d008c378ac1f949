// The viewer's one window: a borderless full-screen form carrying the GL
// drawing surface Picture1, the help and notice pictures, the two timers and
// the view state.
//
// The names are the program's own, in Turkish, Czech and English:
//   Form1               the first form: this window
//   Foto_Buyuk          large photo: the 2048 x 2048 panorama
//   Foto_Kucuk          small photo: the 1024 x 1024 panorama
//   Foto_Orta_Mesaj     medium(-quality) message: the notice for the large photo
//   Foto_Dusuk_Mesaj    low(-quality) message: the notice for the small photo
//   opengl_ayarlar1     GL settings
//   Objekt              object: the textured sphere
//   otoc                rotate: one turn step and a redraw
//   Pohled              view: the viewport and projection
//   kamera              camera: the perspective and the eye
//   scroll_move         the wheel's zoom step
//   key_isle            handle a key
//   opengl_hareket      GL movement: the mouse look
//   ekran_koruyucu_yap  make (install as) a screen saver
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "velmarin/forms/forms.h"

namespace velmarin::viewer {

using forms::Integer;
using forms::Single;

// Reals are held in single precision and computed in double: a computation
// starts from held values widened to double, and its result is rounded to the
// nearest single-precision value when it is stored.
constexpr double in_double(Single held) {
    return held;
}
constexpr Single in_single(double result) {
    return static_cast<Single>(result);
}

class Form1 : public forms::Form {
  public:
    Form1();

    // View state. Keys, wheel and tour keep FieldOfView (degrees) and
    // ViewScale within the limits below; the scale's limits are the
    // single-precision values it is held in.
    std::int32_t FieldOfView = 0;
    Single RotX = 0, RotY = 0, RotZ = 0;
    Single ViewScale = 0;
    Single EyeX = 0, EyeY = 0, EyeZ = 0;
    Single CenterX = 0, CenterY = 0, CenterZ = 0;
    Single LastMouseX = 0, LastMouseY = 0;
    // Empty until the first tick of the tour counts it.
    std::optional<Integer> TourTicks;

    static constexpr std::int32_t kNarrowestView = 60;
    static constexpr std::int32_t kWidestView = 120;
    static constexpr Single kLeastScale = 0.00321f;
    static constexpr Single kGreatestScale = 9.99999f;

    // GL texture names; the first is the panorama.
    std::vector<std::uint32_t> Textures;

    // Controls, in stacking order within each container: a later sibling lies
    // above an earlier one.
    forms::PictureBox Picture1;
    forms::PictureBox Picture2;
    forms::PictureBox Foto_Buyuk;
    forms::PictureBox Foto_Kucuk;
    forms::PictureBox Foto_Dusuk_Mesaj;
    forms::PictureBox Foto_Orta_Mesaj;
    forms::Label Label1;
    forms::Timer Timer1;
    forms::Timer Timer2;

    // GL set-up and texture.
    void opengl_ayarlar1();
    bool LoadGLTextures();

    // Sphere, camera and redraws.
    void Objekt();
    void otoc();
    void Pohled();
    void kamera();
    void LightRedraw();
    void FullRedraw();

    // One zoom step of the mouse wheel.
    void scroll_move(const std::int32_t& wParam);

    // The keyboard: one command for one key code.
    void key_isle(const Integer& KeyCode);

    // One step of the mouse look, with the pointer's screen position as last
    // read; a re-centring writes the centre back through both.
    void opengl_hareket(LONG& X, LONG& Y);

    [[noreturn]] void ExitViewer();

    // Installs the program as a screen saver: a copy of its executable in
    // the system directory, with the extension ".scr".
    void ekran_koruyucu_yap();

    // The largest texture size the texture load works with; tests replace the
    // driver's answer to choose a picture without a matching GL.
    std::optional<std::int32_t> max_texture_size_override;

  protected:
    void Form_Load() override;
    void Form_Resize() override;
    void Form_Activate() override;
    void Form_Deactivate() override;
    void Form_Unload(Integer& Cancel) override;
    void Form_Terminate() override;

  private:
    void Picture1_Paint();
    void picture_KeyDown(Integer& KeyCode, Integer& Shift);
    void picture_MouseMove(Integer& Button, Integer& Shift, Single& X, Single& Y);
    void show_help();
    void recentre_pointer(LONG& X, LONG& Y);
    void Timer1_Timer();
    void Timer2_Timer();
    void model_view_step();
};

// The module variable of the active-window watch.
extern HWND ActiveAtStart;

}  // namespace velmarin::viewer
