#include "velmarin/forms/errors.h"
#include "velmarin/forms/numbers.h"
#include "velmarin/platform/user32.h"
#include "velmarin/viewer/fare.h"
#include "velmarin/viewer/form1.h"

namespace velmarin::viewer {

namespace {

constexpr double kPixelsPerDegree = 8;
constexpr double kEdgeMargin = 5;

}  // namespace

// The step works with the position read at the end of the previous step, not
// with the event's own: the picture follows the pointer one event late.
void Form1::picture_MouseMove(Integer& /*Button*/, Integer& /*Shift*/, Single& /*X*/,
                              Single& /*Y*/) {
    forms::try_step([this] { opengl_hareket(Fare::CursorPoint.x, Fare::CursorPoint.y); });
    TourTicks = 0;
}

void Form1::recentre_pointer(LONG& X, LONG& Y) {
    const double width = ScaleWidth();
    const double height = ScaleHeight();
    SetCursorPos(forms::CLng(width / 2), forms::CLng(height / 2));
    X = forms::CLng(width / 2);
    Y = forms::CLng(height / 2);
}

void Form1::opengl_hareket(LONG& X, LONG& Y) {
    RotY = in_single(in_double(RotY) - (in_double(LastMouseX) - X) / kPixelsPerDegree);
    RotX = in_single(in_double(RotX) - (in_double(LastMouseY) - Y) / kPixelsPerDegree);
    const double width = ScaleWidth();
    const double height = ScaleHeight();
    if (X < kEdgeMargin || X > width - kEdgeMargin) recentre_pointer(X, Y);
    if (Y < kEdgeMargin || Y > height - kEdgeMargin) recentre_pointer(X, Y);
    LastMouseX = static_cast<Single>(X);
    LastMouseY = static_cast<Single>(Y);
    LightRedraw();
    Fare::ReadCursor();
}

}  // namespace velmarin::viewer
