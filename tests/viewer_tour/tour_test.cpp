// The automatic tour, the notices' timer and the active-window watch. Every
// tick takes the real path: the test clock moves on by Timer1's pace of 10 ms
// and the run time dispatches the WM_TIMER that has come due. Each frame put
// on the screen is recorded at its buffer swap together with the view state
// it was drawn from, and with whether a replay of the sphere's list
// (LightRedraw) or a paint that compiles it (two of them a FullRedraw) drew
// it, as the GL recorder saw the list calls.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <ostream>
#include <vector>

#include "gl_recorder.h"
#include "headless_run_time.h"
#include "velmarin/forms/forms.h"
#include "velmarin/headless/headless_gl.h"
#include "velmarin/platform/user32.h"
#include "velmarin/viewer/form1.h"

namespace velmarin::viewer {
namespace {

enum class Drawn { replay, paint };

struct Frame {
    Drawn drawn;
    std::int32_t field_of_view;
    float rot_x, rot_y;
};

std::vector<Frame> recorded_frames;
const Form1* watched_form = nullptr;

// Notes each frame at its buffer swap, with the view state it was drawn from
// and whether the last list call before it replayed the sphere's list or
// compiled it in a paint.
class FrameRecorder : public headless::HeadlessGlDriver {
  public:
    bool swap_buffers(HWND window) override {
        for (const test::GlCall& call : test::gl_calls()) {
            if (call.name == "glCallList") last_drawn_ = Drawn::replay;
            if (call.name == "glNewList") last_drawn_ = Drawn::paint;
        }
        test::gl_calls().clear();
        if (watched_form != nullptr) {
            recorded_frames.push_back(
                {last_drawn_, watched_form->FieldOfView, watched_form->RotX, watched_form->RotY});
        }
        return HeadlessGlDriver::swap_buffers(window);
    }

  private:
    Drawn last_drawn_ = Drawn::paint;
};

class TourTest : public test::HeadlessRunTime {
  protected:
    TourTest() : HeadlessRunTime(std::make_unique<FrameRecorder>()) {}

    void SetUp() override {
        HeadlessRunTime::SetUp();
        test::gl_calls().clear();
        ActiveAtStart = 0;
        form = &forms::instance<Form1>();
        watched_form = form;
    }

    void TearDown() override {
        watched_form = nullptr;
        HeadlessRunTime::TearDown();
    }

    // Loaded and hidden: no window of the program is active.
    void load() {
        form->Load();
        forms::DoEvents();
        recorded_frames.clear();
    }

    // Shown and active.
    void show() {
        form->Show();
        forms::DoEvents();
        ASSERT_EQ(GetActiveWindow(), form->hWnd());
        recorded_frames.clear();
    }

    // One tick of Timer1, and the frames it drew.
    std::vector<Frame> tick() {
        recorded_frames.clear();
        display->advance_clock(10);
        forms::DoEvents();
        return recorded_frames;
    }

    int count() const { return form->TourTicks.value_or(-1); }

