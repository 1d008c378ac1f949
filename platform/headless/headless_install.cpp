/*
 * Installs a fresh set of headless drivers as the platform's active ones: display, GL, paint and
 * dialog. Anything installed before is removed first. The installed drivers are returned by
 * reference so tests can script and inspect them. A caller may pass a prepared GL driver;
 * otherwise a default one is made.
 */
#include <utility>

#include "velmarin/headless/install.h"
#include "velmarin/platform/dialog.h"
#include "velmarin/platform/display_driver.h"
#include "velmarin/platform/drivers.h"
#include "velmarin/platform/gl_driver.h"
#include "velmarin/platform/paint.h"

namespace velmarin::headless {

namespace {

template <class Driver, class Install>
Driver& install(std::unique_ptr<Driver> driver, Install install_driver) {
    // The reference is taken before ownership moves to the platform, because driver is empty after
    // the move.
    Driver& installed = *driver;
    install_driver(std::move(driver));
    return installed;
}

}  // namespace

Drivers install_drivers(std::unique_ptr<HeadlessGlDriver> gl, platform::ScreenSize screen) {
    uninstall_drivers();
    if (!gl) gl = std::make_unique<HeadlessGlDriver>();
    return {
        install(std::make_unique<HeadlessDisplay>(screen.width, screen.height),
                platform::install_display_driver),
        install(std::move(gl), platform::install_gl_driver),
        install(std::make_unique<HeadlessPaintDriver>(), platform::install_paint_driver),
        install(std::make_unique<HeadlessDialogDriver>(), platform::install_dialog_driver),
    };
}

void uninstall_drivers() {
    platform::uninstall_drivers();
}

}  // namespace velmarin::headless
