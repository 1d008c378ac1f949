// Installs the headless twins of every driver the program needs: windows and
// input, painting, dialogs and GL, all in memory, each recording what it is
// asked for the test to read.
#pragma once

#include <memory>

#include "velmarin/headless/display.h"
#include "velmarin/headless/headless_dialog.h"
#include "velmarin/headless/headless_gl.h"
#include "velmarin/headless/headless_paint.h"

namespace velmarin::headless {

// The installed drivers; they live until the next install or uninstall.
struct Drivers {
    HeadlessDisplay& display;
    HeadlessGlDriver& gl;
    HeadlessPaintDriver& paint;
    HeadlessDialogDriver& dialogs;
};

// A fresh display of the given size and fresh recorders; gl, when given,
// stands in for the plain recording GL driver. Drivers installed before are
// let go first.
Drivers install_drivers(std::unique_ptr<HeadlessGlDriver> gl = nullptr,
                        platform::ScreenSize screen = {1024, 768});

// Lets the drivers go, those that draw before the display.
void uninstall_drivers();

}  // namespace velmarin::headless
