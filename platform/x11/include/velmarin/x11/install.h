// Connects to an X display and installs every driver the program needs on
// that one connection: windows and input, painting, dialogs and GL.
#pragma once

namespace velmarin::x11 {

// name: as XOpenDisplay takes it; nullptr for DISPLAY. Drivers installed
// before are let go first. Throws velmarin::RuntimeError with a plain text
// when no display can be reached.
void install_drivers(const char* name);

// Lets the drivers go, those that draw on the connection before the
// connection itself.
void uninstall_drivers();

}  // namespace velmarin::x11
