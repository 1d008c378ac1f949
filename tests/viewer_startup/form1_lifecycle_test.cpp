// The viewer form from Load to its exit: the zero-size steps before any GL
// context, the full-screen layout with the notice centred, the pointer, task
// entry and wheel hook, the topmost placement and focus on Activate, and the
// exit sequence running once whichever event starts it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>

#include "startup_fixture.h"
#include "velmarin/forms/forms.h"
#include "velmarin/headless/display.h"
#include "velmarin/headless/headless_gl.h"
#include "velmarin/platform/gdi32.h"
#include "velmarin/platform/user32.h"
#include "velmarin/shell/frm_ayarlar.h"
#include "velmarin/viewer/form1.h"
#include "velmarin/viewer/glinicializace.h"

namespace velmarin::viewer {
namespace {

using CallKind = headless::HeadlessGlDriver::CallKind;

using Request = headless::Request;
using RequestKind = Request::Kind;

long count(const std::vector<Request>& requests, const Request& request) {
    return std::count(requests.begin(), requests.end(), request);
}

Request place(HWND window, int x, int y, int width, int height) {
    return {.kind = RequestKind::place,
            .window = window,
            .x = x,
            .y = y,
            .width = width,
            .height = height};
}

// Notes how many display requests had been made when the GL driver was first
// asked for anything, so that the order of the two shows.
class OrderedGl : public headless::HeadlessGlDriver {
  public:
    const headless::HeadlessDisplay* display = nullptr;
    std::size_t requests_before_gl = 0;
    bool asked = false;

    bool bind_format(HWND window, int format) override {
        note();
        return HeadlessGlDriver::bind_format(window, format);
    }
    std::uint32_t create_context(HWND window, int format) override {
        note();
        return HeadlessGlDriver::create_context(window, format);
    }

  private:
    void note() {
        if (!asked) requests_before_gl = display->requests().size();
        asked = true;
    }
};

class Form1Load : public test::StartupRunTime {
  protected:
    Form1Load() : StartupRunTime(std::make_unique<OrderedGl>()) {}

    void SetUp() override {
        StartupRunTime::SetUp();
        ordered().display = display;
    }

