// The place where one installed driver lives: a driver is installed into it
// (or cleared with nullptr), reached through it, and asked about. Reaching an
// empty slot raises the run time's error rather than following a null
// pointer, since a call made before the drivers are installed is a mistake
// of the program's, not a crash to chase.
#pragma once

#include <memory>
#include <utility>

#include "velmarin/platform/error.h"

namespace velmarin::platform {

template <class Driver>
class DriverSlot {
  public:
    // missing: the error's text when the empty slot is reached.
    explicit DriverSlot(const char* missing) : missing_(missing) {}

    // The old driver goes before the slot takes the new one, so that what it
    // holds on the display is gone before the new one is used.
    void install(std::unique_ptr<Driver> driver) {
        driver_.reset();
        driver_ = std::move(driver);
    }

    Driver& get() const {
        if (!driver_) throw RuntimeError(ErrorNumber::unsupported, missing_);
        return *driver_;
    }

    bool installed() const { return driver_ != nullptr; }

  private:
    std::unique_ptr<Driver> driver_;
    const char* missing_;
};

}  // namespace velmarin::platform
