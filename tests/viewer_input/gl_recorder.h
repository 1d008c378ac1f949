// A record of the GL calls that the lighting presets and the redraws make,
// and the switches they leave on.
#pragma once

#include <set>
#include <string>
#include <vector>

namespace velmarin::test {

struct GlCall {
    std::string name;
    std::vector<unsigned> enums;  // the enumerated arguments, in order
    std::vector<float> values;    // the numbers and vectors, in order
    bool operator==(const GlCall&) const = default;
};

std::vector<GlCall>& gl_calls();
// The capabilities switched on by glEnable and not off again since the start.
std::set<unsigned>& gl_enabled();
// When set, the next glCallList raises a run-time error instead of replaying.
bool& gl_fail_next_call_list();

}  // namespace velmarin::test
