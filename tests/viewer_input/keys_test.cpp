// The keyboard of the viewer: what each key changes and draws, the help
// picture, the exits, the bounds of the scale and the field of view, and the
// GL calls of the lighting presets.
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "viewer_fixture.h"

namespace velmarin::viewer {
namespace {

using test::gl_calls;
using test::GlCall;

// The part of the form's state that the keys change, compared field by field so that one EXPECT_EQ
// checks a whole row.
struct View {
    std::int32_t field_of_view;
    float scale, rot_x, rot_y;
    bool help_shown;
    bool operator==(const View&) const = default;
};

// Lets gtest print both views readably when a comparison fails.
std::ostream& operator<<(std::ostream& out, const View& v) {
    return out << "{fov " << v.field_of_view << ", scale " << v.scale << ", rotX " << v.rot_x
               << ", rotY " << v.rot_y << ", help " << v.help_shown << "}";
}

class Keys : public ShownViewer {
  protected:
    // The help flag is read from Picture2's visibility, so set_view and view round-trip through
    // the same picture box.
    View view() const {
        return {form->FieldOfView, form->ViewScale, form->RotX, form->RotY,
                form->Picture2.Visible()};
    }

    void set_view(const View& v) {
        form->FieldOfView = v.field_of_view;
        form->ViewScale = v.scale;
        form->RotX = v.rot_x;
        form->RotY = v.rot_y;
        form->Picture2.Visible(v.help_shown);
    }

