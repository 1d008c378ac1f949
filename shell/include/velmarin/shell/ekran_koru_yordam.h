// The start-up module: reads the switch the screen-saver host started the
// program with and starts the matching mode.
#pragma once

#include <cstdint>
#include <string>

#include "velmarin/platform/wintypes.h"

namespace velmarin::shell::EkranKoruYordam {

// Twips per screen pixel, across and down.
extern std::int16_t TwipsX;
extern std::int16_t TwipsY;
// The host window named on the command line; 0 until read.
extern std::int32_t PreviewParent;

void Main();
bool NoWindowTitled(const std::string& caption);
void ChangePassword();

}  // namespace velmarin::shell::EkranKoruYordam
