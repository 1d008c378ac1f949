// Window procedures replaced with SetWindowLongA(GWL_WNDPROC), chained with
// CallWindowProcA and put back.
#include <vector>

#include "headless_fixture.h"

namespace user32_test {
namespace {

// One call that reached base_proc, with its arguments as they arrived, so a test can check that a
// hook passed them down unchanged.
struct Call {
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
};

// State shared by the free procedures and the tests. Hooks::SetUp clears the three vectors, but
// the two kept procedures are only overwritten by each test's own SetWindowLongA calls.
std::vector<Call> base_calls;
std::vector<UINT> hook_work;
std::vector<char> chain_order;
// The procedure each hook chains to: the value SetWindowLongA returned when that hook was
// installed.
LONG_PTR kept_by_hook = 0;
LONG_PTR kept_by_outer = 0;

// The procedure the window starts with; its results are its own, so a hook
// that changed them on the way back would show.
LRESULT base_proc(HWND, UINT message, WPARAM wParam, LPARAM lParam) {
    base_calls.push_back({message, wParam, lParam});
    chain_order.push_back('b');
    // Each message gets its own result, e.g. WM_PAINT returns 0x5000 + WM_PAINT, so the value a
    // caller gets back shows which procedure produced it.
    return static_cast<LRESULT>(0x5000 + message);
}

// A hook in the pattern the system uses: it does its own work for the wheel
// and then chains; it consumes WM_CLOSE; it chains everything else.
LRESULT hook_proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    chain_order.push_back('h');
    // The wheel is counted as the hook's own work and then falls through to the chain, so
    // base_proc still sees it.
    if (message == WM_MOUSEWHEEL) hook_work.push_back(message);
    if (message == WM_CLOSE) {
        hook_work.push_back(message);
        // Returning here without chaining is what keeps WM_CLOSE from ever reaching base_proc.
        return 0;
    }
    return CallWindowProcA(kept_by_hook, window, message, wParam, lParam);
}

// A second hook stacked above hook_proc; it only records 'o' and chains to whatever it replaced.
LRESULT outer_proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    chain_order.push_back('o');
    return CallWindowProcA(kept_by_outer, window, message, wParam, lParam);
}

// The window here uses base_proc rather than the recording procedure, so the log written by the
// fixture stays out of these checks.
class Hooks : public HeadlessTest {
  protected:
    void SetUp() override {
        HeadlessTest::SetUp();
        WNDCLASSA base{0, base_proc, "Base"};
        ASSERT_NE(RegisterClassA(&base), 0);
        window = CreateWindowExA(0, "Base", "", WS_POPUP, 0, 0, 50, 50, 0);
        ASSERT_NE(window, 0u);
        // Cleared after CreateWindowExA, so messages sent while the window was created are not
        // counted by the tests.
        base_calls.clear();
        hook_work.clear();
        chain_order.clear();
    }
    HWND window = 0;
};

