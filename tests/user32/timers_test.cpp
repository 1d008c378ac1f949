// Message timers on the headless display, whose clock moves only when the
// test moves it.
#include "headless_fixture.h"

namespace user32_test {
namespace {

class Timers : public HeadlessTest {
  protected:
    void SetUp() override {
        HeadlessTest::SetUp();
        form = make_active_form();
    }
    // The ids of the WM_TIMER messages ready now, each dispatched.
    std::vector<UINT> ticks() {
        log().clear();
        pump();
        std::vector<UINT> ids;
        for (const auto& s : log())
            if (s.message == WM_TIMER) ids.push_back(s.wParam);
        return ids;
    }
    HWND form = 0;
};

using Ids = std::vector<UINT>;

TEST_F(Timers, IntervalsBelowTenMillisecondsAreRaisedToTen) {
    struct Case {
        UINT asked;
        std::int64_t first_tick;
    };
    const Case cases[] = {{0, 10}, {1, 10}, {9, 10}, {10, 10}, {25, 25}};
    for (const auto& c : cases) {
        SCOPED_TRACE("interval " + std::to_string(c.asked));
        ASSERT_EQ(SetTimer(form, 1, c.asked, nullptr), 1u);
        display->advance_clock(c.first_tick - 1);
        EXPECT_EQ(ticks(), Ids{});
        display->advance_clock(1);
        EXPECT_EQ(ticks(), Ids{1});
        KillTimer(form, 1);
    }
}

TEST_F(Timers, NoTickWhileInputOrAPostedMessageWaits) {
    SetTimer(form, 1, 10, nullptr);
    display->advance_clock(10);
    display->press_key(VK_LEFT);
    PostMessageA(form, WM_USER, 0, 0);
    MSG msg;
    std::vector<UINT> order;
    while (PeekMessageA(&msg, 0, 0, 0, PM_REMOVE)) order.push_back(msg.message);
    EXPECT_EQ(order, (std::vector<UINT>{WM_USER, WM_KEYDOWN, WM_TIMER}));
}

TEST_F(Timers, AtMostOneTickPendingAndMissedTicksAreNotMadeUp) {
    SetTimer(form, 1, 10, nullptr);
    // Ten periods pass unserved, as in a long redraw: one tick.
    display->advance_clock(105);
    EXPECT_EQ(ticks(), Ids{1});
    EXPECT_EQ(ticks(), Ids{});
    // The next due time lies past now in whole periods: 110, not 10 or 105.
    display->advance_clock(4);
    EXPECT_EQ(ticks(), Ids{});
    display->advance_clock(1);
    EXPECT_EQ(ticks(), Ids{1});
}

TEST_F(Timers, GetMessageSleepsUntilTheNextTickAndTicksKeepTheirPace) {
    const DWORD start = static_cast<DWORD>(display->now_ms());
    SetTimer(form, 7, 1, nullptr);
    MSG msg;
    std::vector<DWORD> times;
    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(GetMessageA(&msg, 0, 0, 0), TRUE);
        ASSERT_EQ(msg.message, WM_TIMER);
        EXPECT_EQ(msg.wParam, 7u);
        EXPECT_EQ(msg.hwnd, form);
        times.push_back(msg.time - start);
    }
    EXPECT_EQ(times, (std::vector<DWORD>{10, 20, 30}));
}

TEST_F(Timers, TheSameIdReplacesAndKillTimerStops) {
    SetTimer(form, 1, 10, nullptr);
    SetTimer(form, 1, 50, nullptr);
    SetTimer(form, 2, 30, nullptr);
    display->advance_clock(10);
    EXPECT_EQ(ticks(), Ids{});
    display->advance_clock(20);
    EXPECT_EQ(ticks(), Ids{2});
    display->advance_clock(20);
    EXPECT_EQ(ticks(), Ids{1});
    EXPECT_TRUE(KillTimer(form, 2));
    EXPECT_FALSE(KillTimer(form, 2));
    display->advance_clock(100);
    EXPECT_EQ(ticks(), Ids{1});
}

TEST_F(Timers, AFastTimerDoesNotStarveASlowOne) {
    SetTimer(form, 1, 10, nullptr);
    SetTimer(form, 2, 5000, nullptr);
    // Every tick's handler runs longer than timer 1's period, so timer 1 is
    // due again at every look; timer 2 still comes within two looks of
    // falling due.
    const std::int64_t start = display->now_ms();
    std::int64_t slow_tick_at = -1;
    for (int i = 0; i < 400 && slow_tick_at < 0; ++i) {
        display->advance_clock(15);
        MSG msg;
        ASSERT_TRUE(PeekMessageA(&msg, 0, 0, 0, PM_REMOVE));
        ASSERT_EQ(msg.message, WM_TIMER);
        if (msg.wParam == 2) slow_tick_at = display->now_ms() - start;
    }
    EXPECT_GE(slow_tick_at, 5000);
    EXPECT_LE(slow_tick_at, 5000 + 2 * 15);
}

TEST_F(Timers, RefusedTimersAndDestroyedWindows) {
    auto procedure = [](HWND, UINT, UINT, DWORD) {};
    EXPECT_EQ(SetTimer(form, 1, 10, procedure), 0u);
    EXPECT_EQ(SetTimer(0, 1, 10, nullptr), 0u);
    EXPECT_EQ(SetTimer(display->create_foreign_window("Other"), 1, 10, nullptr), 0u);
    SetTimer(form, 3, 10, nullptr);
    DestroyWindow(form);
    display->advance_clock(50);
    EXPECT_EQ(ticks(), Ids{});
}

}  // namespace
}  // namespace user32_test
