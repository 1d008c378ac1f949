// A record of the GL calls the viewer makes: a test that links this recorder
// defines the GL entry points below, so the calls are recorded here with
// every argument instead of reaching the GL library. The buffer swaps of a
// RecordingGl driver join the record as calls named "swap".
#pragma once

#include <set>
#include <string>
#include <vector>

#include "velmarin/headless/headless_gl.h"

namespace velmarin::test {

struct GlCall {
    std::string name;
    std::vector<unsigned> enums;  // the enumerated and integer arguments, in order
    std::vector<float> values;    // the other numbers and vectors, in order
    bool operator==(const GlCall&) const = default;
};

// Recorded: glBegin, glEnd, glColor3f, glTexCoord2f, glVertex3f, glNewList,
// glEndList, glCallList, glClear, glViewport (x, y, width and height as
// values), glMatrixMode, glLoadIdentity, glRotatef, glScalef, glEnable,
// glDisable, glLightfv, glMaterialfv, glColorMaterial, glPolygonMode,
// glShadeModel, glBlendFunc, glHint, glLineWidth.
std::vector<GlCall>& gl_calls();
// The record without the calls of these names.
std::vector<GlCall> gl_calls_without(const std::set<std::string>& names);
// The capabilities switched on by glEnable and not off again since the start.
std::set<unsigned>& gl_enabled();
// When set, the next glCallList raises a run-time error instead of replaying.
bool& gl_fail_next_call_list();

class RecordingGl : public headless::HeadlessGlDriver {
  public:
    bool swap_buffers(HWND window) override {
        gl_calls().push_back({"swap", {}, {}});
        return HeadlessGlDriver::swap_buffers(window);
    }
};

}  // namespace velmarin::test
