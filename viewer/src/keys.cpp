/*
 * Handles the viewer's keyboard. A key from any picture box reaches key_isle, which restarts the
 * tour count and then changes the help box, the zoom, the field of view, the rotation or the
 * lighting. A lighting key sets whether lights are on, loads GL_LIGHT0's three colours, rebuilds
 * the model view and repaints (recompiling the sphere list), then resets the viewport and
 * projection.
 */
#include <GL/gl.h>

#include <array>

#include "velmarin/platform/user32.h"
#include "velmarin/viewer/form1.h"

namespace velmarin::viewer {

namespace {

using Colour = std::array<GLfloat, 4>;

// `on` enables or disables GL_LIGHTING, GL_LIGHT0 and GL_LIGHT1 together, while the colours go to
// GL_LIGHT0 alone.
struct LightingPreset {
    bool on;
    Colour ambient;
    Colour diffuse;
    Colour specular;
};

// GL_LIGHT0's colours for the keys F3 to F8, as they go to the GL: values
// above 1 are deliberate and are not scaled.
constexpr LightingPreset kLightsOff{false, {0, 0, 0, 1}, {0, 0, 0, 1}, {0, 0, 0, 1}};
constexpr LightingPreset kGreen{true, {0, 11, 0, 0}, {0, 100, 0, 0}, {0, 0, 0, 0}};
constexpr LightingPreset kRed{true, {11, 0, 0, 0}, {100, 0, 0, 0}, {0, 0, 0, 0}};
constexpr LightingPreset kBlue{true, {0, 0, 25, 5}, {0, 0, 100, 5}, {0, 0, 0, 5}};
constexpr LightingPreset kBright{
    true, {25, 52, 55, 255}, {1000, 1000, 1000, 1000}, {1000, 1000, 1000, 1000}};
constexpr LightingPreset kSoftLight{true, {0, 0.2f, 0.2f, 1}, {0, 0.9f, 0.9f, 1}, {0.8f, 0, 0, 1}};
constexpr Colour kSoftLightMaterialAmbient{2, 3, 0.2f, 1};

// Every preset loads all three colours, so nothing from an earlier preset is left on GL_LIGHT0.
void apply(const LightingPreset& preset) {
    for (GLenum capability : {GL_LIGHTING, GL_LIGHT0, GL_LIGHT1}) {
        if (preset.on) {
            glEnable(capability);
        } else {
            glDisable(capability);
        }
    }
    glLightfv(GL_LIGHT0, GL_AMBIENT, preset.ambient.data());
    glLightfv(GL_LIGHT0, GL_DIFFUSE, preset.diffuse.data());
    glLightfv(GL_LIGHT0, GL_SPECULAR, preset.specular.data());
}

// The soft light also turns on colour material, normalisation, blending and
// line smoothing, which stay on for the rest of the run.
void apply_soft_light_extras() {
    // Once colour material tracks ambient and diffuse, the current colour (white in Objekt)
    // replaces this front ambient for drawing.
    glMaterialfv(GL_FRONT, GL_AMBIENT, kSoftLightMaterialAmbient.data());
    glEnable(GL_COLOR_MATERIAL);
    glColorMaterial(GL_FRONT_AND_BACK, GL_AMBIENT_AND_DIFFUSE);
    const GLfloat shininess = 128;
    // 128 is the top of the range GL accepts for shininess.
    glMaterialfv(GL_FRONT, GL_SHININESS, &shininess);
    glEnable(GL_TEXTURE_2D);
    glPolygonMode(GL_FRONT, GL_FILL);
    glShadeModel(GL_FLAT);
    glEnable(GL_NORMALIZE);
    glEnable(GL_LINE_SMOOTH);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glHint(GL_LINE_SMOOTH_HINT, GL_DONT_CARE);
    glLineWidth(0.5f);
}

}  // namespace

// Every modifier combination is treated like the bare key.
void Form1::picture_KeyDown(Integer& KeyCode, Integer& /*Shift*/) {
    key_isle(KeyCode);
}

// Centres the 650 × 290 box: on 1920 × 1080 it lands at left 635, top 395. The size is set again
// on each call.
void Form1::show_help() {
    Picture2.Left(in_single(in_double(ScaleWidth()) / 2 - 325));
    Picture2.Top(in_single(in_double(ScaleHeight()) / 2 - 145));
    Picture2.Width(650);
    Picture2.Height(290);
    Picture2.Visible(true);
}

// Any key, even one with no case, sets the tour count back to 0, so the tour pauses until tick
// 250.
void Form1::key_isle(const Integer& KeyCode) {
    TourTicks = 0;
    const auto lighting = [this](const LightingPreset& preset, bool soft_light_extras = false) {
        apply(preset);
        if (soft_light_extras) apply_soft_light_extras();
        otoc();
        Pohled();
    };
    switch (KeyCode) {
        case VK_F1:
            show_help();
            break;
        // With the help hidden, Escape only shows it; pressed while the help is visible, it calls
        // ExitViewer.
        case VK_ESCAPE:
            if (Picture2.Visible()) ExitViewer();
            show_help();
            break;
        // The field of view belongs to the projection, so only a full redraw applies it.
        case VK_F2:
            FieldOfView = kWidestView;
            ViewScale = kLeastScale;
            FullRedraw();
            break;
        case VK_F9:
            Picture2.Visible(false);
            break;
        case VK_F10:
            ExitViewer();
            break;
        // Scale is part of the model view, so replaying the compiled list is enough: 0.6 becomes
        // 0.66, up to kGreatestScale.
        case VK_HOME:
            ViewScale = in_single(in_double(ViewScale) * (1 + 0.1));
            if (ViewScale > kGreatestScale) ViewScale = kGreatestScale;
            LightRedraw();
            break;
        // 0.6 becomes 0.54, down to kLeastScale.
        case VK_END:
            ViewScale = in_single(in_double(ViewScale) * (1 - 0.1));
            if (ViewScale < kLeastScale) ViewScale = kLeastScale;
            LightRedraw();
            break;
        // Widens by 3 degrees per press, up to kWidestView, and the projection is rebuilt.
        case VK_NEXT:
            FieldOfView = FieldOfView + 3;
            if (FieldOfView > kWidestView) FieldOfView = kWidestView;
            FullRedraw();
            break;
        case VK_PRIOR:
            FieldOfView = FieldOfView - 3;
            if (FieldOfView < kNarrowestView) FieldOfView = kNarrowestView;
            FullRedraw();
            break;
        // One degree per press; Down and Up turn about x, Right and Left about y.
        case VK_DOWN:
            RotX = in_single(in_double(RotX) + 1);
            LightRedraw();
            break;
        case VK_UP:
            RotX = in_single(in_double(RotX) - 1);
            LightRedraw();
            break;
        case VK_RIGHT:
            RotY = in_single(in_double(RotY) + 1);
            LightRedraw();
            break;
        case VK_LEFT:
            RotY = in_single(in_double(RotY) - 1);
            LightRedraw();
            break;
        case VK_F4:
            lighting(kGreen);
            break;
        case VK_F5:
            lighting(kRed);
            break;
        case VK_F6:
            lighting(kBlue);
            break;
        case VK_F7:
            lighting(kBright);
            break;
        case VK_F8:
            lighting(kSoftLight, true);
            break;
        case VK_F3:
            lighting(kLightsOff);
            break;
        default:
            break;
    }
}

}  // namespace velmarin::viewer
