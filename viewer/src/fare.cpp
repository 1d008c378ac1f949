#include "velmarin/viewer/fare.h"

#include "velmarin/platform/user32.h"

namespace velmarin::viewer {

namespace Fare {

POINT CursorPoint{0, 0};

void ReadCursor() {
    GetCursorPos(&CursorPoint);
}

void PlaceCursor(const LONG& x, const LONG& y) {
    SetCursorPos(x, y);
}

}  // namespace Fare

namespace FareÖğren {

namespace {
// A record of this module's own, so that reading one coordinate never
// disturbs the position the mouse look works with.
POINT position{0, 0};
}  // namespace

LONG CursorX() {
    GetCursorPos(&position);
    return position.x;
}

LONG CursorY() {
    GetCursorPos(&position);
    return position.y;
}

}  // namespace FareÖğren

namespace FareGösterGizle {

void HidePointer() {
    ShowCursor(0);
}

// Any value but 0 asks to show.
void ShowPointer() {
    ShowCursor(-1);
}

}  // namespace FareGösterGizle

}  // namespace velmarin::viewer
