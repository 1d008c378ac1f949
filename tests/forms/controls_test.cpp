// Picture boxes and labels: geometry in pixels and twips, stacking, what the
// run time paints and when Paint comes, and the key and mouse events.
#include <algorithm>

#include "forms_fixture.h"
#include "velmarin/platform/user32.h"
#include "velmarin/resources/resources.h"

namespace forms_test {
namespace {

using forms::BorderStyle;
using forms::ScaleMode;
using velmarin::headless::PaintCall;
using velmarin::platform::Rgb;

// Each case moves a box in its own scale and then checks three things: the values kept as given,
// the whole-pixel window in the form, and the inner scale size.
struct GeometryCase {
    const char* what;
    double dpi;
    ScaleMode form_scale;
    BorderStyle border;
    ScaleMode box_scale;
    forms::Single left, top, width, height;
    RECT expected;  // the real window in the form's client area, pixels
    forms::Single scale_width, scale_height;
};

TEST_F(FormsTest, PictureBoxPlacesAreKeptAsGivenAndTheirWindowsGetWholePixels) {
    // Edges round half to even: 377.5 → 378 and 987.5 → 988, but 376.5 → 376 and 986.5 → 986. At
    // 192 dpi, 320 twips is 42.67 pixels, so the window is 43 pixels high, and the inner height is
    // 43 × 7.5 = 322.5 while Height stays 320. A sunken border takes 4 pixels from each size: 100
    // − 4 = 96. In twips, 9735 / 15 = 649 and (649 − 4) × 15 = 9675; 3615 / 15 = 241 and (241 − 4)
    // × 15 = 3555.
    const GeometryCase cases[] = {
        {"half pixels go to the even neighbour",
         96,
         ScaleMode::pixels,
         BorderStyle::none,
         ScaleMode::pixels,
         377.5f,
         343.5f,
         610,
         80,
         {378, 344, 988, 424},
         610,
         80},
        {"a half pixel below an even one",
         96,
         ScaleMode::pixels,
         BorderStyle::none,
         ScaleMode::pixels,
         376.5f,
         0,
         610,
         80,
         {376, 0, 986, 80},
         610,
         80},
        {"twips at 96 dpi, 15 to the pixel",
         96,
         ScaleMode::twips,
         BorderStyle::none,
         ScaleMode::twips,
         0,
         0,
         900,
         600,
         {0, 0, 60, 40},
         900,
         600},
        {"twips at 192 dpi, 7.5 to the pixel",
         192,
         ScaleMode::twips,
         BorderStyle::none,
         ScaleMode::twips,
         0,
         0,
         480,
         320,
         {0, 0, 64, 43},
         480,
         322.5f},
        {"the sunken border takes two pixels a side",
         96,
         ScaleMode::pixels,
         BorderStyle::fixed_single,
         ScaleMode::pixels,
         20,
         10,
         100,
         60,
         {20, 10, 120, 70},
         96,
         56},
        {"a bordered box measured in twips",
         96,
         ScaleMode::twips,
         BorderStyle::fixed_single,
         ScaleMode::twips,
         0,
         0,
         9735,
         3615,
         {0, 0, 649, 241},
         9675,
         3555},
    };
    for (const GeometryCase& c : cases) {
        SCOPED_TRACE(c.what);
        display->set_dpi(c.dpi, c.dpi);
        LoggingForm form(log, "F", {.Scale = c.form_scale, .ClientWidth = 15360});
        forms::PictureBox box(form, {.Border = c.border, .Scale = c.box_scale});
        // Moved before Load, when no window exists yet; the values are kept and used when Load
        // makes the window.
        box.Move(c.left, c.top, c.width, c.height);
        form.Load();
        EXPECT_EQ(box.Left(), c.left);
        EXPECT_EQ(box.Top(), c.top);
        EXPECT_EQ(box.Width(), c.width);
        EXPECT_EQ(box.Height(), c.height);
        EXPECT_EQ(box.ScaleWidth(), c.scale_width);
        EXPECT_EQ(box.ScaleHeight(), c.scale_height);
        const auto* w = display->window(box.hWnd());
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(w->parent, form.hWnd());
        // Here RECT is left, top, right and bottom, so right is x + width.
        EXPECT_EQ((RECT{w->x, w->y, w->x + w->width, w->y + w->height}), c.expected);

        // Moved while loaded, the window follows.
        box.Left(0);
        // Once loaded, setting a single coordinate moves the real window straight away.
        EXPECT_EQ(display->window(box.hWnd())->x, 0);
    }
}

TEST_F(FormsTest, ALaterSiblingLiesAboveAndZOrderRestacks) {
    LoggingForm form(log, "F", {.Scale = ScaleMode::pixels});
    forms::PictureBox a(form, {.Width = 50, .Height = 50});
    forms::PictureBox b(form, {.Width = 50, .Height = 50});
    forms::PictureBox c(form, {.Width = 50, .Height = 50, .Visible = false});
    // Inner is created inside box a, which has the default sunken border.
    forms::PictureBox inner(a, {.Left = 0, .Top = 0, .Width = 10, .Height = 10});
    form.Show();
    const auto stack = [&] { return display->window(form.hWnd())->children; };
    // Children are listed from bottom to top in creation order. The hidden box c still has a
    // window.
    EXPECT_EQ(stack(), (std::vector<HWND>{a.hWnd(), b.hWnd(), c.hWnd()}));
    EXPECT_FALSE(display->window(c.hWnd())->visible);
    // Inside a bordered box, places count from the inner area.
    EXPECT_EQ(display->window(inner.hWnd())->x, 2);
    EXPECT_EQ(display->window(inner.hWnd())->parent, a.hWnd());

    // ZOrder(0) brings a box to the top of its siblings, the end of the list; ZOrder(1) below
    // sends it to the bottom, the start.
    a.ZOrder(0);
    EXPECT_EQ(stack(), (std::vector<HWND>{b.hWnd(), c.hWnd(), a.hWnd()}));
    c.ZOrder(1);
    EXPECT_EQ(stack(), (std::vector<HWND>{c.hWnd(), b.hWnd(), a.hWnd()}));
    c.Visible(true);
    EXPECT_TRUE(display->window(c.hWnd())->visible);
}

// Keeps the calls made on one window, in the order they were recorded.
std::vector<PaintCall> calls_on(const std::vector<PaintCall>& calls, HWND window) {
    std::vector<PaintCall> on;
    std::copy_if(calls.begin(), calls.end(), std::back_inserter(on),
                 [&](const PaintCall& c) { return c.window == window; });
    return on;
}

TEST_F(FormsTest, TheRunTimePaintsBackPictureLabelsAndBorderBeforePaint) {
    const auto picture = std::make_shared<const velmarin::platform::Picture>(
        velmarin::platform::Picture::from_jpeg(velmarin::resources::yardim()));
    LoggingForm form(log, "F",
                     {.Scale = ScaleMode::pixels, .BackColor = forms::vbWhite, .AutoRedraw = true});
    forms::Label hint(form, {.Caption = "F1 = Yardım",
                             .Left = 0,
                             .Top = 8,
                             .ForeColor = forms::vbBlack,
                             .Font = {.Name = "Times New Roman", .Size = 14.25f, .Charset = 162}});
    forms::PictureBox framed(form, {.Left = 20,
                                    .Top = 30,
                                    .Width = 100,
                                    .Height = 60,
                                    .Scale = ScaleMode::pixels,
                                    .Picture = picture});
    forms::Label caption(framed,
                         {.Caption = "Kart", .Left = 5, .Top = 6, .ForeColor = forms::vbRed});
    forms::PictureBox surface(form, {.Left = 200,
                                     .Width = 80,
                                     .Height = 40,
                                     .Border = BorderStyle::none,
                                     .Scale = ScaleMode::pixels,
                                     .BackColor = forms::vbBlack});
    std::size_t calls_at_framed_paint = 0, calls_at_surface_paint = 0;
    framed.Paint = [&] { calls_at_framed_paint = paint->calls().size(); };
    surface.Paint = [&] { calls_at_surface_paint = paint->calls().size(); };
    form.Show();
    forms::DoEvents();

    // The form: its back colour and its label; a form raises no Paint.
    const auto on_form = calls_on(paint->calls(), form.hWnd());
    // The default design size of 4680 x 3195 twips is 312 x 213 pixels, hence the fill rectangle.
    ASSERT_EQ(on_form.size(), 2u);
    EXPECT_EQ(on_form[0].kind, PaintCall::Kind::fill_rect);
    EXPECT_EQ(on_form[0].rect, (RECT{0, 0, 312, 213}));
    EXPECT_EQ(on_form[0].colour, (Rgb{255, 255, 255}));
    EXPECT_EQ(on_form[1].kind, PaintCall::Kind::draw_text);
    EXPECT_EQ(on_form[1].text, "F1 = Yardım");
    EXPECT_EQ(on_form[1].from, (POINT{0, 8}));
    EXPECT_EQ(on_form[1].colour, (Rgb{0, 0, 0}));
    EXPECT_EQ(on_form[1].font.name, "Times New Roman");
    EXPECT_EQ(on_form[1].font.size_points, 14.25);
    // Font name, point size and charset 162 reach the paint driver unchanged.
    EXPECT_EQ(on_form[1].font.charset, 162);

    // The framed box: inner back, the picture cut to the inner area, its
    // label, then the sunken frame; Paint after all of it.
    const auto on_framed = calls_on(paint->calls(), framed.hWnd());
    ASSERT_EQ(on_framed.size(), 11u);
    // A 100 x 60 box with a 2-pixel border has its inner area from 2,2 to 98,58.
    EXPECT_EQ(on_framed[0].rect, (RECT{2, 2, 98, 58}));
    EXPECT_EQ(on_framed[1].kind, PaintCall::Kind::put_image);
    EXPECT_EQ(on_framed[1].rect, (RECT{2, 2, 98, 58}));
    const auto& rgb = picture->rgb();
    // The picture is cut to the 96 x 56 inner area. Source rows are 650 pixels × 3 bytes and cut
    // rows are 96 × 3, so rows 0 and 55 check the first and the last inner rows.
    for (int row : {0, 55}) {
        const auto* source = rgb.data() + static_cast<std::ptrdiff_t>(row) * 650 * 3;
        EXPECT_TRUE(std::equal(source, source + 96 * 3, on_framed[1].pixels.begin() + row * 96 * 3))
            << "row " << row;
    }
    EXPECT_EQ(on_framed[2].text, "Kart");
    // The label's place 5,6 is counted from inside the border, so it is drawn at 7,8.
    EXPECT_EQ(on_framed[2].from, (POINT{7, 8}));
    EXPECT_EQ(on_framed[2].colour, (Rgb{255, 0, 0}));
    struct Line {
        POINT from, to;
        Rgb colour;
    };
    // Top and left edges are dark (128 outside, 64 inside), and bottom and right edges are light
    // (255 outside, 212 inside), which gives a sunken look; the outer lines run one pixel further
    // than the inner ones.
    const Line frame[] = {
        {{0, 0}, {98, 0}, {128, 128, 128}},   {{0, 0}, {0, 58}, {128, 128, 128}},
        {{1, 1}, {97, 1}, {64, 64, 64}},      {{1, 1}, {1, 57}, {64, 64, 64}},
        {{0, 59}, {99, 59}, {255, 255, 255}}, {{99, 0}, {99, 59}, {255, 255, 255}},
        {{1, 58}, {98, 58}, {212, 212, 212}}, {{98, 1}, {98, 58}, {212, 212, 212}},
    };
    for (int i = 0; i < 8; ++i) {
        const PaintCall& line = on_framed[static_cast<std::size_t>(3 + i)];
        EXPECT_EQ(line.kind, PaintCall::Kind::draw_line) << i;
        EXPECT_EQ(line.from, frame[i].from) << i;
        EXPECT_EQ(line.to, frame[i].to) << i;
        EXPECT_EQ(line.colour, frame[i].colour) << i;
    }
    // Paint ran after all of the framed box's calls. Of the calls recorded before Paint, all 11 on
    // that window are already there.
    ASSERT_NE(calls_at_framed_paint, 0u);
    EXPECT_EQ(
        calls_on({paint->calls().begin(),
                  paint->calls().begin() + static_cast<std::ptrdiff_t>(calls_at_framed_paint)},
                 framed.hWnd())
            .size(),
        11u);

    // A borderless box without picture, a drawing surface: its back colour
    // comes before Paint and nothing of the run time's after it.
    const auto on_surface = calls_on(paint->calls(), surface.hWnd());
    ASSERT_EQ(on_surface.size(), 1u);
    EXPECT_EQ(on_surface[0].colour, (Rgb{0, 0, 0}));
    // The surface's fill was recorded before its Paint ran.
    EXPECT_GT(calls_at_surface_paint, 0u);
    // Nothing of the run time's is drawn on the surface after its Paint.
    EXPECT_EQ(
        calls_on({paint->calls().begin() + static_cast<std::ptrdiff_t>(calls_at_surface_paint),
                  paint->calls().end()},
                 surface.hWnd())
            .size(),
        0u);
}

TEST_F(FormsTest, LabelsSizeToTheirTextInTheContainersScaleAndRepaintWhenItChanges) {
    LoggingForm form(log, "F");
    forms::PictureBox box(form, {.Width = 3000, .Height = 1500, .Border = BorderStyle::none});
    const forms::Font font{.Name = "Times New Roman", .Size = 14.25f, .Charset = 162};
    forms::Label label(box, {.Caption = "Velmarin", .Left = 480, .Top = 240, .Font = font});
    // With AutoSize off, the given size is kept and the caption is not measured for it.
    forms::Label fixed(box, {.Caption = "sabit", .Width = 75, .Height = 330, .AutoSize = false});
    form.Show();
    forms::DoEvents();

    const auto measured = paint->measure_text(
        "Velmarin", {.name = "Times New Roman", .size_points = 14.25, .charset = 162});
    // The container works in twips at 96 dpi, so the measured pixels are multiplied by 15.
    EXPECT_EQ(label.Width(), measured.width * 15.0f);
    EXPECT_EQ(label.Height(), measured.height * 15.0f);
    EXPECT_EQ(fixed.Width(), 75);
    EXPECT_EQ(fixed.Height(), 330);
    const auto drawn = calls_on(paint->calls(), box.hWnd());
    ASSERT_EQ(drawn.size(), 3u);
    // The calls are the back fill and then the two labels in creation order; 480,240 twips is
    // 32,16 pixels.
    EXPECT_EQ(drawn[1].from, (POINT{32, 16}));

    paint->clear();
    // A caption change re-sizes the label at once, and the next DoEvents repaints the box.
    label.Caption("Velmarin Panorama");
    EXPECT_EQ(label.Width(),
              paint->measure_text("Velmarin Panorama",
                                  {.name = "Times New Roman", .size_points = 14.25, .charset = 162})
                      .width *
                  15.0f);
    forms::DoEvents();
    const auto redrawn = calls_on(paint->calls(), box.hWnd());
    ASSERT_EQ(redrawn.size(), 3u);
    EXPECT_EQ(redrawn[1].text, "Velmarin Panorama");
}

// Measuring opens the font: a label that is neither drawn nor asked for its
// size does not measure, however often its caption changes.
TEST_F(FormsTest, ALabelMeasuresItsTextOnlyWhenItsSizeIsNeeded) {
    // Measured here, before the count is read, with a default font description, which the test
    // expects to match a label that sets no font.
    const auto expected = paint->measure_text("Velmarin Panorama", {});
    const int before = paint->measures();
    LoggingForm form(log, "F");
    forms::PictureBox hidden(form, {.Width = 3000, .Height = 1500, .Visible = false});
    forms::Label label(hidden, {.Caption = "Velmarin"});
    form.Show();
    forms::DoEvents();
    label.Caption("Velmarin Panorama");
    // The box is hidden and no size was asked for, so neither the first caption nor the changed
    // one was measured.
    EXPECT_EQ(paint->measures(), before);

    EXPECT_EQ(label.Width(), expected.width * 15.0f);
    EXPECT_EQ(label.Height(), expected.height * 15.0f);
    // One measurement answers both Width and Height.
    EXPECT_EQ(paint->measures(), before + 1);

    hidden.Visible(true);
    forms::DoEvents();
    const auto drawn = calls_on(paint->calls(), hidden.hWnd());
    EXPECT_EQ(std::count_if(drawn.begin(), drawn.end(),
                            [](const PaintCall& c) { return c.text == "Velmarin Panorama"; }),
              1);
    EXPECT_EQ(paint->measures(), before + 1) << "drawn with the size already taken";
}

// A window-procedure hook as the system installs one: it notes every message
// and hands it on.
EventLog* hook_log = nullptr;
// Holds the procedure that SetWindowLongA replaced, so the hook can pass each message on to it.
LONG_PTR kept_procedure = 0;

// Logs WM_KEYDOWN as 256 and WM_MOUSEMOVE as 512, and passes every message on unchanged.
LRESULT noting_hook(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_KEYDOWN || message == WM_MOUSEMOVE)
        hook_log->push_back("hook " + std::to_string(message));
    return CallWindowProcA(kept_procedure, window, message, wParam, lParam);
}

TEST_F(FormsTest, KeysAndMouseMovesReachTheFocusedBoxThroughAnyHookWithTheirShiftState) {
    LoggingForm form(log, "F", {.Scale = ScaleMode::pixels, .KeyPreview = true});
    forms::PictureBox box(form, {.Left = 100, .Top = 50, .Width = 3000, .Height = 1500});
    box.KeyDown = [&](forms::Integer& key, forms::Integer& shift) {
        log.push_back("KeyDown " + std::to_string(key) + " " + std::to_string(shift));
    };
    box.MouseMove = [&](forms::Integer& button, forms::Integer& shift, forms::Single& x,
                        forms::Single& y) {
        log.push_back("MouseMove " + std::to_string(button) + " " + std::to_string(shift) + " " +
                      std::to_string(static_cast<int>(x)) + " " +
                      std::to_string(static_cast<int>(y)));
    };
    form.Show();
    box.SetFocus();
    forms::DoEvents();
    hook_log = &log;
    // Installed after focus is set and pending messages are handled; take_log then drops
    // everything logged so far, so each case sees only its own messages.
    kept_procedure =
        SetWindowLongA(box.hWnd(), GWL_WNDPROC, reinterpret_cast<LONG_PTR>(&noting_hook));
    take_log();

    struct KeyCase {
        const char* what;
        std::vector<std::pair<int, bool>> keys;  // key, pressed
        EventLog expected;
    };
    // The shift state is 1 for Shift, 2 for Ctrl and 4 for Alt, so Ctrl with Alt is 6. The key
    // being pressed counts in its own state (Shift gives 16 1). Releases log nothing, and End
    // after Ctrl and Alt are let go gives 0.
    const KeyCase key_cases[] = {
        {"a plain key", {{VK_F1, true}, {VK_F1, false}}, {"hook 256", "KeyDown 112 0"}},
        {"Shift, then a letter",
         {{VK_SHIFT, true}, {'A', true}, {'A', false}, {VK_SHIFT, false}},
         {"hook 256", "KeyDown 16 1", "hook 256", "KeyDown 65 1"}},
        {"Ctrl and Alt held",
         {{VK_CONTROL, true},
          {VK_MENU, true},
          {VK_HOME, true},
          {VK_MENU, false},
          {VK_CONTROL, false},
          {VK_END, true}},
         {"hook 256", "KeyDown 17 2", "hook 256", "KeyDown 18 6", "hook 256", "KeyDown 36 6",
          "hook 256", "KeyDown 35 0"}},
    };
    for (const KeyCase& c : key_cases) {
        for (const auto& [key, pressed] : c.keys)
            pressed ? display->press_key(key) : display->release_key(key);
        forms::DoEvents();
        EXPECT_EQ(take_log(), c.expected) << c.what;
    }

    // The box lies at 100, 50 of the form, which lies at the screen's top
    // left; the mouse's place counts from inside the border, in twips.
    const POINT inner{100 + 2, 50 + 2};
    // 10,4 pixels inside the border become 150,60 twips with no button. The next move, 1,1 with
    // the left button and Shift held, gives button 1, shift 1 and 15,15 twips.
    display->move_pointer(inner.x + 10, inner.y + 4);
    display->move_pointer(inner.x + 1, inner.y + 1, MK_LBUTTON | MK_SHIFT);
    forms::DoEvents();
    EXPECT_EQ(take_log(),
              (EventLog{"hook 512", "MouseMove 0 0 150 60", "hook 512", "MouseMove 1 1 15 15"}));
}

}  // namespace
}  // namespace forms_test