    Form1* form = nullptr;
};

TEST_F(TourTest, TheZoomWidensToItsBoundAndNarrowsBackFromWhereItStarts) {
    struct Case {
        std::int32_t start;
        std::map<int, std::int32_t> after_tick;
        std::vector<std::int32_t> frames_at_275;  // row 1's two, then row 2's two
    };
    const Case cases[] = {
        {100,
         {{249, 100}, {250, 101}, {269, 120}, {274, 120}, {275, 119}, {300, 94}, {320, 94}},
         {120, 120, 119, 119}},
        // Left at the wheel's lower bound.
        {60, {{250, 61}, {274, 85}, {275, 85}, {300, 60}, {320, 60}}, {86, 86, 85, 85}},
        // Left at the upper bound by F2.
        {120, {{250, 120}, {274, 120}, {275, 119}, {300, 94}, {320, 94}}, {120, 120, 119, 119}},
    };
    load();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.start);
        form->TourTicks.reset();
        form->FieldOfView = c.start;
        for (int n = 1; n <= 320; ++n) {
            const std::vector<Frame> frames = tick();
            ASSERT_EQ(count(), n);
            if (auto it = c.after_tick.find(n); it != c.after_tick.end()) {
                EXPECT_EQ(form->FieldOfView, it->second) << "after tick " << n;
            }
            // Nothing during the rest; a full redraw at each zoom tick, two at
            // the tick the rows share; tick 300 adds the first turn.
            const std::size_t expected = n < 250    ? 0
                                         : n == 275 ? 4
                                         : n < 300  ? 2
                                         : n == 300 ? 3
                                                    : 1;
            ASSERT_EQ(frames.size(), expected) << "at tick " << n;
            for (std::size_t i = 0; i < frames.size(); ++i) {
                const bool zoom_frame = n < 300 || (n == 300 && i < 2);
                EXPECT_EQ(frames[i].drawn, zoom_frame ? Drawn::paint : Drawn::replay)
                    << "at tick " << n;
            }
            if (n == 275) {
                std::vector<std::int32_t> seen;
                for (const Frame& f : frames) seen.push_back(f.field_of_view);
                EXPECT_EQ(seen, c.frames_at_275);
            }
        }
    }
}

// Each frame's change against the frame before it, or against the view
// before the tick for the first one.
struct Step {
    Drawn drawn;
    double rot_x, rot_y;
};

TEST_F(TourTest, EachRowRunsInTableOrderWithItsOwnRedrawAndTheCountWraps) {
    struct Case {
        int tick;
        std::vector<Step> steps;
        int count_after;
    };
    const Case cases[] = {
        // Row 2's full redraw still shows the view before row 3's turn.
        {300, {{Drawn::paint, 0, 0}, {Drawn::paint, 0, 0}, {Drawn::replay, 0, -0.2}}, 300},
        {301, {{Drawn::replay, 0, -0.2}}, 301},
        {600, {{Drawn::replay, 0, -0.2}, {Drawn::replay, -0.2, 0}}, 600},
        {601, {{Drawn::replay, -0.2, 0}}, 601},
        {900, {{Drawn::replay, -0.2, 0}, {Drawn::replay, 0, 0.1}}, 900},
        {1200, {{Drawn::replay, 0, 0.1}, {Drawn::replay, 0, 0.1}}, 1200},
        {1201, {{Drawn::replay, 0, 0.1}}, 1201},
        {1500, {{Drawn::replay, 0, 0.1}, {Drawn::replay, -0.2, 0}}, 1500},
        {1800, {{Drawn::replay, -0.2, 0}, {Drawn::replay, -0.1, 0}}, 1800},
        {2100, {{Drawn::replay, -0.1, 0}, {Drawn::replay, 0, 0.2}}, 2100},
        {2400, {{Drawn::replay, 0, 0.2}, {Drawn::replay, 0.4, 0}}, 2400},
        {2900, {{Drawn::replay, 0.4, 0}, {Drawn::replay, 0, 0.4}}, 2900},
        {3499, {{Drawn::replay, 0, 0.4}}, 3499},
        // Row 11 runs, then the count starts the turns again.
        {3500, {{Drawn::replay, 0, 0.4}}, 300},
        // Row 3 alone: neither the zoom nor row 3's shared step comes back.
        {3501, {{Drawn::replay, 0, -0.2}}, 301},
    };
    load();
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tick);
        std::vector<Frame> frames;
        float rot_x = 0, rot_y = 0;
        while (n < c.tick) {
            rot_x = form->RotX;
            rot_y = form->RotY;
            frames = tick();
            ++n;
        }
        EXPECT_EQ(count(), c.count_after);
        EXPECT_EQ(form->FieldOfView, 94);
        ASSERT_EQ(frames.size(), c.steps.size());
        for (std::size_t i = 0; i < frames.size(); ++i) {
            EXPECT_EQ(frames[i].drawn, c.steps[i].drawn) << "frame " << i;
            // One rounding to single precision of an angle below 512 degrees.
            EXPECT_NEAR(double(frames[i].rot_x) - rot_x, c.steps[i].rot_x, 1e-4) << "frame " << i;
            EXPECT_NEAR(double(frames[i].rot_y) - rot_y, c.steps[i].rot_y, 1e-4) << "frame " << i;
            rot_x = frames[i].rot_x;
            rot_y = frames[i].rot_y;
        }
    }
}

