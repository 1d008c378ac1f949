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
#include "velmarin/headless/install.h"

namespace velmarin::test {

class HeadlessRunTime : public ::testing::Test {
  protected:
    explicit HeadlessRunTime(std::unique_ptr<headless::HeadlessGlDriver> gl =
                                 std::make_unique<headless::HeadlessGlDriver>())
        : gl_driver_(std::move(gl)) {}

    void SetUp() override {
        forms::set_end_hook([] {});
        install(std::move(gl_driver_));
        scratch.emplace("test");
        drive_c = *scratch / "C";
        setenv("VELMARIN_DRIVE_C", drive_c.c_str(), 1);
    }

    void TearDown() override {
        end_and_release_forms();
        headless::uninstall_drivers();
        unsetenv("VELMARIN_DRIVE_C");
        scratch.reset();
    }

    // Starts again on fresh drivers: gl, when given, as the GL driver, and a
    // screen of the given size.
    void install(std::unique_ptr<headless::HeadlessGlDriver> gl_driver = nullptr,
                 platform::ScreenSize screen = {1024, 768}) {
        const headless::Drivers drivers = headless::install_drivers(std::move(gl_driver), screen);
        display = &drivers.display;
        gl = &drivers.gl;
        paint = &drivers.paint;
        dialogs = &drivers.dialogs;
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
