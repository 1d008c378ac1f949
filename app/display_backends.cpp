#include "display_backends.h"

#include <string>

#include "velmarin/platform/error.h"
#include "velmarin/x11/install.h"

namespace velmarin::app {

// A back end is a folder under platform/ with a pair of routines: install
// opens the display the environment names and fills every driver slot, or
// throws RuntimeError saying why it cannot; uninstall lets the drivers go.
// The in-memory display of platform/headless is for tests and is no row here.
struct DisplayDrivers::Backend {
    void (*install)(const char* display_name);
    void (*uninstall)();
};

namespace {

// In the order they are tried; another back end is its folder and one row.
constexpr DisplayDrivers::Backend kBackends[] = {
    {&x11::install_drivers, &x11::uninstall_drivers},
};

}  // namespace

DisplayDrivers::DisplayDrivers() : backend_(nullptr) {
    std::string reasons;
    for (const Backend& backend : kBackends) {
        try {
            backend.install(nullptr);
            backend_ = &backend;
            return;
        } catch (const RuntimeError& error) {
            if (!reasons.empty()) reasons += "; ";
            reasons += error.what();
        }
    }
    throw RuntimeError(ErrorNumber::device_io_error, reasons);
}

DisplayDrivers::~DisplayDrivers() {
    backend_->uninstall();
}

}  // namespace velmarin::app
