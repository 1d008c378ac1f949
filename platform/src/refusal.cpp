/*
 * Writes a refused routine's name and the reason to standard error in debug builds; with NDEBUG it
 * prints nothing.
 */
#include "velmarin/platform/refusal.h"

#include <cstdio>

namespace velmarin::platform {

void report_refusal([[maybe_unused]] std::string_view routine,
                    [[maybe_unused]] std::string_view why) {
#ifndef NDEBUG
    // The views need not end in a zero, so each is printed with its own length as the precision.
    std::fprintf(stderr, "velmarin: %.*s: %.*s\n", static_cast<int>(routine.size()), routine.data(),
                 static_cast<int>(why.size()), why.data());
#endif
}

}  // namespace velmarin::platform
