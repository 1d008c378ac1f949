// Windows records compared and printed by value in expectations.
#pragma once

#include <ostream>

#include "velmarin/platform/wintypes.h"

// Field-by-field equality lets EXPECT_EQ compare rectangles and points by value.
inline bool operator==(const RECT& a, const RECT& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}
inline bool operator==(const POINT& a, const POINT& b) {
    return a.x == b.x && a.y == b.y;
}
// The printers make gtest show a failing RECT as {left, top, right, bottom} and a POINT as {x, y}.
inline std::ostream& operator<<(std::ostream& out, const RECT& r) {
    return out << "{" << r.left << ", " << r.top << ", " << r.right << ", " << r.bottom << "}";
}
inline std::ostream& operator<<(std::ostream& out, const POINT& p) {
    return out << "{" << p.x << ", " << p.y << "}";
}
