// The driver slots every display back end fills: windows and input,
// painting, dialogs and GL.
#pragma once

namespace velmarin::platform {

// Empties every slot, the drivers that draw on the display before the
// display itself.
void uninstall_drivers();

}  // namespace velmarin::platform
