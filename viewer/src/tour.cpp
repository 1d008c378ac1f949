/*
 * Drives an automatic tour from Timer1. Each tick raises TourTicks, ends the program if the active
 * window has changed, and runs every script row whose inclusive range holds the tick. A
 * field-of-view row redraws fully; a turn redraws from the compiled list. Keys and the mouse set
 * the count to 0, so the tour restarts after 250 quiet ticks.
 */
#include <array>

#include "velmarin/forms/numbers.h"
#include "velmarin/platform/user32.h"
#include "velmarin/viewer/form1.h"

namespace velmarin::viewer {

namespace {

enum class Change { widen, narrow, turn_y, turn_x };

// first and last are inclusive ticks, and step is added on each tick of the range.
struct TourRow {
    int first;
    int last;
    Change change;
    double step;
};

// The script of the tour, tested in this order. Both ends of a range belong
// to it, so at a tick shared by two rows both run, the earlier first.
constexpr std::array<TourRow, 11> kTour{{
    {250, 275, Change::widen, 0.6},
    {275, 300, Change::narrow, 0.6},
    {300, 600, Change::turn_y, -0.2},
    {600, 900, Change::turn_x, -0.2},
    {900, 1200, Change::turn_y, 0.1},
    {1200, 1500, Change::turn_y, 0.1},
    {1500, 1800, Change::turn_x, -0.2},
    {1800, 2100, Change::turn_x, -0.1},
    {2100, 2400, Change::turn_y, 0.2},
    {2400, 2900, Change::turn_x, 0.4},
    {2900, 3500, Change::turn_y, 0.4},
}};

// After tick 3500 the count jumps to 300, so only the turns repeat. The next tick is 301, so the
// rows meeting at tick 300 run together only once.
constexpr int kWrapAt = 3500;
constexpr int kWrapTo = 300;

}  // namespace

// Focus goes back to Picture1 on each tick, so keys keep reaching the handler.
void Form1::Timer1_Timer() {
    Picture1.SetFocus();
    // An empty count starts at 0.
    TourTicks = static_cast<Integer>(TourTicks.value_or(0) + 1);

    if (ActiveAtStart == 0) {
        ActiveAtStart = GetActiveWindow();
    } else if (GetActiveWindow() != ActiveAtStart) {
        forms::End();
    }

    const int ticks = *TourTicks;
    for (const TourRow& row : kTour) {
        if (ticks < row.first || ticks > row.last) continue;
        switch (row.change) {
            case Change::widen:
                FieldOfView = forms::CLng(FieldOfView + row.step);
                if (FieldOfView > kWidestView) FieldOfView = kWidestView;
                FullRedraw();
                break;
            case Change::narrow:
                FieldOfView = forms::CLng(FieldOfView - row.step);
                if (FieldOfView < kNarrowestView) FieldOfView = kNarrowestView;
                FullRedraw();
                break;
            case Change::turn_y:
                RotY = in_single(in_double(RotY) + row.step);
                LightRedraw();
                break;
            case Change::turn_x:
                RotX = in_single(in_double(RotX) + row.step);
                LightRedraw();
                break;
        }
    }

    if (*TourTicks >= kWrapAt) TourTicks = kWrapTo;
}

// Fires once: it hides both load notices, stops itself, makes sure Timer1 runs, and refocuses
// Picture1.
void Form1::Timer2_Timer() {
    Foto_Orta_Mesaj.Visible(false);
    Foto_Dusuk_Mesaj.Visible(false);
    Timer2.Enabled(false);
    Timer1.Enabled(true);
    Picture1.SetFocus();
}

}  // namespace velmarin::viewer