TEST_F(Hooks, ReplaceChainAndRestore) {
    // SetWindowLongA hands back the procedure it replaced, which must be base_proc. Keeping it in
    // kept_by_hook is what lets hook_proc chain to it and lets the test put it back later.
    kept_by_hook = SetWindowLongA(window, GWL_WNDPROC, reinterpret_cast<LONG_PTR>(&hook_proc));
    ASSERT_EQ(kept_by_hook, reinterpret_cast<LONG_PTR>(&base_proc));
    ASSERT_EQ(GetWindowLongA(window, GWL_WNDPROC), reinterpret_cast<LONG_PTR>(&hook_proc));

    struct Case {
        const char* what;
        UINT message;
        WPARAM wParam;
        LPARAM lParam;
        LRESULT result;
        bool reaches_base;
        bool hook_works;
    };
    // 0xFF88 in the high word is -120 as a signed 16-bit value, a turn toward the user; the low
    // word carries the key flags.
    const WPARAM toward_user = 0xFF880000u | MK_SHIFT;  // -120 in the high word
    const Case cases[] = {
        {"wheel: hook's work, then chained", WM_MOUSEWHEEL, toward_user, MAKELPARAM(-5, 700),
         0x5000 + WM_MOUSEWHEEL, true, true},
        {"close: consumed by the hook", WM_CLOSE, 0, 0, 0, false, true},
        {"paint: chained unchanged", WM_PAINT, 0, 0, 0x5000 + WM_PAINT, true, false},
        {"a message of the program's own", WM_USER + 7, 0xDEADBEEF, -42, 0x5000 + WM_USER + 7, true,
         false},
    };
    for (const auto& c : cases) {
        // Each case goes both through SendMessageA and through post-then-dispatch, showing that
        // both paths call the replaced procedure.
        for (bool by_queue : {false, true}) {
            SCOPED_TRACE(std::string(c.what) + (by_queue ? ", posted" : ", sent"));
            base_calls.clear();
            hook_work.clear();
            LRESULT result = 0;
            if (by_queue) {
                ASSERT_TRUE(PostMessageA(window, c.message, c.wParam, c.lParam));
                MSG msg;
                // With no filter this takes the message just posted; DispatchMessageA returns
                // whatever the window's procedure returned.
                ASSERT_TRUE(PeekMessageA(&msg, 0, 0, 0, PM_REMOVE));
                result = DispatchMessageA(&msg);
            } else {
                result = SendMessageA(window, c.message, c.wParam, c.lParam);
            }
            EXPECT_EQ(result, c.result);
            // ASSERT rather than EXPECT, so base_calls[0] below is never read when it is empty.
            ASSERT_EQ(base_calls.size(), c.reaches_base ? 1u : 0u);
            if (c.reaches_base) {
                EXPECT_EQ(base_calls[0].message, c.message);
                EXPECT_EQ(base_calls[0].wParam, c.wParam);
                EXPECT_EQ(base_calls[0].lParam, c.lParam);
            }
            EXPECT_EQ(hook_work.size(), c.hook_works ? 1u : 0u);
        }
    }

    // Unhooking gives back the hook and leaves the window as it was.
    EXPECT_EQ(SetWindowLongA(window, GWL_WNDPROC, kept_by_hook),
              reinterpret_cast<LONG_PTR>(&hook_proc));
    // After the restore, WM_CLOSE goes straight to base_proc: its own result comes back instead of
    // the 0 that hook_proc returned, and no hook work is recorded.
    base_calls.clear();
    hook_work.clear();
    EXPECT_EQ(SendMessageA(window, WM_CLOSE, 0, 0), 0x5000 + WM_CLOSE);
    EXPECT_EQ(base_calls.size(), 1u);
    EXPECT_TRUE(hook_work.empty());
}

TEST_F(Hooks, StackedHooksChainInOrderAndUnwind) {
    // The second replacement returns hook_proc, so the chain runs outer_proc, then hook_proc, then
    // base_proc.
    kept_by_hook = SetWindowLongA(window, GWL_WNDPROC, reinterpret_cast<LONG_PTR>(&hook_proc));
    kept_by_outer = SetWindowLongA(window, GWL_WNDPROC, reinterpret_cast<LONG_PTR>(&outer_proc));
    EXPECT_EQ(kept_by_outer, reinterpret_cast<LONG_PTR>(&hook_proc));

    EXPECT_EQ(SendMessageA(window, WM_USER, 1, 2), 0x5000 + WM_USER);
    // Each procedure records its letter before chaining, so the order reads from the outermost
    // hook inward.
    EXPECT_EQ(std::string(chain_order.begin(), chain_order.end()), "ohb");

    // Putting back kept_by_outer removes only the top layer; hook_proc stays installed and still
    // chains to base_proc.
    SetWindowLongA(window, GWL_WNDPROC, kept_by_outer);
    chain_order.clear();
    SendMessageA(window, WM_USER, 1, 2);
    EXPECT_EQ(std::string(chain_order.begin(), chain_order.end()), "hb");
}

TEST_F(Hooks, RefusedReplacementsChangeNothing) {
    struct Case {
        const char* what;
        HWND target;
        int index;
        LONG_PTR value;
    };
    // A window belonging to another program, made by the headless display.
    HWND foreign = display->create_foreign_window("Host");
    const Case cases[] = {
        {"another program's window", foreign, GWL_WNDPROC, reinterpret_cast<LONG_PTR>(&hook_proc)},
        {"no window", 0, GWL_WNDPROC, reinterpret_cast<LONG_PTR>(&hook_proc)},
        {"a null procedure", window, GWL_WNDPROC, 0},
        {"an unsupported index", window, -12345, 7},
        {"a style change", window, GWL_STYLE, static_cast<LONG_PTR>(WS_CHILD)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Every refused call returns 0. The procedure is checked after each case, so no case may
        // leave the window's procedure changed.
        EXPECT_EQ(SetWindowLongA(c.target, c.index, c.value), 0);
        EXPECT_EQ(GetWindowLongA(window, GWL_WNDPROC), reinterpret_cast<LONG_PTR>(&base_proc));
    }
    // A kept procedure that was never set (0) hands nothing on.
    EXPECT_EQ(CallWindowProcA(LONG_PTR{0}, window, WM_USER, 0, 0), 0);
    // Neither the refused replacements nor the call through a kept procedure of 0 delivered
    // anything to base_proc.
    EXPECT_TRUE(base_calls.empty());
}

}  // namespace
}  // namespace user32_test
