// Run-time failures. A failure that goes to the caller is a RuntimeError;
// where a failing step is skipped and the next one runs, the step is wrapped
// in try_step.
#pragma once

#include <utility>

#include "velmarin/platform/error.h"

namespace velmarin::forms {

using velmarin::ErrorNumber;
using velmarin::RuntimeError;

// Runs one step. A RuntimeError it raises is dropped, so that the caller goes
// on with its next step; any other exception passes. Returns whether the step
// ran to its end.
template <class Step>
bool try_step(Step&& step) {
    try {
        std::forward<Step>(step)();
        return true;
    } catch (const RuntimeError&) {
        return false;
    }
}

}  // namespace velmarin::forms
