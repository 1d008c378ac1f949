// A stand-in routine asked for what it does not support fails loudly: it
// returns its failure value and, in debug builds, says on standard error
// which routine refused and why, so that a refusal never passes unnoticed
// and nothing half-works.
#pragma once

#include <string_view>

namespace velmarin::platform {

// Says why `routine` refused (debug builds only).
void report_refusal(std::string_view routine, std::string_view why);

// Reports the refusal and gives back `failure`, the routine's failure value:
// `return fail_loudly("ShowWindow", "not a window of ours", FALSE);`
template <typename Result>
[[nodiscard]] Result fail_loudly(std::string_view routine, std::string_view why, Result failure) {
    report_refusal(routine, why);
    return failure;
}

}  // namespace velmarin::platform
