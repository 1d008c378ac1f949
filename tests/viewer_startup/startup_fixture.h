// The headless run time as the program's entry sets it up: the application
// title, a private registry and drive, and the start-up module's variables
// as a fresh process has them.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>

#include "headless_run_time.h"
#include "velmarin/forms/forms.h"
#include "velmarin/shell/ekran_koru_yordam.h"
#include "velmarin/viewer/title.h"

namespace velmarin::test {

class StartupRunTime : public HeadlessRunTime {
  protected:
    using HeadlessRunTime::HeadlessRunTime;

    void SetUp() override {
        HeadlessRunTime::SetUp();
        setenv("VELMARIN_REGISTRY", (*scratch / "registry.reg").c_str(), 1);
        forms::App().Title = viewer::kApplicationTitle;
        forms::set_command_line("");
        namespace module = shell::EkranKoruYordam;
        module::TwipsX = 0;
        module::TwipsY = 0;
        module::PreviewParent = 0;
    }

    void TearDown() override {
        HeadlessRunTime::TearDown();
        unsetenv("VELMARIN_REGISTRY");
    }

    // Whether the display was asked to create any window of ours.
    bool created_any_window() const {
        return std::any_of(
            display->requests().begin(), display->requests().end(),
            [](const headless::Request& r) { return r.kind == headless::Request::Kind::create; });
    }

    bool visible(HWND window) const {
        const auto* w = display->window(window);
        return w != nullptr && w->visible;
    }
};

template <class Case>
class StartupTable : public StartupRunTime, public ::testing::WithParamInterface<Case> {};

}  // namespace velmarin::test
