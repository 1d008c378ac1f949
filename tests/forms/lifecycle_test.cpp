// When forms raise their events: loading, showing, resizing, activation
// between the program's own forms, close requests, the message loop's end,
// the immediate end and unhandled failures.
#include <new>
#include <stdexcept>
#include <vector>

#include "forms_fixture.h"
#include "velmarin/forms/errors.h"
#include "velmarin/platform/user32.h"

namespace forms_test {
namespace {

using forms::BorderStyle;
using forms::ScaleMode;
using forms::WindowState;

TEST_F(FormsTest, AFormThatShrinksInLoadAndThenCoversTheScreenResizesAtEveryStep) {
    LoggingForm form(log, "F",
                     {.Caption = "Velmarin",
                      .Border = BorderStyle::none,
                      .State = WindowState::maximized,
                      .Scale = ScaleMode::pixels,
                      .ShowInTaskbar = false,
                      .StartUp = forms::StartUpPosition::center_screen});
    struct Seen {
        forms::Single left, top;
        bool visible;
    } at_load{};
    std::vector<std::pair<int, int>> real_sizes;
    // Records the place and visibility at Load, then shrinks the height and the width to 0, then
    // covers the screen; each of the three changes raises a Resize.
    form.on_load = [&] {
        at_load = {form.Left(), form.Top(), IsWindowVisible(form.hWnd()) != 0};
        form.Height(0);
        form.Width(0);
        form.Move(0, 0, forms::Screen().Width(), forms::Screen().Height());
    };
    form.on_resize = [&] {
        const auto* w = display->window(form.hWnd());
        real_sizes.emplace_back(w->width, w->height);
    };

    form.Show();
    forms::DoEvents();

    // The design size, 4680 x 3195 twips, is 312 x 213 pixels; centred first.
    EXPECT_EQ(at_load.left, (15360 - 4680) / 2);
    // (11520 − 3195) / 2 = 4162.5 twips is kept as a fraction rather than rounded.
    EXPECT_EQ(at_load.top, (11520.0f - 3195.0f) / 2);
    EXPECT_FALSE(at_load.visible);
    // After Height(0) the width is still 312; after Width(0) both sizes are 0; the Move gives the
    // full 1024 x 768 pixels. Activate comes only after Load has finished.
    EXPECT_EQ(take_log(), (EventLog{"F Load", "F Resize 312x0", "F Resize 0x0", "F Resize 1024x768",
                                    "F Activate"}));
    EXPECT_EQ(real_sizes, (std::vector<std::pair<int, int>>{{312, 0}, {0, 0}, {1024, 768}}));
    const auto* window = display->window(form.hWnd());
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->visible);
    EXPECT_EQ(window->frame, velmarin::platform::Frame::none);
    EXPECT_TRUE(window->skip_taskbar);
    // 1024 pixels × 15 = 15360 twips.
    EXPECT_EQ(form.Width(), 15360);
    EXPECT_EQ(form.ScaleWidth(), 1024);
}

TEST_F(FormsTest, LoadingWithoutShowingRunsLoadAndLeavesTheFormHidden) {
    LoggingForm form(log, "F");
    form.Load();
    forms::DoEvents();
    EXPECT_EQ(take_log(), EventLog{"F Load"});
    EXPECT_TRUE(form.Loaded());
    ASSERT_NE(form.hWnd(), 0u);
    EXPECT_FALSE(IsWindowVisible(form.hWnd()));
    // A form that is only loaded does not become the active window.
    EXPECT_EQ(GetActiveWindow(), 0u);

    form.Show();
    forms::DoEvents();
    EXPECT_EQ(take_log(), EventLog{"F Activate"});
    EXPECT_TRUE(IsWindowVisible(form.hWnd()));
}

// Activation moving to or from another program's window raises nothing; only a move between two of
// the program's own forms raises Deactivate and then Activate.
TEST_F(FormsTest, ActivateAndDeactivateOnlyWhenActivationMovesBetweenOurForms) {
    LoggingForm a(log, "A"), b(log, "B");
    const HWND other = display->create_foreign_window("Another program");
    struct Step {
        const char* what;
        std::function<void()> act;
        EventLog expected;
    };
    const Step steps[] = {
        {"first show of A", [&] { a.Show(); }, {"A Load", "A Activate"}},
        {"B shown", [&] { b.Show(); }, {"B Load", "A Deactivate", "B Activate"}},
        {"another program becomes active", [&] { display->focus_window(other); }, {}},
        {"activation comes back to B", [&] { display->focus_window(b.hWnd()); }, {}},
        {"the user activates A",
         [&] { display->focus_window(a.hWnd()); },
         {"B Deactivate", "A Activate"}},
        {"A shown again while active", [&] { a.Show(); }, {}},
        {"B shown again", [&] { b.Show(); }, {"A Deactivate", "B Activate"}},
    };
    for (const Step& step : steps) {
        step.act();
        forms::DoEvents();
        EXPECT_EQ(take_log(), step.expected) << step.what;
    }
}

TEST_F(FormsTest, ACloseRequestRaisesUnloadAndANonzeroCancelKeepsTheForm) {
    LoggingForm form(log, "F");
    forms::PictureBox box(form, {.Width = 600, .Height = 300});
    form.Show();
    forms::DoEvents();
    take_log();
    const HWND window = form.hWnd();
    const HWND box_window = box.hWnd();

    form.cancel_unload = 1;
    // A nonzero Cancel from Unload keeps the form loaded and its window alive.
    display->request_close(window);
    forms::DoEvents();
    EXPECT_EQ(take_log(), EventLog{"F Unload"});
    EXPECT_TRUE(form.Loaded());
    EXPECT_NE(display->window(window), nullptr);

    form.cancel_unload = 0;
    display->request_close(window);
    forms::DoEvents();
    EXPECT_EQ(take_log(), EventLog{"F Unload"});
    EXPECT_FALSE(form.Loaded());
    EXPECT_EQ(form.hWnd(), 0u);
    // Unloading destroys the child windows with the form and sets their handles to 0.
    EXPECT_EQ(box.hWnd(), 0u);
    EXPECT_EQ(display->window(window), nullptr);
    EXPECT_EQ(display->window(box_window), nullptr);

    // Shown again, it loads afresh.
    form.Show();
    EXPECT_EQ(take_log(), (EventLog{"F Load", "F Activate"}));
    // Reloading makes the picture box's window again.
    EXPECT_NE(box.hWnd(), 0u);
}

TEST_F(FormsTest, AFormResizedFromOutsideRaisesResize) {
    LoggingForm form(log, "F", {.Scale = ScaleMode::pixels});
    form.Show();
    forms::DoEvents();
    take_log();
    // 500 x 400 pixels gives Width 500 × 15 = 7500 and Height 400 × 15 = 6000 twips.
    display->resize_from_outside(form.hWnd(), 500, 400);
    forms::DoEvents();
    EXPECT_EQ(take_log(), EventLog{"F Resize 500x400"});
    EXPECT_EQ(form.Width(), 7500);
    EXPECT_EQ(form.Height(), 6000);
}

// Programs run by run(): their forms are default instances that log here.
EventLog* program_log = nullptr;

// Default-constructed by instance<MainForm>(), so program_log must be set before run starts.
struct MainForm : LoggingForm {
    MainForm() : LoggingForm(*program_log, "Main") {}
};

// Loaded but never shown; unloads itself at its timer's first tick.
struct HiddenForm : LoggingForm {
    HiddenForm() : LoggingForm(*program_log, "Hidden") {
        // Ticks every 400 ms; the first tick unloads the form, which lets the loop end.
        timer.Tick = [this] {
            program_log->push_back("Hidden Tick");
            Unload();
        };
    }
    forms::Timer timer{*this, {.Interval = 400}};
};

TEST_F(FormsTest, TheLoopRunsWhileAnyFormIsLoadedThenTheInstancesTerminate) {
    program_log = &log;
    // Main is unloaded by the posted close, but the loop keeps running until Hidden unloads
    // itself. Only after that do both instances terminate, Hidden first in this run.
    const int status = forms::run([] {
        forms::instance<MainForm>().Show();
        forms::instance<HiddenForm>().Load();
        // Posted rather than sent, so the close is handled by the loop after the start-up
        // procedure returns.
        PostMessageA(forms::instance<MainForm>().hWnd(), WM_CLOSE, 0, 0);
    });
    EXPECT_EQ(status, 0);
    EXPECT_EQ(take_log(),
              (EventLog{"Main Load", "Main Activate", "Hidden Load", "Main Unload", "Hidden Tick",
                        "Hidden Unload", "Hidden Terminate", "Main Terminate"}));
    EXPECT_EQ(forms::find_instance(typeid(MainForm)), nullptr);
    EXPECT_EQ(forms::find_instance(typeid(HiddenForm)), nullptr);
}

// The start-up procedures are plain function pointers without captures, so the display reaches
// them through this global.
velmarin::headless::HeadlessDisplay* program_display = nullptr;

// Shown with a picture box; an Unload handler that asks to stay loaded.
struct DoomedForm : LoggingForm {
    // Cancel is set to 1, but the expected log still shows Unload followed by Terminate once the
    // window is destroyed.
    DoomedForm() : LoggingForm(*program_log, "Doomed") { cancel_unload = 1; }
    forms::PictureBox box{*this, {.Width = 600, .Height = 300}};
};

TEST_F(FormsTest, AFormWhoseWindowAnotherProgramDestroysUnloadsAndTheLoopGoesOn) {
    struct Case {
        const char* what;
        void (*start_up)();
        EventLog expected;
    };
    // The destruction reaches the form while the loop waits for the display.
    const Case cases[] = {
        {"the only form",
         [] {
             forms::instance<DoomedForm>().Show();
             program_display->destroy_from_outside(forms::instance<DoomedForm>().hWnd());
         },
         {"Doomed Load", "Doomed Activate", "Doomed Unload", "Doomed Terminate"}},
        {"another form still loaded",
         [] {
             forms::instance<DoomedForm>().Show();
             forms::instance<HiddenForm>().Load();
             program_display->destroy_from_outside(forms::instance<DoomedForm>().hWnd());
         },
         {"Doomed Load", "Doomed Activate", "Hidden Load", "Doomed Unload", "Hidden Tick",
          "Hidden Unload", "Hidden Terminate", "Doomed Terminate"}},
    };
    program_log = &log;
    program_display = display;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Clears the end state left by the previous run.
        forms::reset_after_end();
        EXPECT_EQ(forms::run(c.start_up), 0);
        EXPECT_EQ(take_log(), c.expected);
        // gtest evaluates the streamed text only when the expectation fails, that is when a dialog
        // was shown, so index 0 exists.
        EXPECT_TRUE(dialogs->shown().empty()) << dialogs->shown()[0].text;
    }
}

