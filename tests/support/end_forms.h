// Ending a test's program: End comes back as forms::EndRequested (the end
// hook must be set), then the default instances are let go without raising
// any more handlers, and the run time is ready for the next start.
#pragma once

#include "velmarin/forms/forms.h"

namespace velmarin::test {

inline void end_and_release_forms() {
    // End first, so that letting the instances go raises nothing.
    if (!forms::ended()) {
        try {
            forms::End();
        } catch (const forms::EndRequested&) {
        }
    }
    forms::destroy_instances();
    forms::reset_after_end();
}

}  // namespace velmarin::test
