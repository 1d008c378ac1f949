// A routine that refuses a request it does not support returns its failure
// value and, in debug builds, says why on standard error: a stand-in should
// fail loudly rather than half-work.
#pragma once

#include <string_view>

namespace velmarin::platform {

void say_refused(std::string_view routine, std::string_view why);

}  // namespace velmarin::platform