TEST_F(FormsTest, TheStartUpProcedureAloneEndsTheProgramWhenItLoadsNoForm) {
    program_log = &log;
    // The start-up procedure loads no form, so run returns 0 after it without raising any form
    // event.
    EXPECT_EQ(forms::run([] { program_log->push_back("Main"); }), 0);
    EXPECT_EQ(take_log(), EventLog{"Main"});
}

// Shown; its timer ends the program at the first tick, which an ordinary
// failure guard in the handler must not stop.
struct EndingForm : LoggingForm {
    EndingForm() : LoggingForm(*program_log, "Ending") {
        // The expected log has no guard entry, so End leaves the handler by a path that catch of
        // std::exception does not take.
        timer.Tick = [] {
            try {
                forms::End();
            } catch (const std::exception&) {
                program_log->push_back("guard took the end");
            }
        };
    }
    forms::Timer timer{*this, {.Interval = 10}};
};

LoggingForm* bystander = nullptr;

TEST_F(FormsTest, AfterTheImmediateEndNoHandlerOfAnyFormRuns) {
    program_log = &log;
    LoggingForm other(log, "Other");
    forms::Timer other_timer(other, {.Interval = 30});
    other_timer.Tick = [&] { log.push_back("Other Tick"); };
    bystander = &other;
    const int status = forms::run([] {
        bystander->Load();
        forms::instance<EndingForm>().Show();
    });
    EXPECT_EQ(status, 0);
    // Ending's 10 ms timer ends the program before Other's 30 ms timer ticks. "End" is written by
    // the fixture's end hook.
    EXPECT_EQ(take_log(), (EventLog{"Other Load", "Ending Load", "Ending Activate", "End"}));
    EXPECT_TRUE(forms::ended());

    // Messages that still reach the form raise nothing, and it stays as it was.
    SendMessageA(other.hWnd(), WM_CLOSE, 0, 0);
    SendMessageA(other.hWnd(), WM_TIMER, 0, 0);
    display->advance_clock(100);
    forms::DoEvents();
    EXPECT_EQ(take_log(), EventLog{});
    EXPECT_TRUE(other.Loaded());
}

