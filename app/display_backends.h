// The choice of display back end. A back end fills every driver slot
// (windows and input, painting, dialogs, GL) on one connection of its own;
// the program takes the first one built in that reaches its display.
#pragma once

namespace velmarin::app {

// Holds the drivers of the chosen back end while it lives.
class DisplayDrivers {
  public:
    struct Backend;

    // Tries the back ends in the order of their table. Throws
    // velmarin::RuntimeError carrying every back end's reason when none
    // reaches a display.
    DisplayDrivers();
    ~DisplayDrivers();
    DisplayDrivers(const DisplayDrivers&) = delete;
    DisplayDrivers& operator=(const DisplayDrivers&) = delete;

  private:
    const Backend* backend_;
};

}  // namespace velmarin::app
