// The pointer routines: read and place the pointer (Fare), read one of its
// coordinates (FareÖğren), hide and show it (FareGösterGizle). Each is one
// call of the window manager, whose result is not looked at.
//
// The names are Turkish:
//   Fare             mouse
//   FareÖğren        mouse, find out: read the pointer's position
//   FareGösterGizle  mouse show/hide
#pragma once

#include "velmarin/platform/wintypes.h"

namespace velmarin::viewer {

namespace Fare {
// The pointer's screen position as last read; (0, 0) until the first read.
extern POINT CursorPoint;
void ReadCursor();
void PlaceCursor(const LONG& x, const LONG& y);
}  // namespace Fare

namespace FareÖğren {
LONG CursorX();
LONG CursorY();
}  // namespace FareÖğren

namespace FareGösterGizle {
void HidePointer();
void ShowPointer();
}  // namespace FareGösterGizle

}  // namespace velmarin::viewer
