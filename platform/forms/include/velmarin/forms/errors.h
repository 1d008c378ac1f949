// Run-time failures. A failure that goes to the caller is a RuntimeError;
// where a failing step is skipped and the next one runs, the step is wrapped
// in try_step.
#pragma once

#include <exception>
#include <utility>

#include "velmarin/platform/error.h"

namespace velmarin::forms {

using velmarin::ErrorNumber;
using velmarin::RuntimeError;

// Runs one step. A failure it raises is dropped, so that the caller goes on
// with its next step: a RuntimeError, and any other standard exception, such
// as a std::bad_alloc, which a forms program knows as running out of memory.
// The end of the program (not a std::exception) passes. Returns whether the
// step ran to its end.
template <class Step>
bool try_step(Step&& step) {
    try {
        std::forward<Step>(step)();
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

}  // namespace velmarin::forms