// The most that storing each step in single precision can add up to: half a
// unit in the last place of a float as large as `largest`, once per step.
double rounding_bound(int steps, double largest) {
    int exponent = 0;
    std::frexp(largest, &exponent);
    return steps * std::ldexp(1.0, exponent - 25);
}

TEST_F(TourTest, APassOfTurnsAndEachRepeatAddUpWithoutComingBack) {
    struct Pass {
        const char* what;
        int ticks;
        double rot_y, rot_x;  // the sums of the steps
        int y_steps, x_steps;
        int paints;
    };
    // The first pass holds the rest, the zoom and row 3's shared step at
    // tick 300; a repeat runs ticks 301 to 3500 again.
    const Pass passes[] = {
        {"the first pass", 3500, 300.6, 49.9, 4 * 301 + 601, 3 * 301 + 501, 2 * 2 * 26},
        {"a repeat", 3200, 300.8, 49.9, 300 + 3 * 301 + 601, 3 * 301 + 501, 0},
    };
    load();
    for (const Pass& p : passes) {
        SCOPED_TRACE(p.what);
        const double start_y = form->RotY, start_x = form->RotX;
        int y_steps = 0, x_steps = 0, paints = 0;
        double largest_y = std::abs(start_y), largest_x = std::abs(start_x);
        for (int n = 0; n < p.ticks; ++n) {
            float rot_x = form->RotX, rot_y = form->RotY;
            for (const Frame& f : tick()) {
                if (f.drawn == Drawn::paint) ++paints;
                if (f.rot_y != rot_y) ++y_steps;
                if (f.rot_x != rot_x) ++x_steps;
                rot_x = f.rot_x;
                rot_y = f.rot_y;
                largest_y = std::max(largest_y, std::abs(double(rot_y)));
                largest_x = std::max(largest_x, std::abs(double(rot_x)));
            }
        }
        EXPECT_EQ(count(), 300);
        EXPECT_EQ(y_steps, p.y_steps);
        EXPECT_EQ(x_steps, p.x_steps);
        EXPECT_EQ(paints, p.paints);
        EXPECT_NEAR(form->RotY - start_y, p.rot_y, rounding_bound(p.y_steps, largest_y));
        EXPECT_NEAR(form->RotX - start_x, p.rot_x, rounding_bound(p.x_steps, largest_x));
    }
    EXPECT_EQ(form->FieldOfView, 94);
}

TEST_F(TourTest, TheWatchArmsAtTheFirstWindowReadAndLetsAnEqualReadingGoOn) {
    show();
    const HWND other_program =
        display->create_foreign_window("Another program", 0, {0, 0, 200, 100});
    display->focus_window(other_program);
    forms::DoEvents();
    ASSERT_EQ(GetActiveWindow(), 0u);
    for (int n = 1; n <= 3; ++n) {
        EXPECT_FALSE(ends([&] { tick(); })) << "tick " << n;
        EXPECT_EQ(ActiveAtStart, 0u) << "tick " << n;
    }
    EXPECT_EQ(count(), 3);

    display->focus_window(form->hWnd());
    EXPECT_FALSE(ends([&] { tick(); }));
    EXPECT_EQ(ActiveAtStart, form->hWnd());

    form->TourTicks = 249;
    std::vector<Frame> frames;
    EXPECT_FALSE(ends([&] { frames = tick(); }));
    EXPECT_EQ(count(), 250);
    EXPECT_EQ(frames.size(), 2u) << "the zoom's first full redraw";
    EXPECT_EQ(ActiveAtStart, form->hWnd());
}

