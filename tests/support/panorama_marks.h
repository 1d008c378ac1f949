// The colours at known texture points of the panorama, as
// resources/pictures/marks.txt lists them. The including target defines
// VELMARIN_MARKS as that file's path.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <ostream>
#include <sstream>
#include <string>

namespace velmarin::test {

struct Rgb {
    int r = 0, g = 0, b = 0;
};

inline std::ostream& operator<<(std::ostream& out, Rgb c) {
    return out << "(" << c.r << ", " << c.g << ", " << c.b << ")";
}

inline Rgb mark_colour(const std::string& name) {
    std::ifstream marks(VELMARIN_MARKS);
    std::string line;
    while (std::getline(marks, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream fields(line);
        std::string mark;
        double s = 0, t = 0;
        Rgb colour;
        fields >> mark >> s >> t >> colour.r >> colour.g >> colour.b;
        if (mark == name) return colour;
    }
    ADD_FAILURE() << "no mark " << name;
    return {};
}

inline bool near(Rgb a, Rgb b, int tolerance) {
    return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance &&
           std::abs(a.b - b.b) <= tolerance;
}

}  // namespace velmarin::test
