#include "velmarin/viewer/form1.h"

namespace velmarin::viewer {

void Form1::scroll_move(const std::int32_t& wParam) {
    // Only the sign counts: the distance sits in the high word, so a wheel
    // turned toward the user sets bit 31.
    if (wParam < 0) {
        FieldOfView = FieldOfView + 4;
        if (FieldOfView > kWidestView) FieldOfView = kWidestView;
    } else {
        FieldOfView = FieldOfView - 4;
        if (FieldOfView < kNarrowestView) FieldOfView = kNarrowestView;
    }
    FullRedraw();
}

}  // namespace velmarin::viewer
