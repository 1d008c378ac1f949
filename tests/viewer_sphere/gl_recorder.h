// A record of the GL calls that draw the sphere and replay it.
#pragma once

#include <string>
#include <vector>

namespace velmarin::test {

struct GlCall {
    std::string name;
    float a = 0, b = 0, c = 0;
    unsigned number = 0;  // list number, mode or mask
};

std::vector<GlCall>& gl_calls();

}  // namespace velmarin::test
