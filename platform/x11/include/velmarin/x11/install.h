// Connects to an X display and installs every driver the program needs on
// that one connection: windows and input, painting, dialogs and GL.
#pragma once

namespace velmarin::x11 {

// name: as XOpenDisplay takes it; nullptr for DISPLAY. Throws
// velmarin::RuntimeError with a plain text when no display can be reached.
void install_drivers(const char* name);

}  // namespace velmarin::x11