    OrderedGl& ordered() { return static_cast<OrderedGl&>(*gl); }
};

TEST_F(Form1Load, ShrinksToNothingAndDrawsNothingBeforeTheContextExists) {
    Form1& form = forms::instance<Form1>();
    form.Load();

    ASSERT_TRUE(ordered().asked);
    const std::vector<Request> before(
        display->requests().begin(),
        display->requests().begin() + static_cast<std::ptrdiff_t>(ordered().requests_before_gl));
    // Resize laid Picture1 out for the shrunken form before the set-up.
    EXPECT_EQ(count(before, place(form.Picture1.hWnd(), 0, 0, 0, 0)), 1);

    // Those redraws reached no driver: no format, no context, no swap.
    const auto frames = platform::frame_log();
    const auto first_drawn = std::find_if(frames.begin(), frames.end(),
                                          [](const platform::FrameRecord& f) { return f.context; });
    EXPECT_GE(first_drawn - frames.begin(), 2);
    for (auto f = frames.begin(); f != first_drawn; ++f) EXPECT_FALSE(f->swapped) << f->frame;
    ASSERT_FALSE(gl->calls().empty());
    EXPECT_EQ(gl->calls().front().kind, CallKind::bind_format);
    // The last size change, with the context in place, drew the first picture.
    ASSERT_FALSE(frames.empty());
    EXPECT_NE(frames.back().context, 0u);
    EXPECT_TRUE(frames.back().swapped);
}

TEST_F(Form1Load, HidesThePointerAndTheTaskEntryAndHooksTheWheelOnPicture1) {
    Form1& form = forms::instance<Form1>();
    form.Load();

    EXPECT_TRUE(display->pointer_hidden());
    EXPECT_FALSE(forms::App().TaskVisible());
    EXPECT_TRUE(display->window(form.hWnd())->skip_taskbar);
    const HWND picture = form.Picture1.hWnd();
    EXPECT_EQ(GetWindowLongA(picture, GWL_WNDPROC),
              reinterpret_cast<LONG_PTR>(&GLinicializace::WheelProc));
    EXPECT_NE(GLinicializace::OldWheelProc, 0);
    EXPECT_NE(GLinicializace::OldWheelProc, reinterpret_cast<LONG_PTR>(&GLinicializace::WheelProc));
}

// The last step of Load covers the screen, and Resize centres the notices in
// Picture1 in single precision: an odd width leaves a half pixel.
struct LayoutCase {
    const char* name;
    int screen_width, screen_height;
    float notice_left, notice_top;
};

class Form1Layout : public test::StartupTable<LayoutCase> {};

TEST_P(Form1Layout, Picture1CoversTheScreenAndTheVisibleNoticeIsCentred) {
    const LayoutCase& c = GetParam();
    install(nullptr, {c.screen_width, c.screen_height});
    Form1& form = forms::instance<Form1>();
    form.Load();

    const auto* window = display->window(form.hWnd());
    EXPECT_EQ(window->x, 0);
    EXPECT_EQ(window->y, 0);
    EXPECT_EQ(window->width, c.screen_width);
    EXPECT_EQ(window->height, c.screen_height);
    EXPECT_EQ(form.Picture1.Left(), 0);
    EXPECT_EQ(form.Picture1.Top(), 0);
    EXPECT_EQ(form.Picture1.Width(), c.screen_width);
    EXPECT_EQ(form.Picture1.Height(), c.screen_height);

    // The driver reports no texture size here, so the large panorama and
    // its notice were chosen; the other notice shares the place, hidden.
    EXPECT_TRUE(form.Foto_Orta_Mesaj.Visible());
    EXPECT_FALSE(form.Foto_Dusuk_Mesaj.Visible());
    for (const forms::PictureBox* notice : {&form.Foto_Orta_Mesaj, &form.Foto_Dusuk_Mesaj}) {
        EXPECT_EQ(notice->Left(), c.notice_left);
        EXPECT_EQ(notice->Top(), c.notice_top);
        EXPECT_EQ(notice->Width(), 610);
        EXPECT_EQ(notice->Height(), 80);
    }
}

const LayoutCase kLayouts[] = {
    {"screen_1024x768", 1024, 768, 207, 344},
    {"odd_width_1365", 1365, 768, 377.5f, 344},
};

INSTANTIATE_TEST_SUITE_P(Screens, Form1Layout, ::testing::ValuesIn(kLayouts),
                         [](const auto& info) { return std::string(info.param.name); });

class Form1Shown : public test::StartupRunTime {};

TEST_F(Form1Shown, ActivateMakesTheWindowTopmostInPlaceAndFocusesPicture1) {
    Form1& form = forms::instance<Form1>();
    form.Show();
    // The display confirms the activation as an event, and the focus that
    // Activate gave follows it.
    forms::DoEvents();

    const auto& requests = display->requests();
    const auto shown =
        std::find(requests.begin(), requests.end(),
                  Request{.kind = RequestKind::show, .window = form.hWnd(), .on = true});
    ASSERT_NE(shown, requests.end());
    EXPECT_NE(std::find(shown, requests.end(),
                        Request{.kind = RequestKind::topmost, .window = form.hWnd(), .on = true}),
              requests.end());
    EXPECT_TRUE(display->window(form.hWnd())->topmost);
    EXPECT_EQ(display->window(form.hWnd())->width, 1024);
    EXPECT_EQ(display->window(form.hWnd())->height, 768);
    EXPECT_EQ(GetFocus(), form.Picture1.hWnd());
}

// Each event that ends the viewer runs the exit sequence exactly once: the
// hook goes back, the pointer count returns to 0, the program ends, and no
// later event (Terminate as the form object goes) runs it again.
struct ExitCase {
    const char* name;
    std::function<void(Form1&, headless::HeadlessDisplay&)> trigger;
};

class Form1Exit : public test::StartupTable<ExitCase> {};

TEST_P(Form1Exit, RunsTheExitSequenceOnce) {
    Form1& form = forms::instance<Form1>();
    form.Show();
    const HWND picture = form.Picture1.hWnd();
    const LONG_PTR replaced = GLinicializace::OldWheelProc;
    display->clear();

    EXPECT_TRUE(ends([&] { GetParam().trigger(form, *display); }));
    EXPECT_TRUE(forms::ended());
    EXPECT_EQ(GetWindowLongA(picture, GWL_WNDPROC), replaced);
    EXPECT_FALSE(display->pointer_hidden());

    forms::destroy_instances();
    EXPECT_EQ(count(display->requests(), {.kind = RequestKind::pointer_shown}), 1);
    EXPECT_EQ(ShowCursor(FALSE), -1) << "the pointer count was not back at 0";
}

const ExitCase kExits[] = {
    {"close_request",
     [](Form1& form, headless::HeadlessDisplay& display) {
         display.request_close(form.hWnd());
         forms::DoEvents();
     }},
    {"another_form_of_the_program_activated",
     [](Form1&, headless::HeadlessDisplay&) { forms::instance<shell::FrmAyarlar>().Show(); }},
};

INSTANTIATE_TEST_SUITE_P(Events, Form1Exit, ::testing::ValuesIn(kExits),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace velmarin::viewer
