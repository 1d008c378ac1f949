// Timers on the message timers, driven by the headless display's clock.
#include "forms_fixture.h"

namespace forms_test {
namespace {

TEST_F(FormsTest, TimersTickAtTheirPaceOnlyWhileEnabledAndWhileTheirFormIsLoaded) {
    LoggingForm form(log, "F");
    forms::PictureBox box(form, {.Width = 600, .Height = 600});
    forms::Timer pace(form, {.Interval = 100});
    forms::Timer in_box(box, {.Interval = 250});
    forms::Timer never(form, {.Interval = 0});
    forms::Timer off(form, {.Interval = 100, .Enabled = false});
    const auto note = [&](const char* name) {
        // Each tick logs its name and the display clock at the moment the message is handled, so a
        // tick handled late shows the later time rather than the time it fell due.
        return [this, name] {
            log.push_back(name + std::string(" ") + std::to_string(display->now_ms()));
        };
    };
    pace.Tick = note("pace");
    in_box.Tick = note("box");
    never.Tick = note("never");
    off.Tick = note("off");
    form.Load();
    take_log();  // the clock stands at 1000; a tick is noted with the time it is handled

    struct Step {
        const char* what;
        std::function<void()> before;
        std::int64_t advance;
        EventLog expected;
    };
    // Times chain from 1000. Pace ticks at 1100 and 1200. The box ticks at 1250, then once at 1550
    // and again at 1949, once its next period has passed. Pace, restarted at 1550, ticks at 1650,
    // then at 1950 under the 300 interval.
    const Step steps[] = {
        {"not yet due", {}, 99, {}},
        {"due", {}, 1, {"pace 1100"}},
        {"enabling a running timer", [&] { pace.Enabled(true); }, 50, {}},
        {"keeps its pace", {}, 50, {"pace 1200"}},
        {"a timer on a picture box", {}, 50, {"box 1250"}},
        {"missed periods give one tick", [&] { pace.Enabled(false); }, 300, {"box 1550"}},
        {"enabled again, counted from now", [&] { pace.Enabled(true); }, 100, {"pace 1650"}},
        {"a new interval starts a new pace", [&] { pace.Interval(300); }, 299, {"box 1949"}},
        {"at the new interval", {}, 1, {"pace 1950"}},
        {"interval 0 never ticks", [&] { never.Enabled(true); }, 0, {}},
        {"unloaded, nothing ticks", [&] { form.Unload(); }, 1000, {"F Unload"}},
        {"loaded again, the enabled timers run",
         [&] {
             form.Load();
             // Load's own log entries are dropped. The form loads again at 2950, so both timers
             // are handled together at 3250.
             take_log();
         },
         300,
         {"box 3250", "pace 3250"}},
    };
    for (const Step& step : steps) {
        if (step.before) step.before();
        display->advance_clock(step.advance);
        // Ticks are handled only when messages are pumped, after the clock has moved.
        forms::DoEvents();
        EXPECT_EQ(take_log(), step.expected) << step.what;
    }
    // The timer created with Enabled false never ticked in any step and is still disabled.
    EXPECT_FALSE(off.Enabled());
    EXPECT_EQ(pace.Interval(), 300);
}

}  // namespace
}  // namespace forms_test
