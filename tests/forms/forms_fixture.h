// A fresh headless display, paint and dialog driver per test, the run time's
// end turned into an exception, and a form that writes its events to a log.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "velmarin/forms/forms.h"
#include "velmarin/headless/install.h"
#include "win_records.h"

namespace forms_test {

namespace forms = velmarin::forms;
using EventLog = std::vector<std::string>;

// A form whose events are logged as "<name> <event>"; each event may run an
// extra step after logging.
class LoggingForm : public forms::Form {
  public:
    LoggingForm(EventLog& log, std::string name, forms::FormDesign design = {})
        : forms::Form(std::move(design)), log_(log), name_(std::move(name)) {}

    std::function<void()> on_load, on_resize, on_activate, on_deactivate, on_terminate;
    forms::Integer cancel_unload = 0;

  protected:
    void Form_Load() override { step("Load", on_load); }
    void Form_Resize() override {
        log_.push_back(name_ + " Resize " + std::to_string(static_cast<int>(ScaleWidth())) + "x" +
                       std::to_string(static_cast<int>(ScaleHeight())));
        if (on_resize) on_resize();
    }
    void Form_Activate() override { step("Activate", on_activate); }
    void Form_Deactivate() override { step("Deactivate", on_deactivate); }
    void Form_Unload(forms::Integer& Cancel) override {
        log_.push_back(name_ + " Unload");
        Cancel = cancel_unload;
    }
    void Form_Terminate() override { step("Terminate", on_terminate); }

  private:
    void step(const char* event, const std::function<void()>& extra) {
        log_.push_back(name_ + " " + event);
        if (extra) extra();
    }

    EventLog& log_;
    std::string name_;
};

class FormsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        const velmarin::headless::Drivers drivers = velmarin::headless::install_drivers();
        display = &drivers.display;
        paint = &drivers.paint;
        dialogs = &drivers.dialogs;
        forms::reset_after_end();
        forms::set_end_hook([this] { log.push_back("End"); });
    }

    void TearDown() override {
        forms::set_end_hook(nullptr);
        forms::reset_after_end();
        velmarin::headless::uninstall_drivers();
    }

    // The log entries made since the last call.
    EventLog take_log() { return std::exchange(log, {}); }

    EventLog log;
    velmarin::headless::HeadlessDisplay* display = nullptr;
    velmarin::headless::HeadlessPaintDriver* paint = nullptr;
    velmarin::headless::HeadlessDialogDriver* dialogs = nullptr;
};

}  // namespace forms_test
