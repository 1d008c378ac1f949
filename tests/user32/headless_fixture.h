// A fresh headless display per test, with a window class whose procedure
// records every message.
#pragma once

#include <gtest/gtest.h>

#include "message_log.h"
#include "velmarin/headless/install.h"
#include "velmarin/platform/user32.h"

namespace user32_test {

class HeadlessTest : public ::testing::Test {
  protected:
    void SetUp() override {
        display = &velmarin::headless::install_drivers().display;
        WNDCLASSA recorder{0, recording_proc, "Recorder"};
        ASSERT_NE(RegisterClassA(&recorder), 0);
        log().clear();
    }
    void TearDown() override { velmarin::headless::uninstall_drivers(); }

    HWND make_top_level(RECT r = {0, 0, 200, 100}, const char* caption = "Form") {
        return CreateWindowExA(0, "Recorder", caption, WS_POPUP, r.left, r.top, r.right - r.left,
                               r.bottom - r.top, 0);
    }
    HWND make_child(HWND parent, RECT r = {10, 10, 60, 40}, const char* caption = "") {
        return CreateWindowExA(0, "Recorder", caption, WS_CHILD | WS_VISIBLE, r.left, r.top,
                               r.right - r.left, r.bottom - r.top, parent);
    }
    // Takes what is ready and forgets it, and what the display was asked.
    void settle() {
        pump();
        log().clear();
        display->clear();
    }
    // A shown, active top-level window, with the messages of getting there
    // taken and forgotten.
    HWND make_active_form(RECT r = {0, 0, 200, 100}) {
        HWND form = make_top_level(r);
        ShowWindow(form, SW_SHOW);
        settle();
        return form;
    }

    velmarin::headless::HeadlessDisplay* display = nullptr;
};

}  // namespace user32_test