    // A key as the picture box's window receives it; true when it ended the
    // viewer.
    bool key(int code, const forms::PictureBox* box = nullptr) {
        // Without a box, the key goes to Picture1, the drawing surface.
        const HWND window = (box ? *box : form->Picture1).hWnd();
        return ends([&] { SendMessageA(window, WM_KEYDOWN, static_cast<WPARAM>(code), 0); });
    }
};

// The view as it starts, turned a little, so that every key shows what it
// leaves alone.
constexpr View kStart{100, 0.6f, 5, -7, false};

TEST_F(Keys, EveryKeyRestartsTheTourAndDoesItsOneCommandWithItsRedraw) {
    // The frame lists name the calls that frame_calls keeps. light replays the list and swaps.
    // full starts a new list, swaps, sets the viewport, then starts another list and swaps.
    // lighting starts one list, swaps and sets the viewport.
    const std::vector<std::string> none;
    const std::vector<std::string> light{"glCallList", "swap"};
    const std::vector<std::string> full{"glNewList", "swap", "glViewport", "glNewList", "swap"};
    const std::vector<std::string> lighting{"glNewList", "swap", "glViewport"};
    struct Row {
        const char* name;
        int code;
        View after;
        std::vector<std::string> frames;
        bool ends = false;
    };
    // Worked values from kStart: Home multiplies 0.6 by 1.1 and End multiplies it by 0.9. Page
    // Down adds 3 to the field of view and Page Up takes 3 away. The arrows move one rotation by
    // 1. F2 sets the field of view to 120 and the scale to 0.00321. Esc with the help hidden shows
    // it as F1 does. F9 with the help already hidden, and every preset, leave the view as it was.
    const Row rows[] = {
        {"F1", VK_F1, {100, 0.6f, 5, -7, true}, none},
        {"Esc with the help hidden", VK_ESCAPE, {100, 0.6f, 5, -7, true}, none},
        {"F2", VK_F2, {120, 0.00321f, 5, -7, false}, full},
        {"F9", VK_F9, kStart, none},
        {"F10", VK_F10, kStart, none, true},
        {"Home", VK_HOME, {100, static_cast<float>(0.6f * 1.1), 5, -7, false}, light},
        {"End", VK_END, {100, static_cast<float>(0.6f * 0.9), 5, -7, false}, light},
        {"Page Down", VK_NEXT, {103, 0.6f, 5, -7, false}, full},
        {"Page Up", VK_PRIOR, {97, 0.6f, 5, -7, false}, full},
        {"Down", VK_DOWN, {100, 0.6f, 6, -7, false}, light},
        {"Up", VK_UP, {100, 0.6f, 4, -7, false}, light},
        {"Right", VK_RIGHT, {100, 0.6f, 5, -6, false}, light},
        {"Left", VK_LEFT, {100, 0.6f, 5, -8, false}, light},
        {"F4", VK_F4, kStart, lighting},
        {"F5", VK_F5, kStart, lighting},
        {"F6", VK_F6, kStart, lighting},
        {"F7", VK_F7, kStart, lighting},
        {"F8", VK_F8, kStart, lighting},
        {"F3", VK_F3, kStart, lighting},
    };
    // Each row starts from kStart with TourTicks at 7 and an empty call list, so it sees only its
    // own effects, and a restart of the tour shows as the drop to 0.
    for (const Row& row : rows) {
        set_view(kStart);
        form->TourTicks = 7;
        gl_calls().clear();
        EXPECT_EQ(key(row.code), row.ends) << row.name;
        EXPECT_EQ(form->TourTicks, 0) << row.name;
        EXPECT_EQ(view(), row.after) << row.name;
        EXPECT_EQ(frame_calls(), row.frames) << row.name;
        // A row that ended the viewer brings it back, so the rows after it still run against a
        // live form.
        if (row.ends) resume_after_exit();
    }
}

TEST_F(Keys, AKeyWithoutACommandOnlyRestartsTheTour) {
    const View shown{112, 2.5f, -30, 45, true};
    // Letters, a modifier, unused function keys and Enter match no command. The view, even with
    // the help shown, stays as set and no GL call is made, yet the tour still restarts.
    for (int code : {int{'A'}, VK_SHIFT, VK_F11, VK_F12, VK_RETURN}) {
        set_view(shown);
        form->TourTicks = 7;
        gl_calls().clear();
        EXPECT_FALSE(key(code)) << code;
        EXPECT_EQ(form->TourTicks, 0) << code;
        EXPECT_EQ(view(), shown) << code;
        EXPECT_TRUE(gl_calls().empty()) << code;
    }
}

TEST_F(Keys, TheHelpPictureIsCentredOnTheForm) {
    struct Case {
        int width, height;
        float left, top;
    };
    // Each corner is half the form's size less half the 650 by 290 picture: (1920 − 650) / 2 = 635
    // and (1080 − 290) / 2 = 395. An odd size keeps the half: (1365 − 650) / 2 = 357.5 and (767 −
    // 290) / 2 = 238.5.
    const Case cases[] = {{1920, 1080, 635, 395}, {1365, 767, 357.5f, 238.5f}};
    for (const Case& c : cases) {
        size_form(c.width, c.height);
        // F1 places the picture again while it shows; F9 while hidden is nothing.
        for (int code : {VK_F9, VK_F9, VK_F1, VK_F1}) key(code);
        EXPECT_TRUE(form->Picture2.Visible());
        EXPECT_EQ(form->Picture2.Left(), c.left) << c.width;
        EXPECT_EQ(form->Picture2.Top(), c.top) << c.width;
        EXPECT_EQ(form->Picture2.Width(), 650);
        EXPECT_EQ(form->Picture2.Height(), 290);
        EXPECT_TRUE(gl_calls().empty()) << "the GL picture is not drawn again";
    }
}

TEST_F(Keys, EscOverTheHelpPictureAndF10EndTheViewerThroughItsExit) {
    // The window procedure installed on Picture1 while the viewer runs; on exit, the viewer puts
    // OldWheelProc back in its place.
    const LONG_PTR wheel_proc = reinterpret_cast<LONG_PTR>(&GLinicializace::WheelProc);
    struct Case {
        const char* what;
        std::vector<int> codes;
    };
    const Case cases[] = {
        {"Esc twice: shows the help, then ends", {VK_ESCAPE, VK_ESCAPE}},
        {"F1, then Esc", {VK_F1, VK_ESCAPE}},
        {"F10", {VK_F10}},
    };
    for (const Case& c : cases) {
        // Hiding the help first makes the first Esc of the first case show the help rather than
        // end the viewer.
        form->Picture2.Visible(false);
        const HWND picture = form->Picture1.hWnd();
        ASSERT_EQ(GetWindowLongA(picture, GWL_WNDPROC), wheel_proc);
        ASSERT_TRUE(display->pointer_hidden());
        std::vector<bool> ended;
        for (int code : c.codes) {
            form->TourTicks = 7;
            ended.push_back(key(code));
        }
        // Only the last key of each case ends the viewer; every key before it returns false.
        std::vector<bool> expected(c.codes.size(), false);
        expected.back() = true;
        EXPECT_EQ(ended, expected) << c.what;
        EXPECT_TRUE(forms::ended()) << c.what;
        EXPECT_EQ(form->TourTicks, 0) << c.what;
        EXPECT_NE(GetWindowLongA(picture, GWL_WNDPROC), wheel_proc) << c.what << ": hook put back";
        EXPECT_EQ(GetWindowLongA(picture, GWL_WNDPROC), GLinicializace::OldWheelProc) << c.what;
        // The exit also shows the pointer again, which stayed hidden while the viewer ran.
        EXPECT_FALSE(display->pointer_hidden()) << c.what;
        // Brings back a running viewer, so the hook and hidden-pointer ASSERTs at the top of the
        // next case hold again.
        resume_after_exit();
    }
}

TEST_F(Keys, RepeatedKeysStopAtTheirBounds) {
    struct Case {
        const char* what;
        int before;  // a key pressed once first, or 0
        int code;
        int presses;
        std::function<double(const Form1&)> value;
        int first_at_bound;  // the press that first gives the bound
        double bound;
    };
    // Each value is read through a lambda as a double, so one loop serves the float scale, the
    // integer field of view and the rotation.
    const auto scale = [](const Form1& f) { return static_cast<double>(f.ViewScale); };
    const auto fov = [](const Form1& f) { return static_cast<double>(f.FieldOfView); };
    const auto rot_x = [](const Form1& f) { return static_cast<double>(f.RotX); };
    // Worked bounds: 0.6 × 1.1^29 ≈ 9.52 is still below the cap, while 1.1^30 would pass 10, so
    // press 30 first holds the float nearest 9.99999. 0.6 × 0.9^49 ≈ 0.0034 is above 0.00321, and
    // the 50th factor would go below it. 100 + 7 × 3 = 121 passes 120 at press 7, and 100 − 14 × 3
    // = 58 passes 60 at press 14. Up has no bound, so RotX is simply −100 after 100 presses.
    const Case cases[] = {
        {"Home from 0.6", 0, VK_HOME, 35, scale, 30, 9.999990463256836},
        {"End from 0.6", 0, VK_END, 55, scale, 50, static_cast<double>(0.00321f)},
        {"F2, then End", VK_F2, VK_END, 3, scale, 1, static_cast<double>(0.00321f)},
        {"Page Down from 100", 0, VK_NEXT, 9, fov, 7, 120},
        {"Page Up from 100", 0, VK_PRIOR, 16, fov, 14, 60},
        {"Up from 0, past the pole", 0, VK_UP, 100, rot_x, 100, -100},
    };
    for (const Case& c : cases) {
        // Rotations start at 0, so the Up case counts from zero and RotY can be checked after the
        // loop.
        set_view({100, 0.6f, 0, 0, false});
        if (c.before) key(c.before);
        std::vector<double> seen;
        for (int i = 0; i < c.presses; ++i) {
            key(c.code);
            seen.push_back(c.value(*form));
        }
        // at is the zero-based index of the press that first gives the bound. The press before it
        // must still differ, so a bound reached too early fails.
        const auto at = static_cast<std::size_t>(c.first_at_bound - 1);
        // For F2 then End, the bound already holds at the first press, so at is 0 and there is no
        // earlier press to compare.
        if (at > 0) {
            EXPECT_NE(seen[at - 1], c.bound) << c.what;
        }
        for (std::size_t i = at; i < seen.size(); ++i) {
            EXPECT_EQ(seen[i], c.bound) << c.what << ", press " << i + 1;
        }
    }
    // After the loop, the form still holds the last case's state, in which only RotX moved.
    EXPECT_EQ(form->RotY, 0) << "no key brings back another axis";
}

TEST_F(Keys, KeysReachTheViewerThroughEveryPictureBox) {
    const forms::PictureBox* boxes[] = {&form->Picture1,        &form->Picture2,
                                        &form->Foto_Orta_Mesaj, &form->Foto_Dusuk_Mesaj,
                                        &form->Foto_Kucuk,      &form->Foto_Buyuk};
    // Right adds one to RotY whichever of the six boxes receives it, so the expectation grows by
    // one per box.
    float expected = form->RotY;
    for (const forms::PictureBox* box : boxes) {
        form->TourTicks = 7;
        key(VK_RIGHT, box);
        expected += 1;
        EXPECT_EQ(form->RotY, expected);
        EXPECT_EQ(form->TourTicks, 0);
    }

    // From the keyboard: the focus is on the drawing surface, and a held
    // Shift changes nothing.
    form->TourTicks = 7;
    // press_key goes through the display's keyboard rather than SendMessageA, so the key reaches
    // whichever window has the focus; Shift alone still restarts the tour.
    display->press_key(VK_SHIFT);
    forms::DoEvents();
    EXPECT_EQ(form->TourTicks, 0);
    display->press_key(VK_F1);
    forms::DoEvents();
    EXPECT_TRUE(form->Picture2.Visible());
    display->release_key(VK_SHIFT);
    // With the focus moved to the help picture, F9 still arrives and hides it.
    form->Picture2.SetFocus();
    display->press_key(VK_F9);
    forms::DoEvents();
    EXPECT_FALSE(form->Picture2.Visible());
}

// Any component of a colour that the presets leave open.
constexpr float kAny = std::numeric_limits<float>::quiet_NaN();

// Compares a call with an expected one and treats a NaN in the expected values as any number. A
// plain != would reject it, since NaN equals nothing. Names, enumerated arguments and value counts
// must match exactly.
bool matches(const GlCall& expected, const GlCall& actual) {
    if (expected.name != actual.name || expected.enums != actual.enums ||
        expected.values.size() != actual.values.size())
        return false;
    for (std::size_t i = 0; i < expected.values.size(); ++i) {
        if (!std::isnan(expected.values[i]) && expected.values[i] != actual.values[i]) {
            return false;
        }
    }
    return true;
}

// Lists the calls one per line with their arguments, for the failure message of the preset test.
std::string describe(const std::vector<GlCall>& calls) {
    std::string text;
    for (const GlCall& call : calls) {
        text += call.name + "(";
        for (unsigned e : call.enums) text += std::to_string(e) + " ";
        for (float v : call.values) text += std::to_string(v) + " ";
        text += ")\n";
    }
    return text;
}

TEST_F(Keys, EachLightingPresetSetsItsSwitchesAndColoursThenDrawsOneFrame) {
    // The three switches that every preset sets: glEnable for F4 to F8 and glDisable for F3.
    const auto switches = [](const char* name) {
        return std::vector<GlCall>{
            {name, {GL_LIGHTING}, {}}, {name, {GL_LIGHT0}, {}}, {name, {GL_LIGHT1}, {}}};
    };
    // The ambient, diffuse and specular colours of LIGHT0, in that order.
    const auto colours = [](std::vector<float> ambient, std::vector<float> diffuse,
                            std::vector<float> specular) {
        return std::vector<GlCall>{{"glLightfv", {GL_LIGHT0, GL_AMBIENT}, std::move(ambient)},
                                   {"glLightfv", {GL_LIGHT0, GL_DIFFUSE}, std::move(diffuse)},
                                   {"glLightfv", {GL_LIGHT0, GL_SPECULAR}, std::move(specular)}};
    };
    // F8 follows its colours with material, texture, shading, smoothing, blending and line
    // settings. The last two ambient components of the material are left open.
    const std::vector<GlCall> soft_light_extras{
        {"glMaterialfv", {GL_FRONT, GL_AMBIENT}, {2, 3, kAny, kAny}},
        {"glEnable", {GL_COLOR_MATERIAL}, {}},
        {"glColorMaterial", {GL_FRONT_AND_BACK, GL_AMBIENT_AND_DIFFUSE}, {}},
        {"glMaterialfv", {GL_FRONT, GL_SHININESS}, {128}},
        {"glEnable", {GL_TEXTURE_2D}, {}},
        {"glPolygonMode", {GL_FRONT, GL_FILL}, {}},
        {"glShadeModel", {GL_FLAT}, {}},
        {"glEnable", {GL_NORMALIZE}, {}},
        {"glEnable", {GL_LINE_SMOOTH}, {}},
        {"glEnable", {GL_BLEND}, {}},
        {"glBlendFunc", {GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA}, {}},
        {"glHint", {GL_LINE_SMOOTH_HINT, GL_DONT_CARE}, {}},
        {"glLineWidth", {}, {0.5f}},
    };
    // The frame each preset ends with: list 1 compiled and run, the swap, then a viewport for the
    // 1024 by 768 form.
    const std::vector<GlCall> one_frame{{"glNewList", {1, GL_COMPILE_AND_EXECUTE}, {}},
                                        {"swap", {}, {}},
                                        {"glViewport", {}, {0, 0, 1024, 768}}};
    const auto join = [](std::initializer_list<std::vector<GlCall>> parts) {
        std::vector<GlCall> all;
        for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
        return all;
    };
    struct Case {
        const char* name;
        int code;
        std::vector<GlCall> calls;
    };
    // In this order, so that F3 comes after F8.
    const Case cases[] = {
        {"F4", VK_F4,
         join({switches("glEnable"), colours({0, 11, 0, 0}, {0, 100, 0, 0}, {0, 0, 0, 0})})},
        {"F5", VK_F5,
         join({switches("glEnable"), colours({11, 0, 0, 0}, {100, 0, 0, 0}, {0, 0, 0, 0})})},
        {"F6", VK_F6,
         join({switches("glEnable"), colours({0, 0, 25, 5}, {0, 0, 100, 5}, {0, 0, 0, 5})})},
        {"F7", VK_F7,
         join({switches("glEnable"),
               colours({25, 52, 55, 255}, {1000, 1000, 1000, 1000}, {1000, 1000, 1000, 1000})})},
        {"F8", VK_F8,
         join({switches("glEnable"),
               colours({0, kAny, kAny, kAny}, {0, kAny, kAny, kAny}, {0.8f, 0, kAny, kAny}),
               soft_light_extras})},
        {"F3 after F8", VK_F3,
         join({switches("glDisable"),
               colours({0, kAny, kAny, kAny}, {0, kAny, kAny, kAny}, {0, kAny, kAny, kAny})})},
    };
    // gl_enabled is never cleared between cases, so the switches each preset turns on carry into
    // the next one, and the checks after the loop rely on that.
    for (const Case& c : cases) {
        gl_calls().clear();
        key(c.code);
        // The sphere's own calls and the model view between the compile and
        // the swap are left out here; everything else is kept, in order.
        const std::vector<GlCall> expected = join({c.calls, one_frame});
        const std::vector<GlCall> actual = test::gl_calls_without(
            {"glBegin", "glEnd", "glColor3f", "glTexCoord2f", "glVertex3f", "glEndList", "glClear",
             "glMatrixMode", "glLoadIdentity", "glRotatef", "glScalef"});
        // The sizes are compared first, so the loop never reads past the end of actual.
        bool same = actual.size() == expected.size();
        for (std::size_t i = 0; same && i < expected.size(); ++i)
            same = matches(expected[i], actual[i]);
        EXPECT_TRUE(same) << c.name << "; expected:\n"
                          << describe(expected) << "got:\n"
                          << describe(actual);
    }
    // F3 switched the lights off and left what F8 switched on.
    for (unsigned off : {GL_LIGHTING, GL_LIGHT0, GL_LIGHT1})
        EXPECT_FALSE(test::gl_enabled().contains(off)) << off;
    for (unsigned on : {GL_COLOR_MATERIAL, GL_NORMALIZE, GL_BLEND, GL_LINE_SMOOTH, GL_TEXTURE_2D})
        EXPECT_TRUE(test::gl_enabled().contains(on)) << on;
}

}  // namespace
}  // namespace velmarin::viewer