// What FailingForm's Activate handler throws.
void (*activate_failure)() = nullptr;

struct FailingForm : LoggingForm {
    FailingForm() : LoggingForm(*program_log, "Failing") {
        on_activate = [] { activate_failure(); };
    }
};

// Each failure maps to an error number and text: RuntimeError keeps its own, std::bad_alloc and
// the oversized reserve give 7, and std::logic_error gives 51 with its message.
TEST_F(FormsTest, AnUnhandledFailureEndsTheProgramWithItsMessageAndStatusOne) {
    struct Case {
        void (*failure)();
        const char* text;
    };
    // Whatever a handler throws, the program ends the same way, never with
    // std::terminate.
    const Case cases[] = {
        {[] { throw velmarin::RuntimeError(velmarin::ErrorNumber::overflow, "Overflow"); },
         "Run-time error '6':\n\nOverflow"},
        {[] { throw std::bad_alloc(); }, "Run-time error '7':\n\nOut of memory"},
        {[] { std::vector<int>().reserve(std::size_t(-1)); },
         "Run-time error '7':\n\nOut of memory"},
        {[] { throw std::logic_error("broken"); },
         "Run-time error '51':\n\nInternal error: broken"},
    };
    program_log = &log;
    forms::App().Title = "Ondravik";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        forms::reset_after_end();
        dialogs->clear();
        activate_failure = c.failure;
        // The error text also goes to standard error, followed by a newline.
        testing::internal::CaptureStderr();
        const int status = forms::run([] { forms::instance<FailingForm>().Show(); });
        const std::string errors = testing::internal::GetCapturedStderr();

        EXPECT_EQ(status, 1);
        // After the failure, no Deactivate, Unload or Terminate is logged.
        EXPECT_EQ(take_log(), (EventLog{"Failing Load", "Failing Activate"}));
        EXPECT_EQ(errors, std::string(c.text) + "\n");
        ASSERT_EQ(dialogs->shown().size(), 1u);
        EXPECT_EQ(dialogs->shown()[0].text, c.text);
        EXPECT_EQ(dialogs->shown()[0].title, "Ondravik");
        EXPECT_EQ(dialogs->shown()[0].icon, velmarin::platform::DialogIcon::critical);
        EXPECT_TRUE(forms::ended());
    }
}

}  // namespace
}  // namespace forms_test