struct Reading {
    const char* what;
    bool other_program;  // else another window of the program itself
};

void PrintTo(const Reading& reading, std::ostream* out) {
    *out << reading.what;
}

class WatchEndTest : public TourTest, public ::testing::WithParamInterface<Reading> {};

TEST_P(WatchEndTest, AnotherReadingEndsTheProgramBeforeAnyRow) {
    show();
    tick();
    ASSERT_EQ(ActiveAtStart, form->hWnd());
    HWND next_active = 0;
    if (GetParam().other_program) {
        next_active = display->create_foreign_window("Another program", 0, {0, 0, 200, 100});
    } else {
        static const WNDCLASSA window_class{0, DefWindowProcA, "VelmarinTourTestWindow"};
        RegisterClassA(&window_class);
        next_active =
            CreateWindowExA(0, window_class.lpszClassName, "", WS_POPUP, 0, 0, 200, 100, 0);
        ASSERT_NE(next_active, 0u);
    }
    display->focus_window(next_active);
    form->TourTicks = 259;
    form->FieldOfView = 100;

    EXPECT_TRUE(ends([&] { tick(); }));
    EXPECT_TRUE(recorded_frames.empty()) << "no row ran";
    EXPECT_EQ(form->FieldOfView, 100);
    EXPECT_EQ(count(), 260) << "the count moved before the watch";
    // The end skips the exit sequence: the pointer stays hidden.
    EXPECT_TRUE(display->pointer_hidden());
}

INSTANTIATE_TEST_SUITE_P(Readings, WatchEndTest,
                         ::testing::Values(Reading{"another program", true},
                                           Reading{"another window of ours", false}),
                         [](const auto& info) {
                             return info.param.other_program ? "OtherProgram" : "WindowOfOurs";
                         });

TEST_F(TourTest, TheNoticeTimerHidesBothNoticesOnceWhileTheTourKeepsItsPace) {
    load();
    form->Foto_Orta_Mesaj.Visible(true);
    form->Foto_Dusuk_Mesaj.Visible(true);
    for (int n = 1; n < 500; ++n) tick();
    EXPECT_TRUE(form->Foto_Orta_Mesaj.Visible()) << "4.99 s after load";
    EXPECT_TRUE(form->Foto_Dusuk_Mesaj.Visible()) << "4.99 s after load";
    tick();
    EXPECT_FALSE(form->Foto_Orta_Mesaj.Visible()) << "5 s after load";
    EXPECT_FALSE(form->Foto_Dusuk_Mesaj.Visible()) << "5 s after load";
    EXPECT_FALSE(form->Timer2.Enabled());
    EXPECT_TRUE(form->Timer1.Enabled());

    // Shown again, a notice stays: the timer does not come back.
    form->Foto_Orta_Mesaj.Visible(true);
    for (int n = 501; n <= 1600; ++n) tick();
    EXPECT_TRUE(form->Foto_Orta_Mesaj.Visible());
    EXPECT_EQ(count(), 1600) << "one tour tick every 10 ms throughout";
}

TEST_F(TourTest, AnInputSendsTheTourBackToItsRest) {
    struct Case {
        const char* what;
        std::function<void(headless::HeadlessDisplay&)> input;
    };
    const Case cases[] = {
        {"a key", [](headless::HeadlessDisplay& d) { d.press_key('A'); }},
        {"a mouse move", [](headless::HeadlessDisplay& d) { d.move_pointer(300, 200); }},
    };
    show();
    tick();
    EXPECT_EQ(count(), 1) << "the first tick after load";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (int n = 0; n < 5; ++n) tick();
        ASSERT_GT(count(), 1);
        c.input(*display);
        forms::DoEvents();
        EXPECT_EQ(count(), 0);
        tick();
        EXPECT_EQ(count(), 1);
    }
}

}  // namespace
}  // namespace velmarin::viewer
