// A fresh headless display, with recording GL, paint and dialog drivers, a
// private scratch folder that holds drive C (not made yet), and an immediate
// end that comes back to the test as forms::EndRequested. The run time's
// default instances are let go at the end without running any more handlers.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>

#include "end_forms.h"
#include "scratch_folder.h"
#include "velmarin/forms/forms.h"
#include "velmarin/headless/display.h"
#include "velmarin/headless/headless_dialog.h"
#include "velmarin/headless/headless_gl.h"
#include "velmarin/headless/headless_paint.h"
#include "velmarin/platform/dialog.h"
#include "velmarin/platform/gl_driver.h"
#include "velmarin/platform/paint.h"

namespace velmarin::test {

class HeadlessRunTime : public ::testing::Test {
protected:
    explicit HeadlessRunTime(std::unique_ptr<headless::HeadlessGlDriver> gl =
                                 std::make_unique<headless::HeadlessGlDriver>())
        : gl_driver_(std::move(gl)) {}

    void SetUp() override {
        forms::set_end_hook([] {});
        display = &headless::install_headless_display(1024, 768);
        gl = gl_driver_.get();
        platform::install_gl_driver(std::move(gl_driver_));
        auto painting = std::make_unique<headless::HeadlessPaintDriver>();
        paint = painting.get();
        platform::install_paint_driver(std::move(painting));
        auto dialog_driver = std::make_unique<headless::HeadlessDialogDriver>();
        dialogs = dialog_driver.get();
        platform::install_dialog_driver(std::move(dialog_driver));
        scratch.emplace("test");
        drive_c = *scratch / "C";
        setenv("VELMARIN_DRIVE_C", drive_c.c_str(), 1);
    }

    void TearDown() override {
        end_and_release_forms();
        unsetenv("VELMARIN_DRIVE_C");
        scratch.reset();
    }

    // Runs a step that may end the program; true when it did.
    template <class Step>
    static bool ends(Step&& step) {
        try {
            step();
        } catch (const forms::EndRequested&) {
            return true;
        }
        return false;
    }

    headless::HeadlessDisplay* display = nullptr;
    headless::HeadlessGlDriver* gl = nullptr;
    headless::HeadlessPaintDriver* paint = nullptr;
    headless::HeadlessDialogDriver* dialogs = nullptr;
    std::optional<ScratchFolder> scratch;
    std::filesystem::path drive_c;

private:
    std::unique_ptr<headless::HeadlessGlDriver> gl_driver_;
};

}  // namespace velmarin::test
